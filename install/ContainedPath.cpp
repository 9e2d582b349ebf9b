/*
 * Checks and splits slash-separated relative paths as plain text, without consulting the file
 * system.
 */
#include "install/ContainedPath.h"

bool ContainedPath::staysInside(const QString& relative) {
    if (relative.startsWith(u'/')) {
        return false;
    }
    const QStringList parts = relative.split(u'/');
    // Compares whole components: "a/../b" is refused, "a..b" passes.
    return !parts.contains(QStringLiteral(".."));
}

QString ContainedPath::join(const QString& folder, const QString& relative) {
    return folder + u'/' + relative;
}

QStringList ContainedPath::parentFolders(const QString& relative) {
    QStringList parents;
    QString path = relative;
    // Stopping at slash 0 keeps an empty folder name out of the list.
    for (qsizetype slash = path.lastIndexOf(u'/'); slash > 0; slash = path.lastIndexOf(u'/')) {
        path.truncate(slash);
        parents.append(path);
    }
    return parents;
}
