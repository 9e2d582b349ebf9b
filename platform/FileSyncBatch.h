#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Files written without a sync of their own, made durable together. A
// reception stores hundreds of messages, and a sync per file costs more than
// the whole protocol exchange; but a message must be on disk before its DELE
// leaves. So each file is written whole and renamed into place as it comes,
// and a batch syncs the files of a group of messages and their folders once,
// before the group's DELEs. A crash before that loses nothing: the server
// still holds every message of the group.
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
