#include "RecordingObserver.h"
#include "pop3/Pop3Batch.h"
#include "pop3/Pop3Client.h"

#include "ScriptedServer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

// Servers that send more than an answer may hold, too slowly, or bytes that
// belong to no answer: the session ends at once, without QUIT, every request
// outstanding fails with the reason, and what came is never taken for an
// answer. Each case runs against a server that takes one command at a time
// and one that pipelines.
namespace {

using Mailbox = ScriptedServer::Pop3Mailbox;
using Cause = TransferFailure::Cause;

const QByteArray shortMessage = "From: anne@exemple.fr\r\nSubject: court\r\n\r\nBonjour.\r\n";

// What is asked once logged in (queued with the login).
enum class Ask { Stat, Top, Uidl, Retrieve };

struct BoundsCase {
    const char* name;
    Mailbox mailbox;
    std::vector<Ask> asks;
    Cause cause;
    const char* reason; // what the failure says after the server's name
    // The command answered with one status line far longer than any bound.
    QByteArray endlessStatusAt = {};
    bool slow = false;     // the server drips: the client's deadline must end it
    size_t handedOver = 0; // the first replies, whole before anything went wrong
};

void PrintTo(const BoundsCase& value, std::ostream* os) {
    *os << value.name;
}

Mailbox with(void (*change)(Mailbox&)) {
    Mailbox mailbox;
    mailbox.messages = {shortMessage, shortMessage};
    change(mailbox);
    return mailbox;
}

ScriptedServer::Connection connectionFor(const BoundsCase& shape, bool pipelining) {
    Mailbox mailbox = shape.mailbox;
    if (pipelining) {
        mailbox.capabilities.append("PIPELINING");
    }
    ScriptedServer::Connection connection = ScriptedServer::pop3(mailbox);
    if (!shape.endlessStatusAt.isEmpty()) {
        const auto answer = connection.onLine;
        connection.onLine = [answer, verb = shape.endlessStatusAt](const QByteArray& line) {
            if (line.startsWith(verb)) {
                return ScriptedServer::Reply{{"+OK " + QByteArray(4 * 1024 * 1024, 'x')}};
            }
            return answer(line);
        };
    }
    return connection;
}

class Pop3BoundsTest : public ::testing::TestWithParam<std::tuple<BoundsCase, bool>> {};

TEST_P(Pop3BoundsTest, EndsTheSessionWithoutQuitAndHandsNothingOver) {
    const auto& [shape, pipelining] = GetParam();
    ScriptedServer server({connectionFor(shape, pipelining)});
    Pop3Client client;
    client.endpoint.host = QStringLiteral("127.0.0.1");
    client.endpoint.port = server.port();
    client.userName = QStringLiteral("jean");
    client.password = QStringLiteral("secret");
    RecordingObserver observer;
    client.setObserver(&observer);
    MailboxTransport::Options options = client.options();
    // Small time-outs and a high floor keep a dripping answer's deadline
    // under a second; the idle time-out is far above the drip's pace, so
    // that only the deadline can end it.
    options.connectTimeoutMs = 2000;
    options.replyTimeoutMs = 300;
    options.idleTimeoutMs = shape.slow ? 1500 : 2000;
    options.floorBytesPerSecond = 1024 * 1024;

    Pop3Batch batch(client.session());
    batch.open(options);
    std::vector<Pop3Reply> replies;
    const auto keep = [&replies](const Pop3Reply& reply) { replies.push_back(reply); };
    for (const Ask ask : shape.asks) {
        switch (ask) {
        case Ask::Stat:
            batch.stat(keep);
            break;
        case Ask::Top:
            batch.top(1, 0, keep);
            break;
        case Ask::Uidl:
            client.session().uidl(shape.mailbox.messages.size(), keep);
            break;
        case Ask::Retrieve:
            batch.retrieve(1, shortMessage.size(), keep);
            batch.retrieve(2, shortMessage.size(), keep);
            break;
        }
    }
    batch.noop(keep); // answered last: every reply above has come
    QString error;
    EXPECT_FALSE(batch.wait(&error));

    const QString where = QStringLiteral("127.0.0.1:%1").arg(server.port());
    ASSERT_GT(replies.size(), shape.handedOver);
    for (size_t i = 0; i < shape.handedOver; ++i) {
        EXPECT_TRUE(replies[i].ok()) << replies[i].error.toStdString();
    }
    for (const Pop3Reply& reply :
         std::vector(replies.begin() + qsizetype(shape.handedOver), replies.end())) {
        EXPECT_TRUE(reply.failed()) << reply.statusLine.toStdString();
        EXPECT_TRUE(reply.data.isEmpty());
        EXPECT_TRUE(reply.error.contains(where)) << reply.error.toStdString();
        EXPECT_TRUE(reply.error.contains(QString::fromUtf8(shape.reason)))
            << reply.error.toStdString();
        EXPECT_EQ(int(reply.failure.cause), int(shape.cause)) << reply.error.toStdString();
    }
    // The reader stopped at the bound: a message never grew past its own.
    const qint64 messageBound = MailboxTransport::shortAnswerLimit + 2 * shortMessage.size();
    for (const qint64 count : observer.counts) {
        EXPECT_LE(count, messageBound);
    }
    EXPECT_EQ(observer.begins.size(), size_t(observer.ends));
    EXPECT_FALSE(client.connected());
    EXPECT_TRUE(client.disconnect());
    ASSERT_TRUE(server.waitUntilDone(15000));
    const QByteArrayList sent = server.lines();
    EXPECT_FALSE(sent.contains("QUIT"));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Pop3BoundsTest,
    ::testing::Combine(::testing::Values(
                           // Before the login, and before any TLS: the path may be anyone's.
                           BoundsCase{"endlessCapa",
                                      with([](Mailbox& m) { m.endlessAt = "CAPA"; }),
                                      {Ask::Stat},
                                      Cause::ServerFault,
                                      "trop longue (CAPA)"},
                           BoundsCase{"endlessGreeting",
                                      with([](Mailbox& m) {
                                          m.greeting = "+OK " + QByteArray(1 << 20, 'x');
                                      }),
                                      {Ask::Stat},
                                      Cause::ServerFault,
                                      "trop longue (accueil)"},
                           BoundsCase{"endlessStatusLine",
                                      with([](Mailbox&) {}),
                                      {Ask::Stat},
                                      Cause::ServerFault,
                                      "trop longue (STAT)",
                                      "STAT"},
                           BoundsCase{"endlessTop",
                                      with([](Mailbox& m) { m.endlessAt = "TOP"; }),
                                      {Ask::Top},
                                      Cause::ServerFault,
                                      "trop longue (TOP)"},
                           BoundsCase{"endlessUidl",
                                      with([](Mailbox& m) { m.endlessAt = "UIDL"; }),
                                      {Ask::Uidl},
                                      Cause::ServerFault,
                                      "trop longue (UIDL)"},
                           // Past twice what LIST announced and the short answer's room.
                           BoundsCase{"endlessRetr",
                                      with([](Mailbox& m) { m.endlessAt = "RETR"; }),
                                      {Ask::Retrieve},
                                      Cause::ServerFault,
                                      "trop longue (RETR)"},
                           // Lines after a whole one-line answer, while none is due or
                           // where the next one's status should be.
                           BoundsCase{"linesAfterStat",
                                      with([](Mailbox& m) { m.endlessAt = "STAT"; }),
                                      {Ask::Stat},
                                      Cause::ServerFault,
                                      " : xxxxxxxxxx",
                                      {},
                                      false,
                                      1},
                           // The line after the final "." may be the rest of a message
                           // whose server forgot to double a dot: that message is not
                           // handed over either.
                           BoundsCase{"strayLineAfterRetr",
                                      with([](Mailbox& m) { m.strayAfterRetr = 1; }),
                                      {Ask::Retrieve},
                                      Cause::ServerFault,
                                      " : stray line"},
                           BoundsCase{"drippingRetr",
                                      with([](Mailbox& m) { m.dripAt = "RETR"; }),
                                      {Ask::Retrieve},
                                      Cause::Other,
                                      "envoie trop lentement",
                                      {},
                                      true}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<BoundsCase, bool>>& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) ? "_Pipelining" : "_OneByOne");
    });

} // namespace
