/*
 * Drives a whole mail account through receiving and sending, and checks both ends: the files and
 * rows it leaves locally and what the servers hold afterwards. The fixture empties the shared
 * servers' mailbox and received mail, then builds a new account in a directory named after the
 * test, with Alice and Bob in its address book. The receiving tests deliver messages first, call
 * ReceiveMessages and then compare the folders with the mailbox, which must be empty once
 * everything is stored or forwarded. The sending tests read back the envelope and the bytes that
 * the SMTP server accepted.
 */
#include "RecordingUserInterface.h"
#include "TestEnvironment.h"
#include "TestMailServers.h"

#include "RecordingMessageList.h"
#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "addressbook/AddressBook.h"
#include "mime/MailMessage.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// The reception and the sending against the real servers: Dovecot's POP3
// and an SMTP server that keeps what it accepts.
namespace {

const QString User = QStringLiteral("transfert");
const QString Password = QStringLiteral("m0t-de-passe");

// The number gives each message its own subject, Message-ID and text. The last line starts with a
// dot, so a missing or doubled unstuffing changes the stored body.
QByteArray mail(const QByteArray& from, int number) {
    return "From: " + from + "\r\nTo: transfert@example.org\r\nSubject: message " +
           QByteArray::number(number) + "\r\nMessage-ID: <m" + QByteArray::number(number) +
           ".x@example.net>\r\nDate: Sat, 08 May 2010 07:39:59 +0000\r\n\r\nTexte " +
           QByteArray::number(number) + "\r\n.ligne pointee\r\n";
}

class TransferIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(servers.isRunning()) << servers.startError().toStdString();
        servers.addPop3User(User, Password);
        servers.clearMailbox(User);
        servers.clearReceived();
        // One test turns authentication on and the servers are shared, so it is cleared before
        // each test.
        servers.clearSmtpAuth();
        core = std::make_unique<TervaneCore>(
            &ui, TestEnvironment::freshDir(QString::fromUtf8(
                     ::testing::UnitTest::GetInstance()->current_test_info()->name())));
        compte = &core->Compte;
        compte->Adresse = QStringLiteral("transfert@example.org");
        compte->NomPresente = QStringLiteral("Compte de test");
        compte->Password = Password;
        ASSERT_TRUE(compte->SetNomDuCompte(User));
        // Here the port is given as part of the server name, in the form host:port, where the TLS
        // tests set it separately.
        compte->SetServeurPop3(TestMailServers::host() + ':' + QString::number(servers.pop3Port()));
        compte->SetServeurSmtp(TestMailServers::host() + ':' + QString::number(servers.smtpPort()));
        compte->SetAuthentification(1);
        // Only these two senders are known to the account. The sorting of incoming mail in the
        // tests below rests on them.
        book.appendRow("Alice", "alice@example.net");
        book.appendRow("Bob", "bob@example.net");
        compte->Carnet = &book;
        compte->MessageGrid = &grid;
        compte->ShowFolder(FolderNames::Inbox);
    }

    QStringList files(const QString& folder) const {
        return QDir(compte->FolderPath(folder)).entryList(QDir::Files);
    }

    TestMailServers& servers = sharedServers();
    RecordingUserInterface ui;
    AddressBook book;
    RecordingMessageList grid;
    // Declared after ui, book and grid, so that it goes first at destruction while they still
    // exist.
    std::unique_ptr<TervaneCore> core;
    TCompte* compte = nullptr;
};

TEST_F(TransferIntegrationTest, KnownSendersReachTheInboxAndTheOthersAreKeptAside) {
    // Bob's address is written BOB here and bob in the address book: the sender must be recognised
    // whatever the case of the letters.
    const QByteArray senders[] = {"Alice <alice@example.net>", "Bob <BOB@example.net>",
                                  "Spam <spam@example.com>"};
    QString error;
    for (int i = 0; i < 10; ++i) {
        // The index modulo 3 picks the sender: 0, 3, 6 and 9 come from Alice, 1, 4 and 7 from Bob,
        // 2, 5 and 8 from the unknown one. That makes the 7 messages in the inbox and the 3 set
        // aside below.
        ASSERT_TRUE(servers.deliver(User, mail(senders[i % 3], i), &error)) << error.toStdString();
    }
    EXPECT_EQ(compte->ReceiveMessages(nullptr, nullptr), 10);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(files(FolderNames::Inbox).size(), 7);
    EXPECT_EQ(grid.messageRowCount(), 7);
    EXPECT_EQ(files(FolderNames::Junk).size(), 3);
    EXPECT_EQ(servers.waitingCount(User), 0);
    QFile log(compte->RejectionLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log has three lines for each message set aside, so three messages make nine.
    EXPECT_EQ(log.readAll().count('\n'), 3 * 3);

    MailMessage stored;
    ASSERT_TRUE(stored.loadFromFile(
        compte->FolderPath(FolderNames::Inbox) + '/' + files(FolderNames::Inbox).first(), false));
    // Index 1 is the second body line, which must have exactly one dot at its start. value()
    // yields an empty line if the body is too short, so the check fails without reading out of
    // range.
    EXPECT_EQ(stored.body.value(1), ".ligne pointee");
}

// Messages that once shared a file name, or whose header a light reader
// stopped reading early: each one must be stored before it is deleted.
TEST_F(TransferIntegrationTest, AwkwardMessagesAreAllStoredBeforeTheMailboxEmpties) {
    const QByteArray date = "Date: Sat, 08 May 2010 07:39:59 +0000\r\n";
    // Two messages share a date and have no Message-ID, two have neither, one has a header line
    // without a colon, one has an mbox "From " line after its first field, and two have
    // identifiers that differ only in a capital letter. Each subject is unique, so a message that
    // overwrote another is missed by name below.
    const QByteArray awkward[] = {
        "From: Alice <alice@example.net>\r\nSubject: sans id 1\r\n" + date + "\r\nUn\r\n",
        "From: Alice <alice@example.net>\r\nSubject: sans id 2\r\n" + date + "\r\nDeux\r\n",
        "From: Bob <bob@example.net>\r\nSubject: ni date ni id 1\r\n\r\nTrois\r\n",
        "From: Bob <bob@example.net>\r\nSubject: ni date ni id 2\r\n\r\nQuatre\r\n",
        "From: Bob <bob@example.net>\r\nune ligne sans deux-points\r\nSubject: ligne\r\n"
        "Message-ID: <ligne@example.net>\r\n" +
            date + "\r\nCinq\r\n",
        "From: Alice <alice@example.net>\r\nFrom alice@example.net Sat May  8 07:39:59 2010\r\n"
        "Subject: mbox\r\nMessage-ID: <mbox@example.net>\r\n" +
            date + "\r\nSix\r\n",
        "From: Alice <alice@example.net>\r\nSubject: casse 1\r\nMessage-ID: <Casse@example>\r\n" +
            date + "\r\nSept\r\n",
        "From: Alice <alice@example.net>\r\nSubject: casse 2\r\nMessage-ID: <casse@example>\r\n" +
            date + "\r\nHuit\r\n",
    };
    QString error;
    for (const QByteArray& message : awkward) {
        ASSERT_TRUE(servers.deliver(User, message, &error)) << error.toStdString();
    }
    EXPECT_EQ(compte->ReceiveMessages(nullptr, nullptr), 8);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(servers.waitingCount(User), 0);
    const QStringList stored = files(FolderNames::Inbox);
    // The names are printed on a mismatch, which shows at once which messages ended up sharing a
    // file.
    ASSERT_EQ(stored.size(), 8) << stored.join(" ").toStdString();
    QStringList subjects;
    for (const QString& name : stored) {
        MailMessage message;
        ASSERT_TRUE(
            message.loadFromFile(compte->FolderPath(FolderNames::Inbox) + '/' + name, false));
        subjects.append(message.subject);
    }
    // Files are listed by name, not in the order of delivery, so the subjects are sorted before
    // the comparison.
    subjects.sort();
    EXPECT_EQ(subjects, QStringList({"casse 1", "casse 2", "ligne", "mbox", "ni date ni id 1",
                                     "ni date ni id 2", "sans id 1", "sans id 2"}));
    EXPECT_EQ(grid.messageRowCount(), 8);
}

// Two reports of one header and one size, the first stored by an earlier
// reception whose deletions were not carried out: only their bytes tell them
// apart, and both stay. A lone "." in a header is a line like another: the
// sender after it is seen.
TEST_F(TransferIntegrationTest, TwinsAreBothKeptAndADotInTheHeaderHidesNoField) {
    const QByteArray header = "From: Alice <alice@example.net>\r\nSubject: rapport\r\n"
                              "Date: Sat, 08 May 2010 07:39:59 +0000\r\n\r\n";
    const QByteArray report = header + "Tout va bien.\r\n";
    // "Tout va bien." and "Tout va mal!!" both have 13 characters, so header and total size are
    // the same in both messages.
    const QByteArray twin = header + "Tout va mal!!\r\n";
    const QByteArray dotted = TestEnvironment::sample("sender-after-lone-dot-line-in-header.eml");
    QString error;
    for (const QByteArray& message : {report, twin, dotted}) {
        ASSERT_TRUE(servers.deliver(User, message, &error)) << error.toStdString();
    }
    MailMessage headers;
    headers.loadFromBytes(report, true);
    // Puts the first report where a reception would have stored it, while its copy is still
    // waiting on the server. This has to come before ReceiveMessages.
    ASSERT_TRUE(MailMessage::saveBytesToFile(report, compte->ReceivedMessagePath(headers, true)));
    EXPECT_EQ(compte->ReceiveMessages(nullptr, nullptr), 3);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(servers.waitingCount(User), 0);
    QStringList bodies;
    for (const QString& name : files(FolderNames::Inbox)) {
        MailMessage message;
        ASSERT_TRUE(
            message.loadFromFile(compte->FolderPath(FolderNames::Inbox) + '/' + name, false));
        bodies.append(message.body.value(0));
    }
    bodies.sort();
    // Three files and not four: the report already on disk is not stored a second time, while its
    // twin gets a file of its own.
    EXPECT_EQ(bodies, QStringList({"Neuf", "Tout va bien.", "Tout va mal!!"}));
    // An empty junk folder shows that the sender placed after the lone dot was read and found in
    // the address book.
    EXPECT_TRUE(files(FolderNames::Junk).isEmpty());
}

TEST_F(TransferIntegrationTest, UnknownSendersAreForwardedWithARedirectAddress) {
    compte->Redirection = QStringLiteral("tri@example.org");
    QString error;
    ASSERT_TRUE(servers.deliver(User, mail("Alice <alice@example.net>", 1), &error));
    ASSERT_TRUE(servers.deliver(User, mail("Inconnu <qui@example.com>", 2), &error));
    compte->ReceiveMessages(nullptr, nullptr);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(servers.waitingCount(User), 0);
    // Nothing may be left in the transit folder once the server has accepted the forwarded
    // message.
    EXPECT_TRUE(files(FolderNames::Transit).isEmpty());
    const auto received = servers.received();
    // Only the unknown sender's message is forwarded. Alice's stays with the account, so the SMTP
    // server sees one message and not two.
    ASSERT_EQ(received.size(), 1);
    // The envelope carries the account's own address as sender, not that of the stranger who wrote
    // the message.
    EXPECT_EQ(received[0].mailFrom, "transfert@example.org");
    EXPECT_EQ(received[0].rcptTos, QStringList({"tri@example.org"}));
    EXPECT_TRUE(received[0].message.contains("Subject: Fw Tervane:message 2"));
    EXPECT_TRUE(files(FolderNames::Junk).isEmpty());
}

TEST_F(TransferIntegrationTest, ASentMessageKeepsItsBccOutOfTheHeaderAndIsFiled) {
    ASSERT_TRUE(servers.setSmtpAuth(User, Password));
    MailMessage message;
    message.from = MailAddress::fromText(compte->FromAddress());
    message.to.setText("Alice <alice@example.net>");
    message.bcc.setText("cache@example.org");
    // Written out as it is, the line break in this subject would start a header field of its own.
    // The check for "\nBcc:" below covers this line as well as the real blind copy.
    message.subject = QStringLiteral("Réunion\r\nBcc: injecte@example.org");
    message.messageId = QStringLiteral("envoi-1@example.org");
    message.date = QDateTime::currentDateTime();
    // The lone dot would end the DATA phase early if it were sent without being doubled.
    message.body = {"Bonjour", ".", "A bientot"};
    ASSERT_EQ(compte->SendMessage(message, true, 100), TCompte::SendResult::Sent);
    const auto received = servers.received();
    ASSERT_EQ(received.size(), 1);
    // The blind recipient must be in the envelope to get the message at all, while the transmitted
    // bytes must not mention the address.
    EXPECT_EQ(received[0].rcptTos, QStringList({"alice@example.net", "cache@example.org"}));
    EXPECT_FALSE(received[0].message.contains("cache@example.org"));
    EXPECT_FALSE(received[0].message.contains("\nBcc:"));
    EXPECT_TRUE(received[0].message.contains("X-Mailer: Tervane"));
    EXPECT_EQ(files(FolderNames::Sent).size(), 1);
    MailMessage filed;
    // Only the identifier is filled in, so everything else in this object, the blind copy
    // included, has to come from the filed message.
    filed.messageId = message.messageId;
    ASSERT_TRUE(compte->LoadMessage(FolderNames::Sent, filed));
    EXPECT_EQ(filed.bcc.text(), "cache@example.org");
}

TEST_F(TransferIntegrationTest, AWrongPasswordIsAConnectionFailure) {
    compte->SetPassword(QStringLiteral("faux"));
    // A failed connection gives -1, which keeps it apart from a count of messages received.
    EXPECT_EQ(compte->ReceiveMessages(nullptr, nullptr), -1);
    ASSERT_EQ(ui.boxes.size(), 1);
    // Dovecot's answer follows in brackets.
    EXPECT_TRUE(ui.boxes[0].text.startsWith(
        "Connexion impossible\nIdentifiant ou mot de passe refusé par le serveur ("))
        << ui.boxes[0].text.toStdString();
    // The failure path must clear this flag as well, or the account would still count as occupied
    // after the error.
    EXPECT_FALSE(compte->Busy);
}

} // namespace
