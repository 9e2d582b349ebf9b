// The account object's mail store side: listing a folder into the message
// list and keeping the list in step as files are stored, moved and deleted.
// The files themselves are the MailStore's.

#include "account/MailStore.h"
#include "account/MessageListSink.h"
#include "account/TCompte.h"
#include "mime/MailMessage.h"

#include <QDir>

QString TCompte::MessageKey(const MailMessage& message) {
    return MailStore::messageKey(message);
}

QString TCompte::FolderPath(const QString& folder) const {
    return Store.folderPath(folder);
}

QString TCompte::MessagePath(const QString& folder, const QString& key) const {
    return Store.messagePath(folder, key);
}

bool TCompte::SentByUser(const MailMessage& message) const {
    // An empty user address would equal an empty sender address, and every message without a
    // sender address would then pass for the user's own.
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
    // Asking for the folder already on show, in any letter case, succeeds without listing it
    // again, so its rows stay as they are.
    if (!CurrentFolder.isEmpty() && folder.compare(CurrentFolder, Qt::CaseInsensitive) == 0) {
        return true;
    }
    // SaveMessage, DeleteMessageFile and MoveSelectedMessage later go by this name to tell which
    // folder the rows belong to.
    CurrentFolder = folder;
    ClearMessageList();
    if (MessageGrid) {
        MessageGrid->beginListing();
    }
    Store.list(
        folder, [this](const QString& key) { return listed(key); },
        [this](std::unique_ptr<MailMessage> message) {
            // Copied before the move, because addRow takes over the message and an argument read
            // through the pointer could be evaluated after it was emptied.
            const QString key = message->storeKey;
            addRow(std::move(message), key, ListFont);
        });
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
    // Without a grid nobody takes the message over, so it is destroyed with the parameter.
    if (!MessageGrid) {
        return nullptr;
    }
    const auto party = SentByUser(*message) ? MessageListSink::Party::Recipients
                                            : MessageListSink::Party::Sender;
    // putRow has no key argument; MessageGridModel::putRow reads the key from storeKey, so it must
    // be set first.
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
    // Store.save gets somewhere to write its reason even when the caller passed null.
    if (!error) {
        error = &reason;
    }
    const qint64 size = Store.save(folder, message, error);
    if (size > 0 && !CurrentFolder.isEmpty() &&
        folder.compare(CurrentFolder, Qt::CaseInsensitive) == 0) {
        // The caller keeps its message while the list takes ownership of what it shows, so a
        // second object is read back from the stored file. If that read fails, no row is added and
        // the size is still returned.
        auto header = std::make_unique<MailMessage>();
        if (header->loadFromFile(MessagePath(folder, message.storeKey), true)) {
            header->storeKey = message.storeKey;
            AddMessageToList(std::move(header));
        }
    }
    return size;
}

bool TCompte::LoadMessage(const QString& folder, MailMessage& message, QString* error) {
    return Store.load(folder, message, error);
}

void TCompte::DeleteMessageFile(const QString& folder, const QString& key) {
    if (AccountDir.isEmpty()) {
        return;
    }
    Store.remove(folder, key);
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
    if (Store.move(key, CurrentFolder, target, FolderNames::Trash) != MailStore::MoveResult::Kept) {
        MessageGrid->removeRow(key);
    }
}

void TCompte::CleanTempDir(const QString& sub) {
    // An empty TempDir would turn the path into the working directory or into one at the file
    // system root, and the files there would be deleted.
    if (TempDir.isEmpty()) {
        return;
    }
    const QString path = sub.isEmpty() ? TempDir : TempDir + QLatin1Char('/') + sub;
    QDir dir(path);
    // Lists files only, hidden ones included; subdirectories and their contents stay.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files) {
        dir.remove(name);
    }
}

void TCompte::SetStoreRoot(const QString& dir) {
    StoreRoot = dir;
}
