/*
 * Plays a list of scripted connections over a loopback TCP socket from a background thread, one
 * after another, while the test drives a client against it. For each accepted client, serve()
 * reads a line, asks the connection's callback for a Reply, sends its lines and then does what its
 * Then says: go on, close, fall silent, or read message data. What was received, and the flags
 * stop, released and finished, are shared with the test thread under mutex, and changed is
 * notified when a flag is set from outside or the script ends. pop3() and smtp() build connections
 * whose callbacks act as a small mail server and keep their session in a shared State.
 */
#include "ScriptedServer.h"

#include <QCryptographicHash>
#include <QSet>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for any client under test, short enough that a broken test
// fails in seconds. Every blocking step waits in slices of pollSlice so that
// the destructor is never kept waiting longer than one slice.
constexpr auto patience = std::chrono::seconds(10);
// In milliseconds, as poll() takes it.
constexpr int pollSlice = 50;

// The text as the lines of a POP3 multi-line reply: CRLF line ends taken
// off, the final line end not starting an empty line, dots doubled.
QByteArrayList stuffedLines(const QByteArray& text) {
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty last piece, which is dropped; an empty
    // text gives no lines at all.
    QByteArrayList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        // Without the doubling, a text line "." would end the reply early on the client's side.
        if (line.startsWith('.')) {
            line.prepend('.');
        }
    }
    return lines;
}

// A message's unique id: the one the script gives, else one made from its
// bytes and from how many copies of them come before it, the same in every
// session and never the same for two messages.
QByteArray uidOf(const ScriptedServer::Pop3Mailbox& box, int number) {
    // Message numbers start at 1, list positions at 0. An empty entry counts as no id given.
    const QByteArray given = box.uids.value(number - 1);
    if (!given.isEmpty()) {
        return given;
    }
    const QByteArray& bytes = box.messages.value(number - 1);
    // Of two identical messages the first gets the suffix -0 and the second -1. The range needs a
    // number from 1 to the message count.
    const qsizetype copies =
        std::count(box.messages.cbegin(), box.messages.cbegin() + number - 1, bytes);
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(20) + '-' +
           QByteArray::number(copies);
}

// Gives 0 for a missing or malformed word. As a message number 0 never exists, and as the line
// count of TOP it asks for no body lines.
int messageNumber(const QByteArrayList& words, int position) {
    bool ok = false;
    const int number = words.value(position).toInt(&ok);
    return ok ? number : 0;
}

QByteArray firstWord(const QByteArray& line) {
    const int space = line.indexOf(' ');
    QByteArray word = space < 0 ? line : line.left(space);
    const int colon = word.indexOf(':');
    if (colon >= 0) {
        word.truncate(colon); // "MAIL FROM:<a>" and "RCPT TO:<b>" keep the verb only
    }
    return word.toUpper();
}

// The mechanisms an SMTP server lists in its "AUTH ..." extension.
QByteArrayList offeredMechanisms(const QByteArrayList& extensions) {
    // The first AUTH extension decides: "AUTH PLAIN LOGIN" gives PLAIN and LOGIN. Without one the
    // list is empty, and smtp() then refuses every AUTH command.
    for (const QByteArray& extension : extensions) {
        if (extension.toUpper().startsWith("AUTH ")) {
            return extension.mid(5).toUpper().split(' ');
        }
    }
    return {};
}

} // namespace

// The socket already listens when the constructor returns, so a client may connect at once; the
// system queues it until run() accepts.
ScriptedServer::ScriptedServer(QList<Connection> connections) : script(std::move(connections)) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname() reads back below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // port() stays 0: the client under test fails to connect, and so does the test.
        finished = true;
        return;
    }
    port_ = ntohs(address.sin_port);
    // Started last, so that run() finds the listener ready and port_ is written before the thread
    // exists.
    thread = std::thread([this] { run(); });
}

// The flag is set under the mutex, so a wait on changed cannot miss it. The listener is closed
// only after the join, because run() polls it until then.
ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    changed.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
    if (listener >= 0) {
        ::close(listener);
    }
}

// False when the time runs out first. True means only that the thread has ended its work: it also
// does so when an expected client never came, which connectionsAccepted() shows.
bool ScriptedServer::waitUntilDone(int milliseconds) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [this] { return finished; });
}

// Returns a copy, which the server thread can no longer change; a connection not yet accepted
// gives an empty list.
QByteArrayList ScriptedServer::lines(int connection) const {
    std::lock_guard lock(mutex);
    return received.value(connection);
}

// One entry for each successful recv(), holding the line feeds in it: three commands sent together
// and read at once give 3, and a read that ends inside a first line gives 0.
QList<int> ScriptedServer::linesPerRead(int connection) const {
    std::lock_guard lock(mutex);
    return reads.value(connection);
}

// The data as it came over the wire, with doubled dots and the closing "." line, where messages()
// has the dots undone and no closing line.
QByteArrayList ScriptedServer::rawMessages() const {
    std::lock_guard lock(mutex);
    return rawData;
}

QByteArrayList ScriptedServer::messages() const {
    std::lock_guard lock(mutex);
    return data;
}

int ScriptedServer::connectionsAccepted() const {
    std::lock_guard lock(mutex);
    return accepted;
}

// Nothing here sets released back, so a release() before the wait begins counts too, and it holds
// for later connections.
void ScriptedServer::release() {
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
}

// Locks the mutex itself, so it is called only where the lock is not held.
bool ScriptedServer::stopping() const {
    std::lock_guard lock(mutex);
    return stop;
}

void ScriptedServer::run() {
    // Connections are served strictly in turn: a second client that connects early waits in the
    // listen queue until the first is done.
    for (int index = 0; index < script.size(); ++index) {
        int fd = -1;
        // The patience starts afresh for each connection.
        const auto deadline = Clock::now() + patience;
        while (fd < 0 && !stopping() && Clock::now() < deadline) {
            pollfd wait{listener, POLLIN, 0};
            if (::poll(&wait, 1, pollSlice) > 0) {
                fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            }
        }
        // A client that does not come in time, or a stop, ends the whole script; the remaining
        // connections are not played.
        if (fd < 0) {
            break;
        }
        {
            std::lock_guard lock(mutex);
            ++accepted;
            // Both lists must grow before serve() runs, since serve() and readLine() index them by
            // this connection's number.
            received.append(QByteArrayList());
            reads.append(QList<int>());
        }
        // Tells readLine(), which is not given the index, where to record its reads.
        serving = index;
        serve(index, fd);
        ::close(fd);
    }
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    changed.notify_all();
}

void ScriptedServer::serve(int index, int fd) {
    const Connection& connection = script[index];
    if (!sendLines(fd, connection.greeting)) {
        return;
    }
    QByteArray buffer;
    QByteArray line;
    for (;;) {
        if (readLine(fd, &buffer, &line) != End::Client) {
            return;
        }
        {
            std::lock_guard lock(mutex);
            received[index].append(line);
        }
        // The callback runs on the server's thread and outside the lock. The line is recorded
        // before the answer goes out, so a client that has its answer can count on lines() holding
        // it.
        Reply reply = connection.onLine ? connection.onLine(line) : Reply{};
        // A reply that opens the data phase is followed by the answer to the data.
        for (;;) {
            // The lines are sent before the rest of then is looked at, so a reply can say
            // something and then close or fall silent.
            if (reply.then == Then::Drip ? !dripLines(fd, reply.lines)
                                         : !sendLines(fd, reply.lines)) {
                return;
            }
            if (reply.then == Then::Close) {
                return;
            }
            if (reply.then == Then::Silence) {
                listenUntilClientLeaves(index, fd, &buffer);
                return;
            }
            if (reply.then == Then::CloseWhenReleased) {
                std::unique_lock lock(mutex);
                // Ends on release(), on destruction or when the patience runs out; returning lets
                // run() close the connection.
                changed.wait_for(lock, patience, [this] { return released || stop; });
                return;
            }
            if (reply.then == Then::Endless) {
                // Only the last line is repeated; those before it went out once above. The flood
                // ends when the client leaves, the server stops or the patience runs out.
                const QByteArrayList again{reply.lines.value(reply.lines.size() - 1)};
                const auto deadline = Clock::now() + patience;
                while (Clock::now() < deadline && sendLines(fd, again)) {
                }
                return;
            }
            // Back to waiting for a command. Only a reply that asks for data goes on below.
            if (reply.then == Then::Continue || reply.then == Then::Drip) {
                break;
            }
            QByteArray message;
            QByteArray raw;
            qint64 bytes = 0;
            for (;;) {
                if (readLine(fd, &buffer, &line, &raw) != End::Client) {
                    return;
                }
                // Checked before a leading dot is removed: a line ".." is the text "." and not the
                // end of the data.
                if (line == ".") {
                    break;
                }
                // Counts the line as sent, with its doubled dot and two bytes for the line end:
                // "..a" counts 5.
                bytes += line.size() + 2;
                if (line.startsWith('.')) {
                    line.remove(0, 1);
                }
                message += line;
                message += "\r\n";
                // A negative limit means none. The check comes after each whole line: with a limit
                // of 8, two lines "abc" make 5 and then 10, so the second one stops the transfer.
                // The unfinished message is not recorded and onData is not asked.
                if (connection.dataLimit >= 0 && bytes >= connection.dataLimit) {
                    // Silence keeps reading without answering until the client leaves or patience
                    // runs out; any other value closes the connection at once.
                    if (connection.atDataLimit == Then::Silence) {
                        // What follows is more data, not lines worth recording.
                        QByteArray ignored;
                        while (readLine(fd, &buffer, &ignored) == End::Client) {
                        }
                    }
                    return;
                }
            }
            {
                // Recorded before the answer is sent, so a client that has seen its message
                // accepted finds it in messages().
                std::lock_guard lock(mutex);
                data.append(message);
                rawData.append(raw);
            }
            // The answer goes round the inner loop again, so it can itself close, fall silent or
            // drip.
            reply = connection.onData ? connection.onData(message) : Reply{{"250 OK"}};
        }
    }
}

// A line the client sent, without its line end; Client when there is one.
ScriptedServer::End ScriptedServer::readLine(int fd, QByteArray* buffer, QByteArray* line,
                                             QByteArray* raw) {
    // The deadline covers the whole line, not each read, so a client that trickles bytes cannot
    // extend it.
    const auto deadline = Clock::now() + patience;
    for (;;) {
        // The buffer is searched before the socket is read: lines that arrived together are handed
        // out one by one, and those already buffered are still delivered after a stop.
        const int end = buffer->indexOf('\n');
        if (end >= 0) {
            *line = buffer->left(end);
            // Taken before the carriage return is cut, so raw keeps the line end the client really
            // used.
            if (raw) {
                raw->append(buffer->constData(), end + 1);
            }
            if (line->endsWith('\r')) {
                line->chop(1);
            }
            buffer->remove(0, end + 1);
            return End::Client;
        }
        if (stopping()) {
            return End::Stopped;
        }
        if (Clock::now() >= deadline) {
            return End::TimedOut;
        }
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, pollSlice) <= 0) {
            continue;
        }
        char chunk[65536];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero means that the client closed, less than zero an error; either way an unfinished
        // line left in the buffer is dropped.
        if (got <= 0) {
            return End::Closed;
        }
        buffer->append(chunk, got);
        {
            std::lock_guard lock(mutex);
            reads[serving].append(int(std::count(chunk, chunk + got, '\n')));
        }
    }
}

bool ScriptedServer::sendLines(int fd, const QByteArrayList& lines) {
    // The lines are joined first, so that a reply is not split into one send per line. An empty
    // list sends nothing and succeeds.
    QByteArray bytes;
    for (const QByteArray& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    qsizetype done = 0;
    const auto deadline = Clock::now() + patience;
    while (done < bytes.size()) {
        if (stopping() || Clock::now() >= deadline) {
            return false;
        }
        pollfd wait{fd, POLLOUT, 0};
        if (::poll(&wait, 1, pollSlice) <= 0) {
            continue;
        }
        // MSG_DONTWAIT keeps a client that does not read from blocking the thread past its slice,
        // and MSG_NOSIGNAL turns a client that left into an error instead of a SIGPIPE that would
        // end the test program.
        const ssize_t sent = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        // send() may take only part of the bytes; the next round goes on from there.
        done += sent;
    }
    return true;
}

// One byte at a time, until the client leaves or the server stops; bounded
// by the server's patience like every other wait.
bool ScriptedServer::dripLines(int fd, const QByteArrayList& lines) {
    QByteArray bytes;
    for (const QByteArray& line : lines) {
        bytes += line + "\r\n";
    }
    // The one deadline covers the whole text: at 100 ms a byte, about 100 bytes would go out
    // before it gives up.
    const auto deadline = Clock::now() + patience;
    for (const char byte : std::as_const(bytes)) {
        if (stopping() || Clock::now() >= deadline || ::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(dripMs));
    }
    return true;
}

// Still records what the client says into the silence. Each line starts a new patience in
// readLine(), so the wait ends only when the client leaves, stays quiet too long or the server
// stops.
void ScriptedServer::listenUntilClientLeaves(int index, int fd, QByteArray* buffer) {
    QByteArray line;
    while (readLine(fd, buffer, &line) == End::Client) {
        std::lock_guard lock(mutex);
        received[index].append(line);
    }
}

ScriptedServer::Connection ScriptedServer::pop3(const Pop3Mailbox& mailbox) {
    struct State {
        Pop3Mailbox box;
        QByteArray user;
        bool loggedIn = false;
        QSet<int> deleted;
    };
    // Shared, because copies of the callback must see the same session. Each call of pop3() makes
    // its own State, so deletions do not carry over to another connection built from the same
    // mailbox.
    auto state = std::make_shared<State>();
    state->box = mailbox;
    Connection connection;
    // With silentAt at "greeting" nothing is sent on connecting, but commands are still answered.
    if (mailbox.silentAt.toUpper() != "GREETING") {
        connection.greeting = {mailbox.greeting};
    }
    connection.onLine = [state](const QByteArray& line) -> Reply {
        const Pop3Mailbox& box = state->box;
        const QByteArrayList words = line.split(' ');
        const QByteArray verb = words.value(0).toUpper();
        const int number = messageNumber(words, 1);
        // A deleted message stays in the list and is only hidden, so the numbers of the others do
        // not shift.
        const bool exists =
            number >= 1 && number <= box.messages.size() && !state->deleted.contains(number);
        const QByteArray message = exists ? box.messages[number - 1] : QByteArray();
        const auto error = [](const QByteArray& text) { return Reply{{"-ERR " + text}}; };
        // Comes before the commands themselves, so that any verb can be silenced, even before
        // login.
        if (!box.silentAt.isEmpty() && verb == box.silentAt.toUpper()) {
            return {{}, Then::Silence};
        }
        if (!box.endlessAt.isEmpty() && verb == box.endlessAt.toUpper()) {
            return {{"+OK here it comes", QByteArray(1000, 'x')}, Then::Endless};
        }
        if (verb == "CAPA" && box.refuseCapa) {
            return error("unknown command");
        }
        if (verb == "CAPA") {
            Reply reply{{"+OK Capability list follows"}};
            reply.lines += box.capabilities;
            reply.lines += ".";
            return reply;
        }
        if (verb == "QUIT") {
            if (box.refuseQuit) {
                return {{"-ERR some deleted messages not removed"}, Then::Close};
            }
            return {{"+OK bye"}, Then::Close};
        }
        if (verb == "NOOP") {
            return {{"+OK"}};
        }
        if (verb == "USER") {
            // Takes all that follows "USER ", so names with spaces stay whole. A wrong name is
            // refused only at PASS, as a wrong password is.
            state->user = line.mid(5);
            return {{"+OK"}};
        }
        if (verb == "PASS") {
            if (state->user != box.user || line.mid(5) != box.password) {
                return error("invalid user name or password");
            }
            state->loggedIn = true;
            return {{"+OK logged in"}};
        }
        // The commands above work without a login; those below need one.
        if (!state->loggedIn) {
            return error("not logged in");
        }
        if (verb == "STAT") {
            int count = 0;
            qint64 octets = 0;
            for (int i = 1; i <= box.messages.size(); ++i) {
                if (!state->deleted.contains(i)) {
                    ++count;
                    octets += box.messages[i - 1].size();
                }
            }
            return {{"+OK " + QByteArray::number(count) + ' ' + QByteArray::number(octets)}};
        }
        if (verb == "LIST" && words.size() == 1) {
            Reply reply{{"+OK"}};
            for (int i = 1; i <= box.messages.size(); ++i) {
                if (!state->deleted.contains(i)) {
                    reply.lines += QByteArray::number(i) + ' ' +
                                   QByteArray::number(box.messages[i - 1].size());
                }
            }
            reply.lines += ".";
            return reply;
        }
        if (verb == "LIST") {
            if (!exists) {
                return error("no such message");
            }
            return {
                {"+OK " + QByteArray::number(number) + ' ' + QByteArray::number(message.size())}};
        }
        if (verb == "TOP") {
            if (!exists || number == box.refuseTop) {
                return error("no such message");
            }
            if (number == box.emptyTop) {
                return {{"+OK", "."}};
            }
            const QByteArrayList lines = stuffedLines(message);
            // The first empty line parts header from body. With it at position 3 and two body
            // lines asked for, end is 3 + 1 + 2 = 6: three header lines, the blank one and two of
            // the body. mid() stops at the end of a shorter message.
            const int blank = int(lines.indexOf(QByteArray()));
            const int bodyLines = messageNumber(words, 2);
            const int end = blank < 0 ? int(lines.size()) : blank + 1 + bodyLines;
            Reply reply{{"+OK"}};
            reply.lines += lines.mid(0, end);
            // A message without a blank line is sent whole and gets one added, so that its header
            // still ends.
            if (blank < 0) {
                reply.lines += QByteArray();
            }
            reply.lines += ".";
            return reply;
        }
        if (verb == "UIDL") {
            if (!box.offerUidl) {
                return error("unknown command");
            }
            Reply reply{{"+OK"}};
            for (int i = 1; i <= box.messages.size(); ++i) {
                if (!state->deleted.contains(i)) {
                    reply.lines += QByteArray::number(i) + ' ' + uidOf(box, i);
                }
            }
            reply.lines += ".";
            return reply;
        }
        if (verb == "RETR") {
            if (!exists || number == box.refuseRetr) {
                return error("no such message");
            }
            // Can serve another message's text under this number; the mapped value also counts
            // from 1.
            const QByteArray served = box.retrServes.contains(number)
                                          ? box.messages.value(box.retrServes[number] - 1)
                                          : message;
            QByteArrayList lines = stuffedLines(served);
            if (number == box.truncatedRetr) {
                // Keeps seven tenths of the lines, rounded down: 7 of 10, 3 of 5. The reply still
                // ends properly with ".".
                lines = lines.mid(0, lines.size() * 7 / 10);
            }
            if (number == box.emptyRetr || number == box.shortRetr) {
                lines = lines.mid(0, number == box.shortRetr ? 1 : 0);
            } else if (number == box.garbageRetr) {
                lines = {QByteArray(message.size(), '\x01')};
            }
            // The size is that of the message asked for, whatever was cut or swapped above, so the
            // client can see the two disagree.
            Reply reply{{"+OK " + QByteArray::number(message.size()) + " octets"}};
            if (number == box.dropInRetr || number == box.stallInRetr) {
                // Half the lines, but at least one if there are any, and no closing ".": the
                // client is left in the middle of the reply when the connection closes or goes
                // quiet.
                reply.lines += lines.mid(0, qMax<qsizetype>(1, lines.size() / 2));
                reply.then = number == box.dropInRetr ? Then::Close : Then::Silence;
                return reply;
            }
            reply.lines += lines;
            reply.lines += ".";
            // Follows the closing "." in the same send, so it can be waiting in the client's
            // buffer when the next command goes out.
            if (number == box.strayAfterRetr) {
                reply.lines += "stray line";
            }
            // Looked at only here, so dripAt has an effect for RETR alone.
            if (!box.dripAt.isEmpty() && verb == box.dripAt.toUpper()) {
                reply.then = Then::Drip;
            }
            return reply;
        }
        if (verb == "DELE") {
            if (!exists || number == box.refuseDele) {
                return error("no such message");
            }
            state->deleted.insert(number);
            return {{"+OK marked"}};
        }
        if (verb == "RSET") {
            state->deleted.clear();
            return {{"+OK"}};
        }
        return error("unknown command");
    };
    return connection;
}

ScriptedServer::Connection ScriptedServer::smtp(const SmtpMailbox& mailbox) {
    enum class Expecting { Command, LoginUser, LoginPassword, Plain };
    struct State {
        SmtpMailbox box;
        Expecting expecting = Expecting::Command;
        QByteArray loginUser;
    };
    auto state = std::make_shared<State>();
    state->box = mailbox;
    // Goes back to expecting commands whatever the outcome, so the client may try again after a
    // refusal.
    const auto verdict = [state](const QByteArray& user, const QByteArray& password) {
        state->expecting = Expecting::Command;
        if (user == state->box.user && password == state->box.password) {
            return Reply{{"235 2.7.0 Authentication successful"}};
        }
        return Reply{{"535 5.7.8 Authentication credentials invalid"}};
    };
    const auto plainVerdict = [verdict](const QByteArray& encoded) {
        // authorization identity, NUL, user, NUL, password
        const QByteArrayList parts = QByteArray::fromBase64(encoded).split('\0');
        // NUL, "u", NUL, "p" splits into three parts, the first one empty; that identity is
        // ignored. Any other shape still passes through verdict(), which also resets the state.
        return parts.size() == 3 ? verdict(parts[1], parts[2]) : verdict({}, {});
    };
    Connection connection;
    connection.greeting = {mailbox.greeting};
    connection.onLine = [state, verdict, plainVerdict](const QByteArray& line) -> Reply {
        const SmtpMailbox& box = state->box;
        // After a 334 the next line is a credential and not a command, so it must be handled
        // before a verb is looked for.
        switch (state->expecting) {
        case Expecting::LoginUser:
            state->loginUser = QByteArray::fromBase64(line);
            state->expecting = Expecting::LoginPassword;
            return {{"334 UGFzc3dvcmQ6"}};
        case Expecting::LoginPassword:
            return verdict(state->loginUser, QByteArray::fromBase64(line));
        case Expecting::Plain:
            return plainVerdict(line);
        case Expecting::Command:
            break;
        }
        const QByteArray verb = firstWord(line);
        if (!box.silentAt.isEmpty() && verb == box.silentAt.toUpper()) {
            return {{}, Then::Silence};
        }
        if (verb == "EHLO") {
            Reply reply;
            const QByteArrayList all = QByteArrayList{"localhost"} + box.extensions;
            // A hyphen after the code says that more lines follow, a space marks the last:
            // "250-localhost", "250-SIZE", "250 AUTH PLAIN".
            for (qsizetype i = 0; i < all.size(); ++i) {
                reply.lines += (i + 1 < all.size() ? "250-" : "250 ") + all[i];
            }
            return reply;
        }
        if (verb == "HELO") {
            return {{"250 localhost"}};
        }
        if (verb == "AUTH") {
            const QByteArrayList words = line.split(' ');
            const QByteArray mechanism = words.value(1).toUpper();
            if (!offeredMechanisms(box.extensions).contains(mechanism)) {
                return {{"504 5.5.4 Unrecognized authentication type"}};
            }
            if (mechanism == "LOGIN") {
                // The client may send the user name along with the command, which saves one
                // exchange.
                if (words.size() > 2) {
                    state->loginUser = QByteArray::fromBase64(words[2]);
                    state->expecting = Expecting::LoginPassword;
                    return {{"334 UGFzc3dvcmQ6"}};
                }
                state->expecting = Expecting::LoginUser;
                return {{"334 VXNlcm5hbWU6"}};
            }
            if (mechanism == "PLAIN") {
                if (words.size() > 2) {
                    return plainVerdict(words[2]);
                }
                state->expecting = Expecting::Plain;
                return {{"334 "}};
            }
            // Reached for a mechanism that the script lists but that has no code here.
            return {{"504 5.5.4 Unrecognized authentication type"}};
        }
        if (verb == "MAIL") {
            return {{"250 2.1.0 Ok"}};
        }
        if (verb == "RCPT") {
            const int open = line.indexOf('<');
            const int close = line.indexOf('>', open);
            // Only the text between the angle brackets is compared, exactly as written; without
            // both brackets the address is empty.
            const QByteArray address =
                open < 0 || close < 0 ? QByteArray() : line.mid(open + 1, close - open - 1);
            if (box.refusedRecipients.contains(address)) {
                return {{"550 5.1.1 <" + address + ">: Recipient address rejected"}};
            }
            return {{"250 2.1.5 Ok"}};
        }
        if (verb == "DATA") {
            // ReadData makes serve() collect lines up to the single "." and then answer through
            // onData.
            return {{"354 End data with <CR><LF>.<CR><LF>"}, Then::ReadData};
        }
        if (verb == "RSET" || verb == "NOOP") {
            return {{"250 2.0.0 Ok"}};
        }
        if (verb == "QUIT") {
            return {{"221 2.0.0 Bye"}, Then::Close};
        }
        return {{"502 5.5.2 Error: command not recognized"}};
    };
    connection.onData = [](const QByteArray&) { return Reply{{"250 2.0.0 Ok: queued"}}; };
    // Once the limit is reached serve() ends the connection itself, so the answer of onData is for
    // complete messages only.
    connection.dataLimit = mailbox.dataLimit;
    connection.atDataLimit = mailbox.atDataLimit;
    return connection;
}
