/*
 * Runs the POP3 and SMTP clients against small local servers and compares two things: the error
 * text the client returns and the lines the server received from it. A fixture makes the
 * certificates once per suite and points SSL_CERT_FILE at their authority before each test. The
 * helpers pop3Failure and smtpFailure fill in a client, expect connect() to fail and hand back its
 * error. Tables of cases then drive both protocols, first with TLS from the first byte, then with
 * an upgrade asked for in clear.
 */
#include "pop3/Pop3Client.h"
#include "smtp/SmtpClient.h"

#include "ScopedEnvironment.h"
#include "ScriptedServer.h"
#include "TestCertificates.h"
#include "TestEnvironment.h"
#include "TlsTestServer.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The clients' TLS: the certificate checks against a TLS server of the test's
// own, with the authority the test made trusted through SSL_CERT_FILE; and the
// asked-for STLS or STARTTLS that a server lacks or refuses, against scripted
// servers in clear. Whatever fails, no credential has gone out.
namespace {

using Security = ServerEndpoint::Security;
using Kind = TestCertificates::Kind;
using Transcript = std::vector<std::string>;

// Used both to reach the servers and to build the expected messages. It has to stay above
// certificateCases, whose initializers read it: within one source file, globals are initialized in
// the order they are written.
const QString host = QStringLiteral("127.0.0.1");

// Each suite derived from this fixture runs SetUpTestSuite and TearDownTestSuite for itself. The
// suites run one after the other, so a single static pointer serves them all.
class SecureConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certificates = new TestCertificates(TestEnvironment::freshDir(QStringLiteral("tls")));
    }
    static void TearDownTestSuite() {
        delete certificates;
        // Leaves no dangling pointer between two suites; the next one assigns its own object.
        certificates = nullptr;
    }
    void SetUp() override {
        // Certificates that could not be made are reported here rather than in SetUpTestSuite. A
        // fatal failure in SetUp keeps the test body from running, so no test goes on without its
        // files.
        ASSERT_TRUE(certificates->ok()) << certificates->error().toStdString();
        environment.set("SSL_CERT_FILE", certificates->authorityFile().toUtf8());
    }

    // The machine's own choice comes back for the tests that follow.
    ScopedEnvironment environment;

    static TestCertificates* certificates;
};

TestCertificates* SecureConnectionTest::certificates = nullptr;

// The EHLO argument is the machine's name: only the command is compared.
Transcript text(const QByteArrayList& lines) {
    Transcript result;
    for (const QByteArray& line : lines) {
        // The space in the prefix matters: "EHLO mybox" becomes "EHLO", while a line without an
        // argument, such as "CAPA", is kept as it came.
        result.push_back(line.startsWith("EHLO ") ? std::string("EHLO") : line.toStdString());
    }
    return result;
}

// Returns the error of a connection that is expected to fail. The credentials are filled in so
// that a login sent too early would show among the server's lines. EXPECT_FALSE is used because
// the ASSERT macros need a function returning void; should connect() succeed, the test is marked
// failed and the caller still gets the string.
QString pop3Failure(quint16 port, Security security) {
    Pop3Client pop3;
    pop3.endpoint.host = host;
    pop3.endpoint.port = port;
    pop3.endpoint.security = security;
    pop3.userName = QStringLiteral("jean");
    pop3.password = QStringLiteral("secret");
    pop3.connectTimeoutMs = 5000;
    pop3.idleTimeoutMs = 5000;
    QString error;
    EXPECT_FALSE(pop3.connect(&error));
    return error;
}

// The SMTP counterpart of pop3Failure, with the same credentials and time limits, so that a case
// can expect the same failure from both clients.
QString smtpFailure(quint16 port, Security security) {
    SmtpClient smtp;
    smtp.endpoint.host = host;
    smtp.endpoint.port = port;
    smtp.endpoint.security = security;
    smtp.userName = QStringLiteral("jean");
    smtp.password = QStringLiteral("secret");
    smtp.connectTimeoutMs = 5000;
    smtp.idleTimeoutMs = 5000;
    QString error;
    EXPECT_FALSE(smtp.connect(&error));
    return error;
}

// ------------------------------------------------------------ certificates

struct CertificateCase {
    // Also the last part of the test's name, which GoogleTest limits to letters, digits and
    // underscores.
    const char* name;
    Kind kind;
    // The whole failure for a refused certificate, after which the client
    // has said nothing; empty for one taken, after which the client says its
    // first command over TLS (and fails, since the server then closes).
    QString refusal;
};

// GoogleTest finds this overload through the type's namespace; without it, a failure would print
// the struct as raw bytes.
void PrintTo(const CertificateCase& value, std::ostream* os) {
    *os << value.name;
}

// The expected refusals come from ServerEndpoint's own functions, so these cases check which
// reason is given, not how it is worded.
const CertificateCase certificateCases[] = {
    {"Trusted", Kind::Server, {}},
    {"OtherName", Kind::OtherName, ServerEndpoint::certificateForAnotherName(host)},
    {"Expired", Kind::Expired, ServerEndpoint::expiredCertificate(host)},
    {"Untrusted", Kind::Untrusted, ServerEndpoint::untrustedCertificate(host)},
};

// Both protocols share this suite, so one instantiation gives four cases for each of the two
// tests, eight in all. WithParamInterface supplies GetParam(), since the base fixture is a plain
// Test.
class CertificateTest : public SecureConnectionTest,
                        public ::testing::WithParamInterface<CertificateCase> {};

TEST_P(CertificateTest, Pop3TakesOnlyAValidCertificateForItsHost) {
    const CertificateCase& check = GetParam();
    TlsTestServer server(certificates->certificateFile(check.kind),
                         certificates->keyFile(check.kind), "+OK POP3 ready\r\n");
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    const QString error = pop3Failure(server.port(), Security::Implicit);
    // For an accepted certificate the error is not compared, because it only tells of the server
    // closing afterwards. The handshake count and the first command prove the acceptance, and the
    // error is printed if the count is wrong.
    if (check.refusal.isEmpty()) {
        EXPECT_EQ(server.handshakes(), 1) << error.toStdString();
        EXPECT_EQ(text(server.lines()), Transcript{"CAPA"});
    } else {
        EXPECT_EQ(error.toStdString(), check.refusal.toStdString());
        // An empty transcript shows that the client gave up before its first command, so before
        // any login.
        EXPECT_EQ(text(server.lines()), Transcript{});
    }
}

// The same check with an SMTP greeting; the first command is then EHLO, whose argument text() has
// cut off.
TEST_P(CertificateTest, SmtpTakesOnlyAValidCertificateForItsHost) {
    const CertificateCase& check = GetParam();
    TlsTestServer server(certificates->certificateFile(check.kind),
                         certificates->keyFile(check.kind), "220 localhost ESMTP ready\r\n");
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    const QString error = smtpFailure(server.port(), Security::Implicit);
    if (check.refusal.isEmpty()) {
        EXPECT_EQ(server.handshakes(), 1) << error.toStdString();
        EXPECT_EQ(text(server.lines()), Transcript{"EHLO"});
    } else {
        EXPECT_EQ(error.toStdString(), check.refusal.toStdString());
        EXPECT_EQ(text(server.lines()), Transcript{});
    }
}

INSTANTIATE_TEST_SUITE_P(Certificates, CertificateTest, ::testing::ValuesIn(certificateCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The test's authority is trusted only through SSL_CERT_FILE: without it the
// system's store, which has never heard of it, decides.
TEST_F(SecureConnectionTest, WithoutTheTestAuthorityTheServerIsNotTrusted) {
    // SetUp has just set the variable, so it is removed here, before either client connects. Both
    // servers present the certificate that the Trusted case accepts, which leaves the missing
    // authority as the only difference.
    qunsetenv("SSL_CERT_FILE");
    TlsTestServer pop3(certificates->certificateFile(Kind::Server),
                       certificates->keyFile(Kind::Server), "+OK POP3 ready\r\n");
    TlsTestServer smtp(certificates->certificateFile(Kind::Server),
                       certificates->keyFile(Kind::Server), "220 localhost ESMTP ready\r\n");
    EXPECT_EQ(pop3Failure(pop3.port(), Security::Implicit),
              ServerEndpoint::untrustedCertificate(host));
    EXPECT_EQ(smtpFailure(smtp.port(), Security::Implicit),
              ServerEndpoint::untrustedCertificate(host));
    EXPECT_TRUE(pop3.lines().isEmpty());
    EXPECT_TRUE(smtp.lines().isEmpty());
}

// ------------------------------------------------------------ STLS, STARTTLS

ScriptedServer::Connection pop3Offering(const QByteArrayList& capabilities,
                                        const QByteArrayList& stlsAnswer) {
    ScriptedServer::Pop3Mailbox mailbox;
    mailbox.capabilities = capabilities;
    ScriptedServer::Connection connection = ScriptedServer::pop3(mailbox);
    // The mailbox's own handler is copied before being replaced; calling connection.onLine from
    // inside the new one would make it call itself without end.
    const auto served = connection.onLine;
    // Captured by value, because the handler is returned with the connection and outlives this
    // function's locals and parameters.
    connection.onLine = [served, stlsAnswer](const QByteArray& line) {
        if (line.toUpper() == "STLS") {
            // The list is the whole reply to one command, so two entries put a second line in
            // clear right behind the first.
            return ScriptedServer::Reply{stlsAnswer};
        }
        return served(line);
    };
    return connection;
}

struct UpgradeCase {
    const char* name;
    ScriptedServer::Connection connection;
    Transcript lines; // what the client says before it gives up
    QString failure;
};

void PrintTo(const UpgradeCase& value, std::ostream* os) {
    *os << value.name;
}

// Separate from SmtpUpgradeTest, so that each protocol is instantiated with its own cases although
// both use UpgradeCase.
class Pop3UpgradeTest : public SecureConnectionTest,
                        public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(Pop3UpgradeTest, FailsBeforeTheLogin) {
    const UpgradeCase& upgrade = GetParam();
    ScriptedServer server({upgrade.connection});
    const QString server_ = host + QLatin1Char(':') + QString::number(server.port());
    EXPECT_EQ(pop3Failure(server.port(), Security::StartTls), upgrade.failure.arg(server_));
    // The transcript is read only after the server has finished, so that a late command would not
    // be missed.
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), upgrade.lines);
}

// Each transcript ends with the command whose answer stops the client: CAPA when STLS is not in
// the list, STLS when it is refused or followed by more text in clear.
INSTANTIATE_TEST_SUITE_P(
    Servers, Pop3UpgradeTest,
    ::testing::Values(
        UpgradeCase{
            "WithoutStls",
            pop3Offering({"USER", "TOP", "UIDL"}, {}),
            {"CAPA"},
            ServerEndpoint::secureFailure(QStringLiteral("le serveur %1 ne propose pas STLS"))},
        UpgradeCase{"RefusingStls",
                    pop3Offering({"USER", "STLS"}, {"-ERR not now"}),
                    {"CAPA", "STLS"},
                    ServerEndpoint::secureFailure(
                        QStringLiteral("STLS refusé par le serveur %1 : -ERR not now"))},
        // An answer slipped in after the +OK would be read as if it came
        // over TLS.
        UpgradeCase{"SayingMoreAfterItsOk",
                    pop3Offering({"USER", "STLS"}, {"+OK begin TLS", "+OK logged in"}),
                    {"CAPA", "STLS"},
                    ServerEndpoint::secureFailure(
                        QStringLiteral("le serveur %1 a envoyé des données en clair après STLS"))}),
    [](const auto& test) { return std::string(test.param.name); });

// Unlike pop3Offering, this replaces no handler: the case that lists STARTTLS counts on the
// scripted server's own 502 answer to the command.
ScriptedServer::Connection smtpOffering(const QByteArrayList& extensions) {
    ScriptedServer::SmtpMailbox mailbox;
    mailbox.extensions = extensions;
    return ScriptedServer::smtp(mailbox);
}

class SmtpUpgradeTest : public SecureConnectionTest,
                        public ::testing::WithParamInterface<UpgradeCase> {};

// curl may say QUIT after the failure; AUTH never comes.
TEST_P(SmtpUpgradeTest, FailsBeforeTheAuthentication) {
    const UpgradeCase& upgrade = GetParam();
    ScriptedServer server({upgrade.connection});
    const QString server_ = host + QLatin1Char(':') + QString::number(server.port());
    EXPECT_EQ(smtpFailure(server.port(), Security::StartTls), upgrade.failure.arg(server_));
    ASSERT_TRUE(server.waitUntilDone());
    Transcript lines = text(server.lines());
    // Just one QUIT, and just at the end, is forgiven; any other extra line makes the comparison
    // fail.
    if (!lines.empty() && lines.back() == "QUIT") {
        lines.pop_back();
    }
    EXPECT_EQ(lines, upgrade.lines);
}

// Both servers offer AUTH, so a client that went on in clear would have had a way to log in, and
// the transcript would show it.
INSTANTIATE_TEST_SUITE_P(
    Servers, SmtpUpgradeTest,
    ::testing::Values(UpgradeCase{"WithoutStartTls",
                                  smtpOffering({"AUTH LOGIN PLAIN"}),
                                  {"EHLO"},
                                  ServerEndpoint::secureFailure(
                                      QStringLiteral("le serveur %1 ne propose pas STARTTLS"))},
                      UpgradeCase{"RefusingStartTls",
                                  smtpOffering({"STARTTLS", "AUTH LOGIN PLAIN"}),
                                  {"EHLO", "STARTTLS"},
                                  ServerEndpoint::secureFailure(QStringLiteral(
                                      "STARTTLS refusé par le serveur %1 : 502 5.5.2 Error: "
                                      "command not recognized"))}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
