// The account object's mail store side: message keys, listing a folder into
// the message list, and storing, loading, moving and deleting message files.

#include "account/MessageGridModel.h"
#include "account/TCompte.h"
#include "console/TConsole.h"
#include "mail/MailMessage.h"
#include "platform/DateText.h"
#include "platform/DirectoryReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <openssl/sha.h>

namespace {

constexpr qsizetype MaxKeyBytes = 200;
constexpr qsizetype HashDigits = 16;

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

// Nearly every key needs a hash (most Message-IDs hold a dot in their
// domain) and listing computes one per message: OpenSSL's SHA-256 costs a
// small fraction of Qt's or GLib's.
QString shortHash(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()),
           digest);
    static const char hexDigits[] = "0123456789abcdef";
    QString hex(HashDigits, Qt::Uninitialized);
    for (qsizetype i = 0; i < HashDigits; ++i) {
        const unsigned char byte = digest[i / 2];
        hex[i] = QLatin1Char(hexDigits[i % 2 == 0 ? byte >> 4 : byte & 0x0f]);
    }
    return hex;
}

} // namespace

// The key is the Message-ID up to its first ".". Many senders put a running
// number after that dot and a shared prefix before it, so a cut key gets a
// hash of the whole identifier to stay unique; characters no file name can
// hold become "_", and an over-long key is shortened (with the hash).
QString TCompte::MessageKey(const MailMessage& message) {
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
                  shortHash(id);
        }
        return key;
    }
    const QDateTime date = message.date.isValid() ? message.date : DateText::zeroDate();
    return DateText::keyFormat(date);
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
        MessageGrid->beginBulkUpdate();
    }
    // Files are renamed after the directory has been read: a rename while
    // reading could show a file twice or not at all.
    QList<QPair<QString, QString>> renames;
    DirectoryReader files(folderPath, QStringLiteral(".eml"));
    QString name;
    while (files.next(&name)) {
        const QString path = folderPath + QLatin1Char('/') + name;
        auto message = std::make_unique<MailMessage>();
        QString error;
        if (!message->loadFromFile(path, true, &error)) {
            ConsolePrintColor(MainConsole, ConsoleRed, "impossible de lire le message %s : %s\n",
                              qUtf8Printable(QDir::toNativeSeparators(path)),
                              qUtf8Printable(error));
            continue;
        }
        const QString key = MessageKey(*message);
        addRow(std::move(message), key, ListFont);
        if (name.size() != key.size() + 4 || !name.startsWith(key) ||
            !name.endsWith(QLatin1String(".eml"))) {
            renames.append({path, folderPath + QLatin1Char('/') + key + QStringLiteral(".eml")});
        }
    }
    for (const auto& [from, to] : renames) {
        // Fails when the name is taken; the file then keeps its name.
        QFile::rename(from, to);
    }
    if (MessageGrid) {
        MessageGrid->endBulkUpdate();
    }
    return true;
}

void TCompte::ClearMessageList() {
    if (MessageGrid) {
        MessageGrid->clearMessages();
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
    const auto party = SentByUser(*message) ? MessageGridModel::Party::Recipients
                                            : MessageGridModel::Party::Sender;
    MailMessage* raw = message.get();
    const int row = MessageGrid->findKey(key);
    if (row >= 0) {
        MessageGrid->replaceMessageRow(row, std::move(message), key, party, font);
    } else {
        MessageGrid->insertMessageRow(std::move(message), key, party, font);
    }
    return raw;
}

void TCompte::AddMessageToList(std::unique_ptr<MailMessage> message) {
    AddMessageRow(std::move(message), ListFont);
}

qint64 TCompte::SaveMessage(const QString& folder, const MailMessage& message) {
    if (AccountDir.isEmpty()) {
        return 0;
    }
    const QString path = MessagePath(folder, MessageKey(message));
    QString error;
    if (!message.saveToFile(path, &error)) {
        ConsolePrintColor(MainConsole, ConsoleRed, "impossible d'enregistrer le message %s : %s\n",
                          qUtf8Printable(QDir::toNativeSeparators(path)), qUtf8Printable(error));
        return 0;
    }
    const qint64 size = QFileInfo(path).size();
    if (!CurrentFolder.isEmpty() && folder.compare(CurrentFolder, Qt::CaseInsensitive) == 0) {
        auto header = std::make_unique<MailMessage>();
        if (header->loadFromFile(path, true)) {
            AddMessageToList(std::move(header));
        }
    }
    return size;
}

bool TCompte::LoadMessage(const QString& folder, MailMessage& message, QString* error) {
    return message.loadFromFile(MessagePath(folder, MessageKey(message)), false, error);
}

void TCompte::DeleteMessageFile(const QString& folder, const QString& key) {
    if (AccountDir.isEmpty()) {
        return;
    }
    QFile::remove(MessagePath(folder, key));
    if (MessageGrid && !key.isEmpty() && !CurrentFolder.isEmpty() &&
        folder.compare(CurrentFolder, Qt::CaseInsensitive) == 0) {
        const int row = MessageGrid->findKey(key);
        if (row >= 0) {
            MessageGrid->removeMessageRow(row);
        }
    }
}

void TCompte::MoveSelectedMessage(const QString& target) {
    if (!MessageGrid || AccountDir.isEmpty()) {
        return;
    }
    const int row = MessageGrid->selectedRow();
    MailMessage* message = MessageGrid->message(row);
    if (!message) {
        return;
    }
    const QString key = MessageKey(*message);
    const QString source = MessagePath(CurrentFolder, key);
    const QString destination = MessagePath(target, key);
    if (source.compare(destination, Qt::CaseInsensitive) == 0) {
        if (CurrentFolder.compare(Trash, Qt::CaseInsensitive) == 0) {
            QFile::remove(source);
            MessageGrid->removeMessageRow(row);
        }
        return;
    }
    // QFile::rename never replaces an existing file: a message of the same key
    // already in the target stays, and so does this one.
    if (QFile::rename(source, destination)) {
        MessageGrid->removeMessageRow(row);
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
