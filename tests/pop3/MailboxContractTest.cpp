#include "FakeMailbox.h"
#include "MailboxRecorder.h"
#include "ScriptedServer.h"
#include "pop3/Pop3Session.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// The contract of MailboxTransport, row by row: each server behaviour is
// played by the scripted server to the network session and by the mailbox
// in memory, both driven alike, and both must give the same record, the one
// the row expects. The reception's tests run on the mailbox in memory: a
// promise it made that the network session does not keep would let them
// pass over a reception that loses mail.
namespace {

using Mailbox = ScriptedServer::Pop3Mailbox;
using Record = MailboxRecorder::Record;
using Request = MailboxRecorder::Request;
using Verb = MailboxRecorder::Verb;

// What the server does at the command the row names.
enum class Fault {
    None,
    Refuse,      // -ERR
    RefuseLogin, // -ERR to PASS
    Cut,         // the connection goes, halfway through a multi-line answer
    Stall,       // no more answer, halfway through a multi-line answer
    Stray,       // a line that starts no answer follows the answer
};

struct ContractCase {
    const char* name;
    Fault fault;
    QByteArray verb;
    int index; // the message; 0 for the verbs without one
    // Expected, one letter a request (o Ok, r Refused, f Failed): the login;
    // STAT, UIDL; TOP, LIST, RETR, DELE of each of the three messages; QUIT;
    // a NOOP after QUIT, which never reaches the server.
    const char* statuses;
    std::vector<int> left; // the messages still on the server
};

void PrintTo(const ContractCase& value, std::ostream* os) {
    *os << value.name;
}

const std::vector<int> all{1, 2, 3};

const ContractCase cases[] = {
    {"confirmedQuit", Fault::None, {}, 0, "o oo oooo oooo oooo o f", {}},
    {"refusedLogin", Fault::RefuseLogin, "PASS", 0, "r ff ffff ffff ffff f f", all},
    {"refusedUidl", Fault::Refuse, "UIDL", 0, "o or oooo oooo oooo o f", {}},
    {"refusedTop", Fault::Refuse, "TOP", 2, "o oo oooo rooo oooo o f", {}},
    {"refusedList", Fault::Refuse, "LIST", 2, "o oo oooo oroo oooo o f", {}},
    {"refusedRetr", Fault::Refuse, "RETR", 2, "o oo oooo ooro oooo o f", {}},
    {"refusedDele", Fault::Refuse, "DELE", 2, "o oo oooo ooor oooo o f", {2}},
    {"refusedQuit", Fault::Refuse, "QUIT", 0, "o oo oooo oooo oooo r f", all},
    {"cutInTop", Fault::Cut, "TOP", 2, "o oo oooo ffff ffff f f", all},
    {"cutInRetr", Fault::Cut, "RETR", 2, "o oo oooo ooff ffff f f", all},
    {"cutAtDele", Fault::Cut, "DELE", 2, "o oo oooo ooof ffff f f", all},
    {"cutAtQuit", Fault::Cut, "QUIT", 0, "o oo oooo oooo oooo f f", all},
    {"stallInTop", Fault::Stall, "TOP", 2, "o oo oooo ffff ffff f f", all},
    {"stallInRetr", Fault::Stall, "RETR", 2, "o oo oooo ooff ffff f f", all},
    {"stallAtDele", Fault::Stall, "DELE", 2, "o oo oooo ooof ffff f f", all},
    {"stallAtQuit", Fault::Stall, "QUIT", 0, "o oo oooo oooo oooo f f", all},
    {"strayAfterUidl", Fault::Stray, "UIDL", 0, "o of ffff ffff ffff f f", all},
    {"strayAfterTop", Fault::Stray, "TOP", 2, "o oo oooo ffff ffff f f", all},
    {"strayAfterRetr", Fault::Stray, "RETR", 2, "o oo oooo ooff ffff f f", all},
    {"strayAfterDele", Fault::Stray, "DELE", 2, "o oo oooo oooo ffff f f", all},
};

const QByteArrayList messages{
    "From: anne@exemple.fr\r\nSubject: un\r\n\r\nPremier.\r\n",
    "From: paul@exemple.fr\r\nSubject: deux\r\nX-Long: " + QByteArray(300, 'y') +
        "\r\n\r\nSecond,\r\n.sur deux lignes.\r\n",
    "From: anne@exemple.fr\r\nSubject: trois\r\n\r\nTroisieme.\r\n",
};

// The ids UIDL gives, as the server keeps them from one session to the next.
QByteArray uidOf(int number) {
    return "uid-" + QByteArray::number(number);
}

std::vector<Request> requests() {
    std::vector<Request> result{{Verb::Stat}, {Verb::Uidl, int(messages.size())}};
    for (int i = 1; i <= int(messages.size()); ++i) {
        result.push_back({Verb::Top, i});
        result.push_back({Verb::List, i});
        result.push_back({Verb::Retrieve, i, messages[i - 1].size()});
        result.push_back({Verb::Remove, i});
    }
    result.push_back({Verb::Quit});
    result.push_back({Verb::Noop});
    return result;
}

MailboxTransport::Options optionsFor(const ContractCase& row, quint16 port) {
    MailboxTransport::Options options;
    options.endpoint.host = QStringLiteral("127.0.0.1");
    options.endpoint.port = port;
    options.userName = QStringLiteral("jean");
    options.password = QStringLiteral("secret");
    options.connectTimeoutMs = 10000;
    // Only a stall waits for the time-out; elsewhere a slow machine must not
    // look like a silent server.
    options.replyTimeoutMs = row.fault == Fault::Stall ? 400 : 10000;
    options.idleTimeoutMs = options.replyTimeoutMs;
    return options;
}

std::vector<int> numbersOf(const QByteArrayList& left) {
    std::vector<int> result;
    for (const QByteArray& message : left) {
        result.push_back(int(messages.indexOf(message)) + 1);
    }
    return result;
}

// ------------------------------------------------------------- in memory

Record recordOfFake(const ContractCase& row, bool pipelining) {
    FakeMailbox box(messages);
    box.setPipelining(pipelining);
    for (int i = 1; i <= int(messages.size()); ++i) {
        box.setUid(i, uidOf(i));
    }
    switch (row.fault) {
    case Fault::None:
        break;
    case Fault::Refuse:
        if (row.verb == "UIDL") {
            box.setUidl(false);
        } else {
            box.refuse(row.verb, row.index);
        }
        break;
    case Fault::RefuseLogin:
        box.refuse(row.verb);
        break;
    case Fault::Cut:
        box.failAt(row.verb, row.index);
        break;
    case Fault::Stall:
        box.holdAt(row.verb, row.index);
        break;
    case Fault::Stray:
        box.strayAfter(row.verb, row.index);
        break;
    }
    Record record = MailboxRecorder::run(box, optionsFor(row, 110), requests(),
                                         [&box] { return box.held() > 0; });
    record.left = numbersOf(box.messages());
    return record;
}

// ------------------------------------------------------------ on the network

// What the scripted server did with the deletions, written from its thread
// and read once it is done.
struct ServerDeletions {
    std::set<int> marked;
    bool quitConfirmed = false;
};

// The server's own knobs where it has one for the row, else the answer
// changed here; either way what it answered to DELE and QUIT is recorded.
ScriptedServer::Connection serverFor(const ContractCase& row, bool pipelining,
                                     const std::shared_ptr<ServerDeletions>& deletions) {
    Mailbox box;
    box.messages = messages;
    for (int i = 1; i <= int(messages.size()); ++i) {
        box.uids.append(uidOf(i));
    }
    if (pipelining) {
        box.capabilities.append("PIPELINING");
    }
    bool knob = true;
    const bool retr = row.verb == "RETR";
    switch (row.fault) {
    case Fault::None:
        break;
    case Fault::Refuse:
        if (retr) {
            box.refuseRetr = row.index;
        } else if (row.verb == "TOP") {
            box.refuseTop = row.index;
        } else if (row.verb == "DELE") {
            box.refuseDele = row.index;
        } else if (row.verb == "QUIT") {
            box.refuseQuit = true;
        } else if (row.verb == "UIDL") {
            box.offerUidl = false;
        } else {
            knob = false;
        }
        break;
    case Fault::RefuseLogin:
        box.password = "autre";
        break;
    case Fault::Cut:
        box.dropInRetr = retr ? row.index : 0;
        knob = retr;
        break;
    case Fault::Stall:
        box.stallInRetr = retr ? row.index : 0;
        knob = retr;
        break;
    case Fault::Stray:
        box.strayAfterRetr = retr ? row.index : 0;
        knob = retr;
        break;
    }
    ScriptedServer::Connection connection = ScriptedServer::pop3(box);
    const auto served = connection.onLine;
    connection.onLine = [served, row, knob, deletions](const QByteArray& line) {
        const QByteArrayList words = line.split(' ');
        const QByteArray verb = words.value(0).toUpper();
        const int number = words.value(1).toInt();
        ScriptedServer::Reply reply = served(line);
        if (!knob && verb == row.verb && (row.index == 0 || number == row.index)) {
            switch (row.fault) {
            case Fault::Refuse:
                reply = {{"-ERR refused"}};
                break;
            case Fault::Cut:
            case Fault::Stall:
                // Half of a multi-line answer; nothing of a one-line one.
                reply.lines = reply.lines.mid(0, reply.lines.size() / 2);
                reply.then = row.fault == Fault::Cut ? ScriptedServer::Then::Close
                                                     : ScriptedServer::Then::Silence;
                break;
            case Fault::Stray:
                reply.lines.append("stray line");
                break;
            case Fault::None:
            case Fault::RefuseLogin:
                break;
            }
        }
        const bool positive = reply.lines.value(0).startsWith("+OK");
        if (verb == "DELE" && positive) {
            deletions->marked.insert(number);
        } else if (verb == "QUIT" && positive) {
            deletions->quitConfirmed = true;
        }
        return reply;
    };
    return connection;
}

Record recordOfSession(const ContractCase& row, bool pipelining) {
    auto deletions = std::make_shared<ServerDeletions>();
    ScriptedServer server({serverFor(row, pipelining, deletions)});
    Record record;
    {
        Pop3Session session;
        record = MailboxRecorder::run(session, optionsFor(row, server.port()), requests());
    }
    EXPECT_TRUE(server.waitUntilDone());
    for (int i = 1; i <= int(messages.size()); ++i) {
        if (!deletions->quitConfirmed || deletions->marked.count(i) == 0) {
            record.left.push_back(i);
        }
    }
    return record;
}

// ------------------------------------------------------------- the table

std::string withoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// What an Ok answer holds for each request, as a server answers it.
std::vector<std::string> expectedAnswers() {
    qint64 octets = 0;
    for (const QByteArray& message : messages) {
        octets += message.size();
    }
    std::vector<std::string> result{{},
                                    std::to_string(messages.size()) + ' ' + std::to_string(octets)};
    std::string ids;
    for (int i = 1; i <= int(messages.size()); ++i) {
        ids += std::to_string(i) + ' ' + uidOf(i).toStdString() + "\r\n";
    }
    result.push_back(ids);
    for (const QByteArray& message : messages) {
        result.push_back(message.left(message.indexOf("\r\n\r\n") + 4).toStdString());
        result.push_back(std::to_string(message.size()));
        result.push_back(message.toStdString());
        result.push_back({});
    }
    result.push_back({}); // QUIT
    result.push_back({}); // NOOP
    return result;
}

class MailboxContractTest : public ::testing::TestWithParam<std::tuple<ContractCase, bool>> {};

TEST_P(MailboxContractTest, TheMailboxInMemoryAnswersAsTheNetworkSession) {
    const auto& [row, pipelining] = GetParam();
    const Record session = recordOfSession(row, pipelining);
    const Record fake = recordOfFake(row, pipelining);
    EXPECT_EQ(fake, session);

    const std::string statuses = withoutSpaces(row.statuses);
    EXPECT_EQ(session.statuses, statuses);
    EXPECT_TRUE(session.closed);
    EXPECT_EQ(session.left, row.left);
    // Each Ok holds what the server said; every other answer holds nothing.
    const std::vector<std::string> answers = expectedAnswers();
    ASSERT_EQ(session.answers.size(), answers.size());
    for (size_t i = 0; i < answers.size() && i < statuses.size(); ++i) {
        EXPECT_EQ(session.answers[i], statuses[i] == 'o' ? answers[i] : std::string())
            << "request " << i;
    }
    // Answered in order, once each; the NOOP after QUIT, which reaches no
    // server, fails at once.
    std::vector<int> order{int(statuses.size()) - 1};
    for (int i = 0; i + 1 < int(statuses.size()); ++i) {
        order.push_back(i);
    }
    EXPECT_EQ(session.order, order);
}

std::string nameOf(const ::testing::TestParamInfo<std::tuple<ContractCase, bool>>& info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) ? "_Pipelining" : "_OneByOne");
}

INSTANTIATE_TEST_SUITE_P(ServerBehaviours, MailboxContractTest,
                         ::testing::Combine(::testing::ValuesIn(cases), ::testing::Bool()), nameOf);

} // namespace
