#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The installer's shortcuts: on this desktop a shortcut is a freedesktop
// .desktop file, an application entry whose Exec starts the target with its
// arguments in the working folder (Path), with the description as Comment.
class DesktopShortcut {
public:
    // Writes the entry at linkPath (replacing it whole, never half written).
    // The arguments text is split as a command line is (blanks, double
    // quotes) and each argument quoted as the entry's rules ask. The icon is
    // tervane.svg or tervane.png of the working folder when it has one, else
    // the icon theme's "tervane". False when the file could not be written.
    static bool CreateShortcut(const QString& workingFolder, const QString& targetPath,
                               const QString& linkPath, const std::optional<QString>& arguments,
                               const QString& description);

    // The Exec value as written in the file, escapes included: the target
    // itself when it is a program, else "xdg-open" and the target.
    static QString execValue(const QString& targetPath, const QStringList& arguments);
    // A string value as written in the file: backslash and control characters escaped.
    static QString escapeValue(const QString& value);
};
