/*
 * Runs one reception and one sending of the mail account against the live servers, once with
 * STARTTLS on the ordinary ports and once with TLS from the first byte on the dedicated ones. Each
 * parameter names the security mode and the two ports to use. The fixture resets the shared
 * servers, points SSL_CERT_FILE at their authority and builds a fresh account, and the test then
 * sets mode and port before transferring. That the transfer was really encrypted is checked on the
 * server's side: in Dovecot's log for POP3 and in the received mail's record for SMTP.
 */
#include "RecordingMessageList.h"
#include "RecordingUserInterface.h"
#include "ScopedEnvironment.h"
#include "TestEnvironment.h"
#include "TestMailServers.h"

#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "addressbook/AddressBook.h"
#include "mime/MailMessage.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <string>

// Receiving and sending over TLS against the real servers, each way each
// server offers it, with the test's authority trusted through SSL_CERT_FILE.
namespace {

using Security = ServerEndpoint::Security;

const QString User = QStringLiteral("chiffre");
const QString Password = QStringLiteral("m0t-de-passe-tls");

struct TlsCase {
    // The ports are pointers to member functions, so a port is asked of the running servers inside
    // the test and not when the list of cases is built.
    const char* name;
    Security security;
    int (TestMailServers::*pop3Port)() const;
    int (TestMailServers::*smtpPort)() const;
};

// Lets GoogleTest show the case by its name instead of dumping the bytes of the structure.
void PrintTo(const TlsCase& value, std::ostream* os) {
    *os << value.name;
}

class TlsIntegrationTest : public ::testing::TestWithParam<TlsCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(servers.isRunning()) << servers.startError().toStdString();
        // Has to be set before the account opens a connection, or the servers' certificates would
        // be checked against the machine's own authorities.
        environment.set("SSL_CERT_FILE", servers.authorityFile().toUtf8());
        servers.addPop3User(User, Password);
        servers.clearMailbox(User);
        servers.clearReceived();
        ASSERT_TRUE(servers.setSmtpAuth(User, Password));
        const QString name =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name of a parameterised test holds a slash: "SendsOverTls/Implicit" becomes
        // "SendsOverTls_Implicit", one directory and not two levels.
        core = std::make_unique<TervaneCore>(
            &ui, TestEnvironment::freshDir(QString(name).replace('/', '_')));
        compte = &core->Compte;
        compte->Adresse = QStringLiteral("chiffre@example.org");
        compte->Password = Password;
        ASSERT_TRUE(compte->SetNomDuCompte(User));
        compte->SetServeurPop3(TestMailServers::host());
        compte->SetServeurSmtp(TestMailServers::host());
        // The reception test sends from this address and expects its messages in the inbox, so the
        // sender must be known.
        book.appendRow("Alice", "alice@example.net");
        compte->Carnet = &book;
        compte->MessageGrid = &grid;
        compte->ShowFolder(FolderNames::Inbox);
    }

    // Dovecot's line for the last login of the user: it says ", TLS" when
    // the login was encrypted (a login in clear on 127.0.0.1 says "secured").
    QByteArray lastLogin() const {
        QFile log(servers.directory() + QStringLiteral("/dovecot.log"));
        QByteArray last;
        if (log.open(QIODevice::ReadOnly)) {
            // The log gathers the logins of the whole run, so the last matching line is the one
            // that counts. If the file cannot be opened or holds no match, the result is empty and
            // the check for ", TLS" fails.
            for (const QByteArray& line : log.readAll().split('\n')) {
                if (line.contains("Login: user=<" + User.toUtf8() + ">")) {
                    last = line;
                }
            }
        }
        return last;
    }

    // The machine's own choice comes back for the tests that follow.
    ScopedEnvironment environment;
    TestMailServers& servers = sharedServers();
    RecordingUserInterface ui;
    AddressBook book;
    RecordingMessageList grid;
    // Declared after ui, book and grid, so it is destroyed before the objects it was given
    // pointers to.
    std::unique_ptr<TervaneCore> core;
    TCompte* compte = nullptr;
};

TEST_P(TlsIntegrationTest, ReceivesOverTls) {
    QString error;
    for (int i = 1; i <= 2; ++i) {
        const QByteArray mail = "From: Alice <alice@example.net>\r\nSubject: chiffre " +
                                QByteArray::number(i) + "\r\nMessage-ID: <tls" +
                                QByteArray::number(i) + "@example.net>\r\n\r\nTexte\r\n";
        ASSERT_TRUE(servers.deliver(User, mail, &error)) << error.toStdString();
    }
    compte->SetSecuritePop3(GetParam().security);
    compte->SetPortPop3((servers.*GetParam().pop3Port)());
    EXPECT_EQ(compte->ReceiveMessages(nullptr, nullptr), 2);
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.value(0).text.toStdString();
    EXPECT_EQ(QDir(compte->FolderPath(FolderNames::Inbox)).entryList(QDir::Files).size(), 2);
    // Both messages are in the inbox and none is left on the server, so the deletions were carried
    // out over the encrypted session too.
    EXPECT_EQ(servers.waitingCount(User), 0);
    EXPECT_TRUE(lastLogin().contains(", TLS")) << lastLogin().toStdString();
}

TEST_P(TlsIntegrationTest, SendsOverTls) {
    compte->SetSecuriteSmtp(GetParam().security);
    compte->SetPortSmtp((servers.*GetParam().smtpPort)());
    MailMessage message;
    message.from = MailAddress::fromText(compte->FromAddress());
    message.to.setText("Alice <alice@example.net>");
    message.subject = QStringLiteral("Chiffré");
    message.messageId = QStringLiteral("envoi-tls@example.org");
    message.date = QDateTime::currentDateTime();
    message.body = {"Bonjour"};
    ASSERT_EQ(compte->SendMessage(message, false, 100), TCompte::SendResult::Sent)
        << ui.boxes.value(0).text.toStdString();
    const auto received = servers.received();
    ASSERT_EQ(received.size(), 1);
    // Taken from the server's own record, so a client that silently fell back to clear text would
    // be caught.
    EXPECT_TRUE(received[0].overTls);
    EXPECT_EQ(received[0].rcptTos, QStringList({"alice@example.net"}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TlsIntegrationTest,
    ::testing::Values(TlsCase{"StartTls", Security::StartTls, &TestMailServers::pop3Port,
                              &TestMailServers::smtpPort},
                      TlsCase{"Implicit", Security::Implicit, &TestMailServers::pop3TlsPort,
                              &TestMailServers::smtpTlsPort}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
