/*
 * Runs mail receptions of an account against scripted POP3 servers, some with an SMTP server
 * beside them, and checks what they leave on the wire and on disk. A typical test describes a
 * mailbox, points the account at the servers with useServers, calls receive(), waits for the POP3
 * script to end, then compares the recorded commands with the folders, the rejection log, the
 * bars, the status line and the message boxes. Many tests turn on one rule: DELE is sent for
 * messages already dealt with, and takes effect at QUIT.
 */
#include "ReceptionFixture.h"
#include "RecordingProgress.h"
#include "ScriptedServer.h"
#include "TestEnvironment.h"

#include "addressbook/AddressBook.h"
#include "mime/MessageFileFormat.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

namespace {

using ReceptionTest = ReceptionFixture;

TEST_F(ReceptionTest, AKnownSenderIsStoredListedInBlueAndDeleted) {
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Known}))});
    useServers(pop3);
    EXPECT_EQ(receive(), 1);
    ASSERT_TRUE(pop3.waitUntilDone());
    // The whole dialogue is compared, so an extra, missing or reordered command fails the test.
    // DELE 1 has to come after RETR 1.
    EXPECT_EQ(commands(pop3.lines()),
              QStringList({"CAPA", "USER jean", "PASS", "STAT", "UIDL", "TOP 1 0", "LIST 1",
                           "RETR 1", "DELE 1", "QUIT"}))
        << commands(pop3.lines()).join(" | ").toStdString();
    const QStringList files = filesIn("Réception");
    ASSERT_EQ(files.size(), 1);
    MailMessage stored;
    ASSERT_TRUE(stored.loadFromFile(compte->InboxDir + '/' + files[0], false));
    EXPECT_EQ(stored.subject, "Nouvelles");
    // value(1) gives an empty string if the body has fewer than two lines, so a short body fails
    // the check and does not end the program. POP3 doubles a leading dot on the wire; a single dot
    // here shows that the extra one was taken off.
    EXPECT_EQ(stored.body.value(1), ".point en tete");
    ASSERT_EQ(grid.messageRowCount(), 1);
    EXPECT_EQ(grid.rowStyle(0), compte->NewMailFont);
    // The list was told to hold the arrivals, and to let them go at the end.
    EXPECT_EQ(grid.holds, 1);
    EXPECT_EQ(grid.releases, 1);
    // One message makes three steps here, and the tests with two messages reach 6. highest keeps
    // the peak, which pos no longer shows once the bars have been emptied.
    EXPECT_EQ(steps.max, 3);
    EXPECT_EQ(steps.highest, 3);
    EXPECT_EQ(fileBar.highest, fileBar.max);
    EXPECT_EQ(steps.pos, 0) << "the bars are empty at the end";
    EXPECT_EQ(fileBar.pos, 0);
    EXPECT_EQ(status.texts.last(), "1 message reçu");
    EXPECT_TRUE(rejectionLog().isEmpty());
    EXPECT_FALSE(compte->Busy);
}

// Without a redirect address an unknown sender's message is kept, byte for
// byte, in "Indésirables" before it is deleted on the server.
TEST_F(ReceptionTest, AnUnknownSenderIsLoggedKeptInIndesirablesAndDeleted) {
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Unknown}))});
    useServers(pop3);
    EXPECT_EQ(receive(), 1);
    ASSERT_TRUE(pop3.waitUntilDone());
    EXPECT_EQ(commands(pop3.lines()),
              QStringList({"CAPA", "USER jean", "PASS", "STAT", "UIDL", "TOP 1 0", "LIST 1",
                           "RETR 1", "DELE 1", "QUIT"}));
    EXPECT_TRUE(filesIn("Réception").isEmpty());
    EXPECT_TRUE(filesIn("Transit").isEmpty());
    EXPECT_EQ(grid.messageRowCount(), 0) << "the inbox shown gets no row";
    const QStringList kept = filesIn("Indésirables");
    ASSERT_EQ(kept.size(), 1);
    QFile file(compte->FolderPath("Indésirables") + '/' + kept[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected bytes go through encode, so the comparison is with the form a message has on
    // disk and covers its header as well as its body.
    EXPECT_EQ(file.readAll(), MessageFileFormat::encode(Unknown));
    const QStringList log = rejectionLog();
    // One rejection makes three log lines: address, full sender and subject. The first begins with
    // a date, so its end alone is compared.
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[0].endsWith(":Rejet adresse promo@spam.example"));
    EXPECT_EQ(log[1], "adresse complete Vendeur <promo@spam.example>");
    EXPECT_EQ(log[2], "objet Offre");
    EXPECT_EQ(steps.highest, 3);
}

// With Redirection set, the unknown sender's message is downloaded, sent on in a new mail and kept
// in neither Transit nor Indésirables. The mailbox holds one message of each kind, so the test
// also shows that forwarding message 1 does not disturb the storing of message 2.
TEST_F(ReceptionTest, AnUnknownSenderIsForwardedToTheRedirectAddress) {
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Unknown, Known}))});
    ScriptedServer smtp({ScriptedServer::smtp({})});
    useServers(pop3, &smtp);
    compte->Redirection = QStringLiteral("tri@example.org");
    compte->SetAuthentification(0);
    EXPECT_EQ(receive(), 2);
    ASSERT_TRUE(pop3.waitUntilDone());
    ASSERT_TRUE(smtp.waitUntilDone());
    // Message 2 is read before DELE 1 goes out: the deletions are gathered and sent together after
    // the last RETR, just ahead of QUIT.
    EXPECT_EQ(commands(pop3.lines()),
              QStringList({"CAPA", "USER jean", "PASS", "STAT", "UIDL", "TOP 1 0", "LIST 1",
                           "RETR 1", "TOP 2 0", "LIST 2", "RETR 2", "DELE 1", "DELE 2", "QUIT"}))
        << commands(pop3.lines()).join(" | ").toStdString();
    ASSERT_EQ(smtp.messages().size(), 1);
    const QByteArray sent = smtp.messages()[0];
    EXPECT_TRUE(sent.contains("Subject: Fw Tervane:Offre")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("To: tri@example.org"));
    EXPECT_TRUE(sent.contains("-----------Tervane: Message original------------"));
    EXPECT_TRUE(sent.contains("X-Mailer: Tervane"));
    EXPECT_TRUE(commands(smtp.lines()).contains("RCPT TO:<tri@example.org>"));
    EXPECT_TRUE(filesIn("Transit").isEmpty()) << "sent, so no longer waiting";
    EXPECT_EQ(filesIn("Réception").size(), 1);
    EXPECT_EQ(rejectionLog().size(), 3);
    EXPECT_EQ(steps.highest, 2 + 3 + 1);
    // receive() returned 2, and the status line splits that into one received and one rejected.
    // The hint "(voir Indésirables)", which the pipelining test expects, is absent because a
    // forwarded message is not kept there.
    EXPECT_EQ(status.texts.last(), "1 message reçu, 1 rejeté");
    EXPECT_TRUE(filesIn("Envoyés").isEmpty()) << "a forward is never filed";
    EXPECT_TRUE(filesIn("Indésirables").isEmpty()) << "forwarded, so not kept";
}

// A reception repeated after a refused QUIT finds the unknown sender's
// message in "Indésirables" and only deletes it.
TEST_F(ReceptionTest, ARepeatedReceptionKeepsAnUnknownSenderOnce) {
    // The refused QUIT of the first round leaves the message in the mailbox for the second. RETR 1
    // is expected in the first round alone, which is why its presence is compared with refuseQuit;
    // DELE 1 is expected in both.
    for (const bool refuseQuit : {true, false}) {
        SCOPED_TRACE(refuseQuit);
        ScriptedServer::Pop3Mailbox box = mailbox({Unknown});
        box.refuseQuit = refuseQuit;
        ScriptedServer pop3({ScriptedServer::pop3(box)});
        useServers(pop3);
        receive();
        ASSERT_TRUE(pop3.waitUntilDone());
        EXPECT_EQ(commands(pop3.lines()).contains("RETR 1"), refuseQuit);
        EXPECT_TRUE(commands(pop3.lines()).contains("DELE 1"));
        EXPECT_EQ(filesIn("Indésirables").size(), 1);
    }
}

// A file of the message's key deletes the message on the server only when it
// holds that message byte for byte, which only the download can tell; another
// message of the same key is stored beside it.
TEST_F(ReceptionTest, AMessageStoredEarlierIsOnlyDeleted) {
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Known}))});
    useServers(pop3);
    MailMessage headers;
    headers.loadFromBytes(Known, true);
    // The file is put where ReceivedMessagePath places a message with these headers, and holds the
    // very bytes the server will send. RETR 1 is still needed for the comparison, but it adds
    // neither a grid row nor a second file.
    ASSERT_TRUE(MailMessage::saveBytesToFile(Known, compte->ReceivedMessagePath(headers, true)));
    receive();
    ASSERT_TRUE(pop3.waitUntilDone());
    EXPECT_EQ(commands(pop3.lines()),
              QStringList({"CAPA", "USER jean", "PASS", "STAT", "UIDL", "TOP 1 0", "LIST 1",
                           "RETR 1", "DELE 1", "QUIT"}));
    EXPECT_EQ(grid.messageRowCount(), 0);
    EXPECT_EQ(filesIn("Réception").size(), 1);
}

TEST_F(ReceptionTest, AnotherMessageOfTheSameKeyIsStoredBesideIt) {
    const QByteArray resent = mail("Ami <ami@example.net>", "ami-1@example.net", "Autre");
    int round = 0;
    // The three rounds put an empty file, Known with one more line, and another mail under Known's
    // key. None of them equals Known, so the download must not be taken for a message already
    // stored.
    for (const QByteArray& stored : {QByteArray(), Known + "PS\r\n", resent}) {
        SCOPED_TRACE(stored.toStdString());
        // Known is offered twice. The first copy differs from key.eml and becomes key_2.eml; the
        // second equals key_2.eml, so it adds no third file and is just deleted.
        ScriptedServer::Pop3Mailbox box = mailbox({Known, Known});
        // Messages the server has not shown before: only their bytes tell.
        box.uids = {"a" + QByteArray::number(round), "b" + QByteArray::number(round)};
        // Round 0 uses the ids a0 and b0, round 1 a1 and b1, round 2 a2 and b2. With repeated ids
        // the account would know the messages from the round before and skip the RETR this test is
        // about.
        ++round;
        ScriptedServer pop3({ScriptedServer::pop3(box)});
        useServers(pop3);
        // The inbox is emptied and made again for each round: a key_2.eml left by the round before
        // would match Known and hide a failure to store it.
        QDir(compte->InboxDir).removeRecursively();
        QDir().mkpath(compte->InboxDir);
        MailMessage headers;
        headers.loadFromBytes(Known, true);
        const QString key = TCompte::MessageKey(headers);
        // The name comes from Known whatever the bytes are, so even the empty file collides with
        // the message.
        ASSERT_TRUE(MailMessage::saveBytesToFile(stored, compte->InboxDir + '/' + key + ".eml"));
        receive();
        ASSERT_TRUE(pop3.waitUntilDone());
        const QStringList sent = commands(pop3.lines());
        EXPECT_TRUE(sent.contains("RETR 1")) << sent.join(" | ").toStdString();
        EXPECT_TRUE(sent.contains("RETR 2")) << "the second copy is compared with the first";
        EXPECT_TRUE(sent.contains("DELE 1"));
        EXPECT_TRUE(sent.contains("DELE 2"));
        EXPECT_EQ(filesIn("Réception"), QStringList({key + ".eml", key + "_2.eml"}));
        QFile earlier(compte->InboxDir + '/' + key + ".eml");
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlier.readAll(), MessageFileFormat::encode(stored));
    }
}

// Messages that a name made of their Message-ID up to its first dot, or of
// their date alone, would give one file.
struct SharedNameCase {
    // Becomes the suffix of the test's name, so it must be unique in the list and made of letters
    // and digits.
    const char* name;
    QByteArray first;
    QByteArray second;
};

// Gives the reception fixture a pair of messages that must end up in two files and two rows.
class SharedNameTest : public ReceptionTest,
                       public ::testing::WithParamInterface<SharedNameCase> {};

// date is a whole header line with its CRLF, or empty. The CRLF before Bonjour then makes the
// blank line that closes the header in both cases. A date passed without its CRLF would lose that
// blank line and pull the body into the header.
QByteArray withoutId(const QByteArray& date, const QByteArray& subject) {
    return "From: Ami <ami@example.net>\r\nTo: jean@example.org\r\nSubject: " + subject + "\r\n" +
           date + "\r\nBonjour\r\n";
}

TEST_P(SharedNameTest, EveryMessageIsStoredAndListed) {
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({GetParam().first, GetParam().second}))});
    useServers(pop3);
    EXPECT_EQ(receive(), 2);
    ASSERT_TRUE(pop3.waitUntilDone());
    const QStringList sent = commands(pop3.lines());
    EXPECT_TRUE(sent.contains("RETR 1") && sent.contains("RETR 2"))
        << sent.join(" | ").toStdString();
    EXPECT_EQ(filesIn("Réception").size(), 2);
    EXPECT_EQ(grid.messageRowCount(), 2);
    // Listed again from the files, both rows stay.
    compte->ShowFolder("Envoyés");
    compte->ShowFolder("Réception");
    EXPECT_EQ(grid.messageRowCount(), 2);
    EXPECT_EQ(filesIn("Réception").size(), 2);
    for (int row = 0; row < 2; ++row) {
        // The row is copied, so that LoadMessage fills the copy and its subject can be compared
        // with the row's own. With the subjects Un and Deux, two rows leading to one file would
        // give a mismatch.
        MailMessage opened = *grid.message(row);
        ASSERT_TRUE(compte->LoadMessage("Réception", opened));
        EXPECT_EQ(opened.subject, grid.message(row)->subject);
    }
}

// The case of the two Message-IDs matters on file systems that ignore case, where AbC and abc
// would name one file. gtest evaluates this list when it registers the tests, so the sample files
// are read before any test body runs.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedNameTest,
    ::testing::Values(
        SharedNameCase{"SameDateWithoutMessageId",
                       withoutId("Date: Sat, 08 May 2010 07:39:59 +0000\r\n", "Un"),
                       withoutId("Date: Sat, 08 May 2010 07:39:59 +0000\r\n", "Deux")},
        SharedNameCase{"NeitherDateNorMessageId", withoutId("", "Un"), withoutId("", "Deux")},
        SharedNameCase{"MessageIdsDifferingInCase",
                       mail("Ami <ami@example.net>", "AbC@example", "Un"),
                       mail("Ami <ami@example.net>", "abc@example", "Deux")},
        SharedNameCase{"StrayLinesInTheHeader",
                       TestEnvironment::sample("header-with-stray-line-and-mbox-separator.eml"),
                       TestEnvironment::sample("header-with-line-without-colon.eml")}),
    [](const auto& test) { return std::string(test.param.name); });

// What the server hands over must be the message it announced; anything less
// is left on the server and the other messages go on.
struct ShortAnswerCase {
    const char* name;
    // Points to the mailbox member that takes the number of the message to answer short, so one
    // test body serves both emptyRetr and emptyTop.
    int ScriptedServer::Pop3Mailbox::*knob;
    // Chooses message 1: true makes it Unknown and sets a redirect address, false makes it Known
    // without one.
    bool redirect;
    const char* status; // at the end
};

class ShortAnswerTest : public ReceptionTest,
                        public ::testing::WithParamInterface<ShortAnswerCase> {};

TEST_P(ShortAnswerTest, TheMessageStaysOnTheServer) {
    ScriptedServer::Pop3Mailbox box;
    const QByteArray second = mail("Ami <ami@example.net>", "ami-2@example.net", "Encore");
    box.messages = {GetParam().redirect ? Unknown : Known, second};
    // POP3 numbers messages from 1, so message 1 gets the short answer. Message 2 is answered in
    // full and must still be stored and deleted.
    box.*(GetParam().knob) = 1;
    ScriptedServer pop3({ScriptedServer::pop3(box)});
    ScriptedServer smtp({ScriptedServer::smtp({})});
    useServers(pop3, &smtp);
    compte->SetAuthentification(0);
    if (GetParam().redirect) {
        compte->Redirection = QStringLiteral("tri@example.org");
    }
    receive();
    ASSERT_TRUE(pop3.waitUntilDone());
    const QStringList sent = commands(pop3.lines());
    EXPECT_FALSE(sent.contains("DELE 1")) << sent.join(" | ").toStdString();
    EXPECT_TRUE(sent.contains("DELE 2"));
    EXPECT_EQ(sent.last(), "QUIT");
    EXPECT_EQ(filesIn("Réception").size(), 1);
    // In the two redirect cases these checks show that an empty answer is not turned into a
    // forward, neither waiting nor sent.
    EXPECT_TRUE(filesIn("Transit").isEmpty());
    EXPECT_TRUE(smtp.messages().isEmpty());
    // Message 1 was not kept, yet the bar reaches 6, three steps for each of the two messages: the
    // steps of a message left behind are still counted.
    EXPECT_EQ(steps.highest, 6);
    EXPECT_EQ(status.texts.last().toStdString(), GetParam().status);
    EXPECT_TRUE(rejectionLog().isEmpty()) << "no record of a message not kept";
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text,
              "Le serveur a refusé de délivrer 1 message ; il reste sur le serveur.");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortAnswerTest,
    ::testing::Values(ShortAnswerCase{"EmptyRetr", &ScriptedServer::Pop3Mailbox::emptyRetr, false,
                                      "1 message reçu, 1 laissé sur le serveur"},
                      ShortAnswerCase{"EmptyTop", &ScriptedServer::Pop3Mailbox::emptyTop, false,
                                      "1 message reçu, 1 laissé sur le serveur"},
                      ShortAnswerCase{"EmptyRetrForAForward",
                                      &ScriptedServer::Pop3Mailbox::emptyRetr, true,
                                      "1 message reçu, 1 laissé sur le serveur"},
                      ShortAnswerCase{"EmptyTopOfAnUnknownSender",
                                      &ScriptedServer::Pop3Mailbox::emptyTop, true,
                                      "1 message reçu, 1 laissé sur le serveur"}),
    [](const auto& test) { return std::string(test.param.name); });

// RFC 1939 lets a server refuse QUIT, its deletions then not carried out:
// the reception failed, and the next one must neither store nor forward the
// same messages a second time.
TEST_F(ReceptionTest, ARefusedQuitFailsAndNothingIsForwardedTwice) {
    compte->SetAuthentification(0);
    compte->Redirection = QStringLiteral("tri@example.org");
    int forwards = 0;
    // After the refused QUIT the same two messages are offered in rounds two and three. The
    // account has to recognise them, so the status says "aucun message" although the mailbox is
    // not empty.
    for (const bool refuseQuit : {true, false, false}) {
        SCOPED_TRACE(refuseQuit);
        ScriptedServer::Pop3Mailbox box = mailbox({Unknown, Known});
        box.refuseQuit = refuseQuit;
        // New servers are built in each round, so useServers is called again. The account object
        // stays the same, and with it what it knows of the earlier rounds.
        ScriptedServer pop3({ScriptedServer::pop3(box)});
        ScriptedServer smtp({ScriptedServer::smtp({})});
        useServers(pop3, &smtp);
        // Cleared so that last() below can only be a text of this round.
        status.texts.clear();
        receive();
        ASSERT_TRUE(pop3.waitUntilDone());
        // Summed over the rounds: the one forward may go out in any of them, and a second one
        // anywhere would make the total 2.
        forwards += int(smtp.messages().size());
        // Known by their ids: neither stored, nor forwarded, nor logged again.
        EXPECT_EQ(status.texts.last(), refuseQuit ? "Echec des receptions" : "aucun message");
        ASSERT_EQ(ui.boxes.size(), refuseQuit ? 1 : 0);
        if (refuseQuit) {
            EXPECT_TRUE(ui.boxes[0].text.startsWith("Fin de session refusée par le serveur\n"));
            EXPECT_TRUE(ui.boxes[0].text.contains("some deleted messages not removed"))
                << ui.boxes[0].text.toStdString();
            ui.boxes.clear();
        }
        EXPECT_EQ(filesIn("Réception").size(), 1);
        // After the refused QUIT the forward still waits in Transit; the next round, which ends
        // normally, leaves the folder empty.
        EXPECT_EQ(filesIn("Transit").size(), refuseQuit ? 1 : 0);
        if (!refuseQuit) {
            EXPECT_FALSE(commands(pop3.lines()).contains("RETR 1")) << "forwarded already";
            EXPECT_FALSE(commands(pop3.lines()).contains("RETR 2")) << "stored already";
        }
    }
    EXPECT_EQ(forwards, 1);
}

// A stop ends the reception after the message in hand, and QUIT commits the
// deletions of the messages stored.
TEST_F(ReceptionTest, AStopEndsAfterTheMessageInHand) {
    const QByteArray second = mail("Ami <ami@example.net>", "ami-2@example.net", "Encore");
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Known, second}))});
    ScriptedServer smtp({ScriptedServer::smtp({})});
    useServers(pop3, &smtp);
    compte->Redirection = QStringLiteral("tri@example.org");
    // This file gives the reception something to send at its end. Without it, zero SMTP
    // connections would prove nothing about the stop.
    ASSERT_TRUE(MailMessage::saveBytesToFile(Unknown, compte->FolderPath("Transit") + "/t.eml"));
    // Asks for the stop as soon as the file bar has moved, that is while message 1 is arriving.
    ui.duringEvents = [this] {
        if (fileBar.pos > 0) {
            compte->RequestStop();
        }
    };
    receive();
    ASSERT_TRUE(pop3.waitUntilDone());
    // mid(4) skips CAPA, USER, PASS and STAT; the rest must not mention message 2.
    EXPECT_EQ(commands(pop3.lines()).mid(4),
              QStringList({"UIDL", "TOP 1 0", "LIST 1", "RETR 1", "DELE 1", "QUIT"}));
    EXPECT_EQ(filesIn("Réception").size(), 1);
    EXPECT_EQ(status.texts.last(), "Réception arrêtée");
    EXPECT_EQ(smtp.connectionsAccepted(), 0) << "Transit waits for the next reception";
    EXPECT_FALSE(compte->Busy);
}

// A stop waits a little for the message in hand; from a server that no
// longer answers, it gives the session up (its deletions with it) without a
// failure box.
TEST_F(ReceptionTest, AStopGivesUpAServerThatNoLongerAnswers) {
    ScriptedServer::Pop3Mailbox box = mailbox({Known});
    box.stallInRetr = 1;
    ScriptedServer pop3({ScriptedServer::pop3(box)});
    useServers(pop3);
    // Three durations are kept far apart: a grace of 100 ms, the test's limit of 10 s and an idle
    // time-out of 20 s. Ending below 10 s therefore shows that the stop ended the wait, not the
    // time-out.
    compte->Pop3->idleTimeoutMs = 20000;
    compte->stopGraceMs = 100;
    ui.duringEvents = [this] {
        if (fileBar.pos > 0) {
            compte->RequestStop();
        }
    };
    QElapsedTimer clock;
    clock.start();
    receive();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(commands(pop3.lines()).contains("QUIT"));
    EXPECT_TRUE(filesIn("Réception").isEmpty());
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(status.texts.last(), "Réception arrêtée");
    EXPECT_FALSE(compte->Busy);
}

TEST_F(ReceptionTest, AStopGivesUpAConnectionToASilentServer) {
    ScriptedServer::Pop3Mailbox box = mailbox({Known});
    box.silentAt = "GREETING";
    ScriptedServer pop3({ScriptedServer::pop3(box)});
    useServers(pop3);
    compte->Pop3->connectTimeoutMs = 20000;
    // This timer can fire only if the connection attempt runs an event loop while it waits. A
    // blocking wait would last until the 20 s time-out and miss the 10 s limit below.
    QTimer::singleShot(50, [this] { compte->RequestStop(); });
    QElapsedTimer clock;
    clock.start();
    // A failed login gives -1 as well; a stop differs from it by showing no box and by its own
    // status text.
    EXPECT_EQ(receive(), -1);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(status.texts.last(), "Réception arrêtée");
    EXPECT_FALSE(compte->Busy);
}

// The session's deletions are carried out by QUIT; a message the store did
// not take must not be among them, nor any message of a broken session.
TEST_F(ReceptionTest, AMessageThatCannotBeStoredIsNeitherDeletedNorQuit) {
    QDir(compte->InboxDir).removeRecursively();
    // A plain file now stands where the inbox folder was, so nothing can be created under that
    // path. Message 1 comes from an unknown sender and goes to another folder, so the failure
    // falls on message 2.
    QFile plain(compte->InboxDir);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Unknown, Known}))});
    useServers(pop3);
    receive();
    ASSERT_TRUE(pop3.waitUntilDone());
    const QStringList sent = commands(pop3.lines());
    EXPECT_TRUE(sent.contains("RETR 2")) << sent.join(" | ").toStdString();
    EXPECT_FALSE(sent.contains("DELE 2"));
    EXPECT_FALSE(sent.contains("QUIT")) << "QUIT would carry out DELE 1 of this broken session";
    EXPECT_EQ(grid.messageRowCount(), 0) << "a message that was not stored is not listed";
    EXPECT_EQ(status.texts.last(), "Echec des receptions");
    ASSERT_FALSE(ui.boxes.isEmpty());
}

// Stored files are synced together before QUIT; one that cannot be synced
// (here, gone meanwhile) keeps every message of the session on the server.
TEST_F(ReceptionTest, AStoredFileThatCannotBeSyncedKeepsTheSessionsMessages) {
    const QByteArray second = mail("Ami <ami@example.net>", "ami-2@example.net", "Encore");
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Known, second}))});
    useServers(pop3);
    bool removed = false;
    // Removes the first stored file while it is the sole one in the folder. The flag makes this
    // happen once, so message 2 stays on disk and a single missing file has to hold back the whole
    // session.
    ui.duringEvents = [&] {
        const QStringList stored = filesIn("Réception");
        if (!removed && stored.size() == 1) {
            removed = QFile::remove(compte->InboxDir + '/' + stored[0]);
        }
    };
    receive();
    ASSERT_TRUE(pop3.waitUntilDone());
    ASSERT_TRUE(removed);
    const QStringList sent = commands(pop3.lines());
    EXPECT_TRUE(sent.contains("RETR 2")) << sent.join(" | ").toStdString();
    EXPECT_FALSE(sent.contains("QUIT"));
    EXPECT_EQ(status.texts.last(), "Echec des receptions");
}

// The log entry is a condition for deleting a rejected message: when it cannot be written, message
// 1 gets no DELE. Unlike a failure to store, this does not break the session, so message 2 is
// deleted and QUIT is sent.
TEST_F(ReceptionTest, ARejectionThatCannotBeRecordedStaysOnTheServer) {
    ASSERT_TRUE(QDir().mkpath(compte->RejectionLogPath())); // a folder where the log goes
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Unknown, Known}))});
    useServers(pop3);
    receive();
    ASSERT_TRUE(pop3.waitUntilDone());
    const QStringList sent = commands(pop3.lines());
    EXPECT_FALSE(sent.contains("DELE 1")) << sent.join(" | ").toStdString();
    EXPECT_TRUE(sent.contains("DELE 2"));
    EXPECT_EQ(sent.last(), "QUIT");
}

// On a server that pipelines, the commands of many messages go out together;
// what is stored, listed, logged and deleted is what a server without
// pipelining gets, message by message in the server's order.
TEST_F(ReceptionTest, APipeliningServerGetsTheSameReception) {
    QByteArrayList messages;
    for (int i = 1; i <= 40; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The numbers divisible by four give 10 messages from the unknown sender; the other 30
        // come from the known one.
        messages.append(
            i % 4 == 0 ? mail("Vendeur <promo@spam.example>", "promo-" + n + "@x", "Offre " + n)
                       : mail("Ami <ami@example.net>", "ami-" + n + "@x", "Sujet " + n));
    }
    // Index 9 is message 10 and index 10 is message 11, both from the known sender. One double
    // among 30 leaves 29 files, while the DELE count stays at 40.
    messages[9] = messages[10]; // the same message twice: stored once
    QList<QStringList> results;
    for (const bool pipelining : {false, true}) {
        SCOPED_TRACE(pipelining);
        compte->SetNomDuCompte(QString()); // a second account, not a rename
        compte->SetNomDuCompte(pipelining ? "paul" : "jean");
        compte->ShowFolder("Envoyés");
        compte->ShowFolder("Réception");
        QFile::remove(compte->RejectionLogPath());
        ScriptedServer::Pop3Mailbox box = mailbox(messages);
        box.user = pipelining ? "paul" : "jean";
        if (pipelining) {
            box.capabilities.append("PIPELINING");
        }
        ScriptedServer pop3({ScriptedServer::pop3(box)});
        useServers(pop3);
        // highest keeps the largest value seen, so without this reset the second round could
        // report the first round's peak.
        steps.pos = steps.highest = 0;
        EXPECT_EQ(receive(), 40);
        ASSERT_TRUE(pop3.waitUntilDone());
        const QStringList sent = commands(pop3.lines());
        EXPECT_EQ(sent.filter("DELE").size(), 40);
        EXPECT_EQ(sent.last(), "QUIT");
        const QList<int> reads = pop3.linesPerRead();
        // More than one command line in a single read must occur with PIPELINING and must not
        // occur without it. This check shows that the two rounds really took different ways to the
        // same result.
        EXPECT_EQ(*std::max_element(reads.begin(), reads.end()) > 1, pipelining);
        QStringList rows;
        for (int row = grid.messageRowCount() - 1; row >= 0; --row) {
            rows.append(grid.cell(row, 2));
        }
        QStringList log = rejectionLog();
        for (QString& line : log) {
            // Keeps what follows the last colon, which drops the date from the first line of a
            // record; a line without a colon stays whole.
            line = line.section(':', -1); // without the date
        }
        results.append({rows.join(','), log.join(','), filesIn("Réception").join(','),
                        filesIn("Indésirables").join(','), QString::number(steps.highest)});
        EXPECT_EQ(filesIn("Réception").size(), 29);
        EXPECT_EQ(status.texts.last(), "29 messages reçus, 10 rejetés (voir Indésirables)");
        EXPECT_EQ(filesIn("Indésirables").size(), 10);
        EXPECT_TRUE(ui.boxes.isEmpty());
    }
    // Rows, log, both folders and the step count are compared as ordered lists, so a changed order
    // shows as well as a missing item.
    EXPECT_EQ(results[0], results[1]);
}

// A refusal belongs to its command: the refused message stays on the server,
// the others are stored and deleted, and QUIT commits their deletions.
TEST_F(ReceptionTest, ARefusedMessageDoesNotHoldBackTheOthers) {
    ScriptedServer::Pop3Mailbox box;
    box.messages = {Known, mail("Ami <ami@example.net>", "ami-2@example.net", "Refusé"),
                    mail("Ami <ami@example.net>", "ami-3@example.net", "Encore")};
    // Refuses the middle message, so that the test sees one message before the refusal and one
    // after it.
    box.refuseRetr = 2;
    ScriptedServer pop3({ScriptedServer::pop3(box)});
    ScriptedServer smtp({ScriptedServer::smtp({})});
    useServers(pop3, &smtp);
    compte->SetAuthentification(0);
    compte->Redirection = QStringLiteral("tri@example.org");
    // The mailbox holds mail from the known sender alone, which is not forwarded, so the one
    // message the SMTP server gets must be this one.
    ASSERT_TRUE(MailMessage::saveBytesToFile(Unknown, compte->FolderPath("Transit") + "/t.eml"));
    receive();
    ASSERT_TRUE(pop3.waitUntilDone());
    const QStringList sent = commands(pop3.lines());
    EXPECT_TRUE(sent.contains("DELE 1"));
    EXPECT_FALSE(sent.contains("DELE 2"));
    EXPECT_TRUE(sent.contains("DELE 3"));
    EXPECT_EQ(sent.last(), "QUIT");
    EXPECT_EQ(filesIn("Réception").size(), 2);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text,
              "Le serveur a refusé de délivrer 1 message ; il reste sur le serveur.");
    EXPECT_EQ(status.texts.last(), "2 messages reçus, 1 laissé sur le serveur");
    EXPECT_EQ(smtp.messages().size(), 1) << "the reception counts as done: Transit is resent";
}

TEST_F(ReceptionTest, ALoneStarInTheBookLetsEverySenderThrough) {
    book.removeRow(0);
    book.appendRow("Tous", "*");
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Unknown}))});
    useServers(pop3);
    receive();
    EXPECT_EQ(filesIn("Réception").size(), 1);
    EXPECT_TRUE(rejectionLog().isEmpty());
}

// With nothing waiting, the session goes from STAT straight to QUIT, without UIDL or TOP.
// receive() gives 0 here and -1 for a failed connection, so an empty mailbox is not an error.
TEST_F(ReceptionTest, NoWaitingMessageLeavesTheStepBarEmpty) {
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({}))});
    useServers(pop3);
    EXPECT_EQ(receive(), 0);
    ASSERT_TRUE(pop3.waitUntilDone());
    EXPECT_EQ(commands(pop3.lines()), QStringList({"CAPA", "USER jean", "PASS", "STAT", "QUIT"}));
    EXPECT_EQ(steps.max, 0);
    EXPECT_EQ(status.texts.last(), "aucun message");
}

TEST_F(ReceptionTest, ABrokenSessionIsReportedAndItsDeletionsAreForgotten) {
    ScriptedServer::Pop3Mailbox box;
    box.messages = {Unknown, Known};
    // The connection drops during RETR 2, when message 1 is already kept in Indésirables and
    // message 2 is incomplete.
    box.dropInRetr = 2;
    ScriptedServer pop3({ScriptedServer::pop3(box)});
    useServers(pop3);
    receive();
    ASSERT_TRUE(pop3.waitUntilDone());
    const QStringList sent = commands(pop3.lines());
    EXPECT_FALSE(sent.contains("QUIT")) << "without QUIT the server keeps message 1";
    EXPECT_TRUE(filesIn("Réception").isEmpty());
    EXPECT_EQ(filesIn("Indésirables").size(), 1) << "what was stored stays stored";
    ASSERT_FALSE(ui.boxes.isEmpty());
    EXPECT_EQ(ui.boxes.last().caption, "Reception des messages");
    EXPECT_EQ(status.texts.last(), "Echec des receptions");
    EXPECT_FALSE(compte->Busy);
}

TEST_F(ReceptionTest, AServerThatCannotBeReachedIsReported) {
    ScriptedServer::Pop3Mailbox box;
    // The mailbox expects another password than the account sends, so the server answers but the
    // login fails; that too is reported as a failed connection.
    box.password = "autre";
    ScriptedServer pop3({ScriptedServer::pop3(box)});
    useServers(pop3);
    EXPECT_EQ(receive(), -1);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text.section('\n', 0, 0), "Connexion impossible");
    EXPECT_EQ(ui.boxes[0].caption, "Reception des messages");
    EXPECT_EQ(status.texts.last(), "Echec des receptions");
    EXPECT_FALSE(compte->Busy);
}

TEST_F(ReceptionTest, NothingHappensWithoutAccountOrWhileBusy) {
    // Both calls return 0 without a box: first while a transfer is marked as running, then with no
    // account name. No server is set up, since neither call may get as far as connecting.
    compte->Busy = true;
    EXPECT_EQ(receive(), 0);
    compte->Busy = false;
    compte->SetNomDuCompte(QString());
    EXPECT_EQ(receive(), 0);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(ReceptionTest, LogValuesCannotForgeRecords) {
    // The subject decodes to "a", CR, LF, "objet faux": =0D and =0A are the control characters and
    // _ is a space. Written as it is, it would add a line that looks like part of a record. Each
    // control character becomes a space, hence the two spaces in the expected text and a log that
    // still has three lines.
    const QByteArray forged =
        mail("Faux <f@spam.example>", "f-1@spam.example", "=?utf-8?q?a=0D=0Aobjet_faux?=");
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({forged}))});
    useServers(pop3);
    receive();
    const QStringList log = rejectionLog();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[2], "objet a  objet faux");
}

} // namespace
