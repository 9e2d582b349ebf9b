// The account object's mail store side: message keys, listing a folder into
// the message list, and storing, loading, moving and deleting message files.

#include "account/FolderKeys.h"
#include "account/MessageListSink.h"
#include "account/TCompte.h"
#include "console/TConsole.h"
#include "mail/HeaderDigest.h"
#include "mail/MailMessage.h"
#include "platform/DateText.h"
#include "platform/DirectoryReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Cuts a text to at most maxBytes of UTF-8 without splitting a character.
QString truncatedToBytes(const QString& text, qsizetype maxBytes) {
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype step = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const qsizetype size = text.mid(i, step).toUtf8().size();
        if (bytes + size > maxBytes) {
            break;
        }
        bytes += size;
        i += step;
    }
    return text.left(i);
}

} // namespace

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
QString TCompte::MessageKey(const MailMessage& message) {
    if (!message.storeKey.isEmpty()) {
        return message.storeKey;
    }
    QString id = message.messageId;
    if (id.startsWith(QLatin1Char('<'))) {
        id = id.mid(1, 9999);
    }
    if (id.endsWith(QLatin1Char('>'))) {
        id.chop(1);
    }
    if (!id.isEmpty()) {
        QString key = id;
        bool needsHash = false;
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            needsHash = true;
            key.truncate(dot);
        }
        for (QChar& c : key) {
            if (isUnsafeInFileName(c)) {
                c = QLatin1Char('_');
            }
        }
        if (key.toUtf8().size() > MaxKeyBytes) {
            needsHash = true;
        }
        if (needsHash) {
            key = truncatedToBytes(key, MaxKeyBytes - HashDigits - 1) + QLatin1Char('_') +
                  HeaderDigest::of(id.toUtf8());
        }
        return key;
    }
    const QDateTime date = message.date.isValid() ? message.date : DateText::zeroDate();
    const QString dateKey = DateText::keyFormat(date);
    return message.headerDigest.isEmpty() ? dateKey
                                          : dateKey + QLatin1Char('_') + message.headerDigest;
}

QString TCompte::FolderPath(const QString& folder) const {
    return AccountDir + QLatin1Char('/') + folder;
}

QString TCompte::MessagePath(const QString& folder, const QString& key) const {
    return FolderPath(folder) + QLatin1Char('/') + key + QStringLiteral(".eml");
}

bool TCompte::SentByUser(const MailMessage& message) const {
    if (Adresse.isEmpty()) {
        return false;
    }
    // The sender's text holds "<address>" when the address is the user's, or
    // when the display name spells it out; a sender without display name
    // shows as the bare address, so the address itself is what counts first.
    if (message.from.address.compare(Adresse, Qt::CaseInsensitive) == 0) {
        return true;
    }
    return message.from.name.contains(QLatin1Char('<')) &&
           message.from.name.contains(QLatin1Char('<') + Adresse + QLatin1Char('>'));
}

bool TCompte::ShowFolder(const QString& folder) {
    if (AccountDir.isEmpty()) {
        return false;
    }
    if (!CurrentFolder.isEmpty() && folder.compare(CurrentFolder, Qt::CaseInsensitive) == 0) {
        return true;
    }
    CurrentFolder = folder;
    const QString folderPath = FolderPath(folder);
    QDir().mkpath(folderPath);
    ClearMessageList();

    if (MessageGrid) {
        MessageGrid->beginListing();
    }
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
            ConsolePrintColor(MainConsole, ConsoleRed, "impossible de lire le message %s : %s\n",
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
        const QString wanted = MessageKey(*message);
        if (wanted != key &&
            (wanted.compare(key, Qt::CaseInsensitive) == 0 || !folderNames().contains(wanted))) {
            renameTo(&key, &fileName, wanted);
        }
        // Two files whose names differ only in letter case would be one row.
        if (listed(key)) {
            renameTo(&key, &fileName, folderNames().distinct(wanted));
        }
        message->storeKey = key;
        addRow(std::move(message), key, ListFont);
    }
    if (MessageGrid) {
        MessageGrid->endListing();
    }
    return true;
}

void TCompte::ClearMessageList() {
    if (MessageGrid) {
        MessageGrid->clearRows();
    }
}

MailMessage* TCompte::AddMessageRow(std::unique_ptr<MailMessage> message, const TextStyle& font) {
    if (!message) {
        return nullptr;
    }
    const QString key = MessageKey(*message);
    return addRow(std::move(message), key, font);
}

MailMessage* TCompte::addRow(std::unique_ptr<MailMessage> message, const QString& key,
                             const TextStyle& font) {
    if (!MessageGrid) {
        return nullptr;
    }
    const auto party = SentByUser(*message) ? MessageListSink::Party::Recipients
                                            : MessageListSink::Party::Sender;
    message->storeKey = key;
    return MessageGrid->putRow(std::move(message), party, font);
}

bool TCompte::listed(const QString& key) const {
    return MessageGrid && MessageGrid->listsKey(key);
}

void TCompte::AddMessageToList(std::unique_ptr<MailMessage> message) {
    AddMessageRow(std::move(message), ListFont);
}

qint64 TCompte::SaveMessage(const QString& folder, MailMessage& message, QString* error) {
    QString reason;
    if (!error) {
        error = &reason;
    }
    if (AccountDir.isEmpty()) {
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
        key = MessageKey(message);
    }
    // A file whose key differs only in letter case is the same message.
    if (const QString existing = FolderKeys::read(FolderPath(folder)).find(key);
        !existing.isEmpty()) {
        key = existing;
    }
    const QString path = MessagePath(folder, key);
    if (!MailMessage::saveBytesToFile(mime, path, error)) {
        ConsolePrintColor(MainConsole, ConsoleRed, "impossible d'enregistrer le message %s : %s\n",
                          qUtf8Printable(QDir::toNativeSeparators(path)), qUtf8Printable(*error));
        return 0;
    }
    message.storeKey = key;
    const qint64 size = QFileInfo(path).size();
    if (!CurrentFolder.isEmpty() && folder.compare(CurrentFolder, Qt::CaseInsensitive) == 0) {
        auto header = std::make_unique<MailMessage>();
        if (header->loadFromFile(path, true)) {
            header->storeKey = key;
            AddMessageToList(std::move(header));
        }
    }
    return size;
}

bool TCompte::LoadMessage(const QString& folder, MailMessage& message, QString* error) {
    const QString key = MessageKey(message);
    const bool loaded = message.loadFromFile(MessagePath(folder, key), false, error);
    message.storeKey = key;
    return loaded;
}

void TCompte::DeleteMessageFile(const QString& folder, const QString& key) {
    if (AccountDir.isEmpty()) {
        return;
    }
    QFile::remove(MessagePath(folder, key));
    if (MessageGrid && !key.isEmpty() && !CurrentFolder.isEmpty() &&
        folder.compare(CurrentFolder, Qt::CaseInsensitive) == 0) {
        MessageGrid->removeRow(key);
    }
}

void TCompte::MoveSelectedMessage(const QString& target) {
    if (!MessageGrid || AccountDir.isEmpty()) {
        return;
    }
    const MailMessage* message = MessageGrid->selectedMessage();
    if (!message) {
        return;
    }
    const QString key = MessageKey(*message);
    const QString source = MessagePath(CurrentFolder, key);
    const QString destination = MessagePath(target, key);
    if (source.compare(destination, Qt::CaseInsensitive) == 0) {
        if (CurrentFolder.compare(Trash, Qt::CaseInsensitive) == 0) {
            QFile::remove(source);
            MessageGrid->removeRow(key);
        }
        return;
    }
    // A message of the same key already in the target (ignoring letter case)
    // stays, and so does this one; QFile::rename never replaces a file.
    if (FolderKeys::read(FolderPath(target)).contains(key)) {
        return;
    }
    if (QFile::rename(source, destination)) {
        MessageGrid->removeRow(key);
    }
}

void TCompte::CleanTempDir(const QString& sub) {
    if (TempDir.isEmpty()) {
        return;
    }
    const QString path = sub.isEmpty() ? TempDir : TempDir + QLatin1Char('/') + sub;
    QDir dir(path);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files) {
        dir.remove(name);
    }
}

void TCompte::SetStoreRoot(const QString& dir) {
    StoreRoot = dir;
}
