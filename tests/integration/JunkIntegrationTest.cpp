/*
 * Takes one account through two receptions from a running POP3 server and checks where each
 * message ends up on disk. ReceiveMessages files a message by whether the address book knows its
 * sender, and acceptSender changes both the book and the messages already stored. The account, the
 * book and the grid are the same throughout, so each step starts from what the one before it left.
 */
#include "RecordingUserInterface.h"
#include "TestEnvironment.h"
#include "TestMailServers.h"

#include "RecordingMessageList.h"
#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "mime/MailMessage.h"

#include <QDir>
#include <gtest/gtest.h>

// A new user's first receptions from the real Dovecot: with an empty book
// every message waits in "Indésirables", none lost; accepting a sender
// brings its mail back, and that sender's next message goes to "Réception".
namespace {

const QString User = QStringLiteral("indesirables");
const QString Password = QStringLiteral("m0t-de-passe");

// The number must differ from message to message: it goes into the Message-ID and into the
// subject, by which the checks tell messages apart.
QByteArray mail(const QByteArray& from, int number) {
    return "From: " + from + "\r\nTo: indesirables@example.org\r\nSubject: message " +
           QByteArray::number(number) + "\r\nMessage-ID: <j" + QByteArray::number(number) +
           "@example.net>\r\nDate: Sat, 08 May 2010 07:39:59 +0000\r\n\r\nTexte " +
           QByteArray::number(number) + "\r\n";
}

// Reads the stored files and not the grid, so any folder can be checked whichever one is shown.
// The sort is by text, so expected lists in number order hold only for single digits: "message 10"
// would come before "message 2".
QStringList subjectsIn(const TCompte& compte, const QString& folder) {
    QStringList subjects;
    const QString dir = compte.FolderPath(folder);
    for (const QString& name : QDir(dir).entryList(QDir::Files)) {
        MailMessage message;
        // An ASSERT would not compile here, since it returns without a value.
        EXPECT_TRUE(message.loadFromFile(dir + '/' + name, true));
        subjects.append(message.subject);
    }
    subjects.sort();
    return subjects;
}

TEST(JunkIntegrationTest, AFirstReceptionKeepsEverythingAndAnAcceptedSenderComesBack) {
    TestMailServers& servers = sharedServers();
    ASSERT_TRUE(servers.isRunning()) << servers.startError().toStdString();
    servers.addPop3User(User, Password);
    // The server is shared with other tests, so mail left for this user has to go first.
    servers.clearMailbox(User);
    // Declared before the core, as the grid is, so that both outlive the objects holding pointers
    // to them.
    RecordingUserInterface ui;
    RecordingMessageList grid;
    TervaneCore core(&ui, TestEnvironment::freshDir(QStringLiteral("junk-sequence")));
    TCompte& compte = core.Compte;
    compte.Adresse = QStringLiteral("indesirables@example.org");
    compte.Password = Password;
    ASSERT_TRUE(compte.SetNomDuCompte(User));
    compte.SetServeurPop3(TestMailServers::host() + ':' + QString::number(servers.pop3Port()));
    compte.MessageGrid = &grid;
    core.Carnet.LoadCarnet(); // no carnet.ini yet: an empty book
    ASSERT_EQ(core.Carnet.count(), 0);

    QString error;
    const QByteArray senders[] = {"Alice <alice@example.net>", "Bob <bob@example.net>"};
    for (int i = 1; i <= 4; ++i) {
        // The odd numbers 1 and 3 come from Bob, the even 2 and 4 from Alice.
        ASSERT_TRUE(servers.deliver(User, mail(senders[i % 2], i), &error)) << error.toStdString();
    }
    compte.ShowFolder(FolderNames::Inbox);
    // The result counts messages put aside as junk too.
    EXPECT_EQ(compte.ReceiveMessages(nullptr, nullptr), 4);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(servers.waitingCount(User), 0);
    EXPECT_TRUE(subjectsIn(compte, FolderNames::Inbox).isEmpty());
    EXPECT_EQ(subjectsIn(compte, FolderNames::Junk),
              QStringList({"message 1", "message 2", "message 3", "message 4"}));

    compte.ShowFolder(FolderNames::Junk);
    ASSERT_EQ(grid.messageRowCount(), 4);
    // Either of Alice's rows will do: accepting one message moves both of hers, hence the 2 below.
    int alice = -1;
    for (int r = 0; r < grid.messageRowCount(); ++r) {
        if (grid.message(r)->from.address == "alice@example.net") {
            alice = r;
        }
    }
    ASSERT_GE(alice, 0);
    EXPECT_EQ(compte.acceptSender(*grid.message(alice), core.Carnet), 2);
    EXPECT_EQ(subjectsIn(compte, FolderNames::Inbox), QStringList({"message 2", "message 4"}));
    EXPECT_EQ(subjectsIn(compte, FolderNames::Junk), QStringList({"message 1", "message 3"}));

    // The book on disk is the one the next start reads.
    AddressBook reread([&] { return compte.StoreRoot; });
    reread.LoadCarnet();
    EXPECT_TRUE(reread.IsKnownSender("alice@example.net"));
    EXPECT_FALSE(reread.IsKnownSender("bob@example.net"));

    ASSERT_TRUE(servers.deliver(User, mail(senders[0], 5), &error)) << error.toStdString();
    ASSERT_TRUE(servers.deliver(User, mail(senders[1], 6), &error)) << error.toStdString();
    compte.ShowFolder(FolderNames::Inbox);
    EXPECT_EQ(compte.ReceiveMessages(nullptr, nullptr), 2);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(servers.waitingCount(User), 0);
    EXPECT_EQ(subjectsIn(compte, FolderNames::Inbox),
              QStringList({"message 2", "message 4", "message 5"}));
    EXPECT_EQ(subjectsIn(compte, FolderNames::Junk),
              QStringList({"message 1", "message 3", "message 6"}));
    // The grid shows the inbox: the two messages brought back and the new number 5.
    EXPECT_EQ(grid.messageRowCount(), 3);
}

} // namespace
