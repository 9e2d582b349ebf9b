/*
 * Keeps a folder's file names in memory under their case-folded form, with the spelling on disk as
 * value, so a lookup ignores letter case and still yields a name that opens the file. Both
 * numbered searches build their candidates with variant, so they agree on the sequence.
 */
#include "account/FolderKeys.h"

#include "platform/DirectoryReader.h"

#include <QStringList>

FolderKeys FolderKeys::read(const QString& folderPath) {
    FolderKeys keys;
    DirectoryReader files(folderPath, QStringLiteral(".eml"));
    QString name;
    while (files.next(&name)) {
        keys.add(name.left(name.size() - 4));
    }
    return keys;
}

bool FolderKeys::contains(const QString& key) const {
    return names.contains(key.toCaseFolded());
}

QString FolderKeys::find(const QString& key) const {
    return names.value(key.toCaseFolded());
}

void FolderKeys::add(const QString& key) {
    names.insert(key.toCaseFolded(), key);
}

void FolderKeys::remove(const QString& key) {
    names.remove(key.toCaseFolded());
}

QString FolderKeys::variant(const QString& key, int n) {
    return n <= 1 ? key : key + QLatin1Char('_') + QString::number(n);
}

QString FolderKeys::distinct(const QString& key) const {
    int n = 1;
    // With "a" and "A_2" present, key "a" fails for a and a_2, and a_3 is returned.
    while (contains(variant(key, n))) {
        ++n;
    }
    return variant(key, n);
}

QStringList FolderKeys::withVariants(const QString& key) const {
    QStringList result;
    for (int n = 1;; ++n) {
        const QString name = find(variant(key, n));
        if (name.isEmpty()) {
            return result;
        }
        result.append(name);
    }
}
