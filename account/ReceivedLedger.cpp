/*
 * Remembers in which state and size a mailbox's message identifiers were recorded, in a text file
 * that several mailboxes can share. The constructor loads its own mailbox's lines into a hash;
 * find answers from it, and record compares against it to append only what changed. Both record
 * and forgetAllBut sync the file before they touch the hash, so memory does not run ahead of the
 * disk. forgetAllBut rewrites the file without this mailbox's identifiers that are absent from the
 * given set.
 */
#include "account/ReceivedLedger.h"

#include "platform/FileSyncBatch.h"
#include "platform/PrivateFiles.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

QByteArray stateWord(ReceivedLedger::State state) {
    return state == ReceivedLedger::State::Short ? QByteArrayLiteral("court")
                                                 : QByteArrayLiteral("ok");
}

QString fileError(const QString& path, const QFileDevice& file) {
    return QDir::toNativeSeparators(path) + QStringLiteral(" : ") +
           WholeFile::failureOf(file, errno);
}

} // namespace

// The user name is percent-encoded, so a space in it becomes %20 and the mailbox stays one word of
// the line; the host is lowercased, so its letter case makes no difference.
ReceivedLedger::ReceivedLedger(const QString& filePath, const QString& user, const QString& host)
    : path(filePath), mailbox(QUrl::toPercentEncoding(user) + '@' + host.toLower().toUtf8()) {
    QFile file(path);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // An existing file that cannot be opened is not an empty record: find then answers Unknown
        // for every identifier, and forgetAllBut leaves the file alone.
        readable_ = false;
        return;
    }
    while (!file.atEnd()) {
        const QByteArrayList words = file.readLine().trimmed().split(' ');
        if (words.size() != 4 || words[1] != mailbox || !isValidUid(words[2])) {
            continue;
        }
        bool valid = false;
        const qint64 size = words[3].toLongLong(&valid);
        if (valid && (words[0] == "ok" || words[0] == "court")) {
            // A later line replaces an earlier one: "court" followed by "ok" for the same
            // identifier reads as Stored.
            entries.insert(words[2], {words[2], words[0] == "ok" ? State::Stored : State::Short,
                                      size < 0 ? -1 : size});
        }
    }
    readable_ = file.error() == QFileDevice::NoError;
}

bool ReceivedLedger::isValidUid(const QByteArray& uid) {
    if (uid.isEmpty() || uid.size() > 70) {
        return false;
    }
    // Refusing spaces and control characters keeps an identifier a single word of its line.
    for (const char c : uid) {
        if (c < 0x21 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

ReceivedLedger::Entry ReceivedLedger::find(const QByteArray& uid) const {
    const auto found = entries.constFind(uid);
    return readable_ && found != entries.cend() ? *found : Entry{uid, State::Unknown, -1};
}

bool ReceivedLedger::record(const QList<Entry>& added, QString* error) {
    QByteArray lines;
    for (const Entry& entry : added) {
        const Entry known = entries.value(entry.uid, Entry{entry.uid, State::Unknown, -1});
        if (isValidUid(entry.uid) && (known.state != entry.state || known.size != entry.size)) {
            lines += stateWord(entry.state) + ' ' + mailbox + ' ' + entry.uid + ' ' +
                     QByteArray::number(entry.size) + '\n';
        }
    }
    if (lines.isEmpty()) {
        return true;
    }
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, PrivateFiles::FileMode) ||
        file.write(lines) != lines.size() || !file.flush()) {
        *error = fileError(path, file);
        return false;
    }
    file.close();
    FileSyncBatch durable;
    durable.add(path);
    // After a failed sync the hash is unchanged, so a retry appends the same lines again; on
    // loading, the last one counts.
    if (!durable.sync(error)) {
        return false;
    }
    for (const Entry& entry : added) {
        if (isValidUid(entry.uid)) {
            entries.insert(entry.uid, entry);
        }
    }
    return true;
}

bool ReceivedLedger::forgetAllBut(const QSet<QByteArray>& present, QString* error) {
    if (!readable_) {
        return true;
    }
    bool anyGone = false;
    for (auto it = entries.cbegin(); it != entries.cend() && !anyGone; ++it) {
        anyGone = !present.contains(it.key());
    }
    if (!anyGone) {
        return true;
    }
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly)) {
        *error = fileError(path, old);
        return false;
    }
    QByteArray kept;
    while (!old.atEnd()) {
        const QByteArray line = old.readLine();
        const QByteArrayList words = line.trimmed().split(' ');
        if (words.size() == 4 && words[1] == mailbox && !present.contains(words[2])) {
            continue;
        }
        // A last line without its newline gets one here, so that the next append starts on a line
        // of its own.
        kept += line.endsWith('\n') ? line : line + '\n';
    }
    old.close();
    if (QString reason; !WholeFile::write(path, kept, PrivateFiles::FileMode, &reason)) {
        *error = QDir::toNativeSeparators(path) + QStringLiteral(" : ") + reason;
        return false;
    }
    // The file was synced before its rename; the rename itself is made
    // durable with the folder.
    FileSyncBatch durable;
    durable.add(path);
    if (!durable.sync(error)) {
        return false;
    }
    for (auto it = entries.begin(); it != entries.end();) {
        it = present.contains(it.key()) ? std::next(it) : entries.erase(it);
    }
    return true;
}
