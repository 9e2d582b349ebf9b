#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Files written without a sync of their own, made durable together. A
// reception stores hundreds of messages, and a sync per file costs more than
// the whole protocol exchange; but a message must be on disk before the
// server may forget it, which POP3 lets it do only at QUIT. So each file is
// written whole and renamed into place as it comes, and the batch syncs every
// file and its folder once, before QUIT. A crash before that loses nothing:
// the server still holds every message.
class FileSyncBatch {
public:
    void add(const QString& path);
    bool isEmpty() const { return files.isEmpty(); }
    // Syncs every file added and the folders that hold them, then forgets
    // them. False, with the cause in *error, when one could not be synced:
    // the caller must not let the server delete the messages.
    bool sync(QString* error);

private:
    QStringList files;
    QSet<QString> folders;
};
