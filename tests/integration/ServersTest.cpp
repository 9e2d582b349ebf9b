// The mail servers the integration tests run against, checked by speaking
// their protocols by hand: if these fail, the tests of our own clients cannot
// be believed either way.

#include "TestEnvironment.h"
#include "TestMailServers.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Starts the shared servers before the first test, so their start-up time is
// not charged to whichever test comes first, and stops them after the last.
class MailServersEnvironment : public ::testing::Environment {
public:
    // The clock starts before sharedServers() is called, so the printed time covers whatever
    // start-up that first call does. A failed start is only printed here and stops nothing: each
    // ServersTest asserts isRunning() in its own SetUp and fails there with the same start error.
    void SetUp() override {
        QElapsedTimer timer;
        timer.start();
        TestMailServers& servers = sharedServers();
        if (servers.isRunning()) {
            std::printf("Mail servers: POP3 on %d, SMTP on %d, started in %lld ms (%s)\n",
                        servers.pop3Port(), servers.smtpPort(),
                        static_cast<long long>(timer.elapsed()), qPrintable(servers.directory()));
        } else {
            std::printf("Mail servers did not start:\n%s\n", qPrintable(servers.startError()));
        }
    }
    // GoogleTest runs this once, after the last test, so tests must not stop the shared servers
    // themselves.
    void TearDown() override { sharedServers().stop(); }
};

// Registration has to happen before RUN_ALL_TESTS, which the initialiser of a namespace-scope
// variable ensures without touching main. GoogleTest takes ownership of the object and deletes it,
// so nothing here may delete it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new MailServersEnvironment);

// A line-oriented client over a plain socket, enough for POP3 and SMTP.
class LineClient {
public:
    // Connects to the loopback address only. A constructor cannot return a failure, so it leaves
    // fd_ at -1, which connected() reports and which makes send() and line() do nothing.
    explicit LineClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // A socket that could not connect is closed at once, so a descriptor of 0 or more means an
        // open connection.
        if (fd_ >= 0 &&
            ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LineClient() { drop(); }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Closes the connection without any goodbye, as a crashed client would.
    void drop() {
        // Resetting fd_ makes a second call harmless. The destructor calls drop() again after an
        // explicit one, and closing the same number twice could close a descriptor opened in
        // between.
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    // Sends the bytes as they are: the caller adds CRLF and any dot-stuffing. A failure is not
    // reported here and shows up when the expected answer does not come.
    void send(const QByteArray& data) {
        qsizetype done = 0;
        while (fd_ >= 0 && done < data.size()) {
            // The kernel may take only part of a large message, so the loop goes on from the bytes
            // already accepted. MSG_NOSIGNAL turns a write to a closed connection into an error
            // instead of a SIGPIPE that would end the whole test program.
            const ssize_t n =
                ::send(fd_, data.constData() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            done += n;
        }
    }

    // One line without its CRLF; empty when the server said nothing in time.
    QByteArray line(int timeoutMs = 5000) {
        // Reads until a complete line is buffered or the time is up. What follows the line stays
        // in buffer_ for the next call: with "+OK\r\n+OK 2" received, this call returns "+OK" and
        // keeps "+OK 2" until its own CRLF arrives.
        QElapsedTimer timer;
        timer.start();
        while (!buffer_.contains("\r\n") && fd_ >= 0 && timer.elapsed() < timeoutMs) {
            pollfd readable{fd_, POLLIN, 0};
            // Waiting in slices of 100 ms brings the loop back to its condition, where the total
            // time is checked. A slice without data and an interrupted poll are treated alike.
            if (::poll(&readable, 1, 100) <= 0) {
                continue;
            }
            char chunk[65536];
            const ssize_t n = ::read(fd_, chunk, sizeof(chunk));
            // The end of the stream or a read error ends the wait at once instead of using up the
            // timeout.
            if (n <= 0) {
                break;
            }
            buffer_.append(chunk, n);
        }
        // An empty result also stands for a blank line sent by the server, so callers that care
        // must tell the two apart themselves.
        const qsizetype end = buffer_.indexOf("\r\n");
        if (end < 0) {
            return {};
        }
        const QByteArray result = buffer_.left(end);
        // The two extra bytes are the CRLF, which would otherwise be taken for an empty line by
        // the next call.
        buffer_.remove(0, end + 2);
        return result;
    }

    // Reads one line of answer only. Where a reply may have several lines, as after EHLO, use
    // send() and then reply(), or the remaining lines would be taken for the answers to later
    // commands.
    QByteArray command(const QByteArray& text) {
        send(text + "\r\n");
        return line();
    }

    // A POP3 multi-line answer, dot-unstuffed, with CRLF line ends.
    QByteArray multiline() {
        QByteArray body;
        for (;;) {
            QByteArray next = line();
            if (next == ".") {
                return body;
            }
            if (next.isEmpty() && !connected()) {
                return body;
            }
            // The end marker is tested before this dot is removed. A body line that is itself "."
            // arrives as "..", passes that test and becomes "." again here.
            if (next.startsWith('.')) {
                next.remove(0, 1);
            }
            body += next + "\r\n";
        }
    }

    // An SMTP reply, all of its lines; the code is in the first three bytes.
    QByteArray reply() {
        QByteArray all;
        for (;;) {
            const QByteArray next = line();
            all += next + "\n";
            // A hyphen after the code announces another line: "250-SIZE" goes on, "250 OK" ends
            // the reply. A line shorter than four bytes ends it too, so the empty line returned on
            // a timeout cannot keep the loop going.
            if (next.size() < 4 || next.at(3) != '-') {
                return all;
            }
        }
    }

private:
    int fd_ = -1;
    QByteArray buffer_;
};

class ServersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The servers outlive the single test, so mailbox and received mail are emptied before
        // each one. The assertion comes first because nothing after it makes sense without running
        // servers.
        ASSERT_TRUE(servers.isRunning()) << servers.startError().toStdString();
        servers.addPop3User(QStringLiteral("alice"), QStringLiteral("s3cret"));
        servers.clearMailbox(QStringLiteral("alice"));
        servers.clearReceived();
    }
    // Authentication set by one test would otherwise still be asked for in the next, and the tests
    // that expect no AUTH in the EHLO answer would depend on the order of execution.
    void TearDown() override { servers.clearSmtpAuth(); }

    // A logged-in POP3 session, or a failure that says where it stopped.
    void login(LineClient& pop, const char* password) {
        // The ASSERT macros need a function returning void and leave only this function, so a
        // caller goes on with its own commands after a failed login.
        ASSERT_TRUE(pop.connected());
        // The greeting comes unasked. It has to be read before the first command, or each later
        // answer would be matched with the command after its own.
        ASSERT_TRUE(pop.line().startsWith("+OK"));
        ASSERT_TRUE(pop.command("USER alice").startsWith("+OK"));
        const QByteArray answer = pop.command(QByteArray("PASS ") + password);
        ASSERT_TRUE(answer.startsWith("+OK")) << answer.toStdString();
    }

    TestMailServers& servers = sharedServers();
};

const QByteArray sampleMessage =
    TestEnvironment::sample("body-line-starting-with-dot-then-blank-line.eml");

// What a client sends after DATA: lines starting with a dot get one more.
QByteArray dataLines(const QByteArray& message) {
    // The first line has no CRLF before it, so its dot is handled apart from the replacement.
    // ".a\r\n.b\r\n" becomes "..a\r\n..b\r\n.\r\n". The message must end with CRLF, or the closing
    // dot would not stand on a line of its own.
    QByteArray stuffed = message.startsWith('.') ? "." + message : message;
    stuffed.replace("\r\n.", "\r\n..");
    return stuffed + ".\r\n";
}

TEST_F(ServersTest, Pop3AcceptsTheRightPasswordAndRefusesAWrongOne) {
    {
        LineClient pop(servers.pop3Port());
        ASSERT_TRUE(pop.connected());
        EXPECT_TRUE(pop.line().startsWith("+OK"));
        EXPECT_TRUE(pop.command("USER alice").startsWith("+OK"));
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(pop.command("PASS wrong").startsWith("-ERR"));
        // Dovecot's failure delay is off; the rest is its 0.5 s flush tick.
        EXPECT_LT(timer.elapsed(), 1500);
    }
    // This second clock covers connecting, greeting and login together, right after the refused
    // attempt of the session above.
    QElapsedTimer timer;
    timer.start();
    LineClient pop(servers.pop3Port());
    login(pop, "s3cret");
    // No penalty for the failed login just before.
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_EQ(pop.command("STAT"), "+OK 0 0");
    EXPECT_TRUE(pop.command("QUIT").startsWith("+OK"));
}

TEST_F(ServersTest, Pop3ListsAndRetrievesADeliveredMessageWhole) {
    QString error;
    ASSERT_TRUE(servers.deliver(QStringLiteral("alice"), sampleMessage, &error))
        << error.toStdString();
    EXPECT_EQ(servers.waitingCount(QStringLiteral("alice")), 1);

    LineClient pop(servers.pop3Port());
    login(pop, "s3cret");
    // STAT must count the message as it was delivered, without the dots that are doubled only for
    // the transfer.
    EXPECT_EQ(pop.command("STAT"), "+OK 1 " + QByteArray::number(sampleMessage.size()));
    ASSERT_TRUE(pop.command("RETR 1").startsWith("+OK"));
    EXPECT_EQ(pop.multiline(), sampleMessage);
    EXPECT_TRUE(pop.command("QUIT").startsWith("+OK"));
    // RETR alone marks nothing for deletion, so the message is still waiting after a regular QUIT.
    EXPECT_EQ(servers.waitingCount(QStringLiteral("alice")), 1);
}

// Plays both endings of a session that marked a message: a dropped connection must leave two
// messages, a QUIT must leave one. Our own client's way of abandoning a session relies on this
// difference.
TEST_F(ServersTest, Pop3RemovesDeletedMessagesOnlyAtQuit) {
    QString error;
    ASSERT_TRUE(servers.deliver(QStringLiteral("alice"), sampleMessage, &error));
    ASSERT_TRUE(servers.deliver(QStringLiteral("alice"), sampleMessage, &error));
    {
        LineClient pop(servers.pop3Port());
        login(pop, "s3cret");
        EXPECT_TRUE(pop.command("DELE 1").startsWith("+OK"));
        EXPECT_TRUE(pop.command("NOOP").startsWith("+OK"));
        pop.drop();
    }
    // The dropped session's pop3 process may still be finishing; its DELE must
    // not take effect whatever it does.
    ::usleep(200000);
    EXPECT_EQ(servers.waitingCount(QStringLiteral("alice")), 2);
    {
        LineClient pop(servers.pop3Port());
        login(pop, "s3cret");
        // The space after the 2 closes the number, so "+OK 20" would not pass, while the total
        // size is left open.
        EXPECT_TRUE(pop.command("STAT").startsWith("+OK 2 "));
        EXPECT_TRUE(pop.command("DELE 1").startsWith("+OK"));
        // Counted while the session is still open: DELE has been accepted, yet the message must
        // stay until QUIT.
        EXPECT_EQ(servers.waitingCount(QStringLiteral("alice")), 2);
        EXPECT_TRUE(pop.command("QUIT").startsWith("+OK"));
    }
    EXPECT_EQ(servers.waitingCount(QStringLiteral("alice")), 1);
}

TEST_F(ServersTest, Pop3SeesUsersAndPasswordsAddedWhileRunning) {
    // Opens a session of its own for each attempt and drops it on return. "no session" starts with
    // neither "+OK" nor "-ERR", so a missing connection fails the expectations of refusal as well
    // as those of success.
    auto loginAs = [&](const char* user, const char* password) {
        LineClient pop(servers.pop3Port());
        if (!pop.line().startsWith("+OK") ||
            !pop.command(QByteArray("USER ") + user).startsWith("+OK")) {
            return QByteArray("no session");
        }
        return pop.command(QByteArray("PASS ") + password);
    };
    // This refusal needs a user that has not been added yet, so the name must not be shared with
    // another test.
    EXPECT_TRUE(loginAs("late", "first").startsWith("-ERR"));
    servers.addPop3User(QStringLiteral("late"), QStringLiteral("first"));
    EXPECT_TRUE(loginAs("late", "first").startsWith("+OK"));
    // Adding an existing name replaces its password: the old one must stop working and the new one
    // must work, without a restart.
    servers.addPop3User(QStringLiteral("late"), QStringLiteral("other"));
    EXPECT_TRUE(loginAs("late", "first").startsWith("-ERR"));
    EXPECT_TRUE(loginAs("late", "other").startsWith("+OK"));
}

TEST_F(ServersTest, SmtpStoresAcceptedMessagesWithTheirEnvelope) {
    LineClient smtp(servers.smtpPort());
    ASSERT_TRUE(smtp.connected());
    EXPECT_TRUE(smtp.reply().startsWith("220"));
    smtp.send("EHLO client.test\r\n");
    const QByteArray ehlo = smtp.reply();
    EXPECT_TRUE(ehlo.startsWith("250")) << ehlo.toStdString();
    // SetUp sets no authentication, so the server must not offer any.
    EXPECT_FALSE(ehlo.contains("AUTH")) << ehlo.toStdString();
    EXPECT_TRUE(smtp.command("MAIL FROM:<alice@example.test>").startsWith("250"));
    EXPECT_TRUE(smtp.command("RCPT TO:<bob@example.test>").startsWith("250"));
    EXPECT_TRUE(smtp.command("RCPT TO:<carol@example.test>").startsWith("250"));
    EXPECT_TRUE(smtp.command("DATA").startsWith("354"));
    smtp.send(dataLines(sampleMessage));
    // The reply to the final dot says that the message was accepted. Reading it before looking at
    // received() keeps the test from looking too early.
    EXPECT_TRUE(smtp.reply().startsWith("250"));
    EXPECT_TRUE(smtp.command("QUIT").startsWith("221"));

    const QList<TestMailServers::ReceivedMail> mails = servers.received();
    ASSERT_EQ(mails.size(), 1);
    // The stored bytes must equal the original: stuffed dots taken off and the closing dot line
    // not included.
    EXPECT_EQ(mails[0].message, sampleMessage);
    EXPECT_EQ(mails[0].mailFrom, QStringLiteral("alice@example.test"));
    // Both recipients belong to the one transaction, so they appear in a single entry, in the
    // order of the RCPT commands.
    EXPECT_EQ(mails[0].rcptTos, QStringList({QStringLiteral("bob@example.test"),
                                             QStringLiteral("carol@example.test")}));
    EXPECT_EQ(servers.receivedMessages(), QList<QByteArray>{sampleMessage});
    servers.clearReceived();
    EXPECT_TRUE(servers.received().isEmpty());
}

TEST_F(ServersTest, SmtpTakesATenMegabyteMessage) {
    QByteArray big = "Subject: gros\r\n\r\n";
    const QByteArray row = QByteArray(76, 'A') + "\r\n";
    // The loop stops at the first size that reaches 10485760 bytes. The header has 17 bytes and
    // each row 78, so 134433 rows give 10485791.
    while (big.size() < 10 * 1024 * 1024) {
        big += row;
    }
    LineClient smtp(servers.smtpPort());
    ASSERT_TRUE(smtp.reply().startsWith("220"));
    smtp.send("EHLO client.test\r\n");
    EXPECT_TRUE(smtp.reply().startsWith("250"));
    EXPECT_TRUE(smtp.command("MAIL FROM:<alice@example.test>").startsWith("250"));
    EXPECT_TRUE(smtp.command("RCPT TO:<bob@example.test>").startsWith("250"));
    EXPECT_TRUE(smtp.command("DATA").startsWith("354"));
    smtp.send(dataLines(big));
    EXPECT_TRUE(smtp.reply().startsWith("250"));
    ASSERT_EQ(servers.receivedMessages().size(), 1);
    // Comparing sizes keeps a failure readable, where comparing contents would print megabytes.
    EXPECT_EQ(servers.receivedMessages().first().size(), big.size());
}

TEST_F(ServersTest, SmtpWithoutAuthRefusesAuthLogin) {
    LineClient smtp(servers.smtpPort());
    ASSERT_TRUE(smtp.reply().startsWith("220"));
    smtp.send("EHLO client.test\r\n");
    EXPECT_FALSE(smtp.reply().contains("AUTH"));
    // 334 would be the invitation to send the user name. Any other answer counts as a refusal,
    // whichever error code the server picks.
    EXPECT_FALSE(smtp.command("AUTH LOGIN").startsWith("334"));
}

TEST_F(ServersTest, SmtpWithAuthAcceptsOnlyTheRightLogin) {
    // With true as the last argument a login is required before mail, which the 530 below checks.
    // The test with optional authentication passes false.
    ASSERT_TRUE(servers.setSmtpAuth(QStringLiteral("bob"), QStringLiteral("pa55"), true));
    // AUTH LOGIN carries the user name and the password as base64 on separate lines: "bob" travels
    // as "Ym9i".
    const QByteArray user = QByteArray("bob").toBase64();
    {
        LineClient smtp(servers.smtpPort());
        ASSERT_TRUE(smtp.reply().startsWith("220"));
        smtp.send("EHLO client.test\r\n");
        const QByteArray ehlo = smtp.reply();
        EXPECT_TRUE(ehlo.contains("AUTH LOGIN PLAIN")) << ehlo.toStdString();
        // Mail before logging in is refused.
        EXPECT_TRUE(smtp.command("MAIL FROM:<bob@example.test>").startsWith("530"));
        EXPECT_TRUE(smtp.command("AUTH LOGIN").startsWith("334"));
        // The first 334 asks for the user name and the second for the password. The name is not
        // judged at this point, so the refusal comes only after the password.
        EXPECT_TRUE(smtp.command(user).startsWith("334"));
        EXPECT_TRUE(smtp.command(QByteArray("wrong").toBase64()).startsWith("535"));
    }
    // A fresh connection, opened after the refused one was dropped, so no state of the failed
    // login is carried over.
    LineClient smtp(servers.smtpPort());
    ASSERT_TRUE(smtp.reply().startsWith("220"));
    smtp.send("EHLO client.test\r\n");
    EXPECT_TRUE(smtp.reply().startsWith("250"));
    EXPECT_TRUE(smtp.command("AUTH LOGIN").startsWith("334"));
    EXPECT_TRUE(smtp.command(user).startsWith("334"));
    EXPECT_TRUE(smtp.command(QByteArray("pa55").toBase64()).startsWith("235"));
    EXPECT_TRUE(smtp.command("MAIL FROM:<bob@example.test>").startsWith("250"));
    EXPECT_TRUE(smtp.command("RCPT TO:<alice@example.test>").startsWith("250"));
    EXPECT_TRUE(smtp.command("DATA").startsWith("354"));
    smtp.send(dataLines(sampleMessage));
    EXPECT_TRUE(smtp.reply().startsWith("250"));
    EXPECT_EQ(servers.received().size(), 1);
}

TEST_F(ServersTest, SmtpWithOptionalAuthTakesMailFromAnyone) {
    ASSERT_TRUE(servers.setSmtpAuth(QStringLiteral("bob"), QStringLiteral("pa55"), false));
    LineClient smtp(servers.smtpPort());
    ASSERT_TRUE(smtp.reply().startsWith("220"));
    smtp.send("EHLO client.test\r\n");
    EXPECT_TRUE(smtp.reply().contains("AUTH LOGIN PLAIN"));
    // No AUTH command was sent on this connection: the offer is there, but mail is taken without
    // using it.
    EXPECT_TRUE(smtp.command("MAIL FROM:<bob@example.test>").startsWith("250"));
}

} // namespace
