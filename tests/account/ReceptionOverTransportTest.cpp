// The reception's logic against a mailbox in memory: what it asks of the
// transport, in which order and how many at once, and what it leaves on the
// server when a message is refused, the connection goes or the user stops.

#include "AccountFixture.h"
#include "FakeMailbox.h"
#include "RecordingProgress.h"

#include "addressbook/AddressBook.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

namespace {

QByteArray mail(const QByteArray& from, int n) {
    return "From: " + from + "\r\nTo: jean@example.org\r\nSubject: n" + QByteArray::number(n) +
           "\r\nMessage-ID: <m" + QByteArray::number(n) +
           "@example.net>\r\nDate: Sat, 08 May 2010 07:39:59 +0000\r\n\r\nBonjour\r\n";
}

QByteArrayList mails(int count, int first = 1) {
    QByteArrayList result;
    for (int i = first; i < first + count; ++i) {
        result.append(
            mail(i % 5 == 0 ? "Vendeur <promo@spam.example>" : "Ami <ami@example.net>", i));
    }
    return result;
}

class ReceptionOverTransportTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        openAccount();
        compte->SetPassword(QStringLiteral("secret"));
        compte->SetServeurPop3(QStringLiteral("pop.example.net")); // never reached
        book.appendRow("Ami", "ami@example.net");
        compte->Carnet = &book;
        compte->ShowFolder("Réception");
    }

    FakeMailbox& install(const QByteArrayList& messages, bool pipelining) {
        auto box = std::make_unique<FakeMailbox>(messages);
        box->setPipelining(pipelining);
        FakeMailbox& kept = *box;
        compte->setMailboxTransport(std::move(box));
        return kept;
    }

    int receive() { return compte->ReceiveMessages(&steps, nullptr); }

    AddressBook book;
    RecordingBar steps;
};

TEST_F(ReceptionOverTransportTest, PipelinesWithinItsBoundAndEmptiesTheMailbox) {
    for (const bool pipelining : {true, false}) {
        SCOPED_TRACE(pipelining ? "pipelining" : "one at a time");
        // Other messages each round: those of the first are received already.
        FakeMailbox& box = install(mails(100, pipelining ? 1 : 101), pipelining);
        EXPECT_EQ(receive(), 100);
        EXPECT_TRUE(box.messages().isEmpty());
        EXPECT_EQ(box.commands().last(), "QUIT");
        EXPECT_EQ(grid.messageRowCount(), 80) << "the 20 unknown senders are not listed";
        if (pipelining) {
            EXPECT_GT(box.mostMessagesInFlight(), 1);
            EXPECT_LE(box.mostMessagesInFlight(), MailboxTransport::maxMessagesInFlight);
        } else {
            EXPECT_EQ(box.mostMessagesInFlight(), 1);
        }
        // An empty inbox for the second round.
        for (int r = grid.messageRowCount(); r-- > 0;) {
            compte->DeleteMessageFile("Réception", grid.message(r)->storeKey);
        }
    }
}

TEST_F(ReceptionOverTransportTest, ARefusedMessageStaysAndTheOthersAreDeleted) {
    FakeMailbox& box = install(mails(4), true);
    box.refuse("RETR", 2);
    EXPECT_EQ(receive(), 4);
    ASSERT_EQ(box.messages().size(), 1);
    EXPECT_TRUE(box.messages().first().contains("Subject: n2"));
    EXPECT_EQ(grid.messageRowCount(), 3);
    EXPECT_FALSE(box.commands().contains("DELE 2"));
    EXPECT_EQ(ui.boxes.size(), 1) << "one box tells of the message left on the server";
}

TEST_F(ReceptionOverTransportTest, ALostConnectionDeletesNothingAndKeepsWhatWasStored) {
    FakeMailbox& box = install(mails(6), true);
    box.failAt("RETR", 4);
    receive();
    EXPECT_EQ(box.messages().size(), 6) << "no QUIT: the server forgets every DELE";
    EXPECT_FALSE(box.commands().contains("QUIT"));
    // The messages stored before the loss stay stored; the next reception
    // finds them there and only deletes them.
    const int stored = grid.messageRowCount();
    EXPECT_GE(stored, 1);
    FakeMailbox& again = install(box.messages(), true);
    receive();
    EXPECT_TRUE(again.messages().isEmpty());
    EXPECT_EQ(grid.messageRowCount(), 5);
}

TEST_F(ReceptionOverTransportTest, AStopWhileTheServerIsSilentGivesUpTheSessionAndDeletesNothing) {
    FakeMailbox& box = install(mails(3), false);
    box.holdAt("RETR", 2);
    compte->stopGraceMs = 200;
    QTimer::singleShot(50, [this] { compte->RequestStop(); });
    receive();
    // The held answer never came: the session was given up without a QUIT,
    // so the server forgets any DELE and keeps every message.
    EXPECT_FALSE(box.commands().contains("DELE 2"));
    EXPECT_FALSE(box.commands().contains("QUIT"));
    EXPECT_FALSE(compte->Busy);
    EXPECT_EQ(box.messages().size(), 3);
}

// The program told to quit (SIGTERM at the end of a session) while messages
// are on their way: every event loop of the thread is told to end at once.
// The reception still ends as a stop does, with the messages in hand stored
// and deleted by a QUIT that is waited for.
TEST_F(ReceptionOverTransportTest, AQuitDuringTheReceptionEndsItAsAStopDoes) {
    FakeMailbox& box = install(mails(40), true);
    compte->stopGraceMs = 200;
    QTimer::singleShot(0, [this] {
        receive();
        QCoreApplication::quit();
    });
    // Once some messages are stored, as a signal would come at any moment.
    QTimer quitter;
    QObject::connect(&quitter, &QTimer::timeout, [this, &quitter] {
        if (grid.messageRowCount() >= 5) {
            quitter.stop();
            QCoreApplication::quit();
        }
    });
    quitter.start(0);
    QCoreApplication::exec();

    EXPECT_FALSE(compte->Busy);
    const int stored = int(QDir(compte->InboxDir).entryList(QDir::Files).size()) +
                       int(QDir(compte->FolderPath("Indésirables")).entryList(QDir::Files).size());
    // Each message once: here, or still on the server because QUIT was not
    // sent; and the QUIT went out and was answered, with no box about it.
    EXPECT_EQ(stored + int(box.messages().size()), 40);
    EXPECT_EQ(box.commands().last(), "QUIT");
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.first().text.toStdString();
}

} // namespace
