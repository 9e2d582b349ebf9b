#include "smtp/SmtpSubmission.h"
#include "RecordingObserver.h"

#include "ScriptedServer.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The SMTP client on its worker thread, against a scripted server: what
// comes back, on which thread, in which order, and how a stop or the end of
// the transport cuts a call short.
namespace {

using Mailbox = ScriptedServer::SmtpMailbox;

const QByteArray message = "From: Jean <jean@exemple.fr>\r\n"
                           "Subject: essai\r\n"
                           "\r\n"
                           "Bonjour\r\n";
const QString sender = QStringLiteral("jean@exemple.fr");
const QStringList recipients{QStringLiteral("anne@exemple.fr")};

// Longer than the scripted server's own patience: a call that only a stop
// can end, and that otherwise fails in another way once the server gives up.
constexpr int patientMs = 60000;
constexpr int answerWaitMs = 20000;

QByteArray largeMessage() {
    QByteArray large = "From: jean@exemple.fr\r\nSubject: gros\r\n\r\n";
    const QByteArray line = QByteArray(98, 'y') + "\r\n";
    for (int i = 0; i < 20000; ++i) {
        large += line;
    }
    return large;
}

// Notes on which threads it is called.
class ThreadNotingObserver : public RecordingObserver {
public:
    void workBegin(qint64 expected) override {
        threads.insert(QThread::currentThread());
        RecordingObserver::workBegin(expected);
    }
    bool work(qint64 countSoFar) override {
        threads.insert(QThread::currentThread());
        return RecordingObserver::work(countSoFar);
    }
    void workEnd() override {
        threads.insert(QThread::currentThread());
        RecordingObserver::workEnd();
    }
    std::set<QThread*> threads;
};

struct Answer {
    std::string name;
    bool ok;
    QString error;
    bool onOwnerThread;
    bool afterTheCall;
};

// A transport towards the server, which records its answers and its
// protocol lines.
class SmtpSubmissionTest : public ::testing::Test {
protected:
    void useServer(const ScriptedServer& server) {
        transport = std::make_unique<SmtpSubmission>();
        transport->endpoint.host = QStringLiteral("127.0.0.1");
        transport->endpoint.port = server.port();
        transport->authenticationMode = SmtpSubmission::NoAuthentication;
        transport->connectTimeoutMs = patientMs;
        transport->idleTimeoutMs = patientMs;
        transport->onProtocolLine = [this](const QString& line, bool outgoing) {
            lineThreads.insert(QThread::currentThread());
            protocol.append((outgoing ? QStringLiteral("> ") : QStringLiteral("< ")) + line);
        };
        transport->setObserver(&observer);
    }

    // The callback of a call named so in answers; inCall is true while the
    // call itself runs.
    SubmissionTransport::Done record(const char* name) {
        return [this, name](bool ok, const QString& error) {
            answers.push_back({name, ok, error,
                               QThread::currentThread() == QCoreApplication::instance()->thread(),
                               !inCall});
        };
    }
    void connect() {
        call([this] { transport->connect(record("connect")); });
    }
    void send(const QByteArray& bytes) {
        call([&] { transport->send(bytes, sender, recipients, record("send")); });
    }
    void disconnect() {
        call([this] { transport->disconnect(record("disconnect")); });
    }
    void call(const std::function<void()>& make) {
        inCall = true;
        make();
        inCall = false;
    }

    bool waitForAnswers(size_t count) {
        return QTest::qWaitFor([&] { return answers.size() >= count; }, answerWaitMs);
    }

    std::unique_ptr<SmtpSubmission> transport;
    ThreadNotingObserver observer;
    std::vector<Answer> answers;
    QStringList protocol;
    std::set<QThread*> lineThreads;
    bool inCall = false;
};

TEST_F(SmtpSubmissionTest, AnswersComeInOrderOnTheOwnerThread) {
    ScriptedServer server({ScriptedServer::smtp(Mailbox())});
    useServer(server);
    const QByteArray large = largeMessage();
    connect();
    send(message);
    send(large);
    disconnect();
    EXPECT_FALSE(transport->connected()) << "from the disconnect on";
    ASSERT_TRUE(waitForAnswers(4));
    std::vector<std::string> names;
    for (const Answer& answer : answers) {
        names.push_back(answer.name);
        EXPECT_TRUE(answer.ok) << answer.name << ": " << answer.error.toStdString();
        EXPECT_TRUE(answer.onOwnerThread) << answer.name;
        EXPECT_TRUE(answer.afterTheCall) << answer.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"connect", "send", "send", "disconnect"}));
    EXPECT_FALSE(transport->connected());

    const std::set<QThread*> owner{QThread::currentThread()};
    EXPECT_EQ(lineThreads, owner);
    EXPECT_TRUE(protocol.contains(QStringLiteral("< 220 localhost ESMTP ready")));
    EXPECT_TRUE(protocol.contains(QStringLiteral("> MAIL FROM:<jean@exemple.fr>")));
    EXPECT_EQ(protocol.last(), QStringLiteral("< 221 2.0.0 Bye"));
    EXPECT_EQ(observer.threads, owner);
    EXPECT_EQ(observer.begins, (std::vector<qint64>{message.size(), large.size()}));
    EXPECT_EQ(observer.ends, 2);
    ASSERT_FALSE(observer.counts.empty());
    EXPECT_EQ(observer.counts.back(), large.size());

    ASSERT_TRUE(server.waitUntilDone());
    ASSERT_EQ(server.messages().size(), 2);
    EXPECT_TRUE(server.messages()[1] == large);
    EXPECT_EQ(server.lines().last(), "QUIT");
}

TEST_F(SmtpSubmissionTest, ConnectedFollowsTheAnswers) {
    ScriptedServer server({ScriptedServer::smtp(Mailbox())});
    useServer(server);
    bool connectedAtTheAnswer = false;
    transport->connect(
        [&](bool, const QString&) { connectedAtTheAnswer = transport->connected(); });
    EXPECT_FALSE(transport->connected());
    send(message);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_TRUE(connectedAtTheAnswer);
    EXPECT_TRUE(transport->connected());
    disconnect();
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_FALSE(transport->connected());
}

// The server takes the data but never answers it, so that the send is still
// on when the observer's word comes back from the owner thread.
TEST_F(SmtpSubmissionTest, AnObserverThatAsksToStopAbortsTheSend) {
    Mailbox mailbox;
    mailbox.dataLimit = 1000;
    mailbox.atDataLimit = ScriptedServer::Then::Silence;
    ScriptedServer server({ScriptedServer::smtp(mailbox)});
    useServer(server);
    observer.stopAbove = 0;
    send(largeMessage());
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].error, QStringLiteral("Arrêt demandé"));
    EXPECT_FALSE(transport->connected());
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_TRUE(server.messages().isEmpty());
}

// A server that says nothing once it reaches a point of the dialogue; the
// call waiting there ends when stopped, and a call made after the stop goes
// on as usual over a new connection.
struct SilenceCase {
    const char* name;
    const char* silentAt; // a command word; empty: no greeting
    const char* call;     // "connect" or "send"
};

void PrintTo(const SilenceCase& value, std::ostream* os) {
    *os << value.name;
}

class SmtpSubmissionStopTest : public SmtpSubmissionTest,
                               public ::testing::WithParamInterface<SilenceCase> {};

ScriptedServer::Connection silentFrom(const char* silentAt) {
    Mailbox mailbox;
    mailbox.silentAt = silentAt;
    ScriptedServer::Connection connection = ScriptedServer::smtp(mailbox);
    if (*silentAt == '\0') {
        connection.greeting.clear();
    }
    return connection;
}

TEST_P(SmtpSubmissionStopTest, StopEndsTheWaitingCall) {
    const SilenceCase& silence = GetParam();
    ScriptedServer server({silentFrom(silence.silentAt), ScriptedServer::smtp(Mailbox())});
    useServer(server);
    if (std::string(silence.call) == "connect") {
        connect();
    } else {
        send(message);
    }
    const QByteArray verb = silence.silentAt;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (verb.isEmpty()) {
                return server.connectionsAccepted() == 1;
            }
            const QByteArrayList lines = server.lines();
            return !lines.isEmpty() && lines.last().startsWith(verb);
        },
        answerWaitMs));
    EXPECT_TRUE(answers.empty()) << "the server is silent";
    transport->stop();
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].error, QStringLiteral("Arrêt demandé"));
    EXPECT_FALSE(transport->connected());

    send(message);
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_TRUE(answers[1].ok) << answers[1].error.toStdString();
    disconnect();
    ASSERT_TRUE(waitForAnswers(3));
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(server.connectionsAccepted(), 2);
    EXPECT_FALSE(server.lines(0).contains("QUIT"));
    EXPECT_EQ(server.messages().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Points, SmtpSubmissionStopTest,
                         ::testing::Values(SilenceCase{"greeting", "", "connect"},
                                           SilenceCase{"ehlo", "EHLO", "connect"},
                                           SilenceCase{"mail", "MAIL", "send"},
                                           SilenceCase{"data", "DATA", "send"}),
                         [](const ::testing::TestParamInfo<SilenceCase>& test) {
                             return std::string(test.param.name);
                         });

// The calls waiting behind a stopped one were made before the stop: they end
// with it, without reaching the server.
TEST_F(SmtpSubmissionTest, AStopEndsTheCallsAlreadyMade) {
    ScriptedServer server({silentFrom("MAIL")});
    useServer(server);
    send(message);
    send(message);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.lines().size() >= 2; }, answerWaitMs));
    transport->stop();
    ASSERT_TRUE(waitForAnswers(2));
    for (const Answer& answer : answers) {
        EXPECT_EQ(answer.error, QStringLiteral("Arrêt demandé"));
    }
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

// Destroyed while a call waits at a silent server and another waits its
// turn: the thread ends, the connection goes without QUIT, and no callback
// comes, neither then nor from events still queued.
TEST_F(SmtpSubmissionTest, DestroyingDuringACallEndsItWithoutAnAnswer) {
    ScriptedServer server({silentFrom("MAIL")});
    useServer(server);
    send(message);
    disconnect();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.lines().size() >= 2 && server.lines().last().startsWith("MAIL"); },
        answerWaitMs));
    transport.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_FALSE(server.lines().contains("QUIT"));
}

TEST_F(SmtpSubmissionTest, DestroyingWithAnOpenSessionSaysNoQuit) {
    ScriptedServer server({ScriptedServer::smtp(Mailbox())});
    useServer(server);
    connect();
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_TRUE(answers[0].ok) << answers[0].error.toStdString();
    transport.reset();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_FALSE(server.lines().contains("QUIT"));
}

} // namespace
