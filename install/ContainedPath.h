#pragma once

#include <QString>
#include <QStringList>

// The names install.ini gives for a file to copy, a shortcut or its target
// are relative to a folder the installer chose; one that would reach outside
// it (an absolute path, a ".." component) is refused, so that a crafted file
// list can neither overwrite nor delete anything else.
class ContainedPath {
public:
    // True for a relative path without any ".." component.
    static bool staysInside(const QString& relative);
    // folder + "/" + relative.
    static QString join(const QString& folder, const QString& relative);
    // The folders that a relative file path names above its file, deepest
    // first: "a/b/c.txt" gives "a/b" and "a".
    static QStringList parentFolders(const QString& relative);
};
