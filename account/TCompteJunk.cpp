// The account object's "Indésirables": the messages of unknown senders that a
// reception kept rather than deleting them on the server. The user takes a
// sender back by accepting it; what nobody took back goes after junkDays.

#include "account/FolderKeys.h"
#include "account/MailStore.h"
#include "account/MessageListSink.h"
#include "account/TCompte.h"
#include "addressbook/AddressBook.h"
#include "console/TConsole.h"
#include "mime/MailAddress.h"
#include "mime/MailMessage.h"
#include "platform/DirectoryReader.h"
#include "platform/UserInterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QStringList messageFiles(const QString& folder) {
    QStringList names;
    DirectoryReader reader(folder, QStringLiteral(".eml"));
    QString name;
    while (reader.next(&name)) {
        names.append(name);
    }
    return names;
}

QString keyOf(const QString& fileName) {
    return fileName.left(fileName.size() - 4);
}

// The book keeps one entry per name, letter case aside: a sender whose
// display name another row has would take that row's place in the file.
QString rowName(const AddressBook& book, const MailAddress& sender) {
    if (sender.name.isEmpty()) {
        return sender.address;
    }
    for (int i = 0; i < book.count(); ++i) {
        if (book.name(i).compare(sender.name, Qt::CaseInsensitive) == 0) {
            return sender.address;
        }
    }
    return sender.name;
}

} // namespace

int TCompte::acceptSender(const MailMessage& message, AddressBook& book) {
    const QString caption = QStringLiteral("Accepter l'expéditeur");
    if (AccountDir.isEmpty()) {
        return -1;
    }
    const QString address = message.from.address;
    if (address.isEmpty()) {
        ui->showMessage(QStringLiteral("Ce message n'a pas d'adresse d'expéditeur"), caption,
                        UserInterface::Icon::Error);
        return -1;
    }
    // The sender joins the book of the file: edits that a Cancel left in
    // memory are dropped at the book window's next showing, and written now
    // they would be kept against the user's word.
    book.LoadCarnet();
    if (!book.IsKnownSender(address)) {
        book.appendRow(rowName(book, message.from), address);
        QString error;
        if (!book.IsKnownSender(address) || !book.SaveCarnet(&error)) {
            // The book goes back to its file: it never knows a sender that
            // the next start would not.
            book.LoadCarnet();
            ui->showMessage(error.isEmpty()
                                ? QStringLiteral("Adresse d'expéditeur invalide : ") + address
                                : error,
                            caption, UserInterface::Icon::Error);
            return -1;
        }
    }

    const QString junk = FolderPath(FolderNames::Junk);
    const bool junkShown = CurrentFolder.compare(FolderNames::Junk, Qt::CaseInsensitive) == 0;
    const bool inboxShown = CurrentFolder.compare(FolderNames::Inbox, Qt::CaseInsensitive) == 0;
    int moved = 0;
    // The first message that stayed and why: the user is told, not only the console.
    QString notMoved;
    // The inbox's names are read once: a sender may have many messages.
    FolderKeys inboxKeys = FolderKeys::read(FolderPath(FolderNames::Inbox));
    for (const QString& name : messageFiles(junk)) {
        MailMessage headers;
        if (!headers.loadFromFile(junk + QLatin1Char('/') + name, true) ||
            headers.from.address.compare(address, Qt::CaseInsensitive) != 0) {
            continue;
        }
        const QString key = keyOf(name);
        QString error;
        const QString kept =
            Store.moveBeside(key, FolderNames::Junk, FolderNames::Inbox, inboxKeys, &error);
        if (kept.isEmpty()) {
            ConsolePrintColor(
                MainConsole, ConsoleRed, "impossible de déplacer %s vers %s : %s\n",
                qUtf8Printable(QDir::toNativeSeparators(junk + QLatin1Char('/') + name)),
                qUtf8Printable(QDir::toNativeSeparators(InboxDir)), qUtf8Printable(error));
            if (notMoved.isEmpty()) {
                notMoved = QStringLiteral("Impossible de déplacer ") +
                           QDir::toNativeSeparators(junk + QLatin1Char('/') + name) +
                           QStringLiteral(" vers ") + QDir::toNativeSeparators(InboxDir) +
                           QLatin1Char('\n') + error;
            }
            continue;
        }
        ++moved;
        if (MessageGrid && junkShown) {
            MessageGrid->removeRow(key);
        } else if (MessageGrid && inboxShown && !listed(kept)) {
            auto row = std::make_unique<MailMessage>(std::move(headers));
            addRow(std::move(row), kept, ListFont);
        }
    }
    ConsolePrint(MainConsole, "expéditeur %s accepté : %d message(s) remis dans %s\n",
                 qUtf8Printable(address), moved, qUtf8Printable(FolderNames::Inbox));
    if (!notMoved.isEmpty()) {
        ui->showMessage(notMoved, caption, UserInterface::Icon::Error);
    }
    return moved;
}

int TCompte::purgeJunk() {
    if (AccountDir.isEmpty() || junkDays <= 0) {
        return 0;
    }
    const QDateTime limit = QDateTime::currentDateTime().addDays(-junkDays);
    const QString folder = FolderPath(FolderNames::Junk);
    int removed = 0;
    for (const QString& name : messageFiles(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).lastModified() >= limit) {
            continue;
        }
        if (QFile file(path); file.remove()) {
            ++removed;
        } else {
            ConsolePrintColor(MainConsole, ConsoleRed, "impossible de supprimer %s : %s\n",
                              qUtf8Printable(QDir::toNativeSeparators(path)),
                              qUtf8Printable(file.errorString()));
        }
    }
    if (removed > 0) {
        ConsolePrint(MainConsole, "%d message(s) de plus de %d jours supprimé(s) de %s\n", removed,
                     junkDays, qUtf8Printable(FolderNames::Junk));
    }
    return removed;
}
