#include "FakeMailbox.h"
#include "RecordingObserver.h"
#include "pop3/Pop3Batch.h"
#include "pop3/Pop3Client.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The mailbox in memory that the reception's tests drive instead of a
// server: what they rely on is that it keeps the transport's contract, and
// that Pop3Client runs on it as on the network session.
namespace {

using Status = Pop3Reply::Status;

QByteArray numbered(int number) {
    return "From: anne@exemple.fr\r\nSubject: message " + QByteArray::number(number) +
           "\r\n\r\nCorps " + QByteArray::number(number) + ".\r\nFin.\r\n";
}

QByteArrayList messages(int count) {
    QByteArrayList result;
    for (int i = 1; i <= count; ++i) {
        result.append(numbered(i));
    }
    return result;
}

std::vector<std::string> text(const QByteArrayList& lines) {
    std::vector<std::string> result;
    for (const QByteArray& line : lines) {
        result.push_back(line.toStdString());
    }
    return result;
}

MailboxTransport::Options account() {
    MailboxTransport::Options options;
    options.endpoint.host = QStringLiteral("pop.exemple.fr");
    options.userName = QStringLiteral("jean");
    options.password = QStringLiteral("secret");
    return options;
}

std::vector<Status> statuses(const Pop3Batch& batch, int from = 0) {
    std::vector<Status> result;
    for (int ticket = from; ticket < batch.size(); ++ticket) {
        result.push_back(batch.reply(ticket).status);
    }
    return result;
}

// Lets the event loop turn until the mailbox holds that many answers back;
// a bounded number of turns, not a time.
void untilHeld(FakeMailbox& box, int count) {
    for (int turn = 0; turn < 100 && box.held() < count; ++turn) {
        QCoreApplication::processEvents();
    }
}

class FakeMailboxTest : public ::testing::TestWithParam<bool> {
protected:
    FakeMailbox box{messages(3)};
    void SetUp() override { box.setPipelining(GetParam()); }
};

std::string kindName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Pipelining" : "OneByOne";
}

template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Mailboxes, FakeMailboxTest, ::testing::Bool(), kindName);

// Nothing is answered inside the call that asks; then every request gets its
// own answer, in order, and the mailbox has each command in the order asked.
TEST_P(FakeMailboxTest, AnswersEachRequestInOrderFromTheEventLoop) {
    Pop3Batch batch(box);
    batch.open(account());
    batch.stat();
    batch.top(2);
    batch.list(1);
    batch.retrieve(3);
    EXPECT_FALSE(batch.finished());
    EXPECT_EQ(box.state(), MailboxTransport::State::Opening);
    QString error;
    ASSERT_TRUE(batch.wait(&error)) << error.toStdString();
    EXPECT_TRUE(box.isOpen());
    EXPECT_EQ(box.pipelining(), GetParam());
    EXPECT_EQ(batch.reply(1).number(0), 3);
    EXPECT_EQ(batch.reply(2).data.toStdString(),
              "From: anne@exemple.fr\r\nSubject: message 2\r\n\r\n");
    EXPECT_EQ(batch.reply(3).number(1), numbered(1).size());
    EXPECT_TRUE(batch.reply(4).data == numbered(3));
    EXPECT_EQ(text(box.commands()), (std::vector<std::string>{"USER jean", "PASS ****", "STAT",
                                                              "TOP 2 0", "LIST 1", "RETR 3"}));
    EXPECT_EQ(box.mostInFlight(), 4);
    EXPECT_EQ(box.mostMessagesInFlight(), 1);
}

// A refusal answers its own request only, whether scripted or the server's
// own: a number out of range, or a message marked for deletion.
TEST_P(FakeMailboxTest, ARefusalIsForItsOwnRequestOnly) {
    box.refuse("RETR", 2);
    Pop3Batch batch(box);
    batch.open(account());
    batch.retrieve(1);
    batch.retrieve(2);
    batch.retrieve(9);
    batch.remove(3);
    batch.retrieve(3);
    batch.noop();
    ASSERT_TRUE(batch.wait());
    EXPECT_EQ(statuses(batch, 1), (std::vector<Status>{Status::Ok, Status::Refused, Status::Refused,
                                                       Status::Ok, Status::Refused, Status::Ok}));
    EXPECT_EQ(batch.reply(2).error, QStringLiteral("RETR refusé : -ERR refused"));
    EXPECT_TRUE(box.isOpen());
    EXPECT_EQ(box.marked(), QList<int>{3});
}

// The request at which the connection goes and every one after it fail with
// one reason; a later request does not reach the mailbox, and a new session
// finds every message still there.
TEST_P(FakeMailboxTest, ALostConnectionFailsTheRestAndForgetsTheDeletions) {
    box.failAt("RETR", 2);
    RecordingObserver observer;
    box.setObserver(&observer);
    Pop3Batch batch(box);
    batch.open(account());
    batch.retrieve(1);
    batch.remove(1);
    batch.retrieve(2);
    batch.retrieve(3);
    QString error;
    EXPECT_FALSE(batch.wait(&error));
    EXPECT_EQ(error, QStringLiteral("connexion interrompue par le serveur pop.exemple.fr:110"));
    EXPECT_EQ(statuses(batch, 1),
              (std::vector<Status>{Status::Ok, Status::Ok, Status::Failed, Status::Failed}));
    EXPECT_EQ(batch.reply(4).error, error);
    EXPECT_EQ(box.state(), MailboxTransport::State::Closed);
    EXPECT_EQ(observer.begins.size(), 2u);
    EXPECT_EQ(observer.ends, 2);

    Pop3Batch after(box);
    after.noop();
    EXPECT_FALSE(after.wait(&error));
    EXPECT_EQ(box.commands().size(), 6);

    Pop3Batch again(box);
    again.open(account());
    again.stat();
    again.retrieve(2);
    ASSERT_TRUE(again.wait(&error)) << error.toStdString();
    EXPECT_EQ(again.reply(1).number(0), 3);
    EXPECT_TRUE(again.reply(2).data == numbered(2));
}

struct EndingCase {
    const char* name;
    void (*script)(FakeMailbox& box);
    bool quit; // false: abandon()
    Status quitStatus;
    std::vector<int> left;
};

void PrintTo(const EndingCase& value, std::ostream* os) {
    *os << value.name;
}

class FakeMailboxEndingTest : public ::testing::TestWithParam<EndingCase> {};

// Only a QUIT answered +OK carries out the deletions marked in the session.
TEST_P(FakeMailboxEndingTest, DeletionsAreCarriedOutOnlyByAConfirmedQuit) {
    const EndingCase& ending = GetParam();
    FakeMailbox box(messages(3));
    ending.script(box);
    Pop3Batch batch(box);
    batch.open(account());
    batch.remove(1);
    batch.remove(3);
    ASSERT_TRUE(batch.wait());
    EXPECT_EQ(box.marked(), (QList<int>{1, 3}));
    if (ending.quit) {
        Pop3Batch quit(box);
        quit.quit();
        quit.wait();
        EXPECT_EQ(quit.reply(0).status, ending.quitStatus);
    } else {
        box.abandon();
    }
    EXPECT_EQ(box.state(), MailboxTransport::State::Closed);
    EXPECT_TRUE(box.marked().isEmpty());
    QByteArrayList left;
    for (const int number : ending.left) {
        left.append(numbered(number));
    }
    EXPECT_TRUE(box.messages() == left);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, FakeMailboxEndingTest,
    ::testing::Values(EndingCase{"confirmedQuit", [](FakeMailbox&) {}, true, Status::Ok, {2}},
                      EndingCase{"refusedQuit",
                                 [](FakeMailbox& box) { box.refuse("QUIT"); },
                                 true,
                                 Status::Refused,
                                 {1, 2, 3}},
                      EndingCase{"lostAtQuit",
                                 [](FakeMailbox& box) { box.failAt("QUIT"); },
                                 true,
                                 Status::Failed,
                                 {1, 2, 3}},
                      EndingCase{
                          "abandoned", [](FakeMailbox&) {}, false, Status::Failed, {1, 2, 3}}),
    caseName<EndingCase>);

struct HoldCase {
    const char* name;
    bool release; // false: abandon()
    Status status;
};

void PrintTo(const HoldCase& value, std::ostream* os) {
    *os << value.name;
}

class FakeMailboxHoldTest : public ::testing::TestWithParam<HoldCase> {};

// A held answer, as a server that no longer answers, waits for the test:
// released it comes, abandoned it fails with what follows it.
TEST_P(FakeMailboxHoldTest, AHeldAnswerWaitsUntilReleasedOrAbandoned) {
    FakeMailbox box(messages(2));
    box.holdAt("RETR", 2);
    Pop3Batch batch(box);
    batch.open(account());
    batch.retrieve(1);
    batch.retrieve(2);
    batch.list(2);
    untilHeld(box, 2);
    EXPECT_EQ(box.held(), 2);
    EXPECT_EQ(batch.reply(1).status, Status::Ok);
    EXPECT_FALSE(batch.finished());
    if (GetParam().release) {
        box.release();
    } else {
        box.abandon();
    }
    batch.wait();
    EXPECT_EQ(statuses(batch, 2), (std::vector<Status>{GetParam().status, GetParam().status}));
    EXPECT_EQ(box.held(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FakeMailboxHoldTest,
                         ::testing::Values(HoldCase{"released", true, Status::Ok},
                                           HoldCase{"abandoned", false, Status::Failed}),
                         caseName<HoldCase>);

// RETR is followed as the network session follows it, and a stop asked
// through the observer fails the message and ends the session.
TEST(FakeMailboxObserverTest, FollowsEachMessageAndAStopEndsTheSession) {
    FakeMailbox box(messages(2));
    RecordingObserver observer;
    box.setObserver(&observer);
    Pop3Batch batch(box);
    batch.open(account());
    batch.top(1);
    batch.retrieve(1);
    ASSERT_TRUE(batch.wait());
    const qint64 size = numbered(1).size();
    EXPECT_EQ(observer.begins, std::vector<qint64>{0});
    EXPECT_EQ(observer.counts, (std::vector<qint64>{size / 2, size}));
    EXPECT_EQ(observer.ends, 1);

    observer.stopAbove = 0;
    Pop3Batch stopped(box);
    stopped.retrieve(2);
    stopped.noop();
    QString error;
    EXPECT_FALSE(stopped.wait(&error));
    EXPECT_EQ(error, QStringLiteral("Arrêt demandé"));
    EXPECT_EQ(statuses(stopped), (std::vector<Status>{Status::Failed, Status::Failed}));
    EXPECT_EQ(observer.ends, 2);
    EXPECT_EQ(box.state(), MailboxTransport::State::Closed);
}

// The client's calls and its protocol lines go through whatever transport it
// is handed.
TEST(FakeMailboxClientTest, Pop3ClientRunsOnIt) {
    auto transport = std::make_unique<FakeMailbox>(messages(2));
    FakeMailbox& box = *transport;
    Pop3Client pop3(std::move(transport));
    pop3.endpoint.host = QStringLiteral("pop.exemple.fr");
    pop3.userName = QStringLiteral("jean");
    pop3.password = QStringLiteral("secret");
    QStringList protocol;
    pop3.onProtocolLine = [&](const QString& line, bool outgoing) {
        protocol.append((outgoing ? QStringLiteral("> ") : QStringLiteral("< ")) + line);
    };
    QString error;
    ASSERT_TRUE(pop3.connect(&error)) << error.toStdString();
    EXPECT_EQ(box.lastOptions().password, QStringLiteral("secret"));
    int count = 0;
    ASSERT_TRUE(pop3.count(&count, &error));
    EXPECT_EQ(count, 2);
    QByteArray message;
    ASSERT_EQ(pop3.download(2, &message, &error), Pop3Client::Download::Ok);
    EXPECT_TRUE(message == numbered(2));
    ASSERT_TRUE(pop3.deleteMessage(2, &error));
    EXPECT_TRUE(pop3.disconnect(&error)) << error.toStdString();
    EXPECT_TRUE(box.messages() == QByteArrayList{numbered(1)});
    EXPECT_EQ(protocol,
              (QStringList{"> USER jean", "> PASS ****", "< +OK", "< +OK logged in", "> STAT",
                           "< +OK 2 " + QString::number(2 * numbered(1).size()), "> RETR 2",
                           "< +OK " + QString::number(numbered(2).size()) + " octets", "> DELE 2",
                           "< +OK marked", "> QUIT", "< +OK bye"}));
}

} // namespace
