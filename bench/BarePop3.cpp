/*
 * Measures a bare POP3 client that fetches a whole mailbox from a server on the loopback address
 * and stores each message as a file. receive() logs in, takes the message count from STAT, then
 * runs either one command at a time or in batches, with Connection doing the socket work and the
 * parsing. The files and their folder are synced before QUIT. Every exit goes through one closing
 * step that fills in the times and the error, so a failed run still reports how long it took.
 */
#include "BarePop3.h"
#include "BenchMeasures.h"

#include <QElapsedTimer>
#include <QFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace BarePop3 {

namespace {

// A blocking connection with a read buffer; every wait is bounded by the
// run's deadline.
class Connection {
public:
    // The clock is kept by reference and must outlive the connection; receive() declares it first.
    // The buffer starts at 1 MiB.
    Connection(const QElapsedTimer& runClock, int runDeadlineMs)
        : clock(runClock), deadlineMs(runDeadlineMs), buffer(1 << 20) {}
    ~Connection() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // The object owns its descriptor; a copy would close it a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return fail(QStringLiteral("connect: %1").arg(errnoText()));
        }
        // Commands are short, and without this the system could hold one back while waiting for
        // the acknowledgement of the one before.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return true;
    }

    // A send may take only part of the bytes, so the loop goes on from what was accepted.
    // MSG_NOSIGNAL turns a connection closed by the server into an error instead of a SIGPIPE that
    // would end the program.
    bool send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t count =
                ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return fail(QStringLiteral("send: %1").arg(errnoText()));
            }
            done += size_t(count);
        }
        return true;
    }

    // One line without its CRLF (or LF).
    bool readLine(std::string* line) {
        for (;;) {
            // Worked out again on each pass, because fill() may move the unread bytes or
            // reallocate the buffer.
            const char* begin = buffer.data() + start;
            const void* end = std::memchr(begin, '\n', end_ - start);
            if (end != nullptr) {
                size_t length = size_t(static_cast<const char*>(end) - begin);
                // Counts the LF, and the CR too, since it is taken before the length is shortened:
                // "+OK\r\n" yields 3 characters but consumes 5.
                const size_t consumed = length + 1;
                if (length > 0 && begin[length - 1] == '\r') {
                    --length;
                }
                line->assign(begin, length);
                start += consumed;
                return true;
            }
            if (!fill()) {
                return false;
            }
        }
    }

    // A status line; false on -ERR, with the line as the error.
    bool readStatus(std::string* line = nullptr) {
        std::string own;
        std::string& text = line ? *line : own;
        if (!readLine(&text)) {
            return false;
        }
        if (text.compare(0, 3, "+OK") != 0) {
            return fail(QStringLiteral("server: %1").arg(QString::fromStdString(text)));
        }
        return true;
    }

    // The lines of a multi-line answer up to its "." line, CRLF ended, with
    // the added dots taken off.
    bool readBody(std::string* body) {
        body->clear();
        std::string line;
        for (;;) {
            if (!readLine(&line)) {
                return false;
            }
            // A lone "." ends the answer. In a longer line the first dot was added by the server,
            // so "..a" is stored as ".a".
            if (!line.empty() && line[0] == '.') {
                if (line.size() == 1) {
                    return true;
                }
                body->append(line, 1, std::string::npos);
            } else {
                body->append(line);
            }
            body->append("\r\n");
        }
    }

    QString error;

private:
    // Waits for more bytes and appends them after the unread ones. It is called only when no full
    // line is left, so what moves to the front is the start of an unfinished line.
    bool fill() {
        if (start > 0) {
            std::memmove(buffer.data(), buffer.data() + start, end_ - start);
            end_ -= start;
            start = 0;
        }
        // Still full after the move means one line fills the whole buffer, so it doubles: 1 MiB,
        // then 2 MiB.
        if (end_ == buffer.size()) {
            buffer.resize(buffer.size() * 2);
        }
        for (;;) {
            // Taken anew on each pass, so interrupted or timed-out waits use up the same deadline
            // instead of starting a fresh one.
            const qint64 left = deadlineMs - clock.elapsed();
            if (left <= 0) {
                return fail(QStringLiteral("no answer before the deadline"));
            }
            pollfd wait{fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, int(left));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready == 0) {
                continue;
            }
            const ssize_t count = ::recv(fd, buffer.data() + end_, buffer.size() - end_, 0);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return fail(count == 0 ? QStringLiteral("connection closed")
                                       : QStringLiteral("recv: %1").arg(errnoText()));
            }
            end_ += size_t(count);
            return true;
        }
    }

    bool fail(const QString& text) {
        // The first failure is kept, as later ones may only follow from it.
        if (error.isEmpty()) {
            error = text;
        }
        return false;
    }

    static QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

    const QElapsedTimer& clock;
    int deadlineMs;
    int fd = -1;
    std::vector<char> buffer;
    size_t start = 0;
    size_t end_ = 0;
};

// Creates the file readable by its owner only, or empties one left under the same name. The result
// of close counts, since a write error may show up only there.
bool writeFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count <= 0) {
            ::close(fd);
            return false;
        }
        done += size_t(count);
    }
    return ::close(fd) == 0;
}

// Syncing the folder as well makes the new file names durable, not just the contents. A read-only
// descriptor is enough for fsync.
bool syncPath(const std::string& path, bool folder) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

std::string command(const char* verb, int index) {
    return std::string(verb) + ' ' + std::to_string(index) + "\r\n";
}

// Zero body lines: the server sends the header alone.
std::string topCommand(int index) {
    return "TOP " + std::to_string(index) + " 0\r\n";
}

} // namespace

Result receive(const Options& options) {
    Result result;
    QElapsedTimer clock;
    clock.start();
    const double cpu = BenchMeasures::cpuSeconds();
    Connection server(clock, options.deadlineMs);
    const std::string folder = QFile::encodeName(options.folder).toStdString();
    std::vector<std::string> stored;
    // An error already set in the result, such as a file that cannot be written, wins over the
    // connection's own.
    const auto finish = [&](bool ok) {
        result.ok = ok;
        if (!ok && result.error.isEmpty()) {
            result.error = server.error.isEmpty() ? QStringLiteral("failed") : server.error;
        }
        result.seconds = double(clock.nsecsElapsed()) / 1e9;
        result.cpuSeconds = BenchMeasures::cpuSeconds() - cpu;
        return result;
    };

    std::string line;
    if (!server.open(options.port) || !server.readStatus() || !server.send("CAPA\r\n") ||
        !server.readStatus()) {
        return finish(false);
    }
    std::string capabilities;
    if (!server.readBody(&capabilities)) {
        return finish(false);
    }
    // Only reported; the mode is the one given in the options.
    result.pipeliningAnnounced = capabilities.find("PIPELINING") != std::string::npos;
    if (!server.send("USER " + options.user.toStdString() + "\r\n") || !server.readStatus() ||
        !server.send("PASS " + options.password.toStdString() + "\r\n") || !server.readStatus() ||
        !server.send("STAT\r\n") || !server.readStatus(&line)) {
        return finish(false);
    }
    // Skips "+OK", and atoi passes over the space: "+OK 3 1200" gives 3. An answer without a
    // number gives 0, and no message is fetched.
    const int count = std::atoi(line.c_str() + 3);
    const qint64 messagesFrom = clock.nsecsElapsed();

    std::string header;
    std::string message;
    // Writes the message last read. Its path is remembered for the sync, which is left until all
    // messages are in so that it can be timed apart.
    const auto store = [&](int index) {
        const std::string path = folder + "/msg" + std::to_string(index) + ".eml";
        if (!writeFile(path, message)) {
            result.error = QStringLiteral("cannot write %1").arg(QString::fromStdString(path));
            return false;
        }
        stored.push_back(path);
        result.bytes += qint64(message.size());
        return true;
    };
    // Each command waits for its answer, so every message costs four round trips: TOP, LIST, RETR
    // and DELE.
    if (options.mode == Mode::Sequential) {
        for (int index = 1; index <= count; ++index) {
            if (!server.send(topCommand(index)) || !server.readStatus() ||
                !server.readBody(&header) || !server.send(command("LIST", index)) ||
                !server.readStatus() || !server.send(command("RETR", index)) ||
                !server.readStatus() || !server.readBody(&message) || !store(index) ||
                !server.send(command("DELE", index)) || !server.readStatus()) {
                return finish(false);
            }
            ++result.messages;
        }
    } else {
        // With 25 messages and a window of 10, the groups are 1 to 10, 11 to 20 and 21 to 25. A
        // full group sends its 20 TOP and LIST commands at once, then 20 RETR and DELE.
        for (int first = 1; first <= count; first += options.window) {
            const int last = std::min(count, first + options.window - 1);
            std::string batch;
            for (int index = first; index <= last; ++index) {
                batch += topCommand(index) + command("LIST", index);
            }
            if (!server.send(batch)) {
                return finish(false);
            }
            // POP3 answers carry no mark of their command, so they must be read in exactly the
            // order sent: TOP's status and body, then LIST's single line.
            for (int index = first; index <= last; ++index) {
                if (!server.readStatus() || !server.readBody(&header) || !server.readStatus()) {
                    return finish(false);
                }
            }
            batch.clear();
            for (int index = first; index <= last; ++index) {
                batch += command("RETR", index) + command("DELE", index);
            }
            if (!server.send(batch)) {
                return finish(false);
            }
            for (int index = first; index <= last; ++index) {
                if (!server.readStatus() || !server.readBody(&message) || !store(index) ||
                    !server.readStatus()) {
                    return finish(false);
                }
                ++result.messages;
            }
        }
    }
    const qint64 syncFrom = clock.nsecsElapsed();
    result.messageSeconds = double(syncFrom - messagesFrom) / 1e9;
    // This must come before QUIT: a POP3 server removes the messages marked by DELE only then. A
    // run that fails here closes the connection without QUIT, and the mailbox keeps them.
    for (const std::string& path : stored) {
        if (!syncPath(path, false)) {
            result.error = QStringLiteral("cannot sync %1").arg(QString::fromStdString(path));
            return finish(false);
        }
    }
    if (!syncPath(folder, true)) {
        result.error = QStringLiteral("cannot sync %1").arg(options.folder);
        return finish(false);
    }
    result.syncSeconds = double(clock.nsecsElapsed() - syncFrom) / 1e9;
    if (!server.send("QUIT\r\n") || !server.readStatus()) {
        return finish(false);
    }
    return finish(true);
}

} // namespace BarePop3
