/*
 * Chooses a locale, loads Qt's own catalogue for it and installs that in the application; a
 * translator that fails at either step is deleted at once and null is returned.
 */
#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QTranslator* QtTranslation::install(QCoreApplication& app) {
    const QLocale process;
    const QLocale chosen =
        process.language() == QLocale::French ? process : QLocale(QLocale::French);
    auto* translator = new QTranslator(&app);
    if (!translator->load(chosen, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}
