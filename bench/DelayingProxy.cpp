/*
 * Relays TCP connections through one thread that polls the listening socket, a wake pipe and both
 * sockets of each link. Bytes that arrive are queued with a due time, and a later turn of the loop
 * sends them once that time has come. End of file travels through the same queues, and a link is
 * closed when both directions have passed it on. The starting thread sets up the descriptors
 * before the relay thread exists and closes them after joining it, so they need no lock.
 */
#include "DelayingProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    // The delay is the same for all chunks, so the front of a queue is the next one due.
    Clock::time_point due;
    std::string bytes;
};

// One direction of a relayed connection.
struct Direction {
    // Both descriptors are borrowed from the Link, which is where they get closed.
    int from = -1;
    int to = -1;
    std::deque<Chunk> queue;
    size_t written = 0; // of the front chunk
    bool ended = false; // read end of file (or an error) on from
    bool shut = false;  // end of file passed on to to
};

// Holds the two sockets of a relayed connection. It has no destructor: run() must close both
// before dropping a link.
struct Link {
    int client = -1;
    int server = -1;
    Direction up;   // client to server
    Direction down; // server to client
    // Set when a due chunk could not be sent; the loop then waits for room in the socket instead
    // of for a time.
    bool upFull = false;
    bool downFull = false;
};

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Without TCP_NODELAY, small writes could be held back and add to the delay being simulated.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int connectUpstream(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Set after connecting, so connect() gives its final result at once; the relay thread waits
    // meanwhile.
    setNonBlocking(fd);
    return fd;
}

// Reads what is there into the queue, stamped with its due time.
void readInto(Direction& direction, std::chrono::milliseconds delay) {
    char buffer[65536];
    // Reads until the socket is empty, which needs it non-blocking: otherwise one quiet connection
    // would stall the others.
    for (;;) {
        const ssize_t count = ::read(direction.from, buffer, sizeof buffer);
        if (count > 0) {
            direction.queue.push_back({Clock::now() + delay, std::string(buffer, size_t(count))});
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            // An error counts as end of file; chunks already queued are still sent.
            direction.ended = true;
        }
        return;
    }
}

// Writes the chunks that are due; true when one is due but the socket is full.
bool writeDue(Direction& direction, Clock::time_point now) {
    while (!direction.queue.empty() && direction.queue.front().due <= now) {
        Chunk& chunk = direction.queue.front();
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // process. After a partial send, say 6000 of 10000 bytes, the next one starts at 6000.
        const ssize_t count = ::send(direction.to, chunk.bytes.data() + direction.written,
                                     chunk.bytes.size() - direction.written, MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return true;
            }
            // The other side is gone: nothing more can reach it.
            direction.queue.clear();
            // Also stops further reading from the source, and lets the shutdown below mark this
            // direction as finished.
            direction.ended = true;
            break;
        }
        direction.written += size_t(count);
        if (direction.written == chunk.bytes.size()) {
            direction.queue.pop_front();
            direction.written = 0;
        }
    }
    // Waits for the queue to drain so that the last bytes precede the end of file. Closing just
    // the write side leaves the opposite direction working.
    if (direction.ended && direction.queue.empty() && !direction.shut) {
        ::shutdown(direction.to, SHUT_WR);
        direction.shut = true;
    }
    return false;
}

} // namespace

DelayingProxy::DelayingProxy(int upstreamPort, int delayMs)
    : upstreamPort_(upstreamPort), delayMs_(delayMs) {}

DelayingProxy::~DelayingProxy() {
    stop();
}

bool DelayingProxy::start(QString* error) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int pipeFds[2];
    // The pipe comes last, so a failure at any step leaves at most the listening socket to close.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        if (listenFd_ >= 0) {
            ::close(listenFd_);
            listenFd_ = -1;
        }
        return false;
    }
    ::fcntl(listenFd_, F_SETFL, ::fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    port_ = ntohs(address.sin_port);
    // Started last, since run() uses the descriptors set above.
    thread_ = std::thread([this] { run(); });
    return true;
}

void DelayingProxy::stop() {
    if (thread_.joinable()) {
        // Set before the byte is written, so the loop sees it when the pipe wakes it from an
        // unlimited poll().
        stopping_ = true;
        const char byte = 1;
        (void)!::write(wakeWrite_, &byte, 1);
        thread_.join();
    }
    // Closed after the join, as the thread polls them until it ends. Resetting to -1 lets the
    // destructor call stop() again.
    for (int* fd : {&listenFd_, &wakeRead_, &wakeWrite_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void DelayingProxy::run() {
    const std::chrono::milliseconds delay(delayMs_);
    std::list<Link> links;
    std::vector<pollfd> fds;
    while (!stopping_) {
        // Due chunks go out first; what could not go out waits for POLLOUT.
        const Clock::time_point now = Clock::now();
        for (Link& link : links) {
            link.upFull = writeDue(link.up, now);
            link.downFull = writeDue(link.down, now);
        }
        for (auto it = links.begin(); it != links.end();) {
            if (it->up.shut && it->down.shut) {
                ::close(it->client);
                ::close(it->server);
                it = links.erase(it);
            } else {
                ++it;
            }
        }
        int timeoutMs = -1;
        const auto waitFor = [&](const Direction& direction, bool full) {
            // A full direction has an overdue chunk, whose zero timeout would make the loop spin.
            if (full || direction.queue.empty()) {
                return;
            }
            // Rounded up: 2.3 ms becomes 3, where 2 would wake the loop before the chunk is due.
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(direction.queue.front().due - now);
            const int ms = int(std::max<qint64>(0, wait.count()));
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        };
        // A socket with nothing to wait for is left out: a peer that hung up
        // would otherwise wake the loop without end.
        const auto entry = [](int fd, short events) {
            // poll() skips a negative descriptor, and the entry keeps its place so that each link
            // still has two.
            return pollfd{events != 0 ? fd : -1, events, 0};
        };
        fds.clear();
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({wakeRead_, POLLIN, 0});
        for (const Link& link : links) {
            waitFor(link.up, link.upFull);
            waitFor(link.down, link.downFull);
            fds.push_back(entry(
                link.client, short((link.up.ended ? 0 : POLLIN) | (link.downFull ? POLLOUT : 0))));
            fds.push_back(entry(
                link.server, short((link.down.ended ? 0 : POLLIN) | (link.upFull ? POLLOUT : 0))));
        }
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) {
            break;
        }
        if (fds[1].revents != 0) {
            char drain[16];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
        }
        // Entries 0 and 1 are the listener and the pipe. The links must be in the order used to
        // fill fds, so new ones are added after this loop.
        size_t index = 2;
        for (Link& link : links) {
            const pollfd& client = fds[index++];
            const pollfd& server = fds[index++];
            // A hang-up or error is handled by reading: what remains is queued, then the end is
            // noted.
            if (!link.up.ended && (client.revents & (POLLIN | POLLHUP | POLLERR))) {
                readInto(link.up, delay);
            }
            if (!link.down.ended && (server.revents & (POLLIN | POLLHUP | POLLERR))) {
                readInto(link.down, delay);
            }
        }
        if (fds[0].revents & POLLIN) {
            for (;;) {
                const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    break;
                }
                const int server = connectUpstream(upstreamPort_);
                // With no upstream the client is dropped and not counted in connections_.
                if (server < 0) {
                    ::close(client);
                    continue;
                }
                setNonBlocking(client);
                Link link;
                link.client = client;
                link.server = server;
                link.up.from = client;
                link.up.to = server;
                link.down.from = server;
                link.down.to = client;
                links.push_back(std::move(link));
                ++connections_;
            }
        }
    }
    // Chunks still queued when the loop ends are dropped.
    for (Link& link : links) {
        ::close(link.client);
        ::close(link.server);
    }
}
