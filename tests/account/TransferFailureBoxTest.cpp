// The boxes at the end of a failed reception or send: their first line, and
// under it the cause, with the server's answer where there is one. Every
// cause comes from a real exchange on 127.0.0.1 (or a name under ".invalid",
// which never resolves), through the account as "Recevoir" and the message
// window drive it.

#include "AccountFixture.h"
#include "RecordingProgress.h"
#include "ScriptedServer.h"

#include "addressbook/AddressBook.h"
#include "net/TransferFailure.h"

#include <QTcpServer>
#include <cerrno>
#include <functional>
#include <optional>

namespace {

// The id goes between the angle brackets of the Message-ID header. The 4000 characters on one line
// give the body some length, so that a download has content to be interrupted in.
QByteArray mail(const QByteArray& id) {
    return "From: Ami <ami@example.net>\r\nTo: jean@example.org\r\nSubject: Nouvelles\r\n"
           "Message-ID: <" +
           id + ">\r\nDate: Sat, 08 May 2010 07:39:59 +0000\r\n\r\nBonjour,\r\n" +
           QByteArray(4000, 'x') + "\r\n";
}

// A port of 127.0.0.1 on which nothing listens: taken, then let go.
quint16 closedPort() {
    // listen() without a port number lets the system pick a free one. The number is read before
    // the destructor of probe closes the socket, so the caller gets a valid port that no longer
    // has a listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The usual SMTP script with its greeting emptied: the client gets its connection, then waits for
// a first line until its idle timeout runs out.
ScriptedServer::Connection silentSmtp() {
    ScriptedServer::Connection connection = ScriptedServer::smtp({});
    connection.greeting.clear();
    return connection;
}

enum class Transfer { Receive, Send };

// The last two members have defaults, so a case that needs prepare must also spell out host.
// server is a function, so each script is built when its test runs and not while the static table
// is initialised.
struct BoxCase {
    const char* name;
    Transfer transfer;
    // The server's script; none for a server that is not there.
    std::function<std::optional<ScriptedServer::Connection>()> server;
    // The box, "%port" standing for the server's.
    const char* box;
    const char* host = "127.0.0.1";
    // Changes to the account before the transfer.
    std::function<void(TCompte&)> prepare = nullptr;
};

// googletest finds this overload by the argument's type and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const BoxCase& value, std::ostream* os) {
    *os << value.name;
}

// One message is enough for a reception to get as far as RETR. The box is returned by value, so a
// case can alter its own copy without touching the others.
ScriptedServer::Pop3Mailbox pop3Box() {
    ScriptedServer::Pop3Mailbox box;
    box.messages = {mail("un@example.net")};
    return box;
}

// The first line of a box tells how far the transfer got, the second why it stopped. The same
// cause can thus appear under two first lines: a server silent at the greeting gives "Connexion
// impossible", one silent in RETR "Réception interrompue".
const BoxCase cases[] = {
    {"UnknownPop3Host", Transfer::Receive, [] { return std::nullopt; },
     "Connexion impossible\nServeur introuvable : nulle-part.invalid", "nulle-part.invalid"},
    {"ClosedPop3Port", Transfer::Receive, [] { return std::nullopt; },
     "Connexion impossible\nConnexion refusée par 127.0.0.1:%port"},
    {"SilentPop3Server", Transfer::Receive,
     [] {
         ScriptedServer::Pop3Mailbox box = pop3Box();
         box.silentAt = "GREETING";
         return ScriptedServer::pop3(box);
     },
     "Connexion impossible\nLe serveur 127.0.0.1 ne répond pas"},
    {"RefusedPass", Transfer::Receive,
     [] {
         ScriptedServer::Pop3Mailbox box = pop3Box();
         // Differs from the "secret" that SetUp gives the account, so the server turns the login
         // down.
         box.password = "autre";
         return ScriptedServer::pop3(box);
     },
     "Connexion impossible\nIdentifiant ou mot de passe refusé par le serveur (-ERR invalid "
     "user name or password)"},
    {"RefusedStat", Transfer::Receive,
     [] {
         ScriptedServer::Connection connection = ScriptedServer::pop3(pop3Box());
         // The original handler is copied before onLine is replaced, and the new lambda keeps that
         // copy. Only STAT gets another answer; login and the other commands still go through the
         // normal script.
         const auto answer = connection.onLine;
         connection.onLine = [answer](const QByteArray& line) {
             return line == "STAT" ? ScriptedServer::Reply{{"-ERR mailbox locked"}} : answer(line);
         };
         return connection;
     },
     "Nb de messages inconnus\nRéponse du serveur : -ERR mailbox locked"},
    {"Pop3WithoutStls", Transfer::Receive, [] { return ScriptedServer::pop3(pop3Box()); },
     "Connexion impossible\nConnexion sécurisée impossible : le serveur 127.0.0.1:%port ne "
     "propose pas STLS",
     "127.0.0.1",
     [](TCompte& compte) { compte.Pop3->endpoint.security = ServerEndpoint::Security::StartTls; }},
    {"CutInRetr", Transfer::Receive,
     [] {
         ScriptedServer::Pop3Mailbox box = pop3Box();
         box.dropInRetr = 1;
         return ScriptedServer::pop3(box);
     },
     "Réception interrompue\nConnexion interrompue pendant le transfert"},
    {"SilentInRetr", Transfer::Receive,
     [] {
         ScriptedServer::Pop3Mailbox box = pop3Box();
         // The connection stays open here, so it is the idle timeout that ends the reception,
         // whereas in CutInRetr it is the closed connection.
         box.stallInRetr = 1;
         return ScriptedServer::pop3(box);
     },
     "Réception interrompue\nLe serveur 127.0.0.1 ne répond pas"},
    {"UnknownSmtpHost", Transfer::Send, [] { return std::nullopt; },
     "Connexion impossible\nServeur introuvable : nulle-part.invalid", "nulle-part.invalid"},
    {"ClosedSmtpPort", Transfer::Send, [] { return std::nullopt; },
     "Connexion impossible\nConnexion refusée par 127.0.0.1:%port"},
    {"SilentSmtpServer", Transfer::Send, [] { return silentSmtp(); },
     "Connexion impossible\nLe serveur 127.0.0.1 ne répond pas"},
    {"RefusedGreeting", Transfer::Send,
     [] {
         ScriptedServer::SmtpMailbox box;
         // The connection itself succeeds, yet the cause reads as for a closed port, with the
         // server's line added in brackets.
         box.greeting = "554 5.3.2 pas de service";
         return ScriptedServer::smtp(box);
     },
     "Connexion impossible\nConnexion refusée par 127.0.0.1:%port (554 5.3.2 pas de service)"},
    {"RefusedLogin", Transfer::Send,
     [] {
         ScriptedServer::SmtpMailbox box;
         // The server has to offer AUTH for a login to take place, and prepare sets the
         // authentication that SetUp had left at 0. The password then differs from the account's
         // "secret".
         box.extensions = {"AUTH LOGIN PLAIN"};
         box.password = "autre";
         return ScriptedServer::smtp(box);
     },
     "Connexion impossible\nIdentifiant ou mot de passe refusé par le serveur (535 5.7.8 "
     "Authentication credentials invalid)",
     "127.0.0.1", [](TCompte& compte) { compte.SetAuthentification(1); }},
    {"SmtpWithoutStartTls", Transfer::Send, [] { return ScriptedServer::smtp({}); },
     "Connexion impossible\nConnexion sécurisée impossible : le serveur 127.0.0.1:%port ne "
     "propose pas STARTTLS",
     "127.0.0.1",
     [](TCompte& compte) { compte.Smtp->endpoint.security = ServerEndpoint::Security::StartTls; }},
    {"RefusedRecipient", Transfer::Send,
     [] {
         ScriptedServer::SmtpMailbox box;
         // Must stay the address that outgoing() writes to, or the server would refuse nobody.
         box.refusedRecipients = {"paul@example.net"};
         return ScriptedServer::smtp(box);
     },
     "Message non envoyé\nDestinataire refusé : paul@example.net (550 5.1.1 "
     "<paul@example.net>: Recipient address rejected)"},
    // Cut before the go-ahead to the data: a cut once the whole message is
    // out is a send that may have reached the server (SendingTest).
    {"CutAtData", Transfer::Send,
     [] {
         ScriptedServer::Connection connection = ScriptedServer::smtp({});
         // The capture copies the old handler before the assignment replaces it, so commands never
         // calls itself. At DATA the reply has no line and closes the connection.
         connection.onLine = [commands = connection.onLine](const QByteArray& line) {
             return line == "DATA" ? ScriptedServer::Reply{{}, ScriptedServer::Then::Close}
                                   : commands(line);
         };
         return connection;
     },
     "Message non envoyé\nConnexion interrompue pendant le transfert"},
};

// Holds what both tests below need: an open account wired to an address book and a file bar that
// the fixture owns. The step bar and the status are handed over at each reception instead.
class FailureBoxFixture : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        openAccount();
        compte->SetPassword(QStringLiteral("secret"));
        compte->SetAuthentification(0);
        book.appendRow("Ami", "ami@example.net");
        compte->Carnet = &book;
        compte->SetFileProgress(&fileBar);
        compte->ShowFolder("Réception");
    }

    MailMessage outgoing() const {
        MailMessage m = message(QStringLiteral("envoi@example.org"), QStringLiteral("Bonjour"),
                                compte->FromAddress());
        m.to.setText("Paul <paul@example.net>");
        m.body = QStringList(200, QStringLiteral("une ligne du message à envoyer"));
        return m;
    }

    AddressBook book;
    RecordingBar fileBar;
    RecordingBar steps;
    RecordingStatus status;
};

// The parameter is mixed in here and not in the base fixture, so that the store test can use the
// same set-up with a plain TEST_F.
class TransferFailureBoxTest : public FailureBoxFixture,
                               public ::testing::WithParamInterface<BoxCase> {};

TEST_P(TransferFailureBoxTest, SaysTheCauseUnderTheFirstLine) {
    const BoxCase& test = GetParam();
    // Declared outside the if, so that the server lives until the transfer and the checks are
    // over.
    std::optional<ScriptedServer> server;
    // Stays in use when the case has no script; otherwise the port of the scripted server replaces
    // it.
    quint16 port = closedPort();
    if (std::optional<ScriptedServer::Connection> script = test.server()) {
        server.emplace(QList<ScriptedServer::Connection>{*script});
        port = server->port();
    }
    const QString where = QStringLiteral("%1:%2").arg(QString::fromLatin1(test.host)).arg(port);
    if (test.transfer == Transfer::Receive) {
        compte->SetServeurPop3(where);
    } else {
        compte->SetServeurSmtp(where);
    }
    // Short limits keep the silent cases quick: a server that says nothing is given up after 300
    // ms.
    compte->Pop3->connectTimeoutMs = 1000;
    compte->Pop3->idleTimeoutMs = 300;
    compte->Smtp->connectTimeoutMs = 1000;
    compte->Smtp->idleTimeoutMs = 300;
    // Comes after the common settings, so that a case can override them.
    if (test.prepare) {
        test.prepare(*compte);
    }

    if (test.transfer == Transfer::Receive) {
        compte->ReceiveMessages(&steps, &status);
        EXPECT_EQ(status.texts.last(), "Echec des receptions");
        EXPECT_LE(steps.pos, 0) << "the step bar is empty at the end";
    } else {
        EXPECT_EQ(compte->SendMessage(outgoing(), true, 5000), TCompte::SendResult::NotSent);
    }
    // Stops the test here if there is no box, since the lines below read boxes[0]. A second box
    // would fail it too: the cause belongs in the same box as the first line.
    ASSERT_EQ(ui.boxes.size(), 1);
    const QString expected =
        QString::fromUtf8(test.box).replace(QStringLiteral("%port"), QString::number(port));
    EXPECT_EQ(ui.boxes[0].text.toStdString(), expected.toStdString());
    EXPECT_EQ(ui.boxes[0].caption, test.transfer == Transfer::Receive ? "Reception des messages"
                                                                      : "Envoie des messages");
    EXPECT_EQ(ui.boxes[0].icon, UserInterface::Icon::Error);
    EXPECT_LE(fileBar.pos, 0) << "the file bar is empty at the end";
    // A failed transfer must not leave the account marked as busy.
    EXPECT_FALSE(compte->Busy);
}

// The case name becomes the end of the test's name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Causes, TransferFailureBoxTest, ::testing::ValuesIn(cases),
                         [](const auto& test) { return std::string(test.param.name); });

// A message the store cannot take: the box names the file and gives the
// system's reason, not a code.
TEST_F(FailureBoxFixture, AStoreFailureNamesTheFileAndTheSystemsReason) {
    // A plain file takes the place of the inbox folder, so that creating a message under that path
    // fails with ENOTDIR. Unlike a folder without write permission, this also fails for root.
    QDir(compte->InboxDir).removeRecursively();
    QFile plain(compte->InboxDir);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ScriptedServer pop3({ScriptedServer::pop3(pop3Box())});
    compte->SetServeurPop3(QStringLiteral("127.0.0.1:%1").arg(pop3.port()));
    compte->ReceiveMessages(&steps, &status);
    ASSERT_EQ(ui.boxes.size(), 1);
    const QStringList lines = ui.boxes[0].text.split('\n');
    ASSERT_EQ(lines.size(), 2) << ui.boxes[0].text.toStdString();
    // The test does not fix the name of the message file, so only the folder before it and the
    // extension after it are checked.
    EXPECT_TRUE(lines[0].startsWith("Impossible d'enregistrer " + compte->InboxDir + "/"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(".eml"));
    // The expected text comes from the same function as the box's, so the test does not depend on
    // the wording or language of the system.
    EXPECT_EQ(lines[1], TransferFailure::systemReason(ENOTDIR));
}

} // namespace
