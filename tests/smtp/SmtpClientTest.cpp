/*
 * Drives the SMTP client against a server whose answers are scripted per connection, then checks
 * the commands that server received, the messages it kept and the error the client reported. A
 * test scripts the connections it expects, points a Client at the server's port and calls
 * connect(), send(), disconnect() or abandon(). Transcripts are compared after waitUntilDone(),
 * since the last commands may still be on their way when the client's call returns; the stop test
 * alone also reads them during the send. Expected transcripts are put together with join() from
 * the shared envelope and authentication sequences, so a change in the client's command order
 * shows up in many cases at once.
 */
#include "smtp/SmtpClient.h"
#include "RecordingObserver.h"
#include "net/TransferObserver.h"

#include "ScriptedServer.h"
#include "TestEnvironment.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Transcripts of the SMTP client against a scripted server: what the server
// says, and line by line what the client must send back.
namespace {

using Mailbox = ScriptedServer::SmtpMailbox;
using Transcript = std::vector<std::string>;

// The EHLO argument is the machine's name: only the command is compared.
Transcript text(const QByteArrayList& lines) {
    Transcript result;
    for (const QByteArray& line : lines) {
        // "EHLO some.machine" is reduced to "EHLO"; the other lines keep their arguments, so
        // addresses and authentication answers are compared exactly.
        result.push_back(line.startsWith("EHLO ") ? std::string("EHLO") : line.toStdString());
    }
    return result;
}

// Initialised at namespace scope, so sample() has to work before main() has set anything up.
const QByteArray message = TestEnvironment::sample("body-lines-starting-with-dots.eml");
const QString sender = QStringLiteral("jean@exemple.fr");
const QStringList recipients{QStringLiteral("anne@exemple.fr"), QStringLiteral("paul@exemple.fr")};
// What one message from sender to recipients puts on the wire, in this order. It has to change
// together with the two constants above; a test with other recipients spells out its own commands.
// The body is not part of it, as the server's lines hold commands and not message data.
const Transcript envelope{"MAIL FROM:<jean@exemple.fr>", "RCPT TO:<anne@exemple.fr>",
                          "RCPT TO:<paul@exemple.fr>", "DATA"};

// Concatenates the parts in the order given: {"EHLO", "NOOP"}, envelope and {"QUIT"} make 2 + 4 +
// 1 = 7 lines.
Transcript join(std::initializer_list<Transcript> parts) {
    Transcript all;
    for (const Transcript& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// About two megabytes: far more than one write of curl's.
QByteArray largeMessage() {
    QByteArray large = "From: jean@exemple.fr\r\nSubject: gros\r\n\r\n";
    const QByteArray line = QByteArray(98, 'y') + "\r\n";
    for (int i = 0; i < 20000; ++i) {
        large += line;
    }
    return large;
}

// A client set up for the scripted server, with a log of its protocol lines. The callback captures
// this, so an instance must stay where it was built: a copy would go on writing to the first one's
// log.
struct Client {
    explicit Client(const ScriptedServer& server, int mode = SmtpClient::Automatic) {
        smtp.endpoint.host = QStringLiteral("127.0.0.1");
        smtp.endpoint.port = server.port();
        smtp.userName = QStringLiteral("jean");
        smtp.password = QStringLiteral("secret");
        smtp.authenticationMode = mode;
        // Long enough that a machine loaded by sanitizer builds never takes
        // a working server for a silent one; the silent-server cases wait
        // this long.
        smtp.connectTimeoutMs = 2000;
        smtp.idleTimeoutMs = 1500;
        // The prefix gives the direction, "> " for what the client sends and "< " for what it
        // receives, so tests can look for a whole line such as "> AUTH ****".
        smtp.onProtocolLine = [this](const QString& line, bool outgoing) {
            protocol.append((outgoing ? QStringLiteral("> ") : QStringLiteral("< ")) + line);
        };
    }
    SmtpClient smtp;
    QStringList protocol;
};

// Leaves the other Mailbox fields at their defaults, so that cases differ in the EHLO offer alone.
Mailbox offering(const QByteArrayList& extensions) {
    Mailbox mailbox;
    mailbox.extensions = extensions;
    return mailbox;
}

// ------------------------------------------------------------ authentication

struct AuthenticationCase {
    const char* name;
    int mode;
    // Lines the server announces in its answer to EHLO.
    QByteArrayList extensions;
    // One expected transcript per connection, in the order they are opened. The length also sets
    // how many connections the server is scripted for, so a case with a retry needs two entries.
    std::vector<Transcript> connections;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure instead of the bytes of the struct.
void PrintTo(const AuthenticationCase& value, std::ostream* os) {
    *os << value.name;
}

class SmtpAuthenticationTest : public ::testing::TestWithParam<AuthenticationCase> {};

// Scripts the same offer for each expected connection, runs one connect() and disconnect(), and
// compares connection by connection. A fallback made inside connect() thus appears as a second
// transcript, while the caller sees a single success.
TEST_P(SmtpAuthenticationTest, ConnectAuthenticatesAsTheModeSays) {
    const AuthenticationCase& authentication = GetParam();
    QList<ScriptedServer::Connection> script;
    for (size_t i = 0; i < authentication.connections.size(); ++i) {
        script.append(ScriptedServer::smtp(offering(authentication.extensions)));
    }
    ScriptedServer server(script);
    Client client(server, authentication.mode);
    QString error;
    ASSERT_TRUE(client.smtp.connect(&error)) << error.toStdString();
    EXPECT_TRUE(client.smtp.connected());
    client.smtp.disconnect();
    EXPECT_FALSE(client.smtp.connected());
    ASSERT_TRUE(server.waitUntilDone());
    // Fatal on a mismatch, because the loop below asks for the lines of each expected connection
    // by index.
    ASSERT_EQ(server.connectionsAccepted(), int(authentication.connections.size()));
    for (size_t i = 0; i < authentication.connections.size(); ++i) {
        EXPECT_EQ(text(server.lines(int(i))), authentication.connections[i]) << "connection " << i;
    }

    // The exchange stays out of the console, whatever the mechanism.
    bool authenticated = false;
    // Derived from the expected transcripts rather than stored in the case: true when the second
    // command of a connection starts with AUTH. {"EHLO", "AUTH LOGIN", ...} counts, {"EHLO",
    // "NOOP", "QUIT"} does not, and the size test covers a connection that ends after a lone
    // "EHLO".
    for (const Transcript& connection : authentication.connections) {
        authenticated =
            authenticated || (connection.size() > 1 && connection[1].rfind("AUTH", 0) == 0);
    }
    // Checked both ways: the masked line must be there when the client authenticated and missing
    // when it did not.
    EXPECT_EQ(client.protocol.contains(QStringLiteral("> AUTH ****")), authenticated);
    for (const QString& line : client.protocol) {
        // The password as it was set, then the encoded answers listed in authLogin and authPlain
        // below. The encoding hides nothing, so those must stay out of the log as well.
        for (const char* secret : {"secret", "c2VjcmV0", "amVhbg==", "AGouBB5Jg0AbodR1"}) {
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
        }
        // 334 is the server's challenge during AUTH. It belongs to the hidden part of the
        // exchange, whereas the final 235 is still reported.
        EXPECT_FALSE(line.startsWith(QStringLiteral("< 334"))) << line.toStdString();
    }
    if (authenticated) {
        EXPECT_TRUE(
            client.protocol.contains(QStringLiteral("< 235 2.7.0 Authentication successful")));
    }
}

// LOGIN sends the user name and the password as two separate answers, PLAIN sends both in one.
// Here the PLAIN answer also goes on a line of its own after the command. Both depend on the
// credentials set in Client.
const Transcript authLogin{"AUTH LOGIN", "amVhbg==", "c2VjcmV0"};
const Transcript authPlain{"AUTH PLAIN", "AGouBB5Jg0AbodR1"}; // NUL jean NUL secret

// The same offer, "AUTH LOGIN PLAIN", gives three results depending on the mode: no AUTH at all,
// LOGIN for Automatic and PLAIN for Sasl. The NOOP is the last command of connect() itself, and
// QUIT comes from disconnect().
INSTANTIATE_TEST_SUITE_P(
    Modes, SmtpAuthenticationTest,
    ::testing::Values(AuthenticationCase{"noneWhenOffered",
                                         SmtpClient::NoAuthentication,
                                         {"AUTH LOGIN PLAIN"},
                                         {{"EHLO", "NOOP", "QUIT"}}},
                      AuthenticationCase{"automaticWithLogin",
                                         SmtpClient::Automatic,
                                         {"8BITMIME", "AUTH LOGIN PLAIN"},
                                         {join({{"EHLO"}, authLogin, {"NOOP", "QUIT"}})}},
                      // curl gives up before saying anything more than EHLO (and without
                      // QUIT); the second connection goes without credentials.
                      AuthenticationCase{"automaticWithoutLogin",
                                         SmtpClient::Automatic,
                                         {"AUTH PLAIN"},
                                         {{"EHLO"}, {"EHLO", "NOOP", "QUIT"}}},
                      AuthenticationCase{"automaticWithoutAuth",
                                         SmtpClient::Automatic,
                                         {"8BITMIME"},
                                         {{"EHLO", "NOOP", "QUIT"}}},
                      AuthenticationCase{"saslPrefersPlain",
                                         SmtpClient::Sasl,
                                         {"AUTH LOGIN PLAIN"},
                                         {join({{"EHLO"}, authPlain, {"NOOP", "QUIT"}})}},
                      AuthenticationCase{"saslWithLoginOnly",
                                         SmtpClient::Sasl,
                                         {"AUTH LOGIN"},
                                         {join({{"EHLO"}, authLogin, {"NOOP", "QUIT"}})}}),
    [](const ::testing::TestParamInfo<AuthenticationCase>& test) { return test.param.name; });

// A refused password makes connect() fail, unlike a server that lacks LOGIN, where Automatic goes
// on without credentials. The transcript stops at the password answer, with neither NOOP nor QUIT
// after it.
TEST(SmtpClientTest, WrongPasswordFailsWithTheServersText) {
    ScriptedServer server({ScriptedServer::smtp(offering({"AUTH LOGIN PLAIN"}))});
    Client client(server);
    client.smtp.password = QStringLiteral("mauvais");
    QString error;
    EXPECT_FALSE(client.smtp.connect(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("535 5.7.8 Authentication credentials invalid")))
        << error.toStdString();
    EXPECT_FALSE(client.smtp.connected());
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), (Transcript{"EHLO", "AUTH LOGIN", "amVhbg==", "bWF1dmFpcw=="}));
}

// ------------------------------------------------------------------ sending

// Lines starting with a dot arrive as they were: curl doubles the dots and
// the server takes them off.
TEST(SmtpClientTest, SendsTheEnvelopeAndTheExactBytes) {
    ScriptedServer server({ScriptedServer::smtp(Mailbox())});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.smtp.connect(&error)) << error.toStdString();
    ASSERT_TRUE(client.smtp.send(message, sender, recipients, &error)) << error.toStdString();
    // A successful send() leaves the session open; QUIT comes from the disconnect() that follows.
    EXPECT_TRUE(client.smtp.connected());
    client.smtp.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    // One EHLO and one NOOP, both from connect(): send() uses the open session and starts straight
    // at MAIL.
    EXPECT_EQ(text(server.lines()), join({{"EHLO", "NOOP"}, envelope, {"QUIT"}}));
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_EQ(server.messages()[0].toStdString(), message.toStdString());
}

// One connection and one authentication serve every message of the session.
TEST(SmtpClientTest, SendsSeveralMessagesOverOneSession) {
    ScriptedServer server({ScriptedServer::smtp(offering({"AUTH LOGIN"}))});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.smtp.connect(&error)) << error.toStdString();
    ASSERT_TRUE(client.smtp.send(message, sender, recipients, &error)) << error.toStdString();
    ASSERT_TRUE(
        client.smtp.send(largeMessage(), sender, {QStringLiteral("anne@exemple.fr")}, &error))
        << error.toStdString();
    client.smtp.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    // AUTH and NOOP appear once, and the second MAIL follows the first DATA directly. The second
    // message has a single recipient, so its commands are written out instead of reusing envelope.
    EXPECT_EQ(text(server.lines()),
              join({{"EHLO"},
                    authLogin,
                    {"NOOP"},
                    envelope,
                    {"MAIL FROM:<jean@exemple.fr>", "RCPT TO:<anne@exemple.fr>", "DATA", "QUIT"}}));
    ASSERT_EQ(server.messages().size(), 2);
    EXPECT_EQ(server.messages()[0].toStdString(), message.toStdString());
    // Compared as a boolean, since EXPECT_EQ would print two bodies of two megabytes when they
    // differ.
    EXPECT_TRUE(server.messages()[1] == largeMessage());
}

// Checks that a client can be used again after disconnect(). Each cycle takes the next scripted
// connection, so lines(i) is kept per connection, while messages() gathers what arrived over both.
TEST(SmtpClientTest, TwoConnectDisconnectCyclesSendTwoMessages) {
    ScriptedServer server({ScriptedServer::smtp(Mailbox()), ScriptedServer::smtp(Mailbox())});
    Client client(server);
    const QByteArray other = "From: jean@exemple.fr\r\nSubject: autre\r\n\r\nencore\r\n";
    for (const QByteArray& bytes : {message, other}) {
        QString error;
        ASSERT_TRUE(client.smtp.connect(&error)) << error.toStdString();
        ASSERT_TRUE(client.smtp.send(bytes, sender, recipients, &error)) << error.toStdString();
        client.smtp.disconnect();
        EXPECT_FALSE(client.smtp.connected());
    }
    ASSERT_TRUE(server.waitUntilDone());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(text(server.lines(i)), join({{"EHLO", "NOOP"}, envelope, {"QUIT"}}));
    }
    ASSERT_EQ(server.messages().size(), 2);
    EXPECT_EQ(server.messages()[0].toStdString(), message.toStdString());
    EXPECT_EQ(server.messages()[1].toStdString(), other.toStdString());
}

// Without a prior connect(), send() opens the session itself and produces the same commands as an
// explicit connect(), NOOP included. The session then stays open until disconnect().
TEST(SmtpClientTest, SendConnectsFirstAndReportsProgress) {
    ScriptedServer server({ScriptedServer::smtp(Mailbox())});
    Client client(server);
    RecordingObserver observer;
    client.smtp.setObserver(&observer);
    const QByteArray large = largeMessage();
    QString error;
    ASSERT_TRUE(client.smtp.send(large, sender, recipients, &error)) << error.toStdString();
    // The transfer is announced once, with the full size of 2,000,040 bytes. The counts that
    // follow may repeat but not go back, and the last one must equal that size.
    EXPECT_EQ(observer.begins, std::vector<qint64>{large.size()});
    EXPECT_EQ(observer.ends, 1);
    // Fatal when empty, because back() on an empty vector is undefined.
    ASSERT_FALSE(observer.counts.empty());
    EXPECT_TRUE(std::is_sorted(observer.counts.begin(), observer.counts.end()));
    EXPECT_EQ(observer.counts.back(), large.size());
    client.smtp.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), join({{"EHLO", "NOOP"}, envelope, {"QUIT"}}));
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_TRUE(server.messages()[0] == large);
}

// A stop raised by the observer in the middle of the data. The large message matters: the last
// count must lie strictly between 0 and 2,000,040, which needs a transfer that takes more than one
// step.
TEST(SmtpClientTest, StopRequestAbortsTheSend) {
    ScriptedServer server({ScriptedServer::smtp(Mailbox())});
    Client client(server);
    RecordingObserver observer;
    observer.stopAbove = 0;
    client.smtp.setObserver(&observer);
    const QByteArray large = largeMessage();
    QString error;
    ASSERT_TRUE(client.smtp.connect(&error)) << error.toStdString();
    EXPECT_FALSE(client.smtp.send(large, sender, recipients, &error));
    EXPECT_EQ(error, QStringLiteral("Arrêt demandé"));
    ASSERT_FALSE(observer.counts.empty());
    EXPECT_GT(observer.counts.back(), 0);
    EXPECT_LT(observer.counts.back(), large.size());
    // The end of the transfer is reported once even though it was cut short, so an observer can
    // rely on it to close what the beginning opened.
    EXPECT_EQ(observer.ends, 1);
    EXPECT_FALSE(client.smtp.connected());
    // The session is already gone, so this adds no command: the expected transcript ends at DATA.
    client.smtp.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    // Neither the final dot nor QUIT: the server keeps nothing.
    EXPECT_EQ(text(server.lines()), join({{"EHLO", "NOOP"}, envelope}));
    EXPECT_TRUE(server.messages().isEmpty());
}

// The stop the worker thread's transport raises: read while the client waits
// for a reply that a silent server never gives.
TEST(SmtpClientTest, StopRequestedEndsTheWaitForAReply) {
    Mailbox mailbox;
    // The server reads MAIL and leaves it unanswered, which keeps send() waiting for a reply.
    mailbox.silentAt = "MAIL";
    ScriptedServer server({ScriptedServer::smtp(mailbox)});
    Client client(server);
    client.smtp.idleTimeoutMs = 60000; // longer than the server waits: only the stop ends it
    // Turns true once the server has received EHLO, NOOP and MAIL, that is when the client has
    // nothing left to do but wait for the answer to MAIL. It is called during send(), so lines()
    // has to work while the server is still running.
    client.smtp.stopRequested = [&server] { return server.lines().size() >= 3; };
    QString error;
    EXPECT_FALSE(client.smtp.send(message, sender, recipients, &error));
    EXPECT_EQ(error, QStringLiteral("Arrêt demandé"));
    EXPECT_FALSE(client.smtp.connected());
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), (Transcript{"EHLO", "NOOP", "MAIL FROM:<jean@exemple.fr>"}));
}

// The counterpart of disconnect(): the connection ends after the NOOP of connect(), and the server
// sees no QUIT.
TEST(SmtpClientTest, AbandonDropsTheSessionWithoutQuit) {
    ScriptedServer server({ScriptedServer::smtp(Mailbox())});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.smtp.connect(&error)) << error.toStdString();
    client.smtp.abandon();
    EXPECT_FALSE(client.smtp.connected());
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), (Transcript{"EHLO", "NOOP"}));
}

// ----------------------------------------------------------------- failures

struct FailureCase {
    const char* name;
    Mailbox mailbox;
    // Sends largeMessage() instead of the sample, so that a server limit of 1000 bytes is reached
    // with most of the message still to come.
    bool large;
    // A fragment of the expected error in UTF-8; the test looks for it inside the full text.
    const char* errorPart;
    Transcript transcript;
    // The cause callers can branch on, checked apart from the wording of the error.
    TransferFailure::Cause cause;
};

void PrintTo(const FailureCase& value, std::ostream* os) {
    *os << value.name;
}

// Lets a case change a default Mailbox inside its initialiser. The parameter is a plain function
// pointer, so the lambdas passed in cannot capture anything.
Mailbox with(void (*change)(Mailbox&)) {
    Mailbox mailbox;
    change(mailbox);
    return mailbox;
}

class SmtpFailureTest : public ::testing::TestWithParam<FailureCase> {};

// connect() has to succeed in each case, which places the failure inside send(). Whatever the
// cause, the session is closed afterwards and no message is kept.
TEST_P(SmtpFailureTest, SendFailsAndTheServerKeepsNothing) {
    const FailureCase& failure = GetParam();
    ScriptedServer server({ScriptedServer::smtp(failure.mailbox)});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.smtp.connect(&error)) << error.toStdString();
    EXPECT_FALSE(
        client.smtp.send(failure.large ? largeMessage() : message, sender, recipients, &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(failure.errorPart))) << error.toStdString();
    EXPECT_EQ(client.smtp.lastFailure().cause, failure.cause);
    EXPECT_FALSE(client.smtp.connected());
    client.smtp.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), failure.transcript);
    EXPECT_TRUE(server.messages().isEmpty());
}

// The cause depends on how far the message got. One refused recipient out of two stops before
// DATA, so the accepted one gets nothing either, and this is the one transcript that ends with
// QUIT. Silence at MAIL or DATA is NoAnswer, as no content has been sent yet; a connection cut
// after 1000 bytes of data is ConnectionLost, as the message cannot be complete.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpFailureTest,
    ::testing::Values(
        FailureCase{"refusedRecipient",
                    with([](Mailbox& m) { m.refusedRecipients = {"paul@exemple.fr"}; }),
                    false,
                    "destinataire refusé : 550 5.1.1 <paul@exemple.fr>: Recipient address rejected",
                    {"EHLO", "NOOP", "MAIL FROM:<jean@exemple.fr>", "RCPT TO:<anne@exemple.fr>",
                     "RCPT TO:<paul@exemple.fr>", "QUIT"},
                    TransferFailure::Cause::RecipientRefused},
        FailureCase{"silentAtMail",
                    with([](Mailbox& m) { m.silentAt = "MAIL"; }),
                    false,
                    "ne répond plus",
                    {"EHLO", "NOOP", "MAIL FROM:<jean@exemple.fr>"},
                    TransferFailure::Cause::NoAnswer},
        FailureCase{"silentAtData", with([](Mailbox& m) { m.silentAt = "DATA"; }), false,
                    "ne répond plus", join({{"EHLO", "NOOP"}, envelope}),
                    TransferFailure::Cause::NoAnswer},
        // The server reads the rest of the message, its end among it, and
        // says nothing: for the client the message may have been taken.
        FailureCase{"silentInData", with([](Mailbox& m) {
                        m.dataLimit = 1000;
                        // Replaces the default action at the limit. The next case keeps that
                        // default, which reaches the client as an interrupted connection.
                        m.atDataLimit = ScriptedServer::Then::Silence;
                    }),
                    true, "ne répond plus", join({{"EHLO", "NOOP"}, envelope}),
                    TransferFailure::Cause::Unconfirmed},
        FailureCase{"droppedInData", with([](Mailbox& m) { m.dataLimit = 1000; }), true,
                    "connexion interrompue", join({{"EHLO", "NOOP"}, envelope}),
                    TransferFailure::Cause::ConnectionLost}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return test.param.name; });

// The server has the whole message and its final dot, then closes the
// connection or falls silent without answering it: the send fails as
// unconfirmed, since the server may have taken the message, and the client
// neither sends it again nor says anything more on that connection.
struct UnansweredCase {
    const char* name;
    // What the server does once it has the complete data, in place of a reply.
    ScriptedServer::Then then;
    const char* errorPart;
};

void PrintTo(const UnansweredCase& value, std::ostream* os) {
    *os << value.name;
}

class SmtpUnansweredDataTest : public ::testing::TestWithParam<UnansweredCase> {};

// Sends two different messages, each ending without an answer, and expects two connections with
// one envelope each. A repeat of the first message would take the second connection and put a
// duplicate in messages(), so the final comparison would fail.
TEST_P(SmtpUnansweredDataTest, IsUnconfirmedAndNotSentAgain) {
    ScriptedServer::Connection connection = ScriptedServer::smtp(Mailbox());
    // The empty text means no reply is sent, only the chosen action. The value is captured by
    // copy, so the callback does not depend on the test parameter when the server runs it.
    connection.onData = [then = GetParam().then](const QByteArray&) {
        return ScriptedServer::Reply{{}, then};
    };
    ScriptedServer server({connection, connection});
    Client client(server);
    const QByteArrayList sent{message, largeMessage()};
    for (const QByteArray& bytes : sent) {
        QString error;
        EXPECT_FALSE(client.smtp.send(bytes, sender, recipients, &error));
        EXPECT_EQ(client.smtp.lastFailure().cause, TransferFailure::Cause::Unconfirmed)
            << error.toStdString();
        // The wording has to tell the user that the message may have arrived, in addition to
        // naming what went wrong.
        EXPECT_TRUE(error.contains(QStringLiteral("peut-être"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().errorPart))) << error.toStdString();
        EXPECT_FALSE(client.smtp.connected());
    }
    client.smtp.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(text(server.lines(i)), join({{"EHLO", "NOOP"}, envelope}));
    }
    EXPECT_TRUE(server.messages() == sent) << "each reached the server once";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpUnansweredDataTest,
    ::testing::Values(UnansweredCase{"closed", ScriptedServer::Then::Close, "interrompue"},
                      UnansweredCase{"silent", ScriptedServer::Then::Silence, "ne répond plus"}),
    [](const ::testing::TestParamInfo<UnansweredCase>& test) { return test.param.name; });

// Every line the server gets ends in CRLF: a lone CR or LF in the message is
// a line end, so that no "\r.\r" can end the data early and have the rest
// read as commands of the session, and curl doubles the dot of each line.
struct LineEndCase {
    const char* name;
    // The body alone; the test puts a Subject header and an empty line in front of both this and
    // the delivered form.
    QByteArray given;
    QByteArray delivered; // as the server reads it, without the dot-stuffing
};

void PrintTo(const LineEndCase& value, std::ostream* os) {
    *os << value.name;
}

class SmtpLineEndTest : public ::testing::TestWithParam<LineEndCase> {};

// Checks the result twice: messages() gives the text with the dots restored, rawMessages() the
// bytes as they came, where a stray CR or LF or an unprotected dot line would still be visible.
TEST_P(SmtpLineEndTest, OnlyCrlfLineEndsReachTheServer) {
    ScriptedServer server({ScriptedServer::smtp(Mailbox())});
    Client client(server);
    QString error;
    const QByteArray given = "Subject: essai\r\n\r\n" + GetParam().given;
    ASSERT_TRUE(client.smtp.send(given, sender, recipients, &error)) << error.toStdString();
    client.smtp.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), join({{"EHLO", "NOOP"}, envelope, {"QUIT"}}))
        << "nothing of the message was read as a command";
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_EQ(server.messages()[0].toStdString(),
              ("Subject: essai\r\n\r\n" + GetParam().delivered).toStdString());
    // value(0) gives an empty array if nothing was recorded, and the check on the ending below
    // then fails instead of an index going out of range.
    const QByteArray raw = server.rawMessages().value(0);
    // Each CR needs an LF right after it and each LF a CR right before it. The bounds are tested
    // first, so a CR as last byte or an LF as first byte is reported without reading outside the
    // array.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            ASSERT_TRUE(i + 1 < raw.size() && raw[i + 1] == '\n') << "lone CR at " << i;
        } else if (raw[i] == '\n') {
            ASSERT_TRUE(i > 0 && raw[i - 1] == '\r') << "lone LF at " << i;
        }
    }
    ASSERT_TRUE(raw.endsWith("\r\n.\r\n"));
    // Cutting the last 3 bytes, ".\r\n", takes the real terminator out of the search:
    // "fin\r\n.\r\n" becomes "fin\r\n". A doubled dot, "\r\n..\r\n", does not match, so what is
    // found would be a line that ended the data early. The check above guarantees that there are 3
    // bytes to cut.
    EXPECT_FALSE(raw.chopped(3).contains("\r\n.\r\n")) << "a line \".\" before the end";
}

// In "mixed", "a\r\r\nb" holds a lone CR and then a CRLF, hence two line ends, and "b\n\rc" also
// gives two, since LF followed by CR is not a pair. The dot cases carry text that looks like SMTP
// commands, which would show up in the server's lines if the data ended at the dot. A last line
// without an end gets a CRLF.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpLineEndTest,
    ::testing::Values(
        LineEndCase{"loneCr", "un\rdeux\r\n", "un\r\ndeux\r\n"},
        LineEndCase{"loneLf", "un\ndeux\n\ntrois\r\n", "un\r\ndeux\r\n\r\ntrois\r\n"},
        LineEndCase{"dotBetweenLoneCrs",
                    "hello\r.\rMAIL FROM:<x@exemple.fr>\rRCPT TO:<y@exemple.fr>\rDATA\r\n",
                    "hello\r\n.\r\nMAIL FROM:<x@exemple.fr>\r\nRCPT TO:<y@exemple.fr>\r\nDATA\r\n"},
        LineEndCase{"dotBetweenLoneLfs", "hello\n.\nQUIT\n", "hello\r\n.\r\nQUIT\r\n"},
        LineEndCase{"mixed", "a\r\r\nb\n\rc\r\n.\r\n", "a\r\n\r\nb\r\n\r\nc\r\n.\r\n"},
        LineEndCase{"lastLineWithoutEnd", "fin", "fin\r\n"},
        LineEndCase{"dotAsLastLineWithoutEnd", "fin\r\n.", "fin\r\n.\r\n"}),
    [](const ::testing::TestParamInfo<LineEndCase>& test) { return test.param.name; });

// What cannot reach the server, or would add a command of its own to the
// exchange, is refused before any connection, by connect() as by send().
struct RefusedSettingCase {
    const char* name;
    // Applied after Client has filled in working values, so the changed setting is the sole reason
    // for the refusal.
    void (*change)(SmtpClient&);
    const char* error;
};

void PrintTo(const RefusedSettingCase& value, std::ostream* os) {
    *os << value.name;
}

class SmtpRefusedSettingTest : public ::testing::TestWithParam<RefusedSettingCase> {};

TEST_P(SmtpRefusedSettingTest, IsRefusedBeforeConnecting) {
    // No connection is scripted, but the server still provides a real port, so an attempt to
    // connect would be counted.
    ScriptedServer server({});
    Client client(server);
    GetParam().change(client.smtp);
    QString error;
    EXPECT_FALSE(client.smtp.connect(&error));
    EXPECT_EQ(error, QString::fromUtf8(GetParam().error));
    // Cleared so that the second comparison cannot pass on the text left by connect().
    error.clear();
    EXPECT_FALSE(client.smtp.send(message, sender, recipients, &error));
    EXPECT_EQ(error, QString::fromUtf8(GetParam().error));
    EXPECT_FALSE(client.smtp.connected());
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

// 70000 is above 65535, the highest TCP port. For the credentials, either kind of break is enough:
// CRLF in the user name, a lone LF in the password. Their error does not quote the value, whereas
// the port's does.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpRefusedSettingTest,
    ::testing::Values(
        RefusedSettingCase{"noHost", [](SmtpClient& smtp) { smtp.endpoint.host.clear(); },
                           "aucun serveur SMTP indiqué"},
        RefusedSettingCase{"portOutOfRange", [](SmtpClient& smtp) { smtp.endpoint.port = 70000; },
                           "port SMTP invalide : 70000"},
        RefusedSettingCase{"lineBreakInUserName",
                           [](SmtpClient& smtp) { smtp.userName = QStringLiteral("jean\r\nRSET"); },
                           "nom d'utilisateur ou mot de passe invalide"},
        RefusedSettingCase{"lineBreakInPassword",
                           [](SmtpClient& smtp) { smtp.password = QStringLiteral("se\ncret"); },
                           "nom d'utilisateur ou mot de passe invalide"}),
    [](const auto& test) { return std::string(test.param.name); });

// The settings are valid here, so the empty list alone causes the refusal. An error text is
// required, but its wording is left open.
TEST(SmtpClientTest, NoRecipientIsRefusedBeforeConnecting) {
    ScriptedServer server({});
    Client client(server);
    QString error;
    EXPECT_FALSE(client.smtp.send(message, sender, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

} // namespace
