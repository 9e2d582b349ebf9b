#include "AccountFixture.h"
#include "RecordingProgress.h"
#include "ScriptedServer.h"

#include "addressbook/AddressBook.h"

#include <QFileInfo>

namespace {

QByteArray mail(const QByteArray& from, const QByteArray& id, const QByteArray& subject) {
    return "From: " + from + "\r\nTo: jean@example.org\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + id +
           ">\r\nDate: Sat, 08 May 2010 07:39:59 +0000\r\n\r\n"
           "Bonjour,\r\n.point en tete\r\n";
}

const QByteArray Known = mail("Ami <ami@example.net>", "ami-1@example.net", "Nouvelles");
const QByteArray Unknown = mail("Vendeur <promo@spam.example>", "promo-1@spam.example", "Offre");

// The commands the client sent, the password left out.
QStringList commands(const QByteArrayList& lines) {
    QStringList result;
    for (const QByteArray& line : lines) {
        const QString text = QString::fromUtf8(line);
        result.append(text.startsWith("PASS") ? QStringLiteral("PASS") : text);
    }
    return result;
}

ScriptedServer::Pop3Mailbox mailbox(const QByteArrayList& messages) {
    ScriptedServer::Pop3Mailbox box;
    box.messages = messages;
    return box;
}

class ReceptionTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        openAccount();
        compte->Password = QStringLiteral("secret");
        book.appendRow("Ami", "AMI@example.net");
        compte->Carnet = &book;
        compte->SetFileProgress(&fileBar);
        compte->ShowFolder("Réception");
    }

    void useServers(const ScriptedServer& pop3, const ScriptedServer* smtp = nullptr) {
        compte->SetServeurPop3(QStringLiteral("127.0.0.1:%1").arg(pop3.port()));
        if (smtp) {
            compte->SetServeurSmtp(QStringLiteral("127.0.0.1:%1").arg(smtp->port()));
        }
        compte->Pop3->connectTimeoutSeconds = 5;
        compte->Pop3->idleTimeoutSeconds = 2;
    }

    int receive() { return compte->ReceiveMessages(&steps, &status); }

    QStringList rejectionLog() const {
        QFile log(TCompte::RejectionLogPath());
        if (!log.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return {};
        }
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    AddressBook book;
    RecordingBar fileBar;
    RecordingBar steps;
    RecordingStatus status;
};

TEST_F(ReceptionTest, AKnownSenderIsStoredListedInBlueAndDeleted) {
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Known}))});
    useServers(pop3);
    EXPECT_EQ(receive(), 1);
    ASSERT_TRUE(pop3.waitUntilDone());
    EXPECT_EQ(commands(pop3.lines()), QStringList({"CAPA", "USER jean", "PASS", "STAT", "TOP 1 0",
                                                   "LIST 1", "RETR 1", "DELE 1", "QUIT"}))
        << commands(pop3.lines()).join(" | ").toStdString();
    const QStringList files = filesIn("Réception");
    ASSERT_EQ(files.size(), 1);
    MailMessage stored;
    ASSERT_TRUE(stored.loadFromFile(compte->InboxDir + '/' + files[0], false));
    EXPECT_EQ(stored.subject, "Nouvelles");
    EXPECT_EQ(stored.body.value(1), ".point en tete");
    ASSERT_EQ(grid.messageRowCount(), 1);
    EXPECT_EQ(grid.rowStyle(0), compte->NewMailFont);
    EXPECT_EQ(steps.max, 3);
    EXPECT_EQ(steps.pos, 3);
    EXPECT_EQ(fileBar.pos, fileBar.max);
    EXPECT_TRUE(status.texts.last().isEmpty());
    EXPECT_TRUE(rejectionLog().isEmpty());
    EXPECT_FALSE(compte->Busy);
}

TEST_F(ReceptionTest, AnUnknownSenderIsLoggedAndDeletedWithoutDownload) {
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Unknown}))});
    useServers(pop3);
    EXPECT_EQ(receive(), 1);
    ASSERT_TRUE(pop3.waitUntilDone());
    EXPECT_EQ(commands(pop3.lines()),
              QStringList({"CAPA", "USER jean", "PASS", "STAT", "TOP 1 0", "DELE 1", "QUIT"}));
    EXPECT_TRUE(filesIn("Réception").isEmpty());
    EXPECT_TRUE(filesIn("Transit").isEmpty());
    const QStringList log = rejectionLog();
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[0].endsWith(":Rejet adresse promo@spam.example"));
    EXPECT_EQ(log[1], "adresse complete Vendeur <promo@spam.example>");
    EXPECT_EQ(log[2], "objet Offre");
    EXPECT_EQ(steps.pos, 3);
}

TEST_F(ReceptionTest, AnUnknownSenderIsForwardedToTheRedirectAddress) {
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Unknown, Known}))});
    ScriptedServer smtp({ScriptedServer::smtp({})});
    useServers(pop3, &smtp);
    compte->Redirection = QStringLiteral("tri@example.org");
    compte->SetAuthentification(0);
    EXPECT_EQ(receive(), 2);
    ASSERT_TRUE(pop3.waitUntilDone());
    ASSERT_TRUE(smtp.waitUntilDone());
    EXPECT_EQ(commands(pop3.lines()),
              QStringList({"CAPA", "USER jean", "PASS", "STAT", "TOP 1 0", "LIST 1", "RETR 1",
                           "DELE 1", "TOP 2 0", "LIST 2", "RETR 2", "DELE 2", "QUIT"}));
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
    EXPECT_EQ(steps.pos, 2 + 3 + 1);
    EXPECT_TRUE(filesIn("Envoyés").isEmpty()) << "a forward is never filed";
}

TEST_F(ReceptionTest, AMessageStoredEarlierIsOnlyDeleted) {
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Known}))});
    useServers(pop3);
    MailMessage headers;
    headers.loadFromBytes(Known, true);
    QFile earlier(compte->ReceivedMessagePath(headers, true));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    receive();
    ASSERT_TRUE(pop3.waitUntilDone());
    EXPECT_EQ(commands(pop3.lines()),
              QStringList({"CAPA", "USER jean", "PASS", "STAT", "TOP 1 0", "DELE 1", "QUIT"}));
    EXPECT_EQ(grid.messageRowCount(), 0);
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

TEST_F(ReceptionTest, NoWaitingMessageLeavesTheStepBarEmpty) {
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({}))});
    useServers(pop3);
    EXPECT_EQ(receive(), 0);
    ASSERT_TRUE(pop3.waitUntilDone());
    EXPECT_EQ(commands(pop3.lines()), QStringList({"CAPA", "USER jean", "PASS", "STAT", "QUIT"}));
    EXPECT_EQ(steps.max, 0);
    EXPECT_TRUE(status.texts.last().isEmpty());
}

// The client's session ends with the refusal (libcurl drops it), so the
// deletion marked for message 1 is not carried out: the next reception finds
// its file and deletes it then. Nothing is lost either way.
TEST_F(ReceptionTest, ARefusedDownloadStopsTheReceptionWithoutABox) {
    ScriptedServer::Pop3Mailbox box;
    box.messages = {Known, mail("Ami <ami@example.net>", "ami-2@example.net", "Encore")};
    box.refuseRetr = 2;
    ScriptedServer pop3({ScriptedServer::pop3(box)});
    useServers(pop3);
    compte->Redirection = QStringLiteral("tri@example.org");
    receive();
    ASSERT_TRUE(pop3.waitUntilDone());
    EXPECT_EQ(
        commands(pop3.lines()).mid(4, 7),
        QStringList({"TOP 1 0", "LIST 1", "RETR 1", "DELE 1", "TOP 2 0", "LIST 2", "RETR 2"}));
    EXPECT_EQ(filesIn("Réception").size(), 1);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(status.texts.last(), "Echec des receptions");
    EXPECT_EQ(steps.pos, 3 + 4);
    EXPECT_FALSE(compte->Busy);
}

TEST_F(ReceptionTest, ABrokenSessionIsReportedAndItsDeletionsAreForgotten) {
    ScriptedServer::Pop3Mailbox box;
    box.messages = {Unknown, Known};
    box.dropInRetr = 2;
    ScriptedServer pop3({ScriptedServer::pop3(box)});
    useServers(pop3);
    receive();
    ASSERT_TRUE(pop3.waitUntilDone());
    const QStringList sent = commands(pop3.lines());
    EXPECT_TRUE(sent.contains("DELE 1"));
    EXPECT_FALSE(sent.contains("QUIT")) << "without QUIT the server keeps message 1";
    EXPECT_TRUE(filesIn("Réception").isEmpty());
    ASSERT_FALSE(ui.boxes.isEmpty());
    EXPECT_EQ(ui.boxes.last().caption, "Reception des messages");
    EXPECT_EQ(status.texts.last(), "Echec des receptions");
    EXPECT_FALSE(compte->Busy);
}

TEST_F(ReceptionTest, AServerThatCannotBeReachedIsReported) {
    ScriptedServer::Pop3Mailbox box;
    box.password = "autre";
    ScriptedServer pop3({ScriptedServer::pop3(box)});
    useServers(pop3);
    EXPECT_EQ(receive(), -1);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text, "Connexion impossible");
    EXPECT_EQ(ui.boxes[0].caption, "Reception des messages");
    EXPECT_FALSE(compte->Busy);
}

TEST_F(ReceptionTest, NothingHappensWithoutAccountOrWhileBusy) {
    compte->Busy = true;
    EXPECT_EQ(receive(), 0);
    compte->Busy = false;
    compte->SetNomDuCompte(QString());
    EXPECT_EQ(receive(), 0);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(ReceptionTest, LogValuesCannotForgeRecords) {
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
