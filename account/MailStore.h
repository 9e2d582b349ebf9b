#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class FolderKeys;
class MailMessage;
class TConsole;

// An account's part of the mail store: a directory per folder under the
// account directory, one file per message, named after the message's key
// with ".eml". It reads, writes (through a temporary file and a rename, so a
// file is whole or absent), moves and deletes those files and lists a
// folder; it knows nothing of lists or windows. Letter case never tells two
// messages apart: a key matches a file whose name differs only in case.
class MailStore {
public:
    // accountDir: the account's directory, read at each call (empty: no
    // account open, and every operation fails). Failures to read or write a
    // message are reported on console.
    MailStore(const QString& accountDir, TConsole& console);

    // The file name (without ".eml") of a message in its folder.
    static QString messageKey(const MailMessage& message);
    QString folderPath(const QString& folder) const;
    QString messagePath(const QString& folder, const QString& key) const;
    bool open() const { return !accountDir.isEmpty(); }

    // Creates the folder when missing and reads the header of each of its
    // files, in the order the directory lists them, renaming a file to its
    // message's key where that name is free (an older naming, a letter case
    // changed) and to a distinct key when listed(key) says a message of that
    // key was given already. Each message goes to found with its storeKey
    // set; an unreadable file is reported and skipped. False without an
    // account.
    bool list(const QString& folder, const std::function<bool(const QString& key)>& listed,
              const std::function<void(std::unique_ptr<MailMessage>)>& found) const;

    // Writes the message's file under its store key (given to it here when it
    // has none yet; a file whose key differs only in letter case is
    // replaced); returns the file's size, 0 with the cause in *error.
    qint64 save(const QString& folder, MailMessage& message, QString* error) const;
    // Loads the whole file of a message whose header the object holds.
    bool load(const QString& folder, MailMessage& message, QString* error) const;
    bool remove(const QString& folder, const QString& key) const;

    // A reception's files. addUnsynced writes RFC 822 bytes as the file of
    // exactly that key, whole or not at all but not synced, and never in the
    // place of another file; it returns the file's path, empty with the
    // cause in *error. makeDurable then syncs a group of such files (and any
    // record the group relies on) with their folders, once for them all:
    // false with the cause when one could not be. A message may be deleted
    // on the server only after that.
    QString addUnsynced(const QString& folder, const QString& key, const QByteArray& mime,
                        QString* error) const;
    static bool makeDurable(const QStringList& paths, QString* error);
    // The file, in one of the folders whose keys are given (by folder name),
    // of the key or one of its variants that holds exactly these RFC 822
    // bytes; empty when none does. Only a file of the same key is read.
    QString findCopy(const QHash<QString, FolderKeys>& folders, const QString& key,
                     const QByteArray& mime) const;

    enum class MoveResult { Moved, Deleted, Kept };
    // Moves a message's file to another folder; the same folder (ignoring
    // case) is a deletion for good when it is the trash, nothing otherwise. A
    // message of the same key in the target stays, and so does this one.
    MoveResult move(const QString& key, const QString& from, const QString& to,
                    const QString& trash) const;
    // Moves a message's file to another folder under its key there, or under
    // the first distinct variant of it when another message holds the key. A
    // file of the target with the very same bytes is this message already:
    // the source is then deleted. Returns the message's key in the target,
    // empty when the file stayed where it was. target holds the keys of the
    // folder to, read once by a caller that moves many messages there; the
    // key a message takes is added to it. A file that stays gives the
    // system's words for why in *error.
    QString moveBeside(const QString& key, const QString& from, const QString& to,
                       FolderKeys& target, QString* error = nullptr) const;

private:
    const QString& accountDir;
    TConsole& console;
};
