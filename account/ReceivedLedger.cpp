#include "account/ReceivedLedger.h"

#include "mail/TransferFailure.h"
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
    const QString reason = file.error() == QFileDevice::NoError || file.errorString().isEmpty()
                               ? TransferFailure::systemReason(errno)
                               : file.errorString();
    return QDir::toNativeSeparators(path) + QStringLiteral(" : ") + reason;
}

} // namespace

ReceivedLedger::ReceivedLedger(const QString& filePath, const QString& user, const QString& host)
    : path(filePath), mailbox(QUrl::toPercentEncoding(user) + '@' + host.toLower().toUtf8()) {
    QFile file(path);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        readable_ = false;
        return;
    }
    while (!file.atEnd()) {
        const QByteArrayList words = file.readLine().trimmed().split(' ');
        if (words.size() != 3 || words[1] != mailbox || !isValidUid(words[2])) {
            continue;
        }
        if (words[0] == "ok") {
            states.insert(words[2], State::Stored);
        } else if (words[0] == "court") {
            states.insert(words[2], State::Short);
        }
    }
    readable_ = file.error() == QFileDevice::NoError;
}

bool ReceivedLedger::isValidUid(const QByteArray& uid) {
    if (uid.isEmpty() || uid.size() > 70) {
        return false;
    }
    for (const char c : uid) {
        if (c < 0x21 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

ReceivedLedger::State ReceivedLedger::find(const QByteArray& uid) const {
    return readable_ ? states.value(uid, State::Unknown) : State::Unknown;
}

bool ReceivedLedger::record(const QList<Entry>& entries, QString* error) {
    QByteArray lines;
    for (const Entry& entry : entries) {
        if (isValidUid(entry.uid) && states.value(entry.uid) != entry.state) {
            lines += stateWord(entry.state) + ' ' + mailbox + ' ' + entry.uid + '\n';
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
    if (!durable.sync(error)) {
        return false;
    }
    for (const Entry& entry : entries) {
        if (isValidUid(entry.uid)) {
            states.insert(entry.uid, entry.state);
        }
    }
    return true;
}

bool ReceivedLedger::forgetAllBut(const QSet<QByteArray>& present, QString* error) {
    if (!readable_) {
        return true;
    }
    bool anyGone = false;
    for (auto it = states.cbegin(); it != states.cend() && !anyGone; ++it) {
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
        if (words.size() == 3 && words[1] == mailbox && !present.contains(words[2])) {
            continue;
        }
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
    for (auto it = states.begin(); it != states.end();) {
        it = present.contains(it.key()) ? std::next(it) : states.erase(it);
    }
    return true;
}
