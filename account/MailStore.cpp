#include "account/MailStore.h"

#include "account/FolderKeys.h"
#include "console/TConsole.h"
#include "mime/HeaderDigest.h"
#include "mime/MailMessage.h"
#include "mime/MessageFileFormat.h"
#include "platform/DateText.h"
#include "platform/DirectoryReader.h"
#include "platform/FileSyncBatch.h"
#include "platform/PrivateFiles.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>

namespace {

constexpr qsizetype MaxKeyBytes = 200;
constexpr qsizetype HashDigits = HeaderDigest::Digits;

bool isUnsafeInFileName(QChar c) {
    switch (c.unicode()) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return c.unicode() < 0x20 || c.unicode() == 0x7f;
    }
}

// The UTF-8 size of the character at text[i] and the units it takes, as
// QString::toUtf8 writes it: a high surrogate takes the unit after it along
// (a pair is four bytes; a surrogate without its other half is written "?").
// Counted here, not by converting, since a listing names every file.
qsizetype utf8Step(QStringView text, qsizetype i, qsizetype* units) {
    const auto single = [](char16_t c) -> qsizetype {
        return c < 0x80 ? 1 : c < 0x800 ? 2 : QChar::isSurrogate(c) ? 1 : 3;
    };
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size()) {
        *units = 2;
        const char16_t next = text[i + 1].unicode();
        return QChar::isLowSurrogate(next) ? 4 : 1 + single(next);
    }
    *units = 1;
    return single(c);
}

qsizetype utf8Size(QStringView text) {
    qsizetype bytes = 0;
    for (qsizetype i = 0, units = 0; i < text.size(); i += units) {
        bytes += utf8Step(text, i, &units);
    }
    return bytes;
}

// Cuts a text to at most maxBytes of UTF-8 without splitting a character.
void truncateToBytes(QString& text, qsizetype maxBytes) {
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype units = 0;
        const qsizetype size = utf8Step(text, i, &units);
        if (bytes + size > maxBytes) {
            break;
        }
        bytes += size;
        i += units;
    }
    text.truncate(i);
}

} // namespace

MailStore::MailStore(const QString& dir, TConsole& log) : accountDir(dir), console(log) {}

// The key is the Message-ID up to its first ".". Many senders put a running
// number after that dot and a shared prefix before it, so a cut key gets a
// hash of the whole identifier to stay unique; characters no file name can
// hold become "_", and an over-long key is shortened (with the hash).
//
// A message without Message-ID is named after its date and the digest of its
// header block: two messages of the same second (or both without date) would
// otherwise share a name, and reception would take the second for the first.
//
// Once the store has named a message its key travels with it (storeKey):
// it is never computed again from a header that was cut short or rewritten.
QString MailStore::messageKey(const MailMessage& message) {
    if (!message.storeKey.isEmpty()) {
        return message.storeKey;
    }
    QStringView id = message.messageId;
    if (id.startsWith(QLatin1Char('<'))) {
        id = id.mid(1, 9999);
    }
    if (id.endsWith(QLatin1Char('>'))) {
        id.chop(1);
    }
    if (!id.isEmpty()) {
        const qsizetype dot = id.indexOf(QLatin1Char('.'));
        bool needsHash = dot >= 0;
        QString key = (dot >= 0 ? id.first(dot) : id).toString();
        for (QChar& c : key) {
            if (isUnsafeInFileName(c)) {
                c = QLatin1Char('_');
            }
        }
        if (utf8Size(key) > MaxKeyBytes) {
            needsHash = true;
        }
        if (needsHash) {
            truncateToBytes(key, MaxKeyBytes - HashDigits - 1);
            key += QLatin1Char('_');
            key += HeaderDigest::of(id.toUtf8());
        }
        return key;
    }
    const QDateTime date = message.date.isValid() ? message.date : DateText::zeroDate();
    const QString dateKey = DateText::keyFormat(date);
    return message.headerDigest.isEmpty() ? dateKey
                                          : dateKey + QLatin1Char('_') + message.headerDigest;
}

QString MailStore::folderPath(const QString& folder) const {
    return accountDir + QLatin1Char('/') + folder;
}

QString MailStore::messagePath(const QString& folder, const QString& key) const {
    return folderPath(folder) + QLatin1Char('/') + key + QStringLiteral(".eml");
}

bool MailStore::list(const QString& folder, const std::function<bool(const QString& key)>& listed,
                     const std::function<void(std::unique_ptr<MailMessage>)>& found) const {
    if (!open()) {
        return false;
    }
    const QString folderPath = this->folderPath(folder);
    PrivateFiles::makeDirectory(folderPath);
    // The whole directory is read before any file is renamed: a rename while
    // reading could show a file twice or not at all, and a new name must be
    // free among all the folder's names, ignoring letter case.
    QStringList names;
    {
        DirectoryReader files(folderPath, QStringLiteral(".eml"));
        QString name;
        while (files.next(&name)) {
            names.append(name);
        }
    }
    // The folder's names ignoring case, read only when a file is to be
    // renamed: most folders are named by their keys already.
    std::optional<FolderKeys> onDisk;
    const auto folderNames = [&]() -> FolderKeys& {
        if (!onDisk) {
            onDisk = FolderKeys::read(folderPath);
        }
        return *onDisk;
    };
    // Renames the file of *key (named *fileName on disk, or *key + ".eml"
    // when that is empty) to the key to.
    const auto renameTo = [&](QString* key, QString* fileName, const QString& to) {
        const QString from = fileName->isEmpty() ? *key + QStringLiteral(".eml") : *fileName;
        const QString newName = to + QStringLiteral(".eml");
        if (!QFile::rename(folderPath + QLatin1Char('/') + from,
                           folderPath + QLatin1Char('/') + newName)) {
            return;
        }
        folderNames().remove(*key);
        folderNames().add(to);
        *key = to;
        fileName->clear();
    };
    for (QString& name : names) {
        const QString path = folderPath + QLatin1Char('/') + name;
        auto message = std::make_unique<MailMessage>();
        QString error;
        if (!message->loadFromFile(path, true, &error)) {
            ConsolePrintColor(console, ConsoleRed, "impossible de lire le message %s : %s\n",
                              qUtf8Printable(QDir::toNativeSeparators(path)),
                              qUtf8Printable(error));
            continue;
        }
        // The name's own buffer becomes the row's key, so that a listed
        // message costs no second copy of it; a name whose extension is not
        // written ".eml" is kept for a rename.
        QString fileName = name.endsWith(QLatin1String(".eml")) ? QString() : name;
        QString key = std::move(name);
        key.chop(4);
        // The file keeps its name unless it can take its key's: older files
        // are named after the rules of their time, and a second message of
        // the same key keeps the distinct name it was stored under.
        const QString wanted = messageKey(*message);
        if (wanted != key &&
            (wanted.compare(key, Qt::CaseInsensitive) == 0 || !folderNames().contains(wanted))) {
            renameTo(&key, &fileName, wanted);
        }
        // Two files whose names differ only in letter case would be one row.
        if (listed(key)) {
            renameTo(&key, &fileName, folderNames().distinct(wanted));
        }
        message->storeKey = key;
        found(std::move(message));
    }
    return true;
}

qint64 MailStore::save(const QString& folder, MailMessage& message, QString* error) const {
    if (!open()) {
        *error = QStringLiteral("aucun compte ouvert");
        return 0;
    }
    const QByteArray mime = message.toBytes(true, error);
    if (mime.isEmpty()) {
        return 0;
    }
    QString key = message.storeKey;
    if (key.isEmpty()) {
        // A message without Message-ID is named after the header it is first
        // written with, as a listing of the file will name it.
        if (message.messageId.isEmpty()) {
            message.headerDigest = HeaderDigest::ofHeader(mime);
        }
        key = messageKey(message);
    }
    // A file whose key differs only in letter case is the same message.
    if (const QString existing = FolderKeys::read(folderPath(folder)).find(key);
        !existing.isEmpty()) {
        key = existing;
    }
    const QString path = messagePath(folder, key);
    if (!MailMessage::saveBytesToFile(mime, path, error)) {
        ConsolePrintColor(console, ConsoleRed, "impossible d'enregistrer le message %s : %s\n",
                          qUtf8Printable(QDir::toNativeSeparators(path)), qUtf8Printable(*error));
        return 0;
    }
    message.storeKey = key;
    return QFileInfo(path).size();
}

bool MailStore::load(const QString& folder, MailMessage& message, QString* error) const {
    const QString key = messageKey(message);
    const bool loaded = message.loadFromFile(messagePath(folder, key), false, error);
    message.storeKey = key;
    return loaded;
}

bool MailStore::remove(const QString& folder, const QString& key) const {
    return open() && QFile::remove(messagePath(folder, key));
}

QString MailStore::addUnsynced(const QString& folder, const QString& key, const QByteArray& mime,
                               QString* error) const {
    if (!open()) {
        *error = QStringLiteral("aucun compte ouvert");
        return {};
    }
    const QString path = messagePath(folder, key);
    if (mime.isEmpty() ||
        !MailMessage::saveBytesToFile(mime, path, error, MailMessage::Sync::Later)) {
        return {};
    }
    return path;
}

bool MailStore::makeDurable(const QStringList& paths, QString* error) {
    FileSyncBatch durable;
    for (const QString& path : paths) {
        durable.add(path);
    }
    return durable.sync(error);
}

QString MailStore::findCopy(const QHash<QString, FolderKeys>& folders, const QString& key,
                            const QByteArray& mime) const {
    if (!open()) {
        return {};
    }
    QByteArray stored;
    for (auto folder = folders.cbegin(); folder != folders.cend(); ++folder) {
        for (const QString& name : folder->withVariants(key)) {
            const QString path = messagePath(folder.key(), name);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            // Encoded only once a file of the key is there to compare.
            if (stored.isEmpty()) {
                stored = MessageFileFormat::encode(mime);
            }
            if (file.size() == stored.size() && file.readAll() == stored) {
                return path;
            }
        }
    }
    return {};
}

MailStore::MoveResult MailStore::move(const QString& key, const QString& from, const QString& to,
                                      const QString& trash) const {
    if (!open()) {
        return MoveResult::Kept;
    }
    const QString source = messagePath(from, key);
    const QString destination = messagePath(to, key);
    if (source.compare(destination, Qt::CaseInsensitive) == 0) {
        if (from.compare(trash, Qt::CaseInsensitive) == 0) {
            QFile::remove(source);
            return MoveResult::Deleted;
        }
        return MoveResult::Kept;
    }
    // A message of the same key already in the target (ignoring letter case)
    // stays, and so does this one; QFile::rename never replaces a file.
    if (FolderKeys::read(folderPath(to)).contains(key)) {
        return MoveResult::Kept;
    }
    return QFile::rename(source, destination) ? MoveResult::Moved : MoveResult::Kept;
}

namespace {

bool sameBytes(const QString& a, const QString& b) {
    QFile first(a);
    QFile second(b);
    return first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly) &&
           first.size() == second.size() && first.readAll() == second.readAll();
}

} // namespace

QString MailStore::moveBeside(const QString& key, const QString& from, const QString& to,
                              FolderKeys& target, QString* error) const {
    if (!open() || from.compare(to, Qt::CaseInsensitive) == 0) {
        return {};
    }
    const QString source = messagePath(from, key);
    if (!QFileInfo::exists(source)) {
        return {};
    }
    QFile file(source);
    const auto failed = [&] {
        if (error) {
            *error = WholeFile::failureOf(file, errno);
        }
        return QString();
    };
    errno = 0;
    for (const QString& name : target.withVariants(key)) {
        if (sameBytes(source, messagePath(to, name))) {
            return file.remove() ? name : failed();
        }
    }
    const QString free = target.distinct(key);
    errno = 0;
    // A rename needs no room; where the folders are on two disks, Qt copies
    // the file and removes the source only once the copy is whole.
    if (!file.rename(messagePath(to, free))) {
        return failed();
    }
    target.add(free);
    return free;
}
