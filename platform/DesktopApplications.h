#pragma once

#include <QString>
#include <QStringList>

// The desktop's programs that the tool commands and the help hand files to:
// the program the desktop associates with a type of file (as xdg-mime names
// it), and a plain-text editor. Nothing here shows anything; a program that
// cannot be found or started is an empty name or a false result.
class DesktopApplications {
public:
    // The desktop entry ("firefox.desktop") that the desktop opens files of
    // mimeType with; empty when none is set or xdg-mime is not installed.
    static QString defaultApplication(const QString& mimeType);
    // True when xdg-mime, which answers defaultApplication, is installed.
    static bool canQueryDefaults();
    // True for the program's own desktop entry (tervane.desktop), which the
    // tools must never hand a message to: it would open it in this program.
    static bool isOwnEntry(const QString& desktopId);

    // The editors looked for on PATH, in this order, when no setting names one.
    static const QStringList UsualEditors;
    // The plain-text editor: the program that setting names (a path, or a
    // name found on PATH) when it is one, else the first of UsualEditors on
    // PATH; empty when there is none.
    static QString plainTextEditor(const QString& setting);
    // Starts program with file as its one and only argument, without waiting
    // for it; false when it could not be started.
    static bool openWith(const QString& program, const QString& file);
};
