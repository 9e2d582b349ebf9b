// The reception's storing of what it downloaded: a known sender's message
// filed in "Réception", an unknown one's in "Indésirables" or forwarded
// through "Transit", unless the very same bytes are in a folder already.

#include "account/Reception.h"

#include "console/TConsole.h"
#include "mime/HeaderDigest.h"
#include "net/TransferFailure.h"

#include <QDir>

namespace {

// The record of a forward: a digest of the message's whole bytes, so that
// two messages of the same header and size are never taken for one.
QString forwardDigest(const QByteArray& raw) {
    return QStringLiteral("m") + HeaderDigest::of(raw);
}

} // namespace

// Stores a known sender's message in "Réception", an unknown one's in
// "Indésirables", unless the very same bytes are in a folder of the account.
bool TCompte::Reception::file(const MessagePtr& message, const QByteArray& raw, Proved* proved) {
    const QString key = TCompte::MessageKey(*message->headers);
    advance(1);
    if (const QString found = account.Store.findCopy(accountFolders(), key, raw);
        !found.isEmpty()) {
        // Stored by an earlier reception whose deletions were not carried
        // out, or on the server twice: deleted once that file is durable.
        proved->files.append(found);
        return true;
    }
    FolderKeys& keys = keysOf(*message);
    const QString storeKey = keys.distinct(key);
    if (storeKey != key) {
        ConsolePrintColor(account.MainConsole, ConsoleRed,
                          "message %d : la clé %s est déjà prise par un autre message, "
                          "enregistré sous %s\n",
                          message->index, qUtf8Printable(key), qUtf8Printable(storeKey));
    }
    const QString path = write(folderOf(*message), storeKey, raw, {});
    if (path.isEmpty()) {
        return false;
    }
    keys.add(storeKey);
    proved->files.append(path);
    if (message->junk) {
        // Recorded once kept: the log never names a message that is not.
        if (account.appendRejection(*message->headers)) {
            ++rejected;
        } else {
            proved->deletable = false;
            ++leftOnServer;
            ConsolePrintColor(account.MainConsole, ConsoleRed,
                              "message %d rejeté mais non consigné, laissé sur le serveur\n",
                              message->index);
        }
    } else {
        ++received;
    }
    // The list shows the inbox during a reception; a user who went to
    // another folder meanwhile finds the message when coming back.
    if (account.CurrentFolder.compare(folderOf(*message), Qt::CaseInsensitive) == 0) {
        message->headers->storeKey = storeKey;
        account.AddMessageRow(std::move(message->headers), account.NewMailFont);
    }
    return true;
}

// Forwards an unknown sender's message to the redirect address through
// "Transit", unless it was forwarded, or parked to be, already.
bool TCompte::Reception::forward(const MessagePtr& message, const QByteArray& raw, Proved* proved) {
    const QString digest = forwardDigest(raw);
    if (forwards.contains(digest, raw.size())) {
        proved->files.append(account.ForwardLedgerPath());
        return true;
    }
    QString error;
    MailMessage forwarded;
    MessageBounds::Result leftOut;
    if (!forwarded.loadFromBytes(raw, false, &error, &leftOut)) {
        // A forward made of nothing would lose the message.
        ConsolePrintColor(account.MainConsole, ConsoleRed, "message %d illisible : %s\n",
                          message->index, qUtf8Printable(error));
        keep(message, "illisible", 1);
        return false;
    }
    if (!leftOut.complete()) {
        // A stranger's message of countless parts or fields would cost all
        // the memory to read: the forward carries what the bounds keep.
        ConsolePrintColor(account.MainConsole, ConsoleRed,
                          "message %d : trop de parties ou d'en-têtes, le renvoi n'en porte qu'une "
                          "partie\n",
                          message->index);
    }
    account.RedirectMessage(forwarded);
    error.clear();
    const QByteArray mime = forwarded.toBytes(true, &error);
    FolderKeys& keys = keysIn(FolderNames::Transit);
    const QString storeKey = keys.distinct(TCompte::MessageKey(*message->headers));
    const QString path = write(FolderNames::Transit, storeKey, mime, error);
    if (path.isEmpty()) {
        return false;
    }
    if (!forwards.add(digest, raw.size(), &error)) {
        // Unrecorded, the forward could go out twice: it waits for a
        // reception that can record it.
        account.Store.remove(FolderNames::Transit, storeKey);
        ConsolePrintColor(account.MainConsole, ConsoleRed, "impossible d'écrire dans %s : %s\n",
                          qUtf8Printable(QDir::toNativeSeparators(account.ForwardLedgerPath())),
                          qUtf8Printable(error));
        keep(message, "non consigné", 1);
        return false;
    }
    keys.add(storeKey);
    proved->files.append(path);
    proved->files.append(account.ForwardLedgerPath());
    ++redirected;
    if (account.appendRejection(*message->headers)) {
        ++rejected;
    } else {
        proved->deletable = false;
        ++leftOnServer;
    }
    return true;
}

// Has the store write a message file, synced later with its group, and
// gives its path; a failure ends the session, since nothing more could be
// stored. An error already met (the forward could not be built) is told
// instead of the write's.
QString TCompte::Reception::write(const QString& folder, const QString& key, const QByteArray& mime,
                                  QString error) {
    QString path;
    if (error.isEmpty()) {
        path = account.Store.addUnsynced(folder, key, mime, &error);
        if (!path.isEmpty()) {
            return path;
        }
    }
    path = account.Store.messagePath(folder, key);
    ConsolePrintColor(account.MainConsole, ConsoleRed, "impossible d'enregistrer %s : %s\n",
                      qUtf8Printable(QDir::toNativeSeparators(path)), qUtf8Printable(error));
    breakOff(
        TransferFailure::onDisk(path, error)
            .box(QStringLiteral("Impossible d'enregistrer ") + QDir::toNativeSeparators(path)));
    return {};
}

FolderKeys& TCompte::Reception::keysIn(const QString& folder) {
    accountFolders();
    return folders[folder];
}

FolderKeys& TCompte::Reception::keysOf(const Message& message) {
    return keysIn(folderOf(message));
}

const QString& TCompte::Reception::folderOf(const Message& message) {
    return message.known  ? FolderNames::Inbox
           : message.junk ? FolderNames::Junk
                          : FolderNames::Transit;
}
