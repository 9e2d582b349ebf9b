#pragma once

class QCoreApplication;
class QTranslator;

// Qt's own texts (the buttons of its message and input boxes, its file
// dialog) in the language of the program's windows, which is French: Qt's
// French catalogue, from Qt's translations directory (the Debian package
// qt6-translations-l10n). The locale picks the catalogue as it picks the
// dates and the collation: a French locale of a region (fr_CA, fr_BE) takes
// that region's catalogue when Qt has one; any other locale takes the French
// one, since the windows speak French whatever the locale.
class QtTranslation {
public:
    // Installs the catalogue in the application, which owns it; null when
    // there is none (Qt's texts then stay in English).
    static QTranslator* install(QCoreApplication& app);
};
