#pragma once

#include <QHash>
#include <QString>

// The keys of the message files of one folder (their names without ".eml"),
// compared ignoring letter case as every lookup of the store does: two names
// that differ only in case would be one file on some systems, and are one row
// in the message list. It is a snapshot: callers that add or remove files
// tell it so.
class FolderKeys {
public:
    FolderKeys() = default;
    // Reads the folder's "*.eml" names; an unreadable folder reads as empty.
    static FolderKeys read(const QString& folderPath);

    bool contains(const QString& key) const;
    // The name on disk of the file whose key is this one ignoring case;
    // empty when there is none.
    QString find(const QString& key) const;
    void add(const QString& key);
    void remove(const QString& key);

    // The key itself when no file has it, else the first of key_2, key_3, …
    // that is free: the name of a second message that came with the same key.
    QString distinct(const QString& key) const;
    // The names on disk of the files of the key and of its distinct
    // variants, in that order, up to the first variant that is free.
    QStringList withVariants(const QString& key) const;

private:
    static QString variant(const QString& key, int n);
    QHash<QString, QString> names; // case-folded key -> name on disk
};
