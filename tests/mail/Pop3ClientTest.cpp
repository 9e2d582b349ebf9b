/*
 * Checks the POP3 client by comparing the exact commands it sends with an expected list, while a
 * scripted server plays a mailbox and, on request, refuses, stalls or hangs up. Each test builds a
 * Mailbox, hands it to a ScriptedServer and points a Client with short timeouts at its port. Most
 * then wait for the script to finish and compare the lines it recorded. Whether QUIT appears in
 * that list matters most, because it decides if the server carries out the deletions. Table-driven
 * cases cover logins and failures, and single tests cover commands, lost connections, reconnecting
 * and progress reports.
 */
#include "mail/Pop3Client.h"
#include "RecordingObserver.h"
#include "mail/TransferObserver.h"

#include "ScriptedServer.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Transcripts of the POP3 client against a scripted server: what the server
// says, and line by line what the client must send back.
namespace {

using Mailbox = ScriptedServer::Pop3Mailbox;

// Converts the recorded lines to standard strings, which GoogleTest prints readably when two
// transcripts differ.
std::vector<std::string> text(const QByteArrayList& lines) {
    std::vector<std::string> result;
    for (const QByteArray& line : lines) {
        result.push_back(line.toStdString());
    }
    return result;
}

// Puts the opening of a successful session before the lines given, so loginThen({"QUIT"}) stands
// for CAPA, USER jean, PASS secret, QUIT. A change in how the client logs in needs changing here
// and in the few transcripts written out in full.
std::vector<std::string> loginThen(std::vector<std::string> rest) {
    std::vector<std::string> lines{"CAPA", "USER jean", "PASS secret"};
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

const QByteArray firstMessage = "From: Anne <anne@exemple.fr>\r\n"
                                "Subject: premier\r\n"
                                "\r\n"
                                "Bonjour.\r\n";
const QByteArray secondMessage = "From: Paul <paul@exemple.fr>\r\n"
                                 "To: jean@exemple.fr\r\n"
                                 "Subject: second\r\n"
                                 "\r\n"
                                 "Ligne un.\r\n"
                                 "Ligne deux.\r\n";

Mailbox twoMessages() {
    Mailbox mailbox;
    mailbox.messages = {firstMessage, secondMessage};
    return mailbox;
}

// About a megabyte, so that it comes in many reads.
QByteArray largeMessage() {
    QByteArray message = "From: Anne <anne@exemple.fr>\r\nSubject: gros\r\n\r\n";
    const QByteArray line = QByteArray(98, 'x') + "\r\n";
    for (int i = 0; i < 10000; ++i) {
        message += line;
    }
    return message;
}

struct Client {
    // Sets up the user name and password that the transcripts expect. Tests that need other values
    // change the public pop3 member before calling connect().
    explicit Client(const ScriptedServer& server) {
        pop3.host = QStringLiteral("127.0.0.1");
        pop3.port = server.port();
        pop3.userName = QStringLiteral("jean");
        pop3.password = QStringLiteral("secret");
        // Short limits, in milliseconds, because the tests with a silent server have to wait for
        // one of them to run out.
        pop3.connectTimeoutMs = 300;
        pop3.idleTimeoutMs = 250;
        // The callback keeps a pointer to this object, so a Client must stay where it was built.
        // Lines are stored with their direction in front, as in "> USER jean" and "< +OK bye".
        pop3.onProtocolLine = [this](const QString& line, bool outgoing) {
            protocol.append((outgoing ? QStringLiteral("> ") : QStringLiteral("< ")) + line);
        };
    }
    Pop3Client pop3;
    QStringList protocol;
};

// ------------------------------------------------------------------- login

struct LoginCase {
    const char* name;
    QByteArray greeting;
    QByteArrayList capabilities;
};

// Makes GoogleTest name the case in its output instead of printing raw bytes.
void PrintTo(const LoginCase& value, std::ostream* os) {
    *os << value.name;
}

class Pop3LoginTest : public ::testing::TestWithParam<LoginCase> {};

// Whatever else the server offers, the login is USER then PASS.
TEST_P(Pop3LoginTest, LogsInWithUserAndPass) {
    Mailbox mailbox = twoMessages();
    mailbox.greeting = GetParam().greeting;
    mailbox.capabilities = GetParam().capabilities;
    ScriptedServer server({ScriptedServer::pop3(mailbox)});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    EXPECT_TRUE(client.pop3.connected());
    client.pop3.disconnect();
    EXPECT_FALSE(client.pop3.connected());
    // The transcript is read only once the script has ended, or the last command might not be
    // recorded yet.
    ASSERT_TRUE(server.waitUntilDone());
    // The same four lines are expected for all the cases: neither a timestamp in the greeting nor
    // a SASL capability may change how the client logs in.
    EXPECT_EQ(text(server.lines()), loginThen({"QUIT"}));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Pop3LoginTest,
    ::testing::Values(
        LoginCase{"plain", "+OK POP3 ready", {"USER", "TOP"}},
        LoginCase{"apopTimestamp", "+OK POP3 ready <1896.697170952@exemple.fr>", {"USER", "TOP"}},
        LoginCase{"sasl", "+OK POP3 ready", {"USER", "SASL PLAIN LOGIN CRAM-MD5"}},
        LoginCase{"saslAndApop", "+OK ready <1.2@exemple.fr>", {"SASL PLAIN"}}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return info.param.name; });

TEST(Pop3ClientTest, WrongPasswordFailsWithTheServersText) {
    ScriptedServer server({ScriptedServer::pop3(twoMessages())});
    Client client(server);
    // The mailbox still expects the usual password, so only this side is changed, and before
    // connect() reads it.
    client.pop3.password = QStringLiteral("mauvais");
    QString error;
    EXPECT_FALSE(client.pop3.connect(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("invalid user name or password")))
        << error.toStdString();
    EXPECT_FALSE(client.pop3.connected());
    ASSERT_TRUE(server.waitUntilDone());
    // The transcript ends with the refused PASS: a login that failed is not followed by QUIT.
    EXPECT_EQ(text(server.lines()),
              (std::vector<std::string>{"CAPA", "USER jean", "PASS mauvais"}));
}

TEST(Pop3ClientTest, PasswordNeverReachesTheProtocolLines) {
    ScriptedServer server({ScriptedServer::pop3(twoMessages())});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    QByteArray message;
    ASSERT_EQ(client.pop3.download(1, &message, &error), Pop3Client::Download::Ok);
    client.pop3.disconnect();
    // Looks through the lines of both directions, from the login to the goodbye.
    for (const QString& line : client.protocol) {
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
    }
    EXPECT_TRUE(client.protocol.contains(QStringLiteral("> USER jean")));
    // The PASS line must be there with its argument masked. Without this check, a client that
    // reported no PASS line at all would pass the search above.
    EXPECT_TRUE(client.protocol.contains(QStringLiteral("> PASS ****")));
    EXPECT_TRUE(client.protocol.contains(QStringLiteral("< +OK logged in")));
    EXPECT_TRUE(client.protocol.contains(QStringLiteral("> RETR 1")));
    // The server's answer to QUIT is the last line, so disconnect() waits for it before closing.
    EXPECT_EQ(client.protocol.last(), QStringLiteral("< +OK bye"));
}

// ---------------------------------------------------------------- commands

TEST(Pop3ClientTest, CountHeadersAndSize) {
    ScriptedServer server({ScriptedServer::pop3(twoMessages())});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    int count = 0;
    ASSERT_TRUE(client.pop3.count(&count, &error)) << error.toStdString();
    EXPECT_EQ(count, 2);
    QByteArray header;
    ASSERT_TRUE(client.pop3.headers(2, &header, &error)) << error.toStdString();
    // The header comes back with the blank line that ends it and without any of the body, as asked
    // for by the 0 in TOP 2 0.
    EXPECT_EQ(header.toStdString(),
              "From: Paul <paul@exemple.fr>\r\nTo: jean@exemple.fr\r\nSubject: second\r\n\r\n");
    // The size comes from LIST for the one message and is the length of the original, line ends
    // included.
    EXPECT_EQ(client.pop3.size(1, &error), firstMessage.size());
    EXPECT_EQ(client.pop3.size(2, &error), secondMessage.size());
    EXPECT_TRUE(client.pop3.connected());
    client.pop3.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    // One command for each call, in the order of the calls: nothing is fetched ahead or asked
    // twice.
    EXPECT_EQ(text(server.lines()), loginThen({"STAT", "TOP 2 0", "LIST 1", "LIST 2", "QUIT"}));
}

// The dots the server doubles at the start of lines are taken off again.
TEST(Pop3ClientTest, DownloadGivesTheMessageUnstuffed) {
    // Covers a line with one dot, a line with two, and a line that is only a dot. The last one
    // travels as ".." and must be taken neither for the end of the message nor for an empty line.
    const QByteArray message = "From: anne@exemple.fr\r\n"
                               "Subject: points\r\n"
                               "\r\n"
                               ".commence par un point\r\n"
                               "..deux points\r\n"
                               ".\r\n"
                               "fin.\r\n";
    Mailbox mailbox;
    mailbox.messages = {message};
    ScriptedServer server({ScriptedServer::pop3(mailbox)});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    QByteArray received;
    ASSERT_EQ(client.pop3.download(1, &received, &error), Pop3Client::Download::Ok)
        << error.toStdString();
    EXPECT_EQ(received.toStdString(), message.toStdString());
    client.pop3.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), loginThen({"RETR 1", "QUIT"}));
}

TEST(Pop3ClientTest, DeletionsThenDisconnectEndWithQuit) {
    ScriptedServer server({ScriptedServer::pop3(twoMessages())});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    EXPECT_TRUE(client.pop3.deleteMessage(1, &error)) << error.toStdString();
    EXPECT_TRUE(client.pop3.deleteMessage(2, &error)) << error.toStdString();
    client.pop3.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    // QUIT has to come after both DELE commands, since it is what makes the server carry them out.
    EXPECT_EQ(text(server.lines()), loginThen({"DELE 1", "DELE 2", "QUIT"}));
}

// Without QUIT the server forgets the deletions.
TEST(Pop3ClientTest, AbandonSendsNoQuit) {
    ScriptedServer server({ScriptedServer::pop3(twoMessages())});
    Client client(server);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    EXPECT_TRUE(client.pop3.deleteMessage(1, &error)) << error.toStdString();
    client.pop3.abandon();
    EXPECT_FALSE(client.pop3.connected());
    ASSERT_TRUE(server.waitUntilDone());
    // The deletion was accepted, but the transcript stops there, so the message would still be in
    // a real mailbox.
    EXPECT_EQ(text(server.lines()), loginThen({"DELE 1"}));
}

TEST(Pop3ClientTest, DestroyingTheClientSendsNoQuit) {
    ScriptedServer server({ScriptedServer::pop3(twoMessages())});
    {
        // The inner block destroys the client while the server is still there to record what it
        // sends. The wait comes after the block because the script ends only when the connection
        // does.
        Client client(server);
        QString error;
        ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
        EXPECT_TRUE(client.pop3.deleteMessage(2, &error)) << error.toStdString();
    }
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), loginThen({"DELE 2"}));
}

// ---------------------------------------------------------------- failures

enum class Step { Connect, Count, Headers, Size, Download, Delete };

// One row of the failure table: how the server misbehaves, which call meets it, a part of the
// expected error and the complete list of commands. For steps after the login the list contains
// the DELE 1 that the test sends first.
struct FailureCase {
    const char* name;
    Mailbox mailbox;
    Step step;
    const char* errorPart;
    std::vector<std::string> transcript;
};

void PrintTo(const FailureCase& value, std::ostream* os) {
    *os << value.name;
}

// Takes a plain function pointer, so the lambdas in the table cannot capture anything. Each row
// starts from a fresh copy of the two-message mailbox.
Mailbox with(void (*change)(Mailbox&)) {
    Mailbox mailbox = twoMessages();
    change(mailbox);
    return mailbox;
}

class Pop3FailureTest : public ::testing::TestWithParam<FailureCase> {};

// Every failure ends the session without QUIT, so that no deletion marked in
// it is carried out, and a later call does not reconnect behind the caller's back.
TEST_P(Pop3FailureTest, EndsTheSessionWithoutQuit) {
    const FailureCase& failure = GetParam();
    ScriptedServer server({ScriptedServer::pop3(failure.mailbox)});
    Client client(server);
    QString error;
    bool failed = false;
    if (failure.step == Step::Connect) {
        failed = !client.pop3.connect(&error);
    } else {
        ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
        // Marks a deletion before the failing call, so there is something that a wrong QUIT would
        // carry out.
        ASSERT_TRUE(client.pop3.deleteMessage(1, &error)) << error.toStdString();
        int count = 0;
        QByteArray bytes;
        switch (failure.step) {
        case Step::Count:
            failed = !client.pop3.count(&count, &error);
            break;
        case Step::Headers:
            failed = !client.pop3.headers(2, &bytes, &error);
            break;
        case Step::Size:
            // size() has no separate success flag: a negative result is its failure.
            failed = client.pop3.size(2, &error) < 0;
            break;
        case Step::Download:
            failed = client.pop3.download(2, &bytes, &error) != Pop3Client::Download::Ok;
            break;
        case Step::Delete:
            // Message 1 was already marked above, so this second DELE is the one the server
            // refuses, with no special setting in the mailbox.
            failed = !client.pop3.deleteMessage(1, &error);
            break;
        // Cannot be reached, as this step is handled before the switch. It is listed so that the
        // switch names each value of the enumeration.
        case Step::Connect:
            break;
        }
    }
    EXPECT_TRUE(failed);
    // The expected text holds accented letters in UTF-8 and is converted as such before the
    // search.
    EXPECT_TRUE(error.contains(QString::fromUtf8(failure.errorPart))) << error.toStdString();
    EXPECT_FALSE(client.pop3.connected());
    int count = 0;
    QString later;
    // A call after the failure must fail by itself. If it opened a new session instead, the
    // transcript or the number of connections below would show it.
    EXPECT_FALSE(client.pop3.count(&count, &later));
    // Disconnecting a session that has already failed must send nothing, so no QUIT may turn up in
    // the transcript.
    client.pop3.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(text(server.lines()), failure.transcript);
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pop3FailureTest,
    ::testing::Values(
        FailureCase{"refusedRetr", with([](Mailbox& m) { m.refuseRetr = 2; }), Step::Download,
                    "RETR refusé : -ERR no such message", loginThen({"DELE 1", "RETR 2"})},
        FailureCase{"droppedInRetr", with([](Mailbox& m) { m.dropInRetr = 2; }), Step::Download,
                    "connexion interrompue", loginThen({"DELE 1", "RETR 2"})},
        FailureCase{"stalledInRetr", with([](Mailbox& m) { m.stallInRetr = 2; }), Step::Download,
                    "ne répond plus", loginThen({"DELE 1", "RETR 2"})},
        FailureCase{"silentAtRetr", with([](Mailbox& m) { m.silentAt = "RETR"; }), Step::Download,
                    "ne répond plus", loginThen({"DELE 1", "RETR 2"})},
        FailureCase{"refusedTop", with([](Mailbox& m) { m.refuseTop = 2; }), Step::Headers,
                    "TOP refusé : -ERR no such message", loginThen({"DELE 1", "TOP 2 0"})},
        FailureCase{"silentAtStat", with([](Mailbox& m) { m.silentAt = "STAT"; }), Step::Count,
                    "ne répond plus", loginThen({"DELE 1", "STAT"})},
        FailureCase{"silentAtList", with([](Mailbox& m) { m.silentAt = "LIST"; }), Step::Size,
                    "ne répond plus", loginThen({"DELE 1", "LIST 2"})},
        FailureCase{"refusedDele", twoMessages(), Step::Delete,
                    "DELE refusé : -ERR no such message", loginThen({"DELE 1", "DELE 1"})},
        FailureCase{"silentGreeting",
                    with([](Mailbox& m) { m.silentAt = "GREETING"; }),
                    Step::Connect,
                    "ne répond plus",
                    {}},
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
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// curl would open a new connection, not logged in, for a command after the
// server went away; the session must fail instead.
TEST(Pop3ClientTest, ServerGoneBetweenCallsIsNotReconnected) {
    ScriptedServer::Connection connection = ScriptedServer::pop3(twoMessages());
    // The original handler is copied first, as the wrapper below replaces it in the same
    // connection and still needs it for the answers.
    const auto answer = connection.onLine;
    connection.onLine = [answer](const QByteArray& line) {
        ScriptedServer::Reply reply = answer(line);
        if (line == "STAT") {
            // STAT is answered normally, and the connection then stays open until release() is
            // called. This separates the loss of the connection from the command before it.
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
    // Released only after connected() was checked. Waiting for the script to end then makes sure
    // that the server is gone before the next command is tried.
    server.release();
    ASSERT_TRUE(server.waitUntilDone());
    QByteArray header;
    EXPECT_FALSE(client.pop3.headers(1, &header, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("perdue"))) << error.toStdString();
    EXPECT_FALSE(client.pop3.connected());
    EXPECT_EQ(server.connectionsAccepted(), 1);
    // TOP is missing from the transcript and only one connection was accepted, so the command was
    // neither delivered nor repeated elsewhere.
    EXPECT_EQ(text(server.lines()), loginThen({"STAT"}));
}

// A failed session is left behind; connect() opens and logs in a new one.
TEST(Pop3ClientTest, ConnectAfterAFailureOpensANewSession) {
    Mailbox refusing = twoMessages();
    refusing.refuseRetr = 1;
    // The scripts are used in the order of the connections: the first session refuses message 1
    // and the second delivers it.
    ScriptedServer server({ScriptedServer::pop3(refusing), ScriptedServer::pop3(twoMessages())});
    Client client(server);
    QString error;
    QByteArray message;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    // A refusal by the server has its own result, apart from Failed, but it closes the session
    // just the same.
    EXPECT_EQ(client.pop3.download(1, &message, &error), Pop3Client::Download::Refused);
    EXPECT_FALSE(client.pop3.connected());
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    EXPECT_EQ(client.pop3.download(1, &message, &error), Pop3Client::Download::Ok)
        << error.toStdString();
    EXPECT_EQ(message.toStdString(), firstMessage.toStdString());
    client.pop3.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    // The lines are kept for each connection. The failed session has no QUIT, and the new one
    // repeats the whole login and ends properly.
    EXPECT_EQ(text(server.lines(0)), loginThen({"RETR 1"}));
    EXPECT_EQ(text(server.lines(1)), loginThen({"RETR 1", "QUIT"}));
}

// ---------------------------------------------------------------- progress

TEST(Pop3ClientTest, ObserverFollowsTheDownload) {
    Mailbox mailbox;
    mailbox.messages = {largeMessage()};
    ScriptedServer server({ScriptedServer::pop3(mailbox)});
    Client client(server);
    RecordingObserver observer;
    // Set before connecting, so the test can also show that login and STAT report nothing.
    client.pop3.setObserver(&observer);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    int count = 0;
    ASSERT_TRUE(client.pop3.count(&count, &error));
    EXPECT_TRUE(observer.begins.empty()); // only downloads are followed
    EXPECT_TRUE(observer.counts.empty());
    QByteArray message;
    ASSERT_EQ(client.pop3.download(1, &message, &error), Pop3Client::Download::Ok)
        << error.toStdString();
    EXPECT_EQ(message.size(), largeMessage().size());
    // The single download gives one begin, with the value 0, and one end.
    EXPECT_EQ(observer.begins, std::vector<qint64>{0});
    EXPECT_EQ(observer.ends, 1);
    ASSERT_FALSE(observer.counts.empty());
    // Progress may repeat a value but must not go backwards.
    EXPECT_TRUE(std::is_sorted(observer.counts.begin(), observer.counts.end()));
    EXPECT_GT(observer.counts.back(), 0);
    // The last report may come before the final bytes, so the full size is an upper limit and not
    // an exact value.
    EXPECT_LE(observer.counts.back(), largeMessage().size());
    client.pop3.disconnect();
}

TEST(Pop3ClientTest, StopRequestAbortsTheDownloadWithoutQuit) {
    Mailbox mailbox;
    // The small first message is there to be marked for deletion, and the large second one is long
    // enough to be interrupted on the way.
    mailbox.messages = {firstMessage, largeMessage()};
    ScriptedServer server({ScriptedServer::pop3(mailbox)});
    Client client(server);
    RecordingObserver observer;
    // With the threshold at 0 the stop is asked for early in the transfer, well before the
    // megabyte is complete.
    observer.stopAbove = 0;
    client.pop3.setObserver(&observer);
    QString error;
    ASSERT_TRUE(client.pop3.connect(&error)) << error.toStdString();
    ASSERT_TRUE(client.pop3.deleteMessage(1, &error));
    ASSERT_TRUE(client.pop3.connect(&error)); // already open: nothing to do
    QByteArray message;
    EXPECT_EQ(client.pop3.download(2, &message, &error), Pop3Client::Download::Failed);
    EXPECT_EQ(error, QStringLiteral("Arrêt demandé"));
    // The last count is below the full size, which proves that the transfer was cut short and not
    // merely reported as failed at its end.
    EXPECT_LT(observer.counts.back(), largeMessage().size());
    // The end is reported once for an interrupted download too, so an observer can rely on it to
    // close its display.
    EXPECT_EQ(observer.ends, 1);
    EXPECT_FALSE(client.pop3.connected());
    client.pop3.disconnect();
    ASSERT_TRUE(server.waitUntilDone());
    // One login only, although connect() was called twice, and no QUIT, so the deletion of message
    // 1 is not carried out.
    EXPECT_EQ(text(server.lines()), loginThen({"DELE 1", "RETR 2"}));
}

} // namespace
