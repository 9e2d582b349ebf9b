/*
 * Drives Pop3Client, and Pop3Batch on the same session, against a ScriptedServer on the loopback
 * interface, checking results, error texts and the exact commands received. A test builds a
 * Mailbox, lets served() add PIPELINING when its parameter asks for it, and starts the server
 * before the Client, which needs its port. After the calls it waits with waitUntilDone(), and only
 * then compares server.lines() with the expected transcript. Case tables are crossed with both
 * kinds of server. A QUIT at the end of a transcript, or its absence, shows whether deletions were
 * to be carried out.
 */
#include "pop3/Pop3Client.h"
#include "RecordingObserver.h"
#include "net/TransferObserver.h"
#include "pop3/Pop3Batch.h"

#include "ScriptedServer.h"
#include "TestEnvironment.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

// Transcripts of the POP3 client against a scripted server: what the server
// says, and line by line what the client must send back. Each runs against
// two servers: one that takes a command at a time, and one that announces
// PIPELINING, to which the client may send many at once.
namespace {

using Mailbox = ScriptedServer::Pop3Mailbox;
using Status = Pop3Reply::Status;

// Converts to std::string because gtest prints that as text when a comparison fails, and because
// the expected transcripts are vectors of std::string. Order and count are kept, so an unexpected
// extra command makes the comparison fail.
std::vector<std::string> text(const QByteArrayList& lines) {
    std::vector<std::string> result;
    for (const QByteArray& line : lines) {
        result.push_back(line.toStdString());
    }
    return result;
}

// Puts the login in front of the lines a test expects after it: loginThen({"QUIT"}) gives CAPA,
// USER jean, PASS secret, QUIT. The user name and password must stay equal to those the Client
// constructor sets.
std::vector<std::string> loginThen(std::vector<std::string> rest) {
    std::vector<std::string> lines{"CAPA", "USER jean", "PASS secret"};
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

// 60 bytes with its line ends. The word Bonjour in the body matters:
// PasswordNeverReachesTheProtocolLines looks for it in the console lines, and would prove nothing
// about message data if the body no longer held it.
const QByteArray firstMessage = "From: Anne <anne@exemple.fr>\r\n"
                                "Subject: premier\r\n"
                                "\r\n"
                                "Bonjour.\r\n";
// Differs from the first message in header lines, subject and length, so that an answer given for
// the wrong message number shows up in both the header and the size checks.
const QByteArray secondMessage = "From: Paul <paul@exemple.fr>\r\n"
                                 "To: jean@exemple.fr\r\n"
                                 "Subject: second\r\n"
                                 "\r\n"
                                 "Ligne un.\r\n"
                                 "Ligne deux.\r\n";

// The number stands in both the subject and the body, so two messages never compare equal and a
// reply matched to the wrong command is noticed. numbered(1) is 55 bytes long, numbered(10) is 57,
// since each digit appears twice.
QByteArray numbered(int number) {
    return "From: anne@exemple.fr\r\nSubject: message " + QByteArray::number(number) +
           "\r\n\r\nCorps " + QByteArray::number(number) + ".\r\n";
}

// Keeps the blank line that ends the header: the 4 is the length of the two line ends searched
// for. The message must contain such a blank line, for otherwise indexOf() gives -1 and just the
// first three bytes come back.
QByteArray headerOf(const QByteArray& message) {
    return message.left(message.indexOf("\r\n\r\n") + 4);
}

// Counts from 1 as POP3 does, so that message n of the mailbox is numbered(n) and tests can
// rebuild the expected bytes from the message number alone.
Mailbox messages(int count) {
    Mailbox mailbox;
    for (int i = 1; i <= count; ++i) {
        mailbox.messages.append(numbered(i));
    }
    return mailbox;
}

Mailbox twoMessages() {
    Mailbox mailbox;
    mailbox.messages = {firstMessage, secondMessage};
    return mailbox;
}

// Lets a case table alter one setting of a mailbox inside an initialiser. The parameter is a plain
// function pointer, so the lambdas passed here cannot capture anything. The mailbox is taken by
// value, and each case gets its own copy.
Mailbox with(void (*change)(Mailbox&), Mailbox mailbox = twoMessages()) {
    change(mailbox);
    return mailbox;
}

// About a megabyte, so that it comes in many reads.
QByteArray largeMessage() {
    QByteArray message = "From: Anne <anne@exemple.fr>\r\nSubject: gros\r\n\r\n";
    // 98 characters and the line end make 100 bytes, so the 10000 lines add 1000000 bytes to the
    // 47 of the header. No line starts with a dot, so nothing is doubled on the way.
    const QByteArray line = QByteArray(98, 'x') + "\r\n";
    for (int i = 0; i < 10000; ++i) {
        message += line;
    }
    return message;
}

// Works on its own copy, so the mailbox in a case table stays as it was for the run against the
// other kind of server. PIPELINING is added to whatever the case already announces and replaces
// nothing.
Mailbox served(Mailbox mailbox, bool pipelining) {
    if (pipelining) {
        mailbox.capabilities.append("PIPELINING");
    }
    return mailbox;
}

// Becomes part of a test name, where gtest accepts just letters, digits and underscores.
std::string serverName(bool pipelining) {
    return pipelining ? "Pipelining" : "OneByOne";
}

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
    // Joins the case name and the kind of server, as in plain_OneByOne and plain_Pipelining. The
    // Case type needs a name field, and the names within one table must differ, since gtest
    // refuses duplicate test names in a suite.
    return std::string(std::get<0>(info.param).name) + '_' + serverName(std::get<1>(info.param));
}

// A server that does not pipeline must never get a second command before
// it has answered the first.
void expectOneCommandPerRead(const ScriptedServer& server, int connection = 0) {
    // Two lines in one read mean that the second command was sent without waiting for the answer
    // to the first. The transcript alone cannot show this, as it lists the same lines in the same
    // order either way.
    for (const int lines : server.linesPerRead(connection)) {
        EXPECT_LE(lines, 1);
    }
}

// A client set up for one scripted server, together with the console lines it reports. The
// callback captures this, so a Client has to stay where it was built: a copy would go on writing
// to the protocol list of the original.
struct Client {
    explicit Client(const ScriptedServer& server) {
        pop3.endpoint.host = QStringLiteral("127.0.0.1");
        pop3.endpoint.port = server.port();
        pop3.userName = QStringLiteral("jean");
        pop3.password = QStringLiteral("secret");
        // Far below the scripted server's own patience (seconds): a failure
        // that says "ne répond plus" came from these, not from the server
        // giving up.
        pop3.connectTimeoutMs = 200;
        pop3.idleTimeoutMs = 200;
        // The direction is put in front of the text, so that a test can tell a command, "> RETR
        // 1", from an answer, "< +OK bye".
        pop3.onProtocolLine = [this](const QString& line, bool outgoing) {
            protocol.append((outgoing ? QStringLiteral("> ") : QStringLiteral("< ")) + line);
        };
    }
    Pop3Client pop3;
    QStringList protocol;
};

// Tests whose only parameter is the kind of server.
class Pop3ClientTest : public ::testing::TestWithParam<bool> {
protected:
    // Hides the free function of the same name and supplies the test's own parameter, which is why
    // the call needs the leading colons: without them it would look up this one-argument member
    // and not compile.
    static Mailbox served(const Mailbox& mailbox) { return ::served(mailbox, GetParam()); }
};

std::string kindName(const ::testing::TestParamInfo<bool>& info) {
    return serverName(info.param);
}

// Bool() yields false and then true, so each test of this fixture runs first as OneByOne and then
// as Pipelining.
INSTANTIATE_TEST_SUITE_P(Servers, Pop3ClientTest, ::testing::Bool(), kindName);

// ------------------------------------------------------------------- login

struct LoginCase {
    const char* name;
    QByteArray greeting;
    QByteArrayList capabilities;
    // Makes the server refuse CAPA, so that whatever the mailbox announces never reaches the
    // client.
    bool refuseCapa;
};

// gtest finds this overload by the argument's type and prints the case name in its reports, in
// place of a dump of the bytes of the struct. The other case types have one for the same reason.
void PrintTo(const LoginCase& value, std::ostream* os) {
    *os << value.name;
}

class Pop3LoginTest : public ::testing::TestWithParam<std::tuple<LoginCase, bool>> {};

// Whatever else the server offers, or without CAPA at all, the login is USER
// then PASS; pipelining is for the servers that say they can.
TEST_P(Pop3LoginTest, LogsInWithUserAndPass) {
    const auto& [login, pipelining] = GetParam();
    Mailbox mailbox = twoMessages();
    mailbox.greeting = login.greeting;
    mailbox.capabilities = login.capabilities;
    mailbox.refuseCapa = login.refuseCapa;
    ScriptedServer server({ScriptedServer::pop3(served(mailbox, pipelining))});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    EXPECT_TRUE(client.pop3.connected());
    // In the capaRefused case served() may still add PIPELINING to the mailbox, but the client
    // never hears of it and must not assume it: true && !true expects false.
    EXPECT_EQ(client.pop3.session().pipelining(), pipelining && !login.refuseCapa);
    EXPECT_TRUE(client.pop3.disconnect(&error)) << error.toStdString();
    EXPECT_FALSE(client.pop3.connected());
    ASSERT_TRUE(server.waitUntilDone());
    // One transcript serves all the cases: neither a timestamp in the greeting nor a SASL line
    // among the capabilities may lead to an AUTH or APOP command, and a refused CAPA is not a
    // reason to give up.
    EXPECT_EQ(text(server.lines()), loginThen({"QUIT"}));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Pop3LoginTest,
    ::testing::Combine(
        ::testing::Values(
            LoginCase{"plain", "+OK POP3 ready", {"USER", "TOP"}, false},
            LoginCase{"apopTimestamp",
                      "+OK POP3 ready <1896.697170952@exemple.fr>",
                      {"USER", "TOP"},
                      false},
            LoginCase{"sasl", "+OK POP3 ready", {"USER", "SASL PLAIN LOGIN CRAM-MD5"}, false},
            LoginCase{"saslAndApop", "+OK ready <1.2@exemple.fr>", {"SASL PLAIN"}, false},
            LoginCase{"capaRefused", "+OK POP3 ready", {}, true}),
        ::testing::Bool()),
    caseName<LoginCase>);

// The server's own words have to reach the caller, since they are what tells a wrong password from
// a broken connection. The transcript stops at PASS: a login that failed ends without QUIT and
// without a second attempt.
TEST_P(Pop3ClientTest, WrongPasswordFailsWithTheServersText) {
    ScriptedServer server({ScriptedServer::pop3(served(twoMessages()))});
    Client client(server);
    client.pop3.password = QStringLiteral("mauvais");
    QString error;
    EXPECT_FALSE(client.pop3.connect(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("invalid user name or password")))
        << error.toStdString();
    EXPECT_FALSE(client.pop3.connected());
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()),
              (std::vector<std::string>{"CAPA", "USER jean", "PASS mauvais"}));
}

// Neither the password nor the data of a message reach the console.
TEST_P(Pop3ClientTest, PasswordNeverReachesTheProtocolLines) {
    ScriptedServer server({ScriptedServer::pop3(served(twoMessages()))});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    QByteArray message;
    ASSERT_EQ(client.pop3.download(1, &message, &error), Pop3Client::Download::Ok);
    // The QUIT exchange is part of the record too. The last line checked below is its answer, so
    // disconnect() must have read and reported that answer before returning.
    client.pop3.disconnect();
    for (const QString& line : client.protocol) {
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Bonjour"))) << line.toStdString();
    }
    EXPECT_TRUE(client.protocol.contains(QStringLiteral("> USER jean")));
    // The command is still shown, with the password masked. Checking for the masked line keeps the
    // test from passing merely because nothing was reported at all.
    EXPECT_TRUE(client.protocol.contains(QStringLiteral("> PASS ****")));
    EXPECT_TRUE(client.protocol.contains(QStringLiteral("< +OK logged in")));
    EXPECT_TRUE(client.protocol.contains(QStringLiteral("> RETR 1")));
    EXPECT_EQ(client.protocol.last(), QStringLiteral("< +OK bye"));
}

struct CredentialsCase {
    const char* name;
    const char* userName;
    const char* password;
};

void PrintTo(const CredentialsCase& value, std::ostream* os) {
    *os << value.name;
}

std::string credentialsName(const ::testing::TestParamInfo<CredentialsCase>& info) {
    return info.param.name;
}

class Pop3CredentialsTest : public ::testing::TestWithParam<CredentialsCase> {};

// A line break would let them add a command of their own.
TEST_P(Pop3CredentialsTest, WithALineBreakAreRefusedBeforeConnecting) {
    // No connection is scripted, and none may be needed: the check has to come before the socket
    // is opened, which the count of accepted connections confirms at the end.
    ScriptedServer server({});
    Client client(server);
    client.pop3.userName = QString::fromUtf8(GetParam().userName);
    client.pop3.password = QString::fromUtf8(GetParam().password);
    QString error;
    EXPECT_FALSE(client.pop3.connect(&error));
    EXPECT_EQ(error, QStringLiteral("nom d'utilisateur ou mot de passe invalide"));
    EXPECT_FALSE(client.pop3.connected());
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

// The user name with its line break would be sent as two lines, USER jean and then DELE 1. The
// password holds a bare line feed, so refusing just the full CR LF pair would not be enough.
INSTANTIATE_TEST_SUITE_P(Cases, Pop3CredentialsTest,
                         ::testing::Values(CredentialsCase{"userName", "jean\r\nDELE 1", "secret"},
                                           CredentialsCase{"password", "jean", "se\ncret"}),
                         credentialsName);

// Port 0 is the value tried here. The error repeats it, and the server sees no connection, so the
// port is checked before anything is opened.
TEST(Pop3EndpointTest, PortOutOfRangeIsRefusedBeforeConnecting) {
    ScriptedServer server({});
    Client client(server);
    client.pop3.endpoint.port = 0;
    QString error;
    EXPECT_FALSE(client.pop3.connect(&error));
    EXPECT_EQ(error, QStringLiteral("port POP3 invalide : 0"));
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

// ---------------------------------------------------------------- commands

TEST_P(Pop3ClientTest, CountHeadersAndSize) {
    ScriptedServer server({ScriptedServer::pop3(served(twoMessages()))});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    int count = 0;
    ASSERT_TRUE(client.pop3.count(&count, &error)) << error.toStdString();
    EXPECT_EQ(count, 2);
    QByteArray header;
    ASSERT_TRUE(client.pop3.headers(2, &header, &error)) << error.toStdString();
    EXPECT_EQ(header.toStdString(),
              "From: Paul <paul@exemple.fr>\r\nTo: jean@exemple.fr\r\nSubject: second\r\n\r\n");
    EXPECT_EQ(client.pop3.size(1, &error), firstMessage.size());
    EXPECT_EQ(client.pop3.size(2, &error), secondMessage.size());
    EXPECT_TRUE(client.pop3.connected());
    client.pop3.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), loginThen({"STAT", "TOP 2 0", "LIST 1", "LIST 2", "QUIT"}));
    // Holds for the pipelining server as well: these calls each wait for their answer before
    // returning, so there is never a second command to send along, and the login goes out line by
    // line too.
    expectOneCommandPerRead(server);
}

struct MessageCase {
    const char* name;
    QByteArray message;
};

void PrintTo(const MessageCase& value, std::ostream* os) {
    *os << value.name;
}

// Twenty thousand lines that start with a dot: the reads cut them anywhere,
// between the two dots of a line too.
QByteArray dottedMessage() {
    // A line consisting of a lone dot ends a message in POP3, so the server sends it as two dots.
    // Here every third line is such a line, starting with i = 0. The others carry 1 + i % 50 dots
    // before an x: i = 1 gives two dots, i = 50 gives one.
    QByteArray message = "From: anne@exemple.fr\r\nSubject: points\r\n\r\n";
    for (int i = 0; i < 20000; ++i) {
        message += i % 3 == 0 ? QByteArray(".\r\n") : "." + QByteArray(i % 50, '.') + "x\r\n";
    }
    return message;
}

class Pop3MessageTest : public ::testing::TestWithParam<std::tuple<MessageCase, bool>> {};

// The dots the server doubles at the start of lines are taken off again, and
// nothing else of the message changes, its line ends included.
TEST_P(Pop3MessageTest, ComesAsTheServerHasIt) {
    const auto& [sample, pipelining] = GetParam();
    Mailbox mailbox;
    mailbox.messages = {sample.message};
    ScriptedServer server({ScriptedServer::pop3(served(mailbox, pipelining))});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    QByteArray header;
    ASSERT_TRUE(client.pop3.headers(1, &header, &error)) << error.toStdString();
    // TOP with 0 lines and RETR both return text ending in a lone dot, so the header goes through
    // the same check of dots and line ends as the whole message.
    EXPECT_EQ(header.toStdString(), headerOf(sample.message).toStdString());
    QByteArray received;
    ASSERT_EQ(client.pop3.download(1, &received, &error), Pop3Client::Download::Ok)
        << error.toStdString();
    // The size is compared on its own because it is short to print. The bytes follow inside
    // EXPECT_TRUE, which keeps a failure from writing the whole message into the report.
    EXPECT_EQ(received.size(), sample.message.size());
    EXPECT_TRUE(received == sample.message);
    EXPECT_TRUE(client.pop3.disconnect(&error)) << error.toStdString();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), loginThen({"TOP 1 0", "RETR 1", "QUIT"}));
}

// Loaded while the constants of this file are initialised, so the sample has to be readable before
// any test of the program starts.
const QByteArray dotLines = TestEnvironment::sample("body-lines-of-dots.eml");
// Carriage returns that end no line, one of them after a lone dot.
const QByteArray carriageReturns = TestEnvironment::sample("bare-carriage-returns-in-body.eml");
// Ends with the blank line and has no body, so headerOf() returns it whole and TOP and RETR must
// give the same bytes. A client that waits for a body line before it accepts the end would fail
// here.
const QByteArray headerOnly = "From: anne@exemple.fr\r\nSubject: vide\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Pop3MessageTest,
    ::testing::Combine(::testing::Values(MessageCase{"dotLines", dotLines},
                                         MessageCase{"carriageReturns", carriageReturns},
                                         MessageCase{"headerOnly", headerOnly},
                                         MessageCase{"manyDottedLines", dottedMessage()}),
                       ::testing::Bool()),
    caseName<MessageCase>);

// DELE merely marks a message; the server removes the marked ones when it receives QUIT. The order
// of the transcript therefore matters: both DELE lines first, QUIT last.
TEST_P(Pop3ClientTest, DeletionsThenDisconnectEndWithQuit) {
    ScriptedServer server({ScriptedServer::pop3(served(twoMessages()))});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    EXPECT_TRUE(client.pop3.deleteMessage(1, &error)) << error.toStdString();
    EXPECT_TRUE(client.pop3.deleteMessage(2, &error)) << error.toStdString();
    EXPECT_TRUE(client.pop3.disconnect(&error)) << error.toStdString();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), loginThen({"DELE 1", "DELE 2", "QUIT"}));
}

// Without QUIT the server forgets the deletions.
TEST_P(Pop3ClientTest, AbandonSendsNoQuit) {
    ScriptedServer server({ScriptedServer::pop3(served(twoMessages()))});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    EXPECT_TRUE(client.pop3.deleteMessage(1, &error)) << error.toStdString();
    // After this the client counts as disconnected at once, and the server sees the connection end
    // with DELE 1 as the last command, so message 1 stays in the mailbox.
    client.pop3.abandon();
    EXPECT_FALSE(client.pop3.connected());
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), loginThen({"DELE 1"}));
}

TEST_P(Pop3ClientTest, DestroyingTheClientSendsNoQuit) {
    ScriptedServer server({ScriptedServer::pop3(served(twoMessages()))});
    {
        // The inner block destroys the client before waitUntilDone() is called, so the end of the
        // connection comes from the destructor alone. An exception or an early return in the
        // calling program thus deletes no mail.
        Client client(server);
        QString error;
        ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
        EXPECT_TRUE(client.pop3.deleteMessage(2, &error)) << error.toStdString();
    }
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), loginThen({"DELE 2"}));
}

// ---------------------------------------------------------------- refusals

enum class Step { Connect, Count, Headers, Size, Download, Delete };

// Runs one step as the reception does; false when it fails.
bool runStep(Pop3Client& pop3, Step step, int index, QString* error) {
    // The values read are thrown away: callers want to know just whether the step succeeded. Tests
    // that check content call the client directly.
    int count = 0;
    QByteArray bytes;
    switch (step) {
    case Step::Connect:
        return pop3.connect(error);
    case Step::Count:
        return pop3.count(&count, error);
    case Step::Headers:
        return pop3.headers(index, &bytes, error);
    case Step::Size:
        // size() reports failure with a negative number, so 0 is a success.
        return pop3.size(index, error) >= 0;
    case Step::Download:
        // Refused and Failed both become false here. The tests that must tell them apart call
        // download() themselves and compare its result.
        return pop3.download(index, &bytes, error) == Pop3Client::Download::Ok;
    case Step::Delete:
        return pop3.deleteMessage(index, error);
    }
    return false;
}

// One command that the server answers with -ERR. The test itself deletes message 1 before the step
// and message 3 after it, so the mailbox needs at least three messages and index must not be 3.
struct RefusalCase {
    const char* name;
    Mailbox mailbox;
    Step step;
    int index;
    const char* errorPart;
    // The exact line the refused call sends; it is expected between DELE 1 and DELE 3 in the
    // transcript.
    const char* command;
};

void PrintTo(const RefusalCase& value, std::ostream* os) {
    *os << value.name;
}

class Pop3RefusalTest : public ::testing::TestWithParam<std::tuple<RefusalCase, bool>> {};

// A -ERR belongs to its command: the session goes on, the other messages
// can still be deleted, and QUIT carries the deletions out.
TEST_P(Pop3RefusalTest, FailsThatCommandOnly) {
    const auto& [refusal, pipelining] = GetParam();
    ScriptedServer server({ScriptedServer::pop3(served(refusal.mailbox, pipelining))});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    ASSERT_TRUE(client.pop3.deleteMessage(1, &error)) << error.toStdString();
    // Download::Refused and not Failed is the point: it tells the caller that the session is still
    // usable and the remaining messages can be fetched.
    if (refusal.step == Step::Download) {
        QByteArray message;
        EXPECT_EQ(client.pop3.download(refusal.index, &message, &error),
                  Pop3Client::Download::Refused);
    } else {
        EXPECT_FALSE(runStep(client.pop3, refusal.step, refusal.index, &error));
    }
    EXPECT_TRUE(error.contains(QString::fromUtf8(refusal.errorPart))) << error.toStdString();
    // Checked before the next command, so that a client which closed on -ERR is caught here and
    // not just by the missing DELE 3.
    EXPECT_TRUE(client.pop3.connected());
    EXPECT_TRUE(client.pop3.deleteMessage(3, &error)) << error.toStdString();
    EXPECT_TRUE(client.pop3.disconnect(&error)) << error.toStdString();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), loginThen({"DELE 1", refusal.command, "DELE 3", "QUIT"}));
}

// In refusedDele the mailbox refuses nothing by itself: the test has already deleted message 1,
// and the second DELE 1 is what gets the -ERR. In refusedList, 9 lies beyond the three messages
// present. The other two cases have the server refuse message 2 by setting.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pop3RefusalTest,
    ::testing::Combine(
        ::testing::Values(
            RefusalCase{"refusedRetr", with([](Mailbox& m) { m.refuseRetr = 2; }, messages(3)),
                        Step::Download, 2, "RETR refusé : -ERR no such message", "RETR 2"},
            RefusalCase{"refusedTop", with([](Mailbox& m) { m.refuseTop = 2; }, messages(3)),
                        Step::Headers, 2, "TOP refusé : -ERR no such message", "TOP 2 0"},
            RefusalCase{"refusedList", messages(3), Step::Size, 9,
                        "LIST refusé : -ERR no such message", "LIST 9"},
            RefusalCase{"refusedDele", messages(3), Step::Delete, 1,
                        "DELE refusé : -ERR no such message", "DELE 1"}),
        ::testing::Bool()),
    caseName<RefusalCase>);

// ---------------------------------------------------------------- failures

struct FailureCase {
    const char* name;
    Mailbox mailbox;
    Step step;
    const char* errorPart;
    // All the server receives, login included. Cases that fail during connect() spell out a
    // shorter list, since the login never gets to its end.
    std::vector<std::string> transcript;
};

void PrintTo(const FailureCase& value, std::ostream* os) {
    *os << value.name;
}

class Pop3FailureTest : public ::testing::TestWithParam<std::tuple<FailureCase, bool>> {};

// Every failure that is not a refusal ends the session without QUIT, so that
// no deletion marked in it is carried out, and a later call does not
// reconnect behind the caller's back. A silent server fails within the
// client's time-outs.
TEST_P(Pop3FailureTest, EndsTheSessionWithoutQuit) {
    const auto& [failure, pipelining] = GetParam();
    ScriptedServer server({ScriptedServer::pop3(served(failure.mailbox, pipelining))});
    Client client(server);
    QString error;
    bool failed = false;
    if (failure.step == Step::Connect) {
        failed = !client.pop3.connect(&error);
    } else {
        ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
        // Marks a message before the failure, so that the missing QUIT has a consequence: had it
        // been sent, the server would have removed message 1 although the session broke.
        ASSERT_TRUE(client.pop3.deleteMessage(1, &error)) << error.toStdString();
        if (failure.step == Step::Download) {
            QByteArray message;
            // Compared with Failed and not merely with "not Ok": a Refused would tell the caller
            // that the session goes on.
            failed = client.pop3.download(2, &message, &error) == Pop3Client::Download::Failed;
        } else {
            failed = !runStep(client.pop3, failure.step, 2, &error);
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_TRUE(error.contains(QString::fromUtf8(failure.errorPart))) << error.toStdString();
    EXPECT_FALSE(client.pop3.connected());
    int count = 0;
    QString later;
    // The later call must fail by itself. Together with the single accepted connection checked
    // below, this shows that count() did not quietly open a new one.
    EXPECT_FALSE(client.pop3.count(&count, &later));
    // True although the session broke: with nothing open there is no QUIT left to confirm. The
    // failure itself was already reported by the step.
    EXPECT_TRUE(client.pop3.disconnect());
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), failure.transcript);
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

// The transcripts also show where the client waits. With a silent or refused greeting nothing is
// sent, so the client reads the greeting before CAPA; with a silent CAPA no USER follows. Silence
// and a stalled message end in the time-out text, whereas a dropped connection has a text of its
// own.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pop3FailureTest,
    ::testing::Combine(
        ::testing::Values(
            FailureCase{"droppedInRetr", with([](Mailbox& m) { m.dropInRetr = 2; }), Step::Download,
                        "connexion interrompue", loginThen({"DELE 1", "RETR 2"})},
            FailureCase{"stalledInRetr", with([](Mailbox& m) { m.stallInRetr = 2; }),
                        Step::Download, "ne répond plus", loginThen({"DELE 1", "RETR 2"})},
            FailureCase{"silentAtRetr", with([](Mailbox& m) { m.silentAt = "RETR"; }),
                        Step::Download, "ne répond plus", loginThen({"DELE 1", "RETR 2"})},
            FailureCase{"silentAtTop", with([](Mailbox& m) { m.silentAt = "TOP"; }), Step::Headers,
                        "ne répond plus", loginThen({"DELE 1", "TOP 2 0"})},
            FailureCase{"silentAtStat", with([](Mailbox& m) { m.silentAt = "STAT"; }), Step::Count,
                        "ne répond plus", loginThen({"DELE 1", "STAT"})},
            FailureCase{"silentAtList", with([](Mailbox& m) { m.silentAt = "LIST"; }), Step::Size,
                        "ne répond plus", loginThen({"DELE 1", "LIST 2"})},
            FailureCase{"silentGreeting",
                        with([](Mailbox& m) { m.silentAt = "GREETING"; }),
                        Step::Connect,
                        "ne répond plus",
                        {}},
            FailureCase{"silentAtCapa",
                        with([](Mailbox& m) { m.silentAt = "CAPA"; }),
                        Step::Connect,
                        "ne répond plus",
                        {"CAPA"}},
            FailureCase{"silentAtPass",
                        with([](Mailbox& m) { m.silentAt = "PASS"; }),
                        Step::Connect,
                        "ne répond plus",
                        {"CAPA", "USER jean", "PASS secret"}},
            FailureCase{"refusedGreeting",
                        with([](Mailbox& m) { m.greeting = "-ERR too busy"; }),
                        Step::Connect,
                        "-ERR too busy",
                        {}}),
        ::testing::Bool()),
    caseName<FailureCase>);

// The server may go between two calls; the session must fail rather than
// open another connection, not logged in.
TEST_P(Pop3ClientTest, ServerGoneBetweenCallsIsNotReconnected) {
    ScriptedServer::Connection connection = ScriptedServer::pop3(served(twoMessages()));
    // A copy of the original handler, held by value in the lambda below. Calling connection.onLine
    // from inside the lambda would refer to the handler being replaced.
    const auto answer = connection.onLine;
    connection.onLine = [answer](const QByteArray& line) {
        ScriptedServer::Reply reply = answer(line);
        if (line == "STAT") {
            // STAT still gets its normal answer; what changes is what happens to the connection
            // afterwards. The close waits for release(), so count() and connected() can be checked
            // first without a race.
            reply.then = ScriptedServer::Then::CloseWhenReleased;
        }
        return reply;
    };
    ScriptedServer server({connection});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    int count = 0;
    EXPECT_TRUE(client.pop3.count(&count, &error)) << error.toStdString();
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(client.pop3.connected());
    server.release();
    // Waiting here makes sure that the server is done before the next call. headers() then meets a
    // connection that is already gone, and TOP never appears in the transcript.
    ASSERT_TRUE(server.waitUntilDone());
    QByteArray header;
    EXPECT_FALSE(client.pop3.headers(1, &header, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("perdue"))) << error.toStdString();
    EXPECT_FALSE(client.pop3.connected());
    EXPECT_EQ(server.connectionsAccepted(), 1);
    EXPECT_EQ(text(server.lines()), loginThen({"STAT"}));
}

// A failed session is left behind; connect() opens and logs in a new one.
TEST_P(Pop3ClientTest, ConnectAfterAFailureOpensANewSession) {
    Mailbox dropping = twoMessages();
    dropping.dropInRetr = 1;
    // Two connections are scripted, taken in order: the first drops while sending message 1, the
    // second serves it properly.
    ScriptedServer server(
        {ScriptedServer::pop3(served(dropping)), ScriptedServer::pop3(served(twoMessages()))});
    Client client(server);
    QString error;
    QByteArray message;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    EXPECT_EQ(client.pop3.download(1, &message, &error), Pop3Client::Download::Failed);
    EXPECT_FALSE(client.pop3.connected());
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    EXPECT_EQ(client.pop3.download(1, &message, &error), Pop3Client::Download::Ok)
        << error.toStdString();
    EXPECT_EQ(message.toStdString(), firstMessage.toStdString());
    client.pop3.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    // Each connection has its own transcript. The first ends without QUIT; the second starts again
    // with the full login, as nothing of the old session carries over.
    EXPECT_EQ(text(server.lines(0)), loginThen({"RETR 1"}));
    EXPECT_EQ(text(server.lines(1)), loginThen({"RETR 1", "QUIT"}));
}

struct QuitCase {
    const char* name;
    Mailbox mailbox;
    // What disconnect() must return. It is false both for an -ERR to QUIT and for no answer at
    // all, since in neither case does the caller know that the deletions took place.
    bool confirmed;
    const char* errorPart;
};

void PrintTo(const QuitCase& value, std::ostream* os) {
    *os << value.name;
}

class Pop3QuitTest : public ::testing::TestWithParam<std::tuple<QuitCase, bool>> {};

// Only a +OK to QUIT tells the caller that the deletions were carried out.
TEST_P(Pop3QuitTest, DisconnectSaysWhetherTheServerConfirmed) {
    const auto& [quit, pipelining] = GetParam();
    ScriptedServer server({ScriptedServer::pop3(served(quit.mailbox, pipelining))});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    ASSERT_TRUE(client.pop3.deleteMessage(1, &error)) << error.toStdString();
    EXPECT_EQ(client.pop3.disconnect(&error), quit.confirmed);
    EXPECT_TRUE(error.contains(QString::fromUtf8(quit.errorPart))) << error.toStdString();
    // The session is over whatever the answer was. The second disconnect() then has nothing to
    // close and returns true, so its result says nothing about the deletions; the first one does.
    EXPECT_FALSE(client.pop3.connected());
    EXPECT_TRUE(client.pop3.disconnect());
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), loginThen({"DELE 1", "QUIT"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pop3QuitTest,
    ::testing::Combine(
        ::testing::Values(QuitCase{"confirmed", twoMessages(), true, ""},
                          QuitCase{"refused", with([](Mailbox& m) { m.refuseQuit = true; }), false,
                                   "QUIT refusé : -ERR some deleted messages not removed"},
                          QuitCase{"unanswered", with([](Mailbox& m) { m.silentAt = "QUIT"; }),
                                   false, "ne répond plus"}),
        ::testing::Bool()),
    caseName<QuitCase>);

// ---------------------------------------------------------------- batches

struct WindowCase {
    // Describes a batch: for each of the messages, which of TOP, LIST and RETR are queued, in that
    // order.
    const char* name;
    int messages;
    bool tops;
    bool lists;
    bool retrieves;
    int window; // the most commands a server may have to answer at once
};

void PrintTo(const WindowCase& value, std::ostream* os) {
    *os << value.name;
}

class Pop3WindowTest : public ::testing::TestWithParam<std::tuple<WindowCase, bool>> {};

// A batch queued with the login: on a pipelining server its commands go in
// a few writes, never more unanswered than the window, and every answer
// goes to its own command.
TEST_P(Pop3WindowTest, BatchGoesOutInFewWritesWithinTheWindow) {
    const auto& [shape, pipelining] = GetParam();
    ScriptedServer server({ScriptedServer::pop3(served(messages(shape.messages), pipelining))});
    Client client(server);
    // Works on the client's own session, which is why disconnect() on the client can end it later.
    // Being declared after the client, the batch is also destroyed before it.
    Pop3Batch batch(client.pop3.session());
    // Queues the login first, and it takes ticket 0. The commands below are queued before the
    // server has said whether it pipelines, so the session must hold them back until it knows.
    batch.open(client.pop3.options());
    for (int i = 1; i <= shape.messages; ++i) {
        if (shape.tops) {
            batch.top(i);
        }
        if (shape.lists) {
            batch.list(i);
        }
        if (shape.retrieves) {
            batch.retrieve(i);
        }
    }
    QString error;
    ASSERT_TRUE(batch.wait(&error)) << error.toStdString();
    // Starts at 1 because the login has ticket 0. Tickets follow the order of queueing, so this
    // loop must test the shape in the same order as the one above. With TOP and LIST, message 2
    // has tickets 3 and 4.
    int ticket = 1;
    for (int i = 1; i <= shape.messages; ++i) {
        SCOPED_TRACE(i);
        if (shape.tops) {
            EXPECT_TRUE(batch.reply(ticket++).data == headerOf(numbered(i)));
        }
        if (shape.lists) {
            // The answer to LIST carries the message number and then the size, counted from 0, so
            // number(1) is the size.
            EXPECT_EQ(batch.reply(ticket++).number(1), numbered(i).size());
        }
        if (shape.retrieves) {
            EXPECT_TRUE(batch.reply(ticket++).data == numbered(i));
        }
    }
    EXPECT_TRUE(client.pop3.disconnect(&error)) << error.toStdString();
    ASSERT_TRUE(server.waitUntilDone());
    // Leaves out the login, which is one entry in the batch but three lines on the wire. For
    // fiftyTops this gives 50 commands and 3 + 50 + 1 = 54 lines.
    const int commands = batch.size() - 1;
    EXPECT_EQ(server.lines().size(), 3 + commands + 1);
    const QList<int> reads = server.linesPerRead();
    if (pipelining) {
        EXPECT_LE(*std::max_element(reads.begin(), reads.end()), shape.window);
        // Sending one command at a time would need a read for each, 54 for fiftyTops, while the
        // limit is 3 + 12 + 1 = 16. It is looser than the window alone would allow, because one
        // write may arrive in several reads.
        EXPECT_LE(reads.size(), 3 + commands / 4 + 1) << "login, batches, QUIT";
    } else {
        expectOneCommandPerRead(server);
    }
}

// Retrieves have a limit of their own, since their answers are whole messages. The counts of
// messages are 50, 150 and 100; topsAndLists queues two commands for each, 300 in all.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Pop3WindowTest,
    ::testing::Combine(::testing::Values(WindowCase{"fiftyTops", 50, true, false, false,
                                                    Pop3Session::maxCommandsInFlight},
                                         WindowCase{"topsAndLists", 150, true, true, false,
                                                    Pop3Session::maxCommandsInFlight},
                                         WindowCase{"retrieves", 100, false, false, true,
                                                    Pop3Session::maxMessagesInFlight}),
                       ::testing::Bool()),
    caseName<WindowCase>);

struct RunCase {
    const char* name;
    Mailbox mailbox;
    std::vector<Status> tops;
    // One status per message, in the order in which the callbacks ran; a message whose RETR never
    // got an answer still has its Failed entry.
    std::vector<Status> retrieves;
    std::vector<std::string> transcript;
};

void PrintTo(const RunCase& value, std::ostream* os) {
    *os << value.name;
}

class Pop3RunTest : public ::testing::TestWithParam<std::tuple<RunCase, bool>> {};

// The part common to the runs whose connection lasts: the login, TOP and LIST in turn for three
// messages, then the three RETR. What follows, the deletions and QUIT, depends on the case.
std::vector<std::string> scanThen(std::vector<std::string> rest) {
    return loginThen([&] {
        std::vector<std::string> lines{"TOP 1 0", "LIST 1", "TOP 2 0", "LIST 2", "TOP 3 0",
                                       "LIST 3",  "RETR 1", "RETR 2",  "RETR 3"};
        lines.insert(lines.end(), rest.begin(), rest.end());
        return lines;
    }());
}

// The reception as it is meant to go: the headers and sizes of every message,
// then the messages, each deleted once it is taken, then QUIT. A refusal
// keeps the session; a broken connection fails what is outstanding.
TEST_P(Pop3RunTest, EveryReplyBelongsToItsCommand) {
    const auto& [run, pipelining] = GetParam();
    ScriptedServer server({ScriptedServer::pop3(served(run.mailbox, pipelining))});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    Pop3Batch scan(client.pop3.session());
    for (int i = 1; i <= 3; ++i) {
        scan.top(i);
        scan.list(i);
    }
    // True even when a TOP was refused, as in refusedTop: a refusal is found in the status of its
    // reply, while wait() fails for the batch as a whole when the session breaks.
    EXPECT_TRUE(scan.wait(&error)) << error.toStdString();
    std::vector<Status> tops;
    for (int i = 0; i < 3; ++i) {
        // No login in this batch, so tickets start at 0: message i + 1 has its TOP at 2 * i and
        // its LIST at 2 * i + 1. For i = 2 that is ticket 4.
        tops.push_back(scan.reply(2 * i).status);
    }
    EXPECT_EQ(tops, run.tops);

    Pop3Batch fetch(client.pop3.session());
    std::vector<Status> retrieves;
    for (int i = 1; i <= 3; ++i) {
        // The message number is captured by value because the callback runs during wait(), after
        // the loop has ended. The rest is captured by reference and lives until the end of the
        // test.
        fetch.retrieve(i, -1, [&, i](const Pop3Reply& reply) {
            retrieves.push_back(reply.status);
            if (reply.ok() && reply.data == numbered(i)) {
                // Adds to the batch while wait() is running it, so wait() must also send what
                // callbacks queue. The DELE goes behind the commands already queued, which is why
                // the transcripts show all three RETR before DELE 1. It is queued only once the
                // content has proved right, so no message is deleted unread.
                fetch.remove(i);
            }
        });
    }
    // The result is not checked, as one case breaks the connection on purpose; the statuses
    // collected by the callbacks are compared instead.
    fetch.wait();
    EXPECT_EQ(retrieves, run.retrieves);
    const bool broken = std::count(retrieves.begin(), retrieves.end(), Status::Failed) > 0;
    // Refused leaves the session open, Failed does not. In droppedInRetr message 1 was taken, but
    // its DELE was still waiting behind RETR 3 when the connection went, so the transcript holds
    // no DELE and the mail stays on the server.
    EXPECT_EQ(client.pop3.connected(), !broken);
    // Succeeds in the broken case too, where no session is left to end and no QUIT is sent.
    EXPECT_TRUE(client.pop3.disconnect(&error)) << error.toStdString();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), run.transcript);
    if (!pipelining) {
        expectOneCommandPerRead(server);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pop3RunTest,
    ::testing::Combine(
        ::testing::Values(RunCase{"allTaken",
                                  messages(3),
                                  {Status::Ok, Status::Ok, Status::Ok},
                                  {Status::Ok, Status::Ok, Status::Ok},
                                  scanThen({"DELE 1", "DELE 2", "DELE 3", "QUIT"})},
                          RunCase{"refusedRetr",
                                  with([](Mailbox& m) { m.refuseRetr = 2; }, messages(3)),
                                  {Status::Ok, Status::Ok, Status::Ok},
                                  {Status::Ok, Status::Refused, Status::Ok},
                                  scanThen({"DELE 1", "DELE 3", "QUIT"})},
                          RunCase{"refusedTop",
                                  with([](Mailbox& m) { m.refuseTop = 2; }, messages(3)),
                                  {Status::Ok, Status::Refused, Status::Ok},
                                  {Status::Ok, Status::Ok, Status::Ok},
                                  scanThen({"DELE 1", "DELE 2", "DELE 3", "QUIT"})},
                          // What the server had not read of the batch when it went is not
                          // in its transcript.
                          RunCase{"droppedInRetr",
                                  with([](Mailbox& m) { m.dropInRetr = 2; }, messages(3)),
                                  {Status::Ok, Status::Ok, Status::Ok},
                                  {Status::Ok, Status::Failed, Status::Failed},
                                  loginThen({"TOP 1 0", "LIST 1", "TOP 2 0", "LIST 2", "TOP 3 0",
                                             "LIST 3", "RETR 1", "RETR 2"})}),
        ::testing::Bool()),
    caseName<RunCase>);

// ---------------------------------------------------------------- progress

TEST_P(Pop3ClientTest, ObserverFollowsTheDownload) {
    Mailbox mailbox;
    mailbox.messages = {largeMessage()};
    ScriptedServer server({ScriptedServer::pop3(served(mailbox))});
    Client client(server);
    RecordingObserver observer;
    // Set before connect() and left in place for STAT and TOP, so the empty lists checked further
    // down show that those commands report nothing.
    client.pop3.setObserver(&observer);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    int count = 0;
    ASSERT_TRUE(client.pop3.count(&count, &error));
    QByteArray header;
    ASSERT_TRUE(client.pop3.headers(1, &header, &error));
    EXPECT_TRUE(observer.begins.empty()); // only downloads are followed
    EXPECT_TRUE(observer.counts.empty());
    QByteArray message;
    ASSERT_EQ(client.pop3.download(1, &message, &error), Pop3Client::Download::Ok)
        << error.toStdString();
    EXPECT_EQ(message.size(), largeMessage().size());
    EXPECT_EQ(observer.begins, std::vector<qint64>{0});
    EXPECT_EQ(observer.ends, 1);
    // The message has to arrive in several pieces for the order of the counts to mean anything.
    ASSERT_GT(observer.counts.size(), 1u);
    EXPECT_TRUE(std::is_sorted(observer.counts.begin(), observer.counts.end()));
    EXPECT_GT(observer.counts.front(), 0);
    // Progress is counted in bytes of the finished message, so the last count equals its size,
    // 1000047, without the final line with the dot.
    EXPECT_EQ(observer.counts.back(), largeMessage().size());
    client.pop3.disconnect();
}

TEST_P(Pop3ClientTest, StopRequestAbortsTheDownloadWithoutQuit) {
    Mailbox mailbox;
    mailbox.messages = {firstMessage, largeMessage()};
    ScriptedServer server({ScriptedServer::pop3(served(mailbox))});
    Client client(server);
    RecordingObserver observer;
    // Set before the download begins, with the large message as target, so that the request comes
    // while much of the data is still to arrive.
    observer.stopAbove = 0;
    client.pop3.setObserver(&observer);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    ASSERT_TRUE(client.pop3.deleteMessage(1, &error));
    ASSERT_TRUE(client.pop3.connect(&error)); // already open: nothing to do
    QByteArray message;
    // A stop counts as a failure and not as a refusal: the rest of the message is still on its
    // way, so the connection cannot be used for another command and is given up.
    EXPECT_EQ(client.pop3.download(2, &message, &error), Pop3Client::Download::Failed);
    EXPECT_EQ(error, QStringLiteral("Arrêt demandé"));
    EXPECT_LT(observer.counts.back(), largeMessage().size());
    // The end is reported for an aborted download as well, exactly once, so whoever shows the
    // progress can always clear it.
    EXPECT_EQ(observer.ends, 1);
    EXPECT_FALSE(client.pop3.connected());
    EXPECT_TRUE(client.pop3.disconnect());
    ASSERT_TRUE(server.waitUntilDone());
    // The login appears once although connect() was called twice, so the second call sent nothing.
    // There is no QUIT, and the deletion of message 1 is not carried out after the stop.
    EXPECT_EQ(text(server.lines()), loginThen({"DELE 1", "RETR 2"}));
}

} // namespace
