// What a user without a mouse meets: Tab leaves the message list for the
// next control, and every control a screen reader lands on has a name.

#include "MainWindowFixture.h"

#include "account/gui/TParam.h"
#include "addressbook/gui/TAdresseDial.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

namespace {

// The controls of a window that Tab can reach and that give a screen reader
// no name: neither an accessible name nor, for a button, a caption.
QStringList unnamedControls(QWidget* window) {
    QStringList unnamed;
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (widget->window() != window || !widget->isVisibleTo(window) ||
            !(widget->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        // The editor inside a combo or a spin box is named by that control.
        QWidget* parent = widget->parentWidget();
        if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent)) {
            continue;
        }
        QString name = widget->accessibleName();
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && name.isEmpty()) {
            name = button->text().remove(QLatin1Char('&'));
        }
        if (name.trimmed().isEmpty()) {
            unnamed.append(QString::fromLatin1(widget->metaObject()->className()) + ' ' +
                           widget->objectName());
        }
    }
    return unnamed;
}

class ScreenReaderAndKeyboardTest : public MainWindowFixture {};

TEST_F(ScreenReaderAndKeyboardTest, TheMainWindowNamesItsPartsAndEveryControl) {
    openAccount();
    const struct {
        const char* objectName;
        const char* name;
    } parts[] = {
        {"ListView1", "Dossiers"},
        {"MessageGrid", "Messages"},
        {"ProgressBarFile", "Progression du message en cours"},
        {"ProgressBarStep", "Progression de la réception"},
        {"StatusBar1", "Ligne d'état"},
    };
    for (const auto& part : parts) {
        QWidget* widget = window->findChild<QWidget*>(part.objectName);
        ASSERT_NE(widget, nullptr) << part.objectName;
        EXPECT_EQ(widget->accessibleName(), QString::fromUtf8(part.name)) << part.objectName;
    }
    EXPECT_EQ(unnamedControls(window.get()).join(", ").toStdString(), "");
}

TEST_F(ScreenReaderAndKeyboardTest, EveryFieldOfTheSettingsAndTheBookIsNamed) {
    TParam settings(
        compte(), ui, [] {}, window.get());
    EXPECT_EQ(unnamedControls(&settings).join(", ").toStdString(), "");
    AddressBookLayoutRecord layout;
    TAdresseDial book(&ui, window->core().Carnet, layout, window.get());
    EXPECT_EQ(unnamedControls(&book).join(", ").toStdString(), "");
}

TEST_F(ScreenReaderAndKeyboardTest, TabLeavesTheMessageListForTheNextControl) {
    openAccount();
    for (const char* id : {"a@x", "b@x"}) {
        addMessage("Réception", id, id, "ami@example.net", QDateTime({2020, 1, 2}, {10, 0}));
    }
    window->folderPane()->setCurrentRow(1);
    window->folderPane()->setCurrentRow(0);
    QTableView* list = window->messageGrid();
    ASSERT_EQ(grid().messageRowCount(), 2);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    list->setFocus();
    list->setCurrentIndex(grid().index(0, 0));
    ASSERT_TRUE(list->hasFocus());

    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(list->currentIndex(), grid().index(0, 0)) << "the current cell stays";
    EXPECT_FALSE(list->hasFocus());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

} // namespace
