// Qt's own dialogs speak French as the program's windows do.

#include "app/QtTranslation.h"

#include <QApplication>
#include <QInputDialog>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The locale picks the catalogue as it picks the dates; whatever it is, Qt's
// boxes speak French like the windows around them.
TEST(QtTranslation, QtsOwnDialogsSpeakFrenchWhateverTheLocale) {
    const QLocale saved;
    for (const char* locale : {"fr_FR", "fr_CA", "en_US", "C"}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        // Deleting it takes it out of the application: the other tests keep
        // Qt's texts as they were.
        const std::unique_ptr<QTranslator> translator(QtTranslation::install(*qApp));
        ASSERT_NE(translator, nullptr);
        QInputDialog box;
        box.setLabelText(QStringLiteral("Nom du nouveau dossier"));
        box.show();
        QStringList captions;
        for (const QPushButton* button : box.findChildren<QPushButton*>()) {
            captions.append(button->text().remove(QLatin1Char('&')));
        }
        box.hide();
        EXPECT_TRUE(captions.contains(QStringLiteral("Annuler")))
            << captions.join(", ").toStdString();
    }
    QLocale::setDefault(saved);
}

} // namespace
