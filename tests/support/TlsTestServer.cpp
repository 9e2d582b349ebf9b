/*
 * The constructor loads the certificate and key, binds a loopback socket and starts a thread in
 * run(), which polls for clients and hands each accepted one to serve(). A setup failure leaves
 * text in error_ and no thread, so callers check error() before using port(). The test thread and
 * the server thread share the atomic stop flag and handshake count, and the received lines under a
 * mutex.
 */
#include "TlsTestServer.h"

#include <QFile>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int pollMs = 50;
constexpr int ioTimeoutSeconds = 5;

} // namespace

TlsTestServer::TlsTestServer(const QString& certificateFile, const QString& keyFile,
                             const QByteArray& greetingLine)
    : greeting(greetingLine) {
    SSL_CTX* ssl = SSL_CTX_new(TLS_server_method());
    context = ssl;
    if (!ssl ||
        SSL_CTX_use_certificate_chain_file(ssl, QFile::encodeName(certificateFile).constData()) !=
            1 ||
        SSL_CTX_use_PrivateKey_file(ssl, QFile::encodeName(keyFile).constData(),
                                    SSL_FILETYPE_PEM) != 1) {
        error_ = QStringLiteral("cannot load %1 and its key").arg(certificateFile);
        return;
    }
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Port 0 in the zeroed address lets the kernel pick a free port, and getsockname() writes the
    // chosen one back into address.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error_ = QStringLiteral("cannot listen on 127.0.0.1");
        return;
    }
    port_ = ntohs(address.sin_port);
    // Started last, so that run() finds the context, listener and greeting already set.
    thread = std::thread([this] { run(); });
}

TlsTestServer::~TlsTestServer() {
    // The join comes before the close and the free because the thread uses both until it ends.
    // After a failed setup there is no thread to join.
    stopping = true;
    if (thread.joinable()) {
        thread.join();
    }
    if (listener >= 0) {
        ::close(listener);
    }
    SSL_CTX_free(static_cast<SSL_CTX*>(context));
}

QByteArrayList TlsTestServer::lines() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return received;
}

void TlsTestServer::run() {
    // A client that refuses the certificate after the handshake (curl checks
    // the name then) is gone when the greeting is written: that write must
    // fail, not end the test process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stopping) {
        pollfd readable{listener, POLLIN, 0};
        // The time-out bounds how long an idle server takes to notice stopping.
        if (::poll(&readable, 1, pollMs) <= 0) {
            continue;
        }
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            serve(fd);
            ::close(fd);
        }
    }
}

// Blocking, with every read and write bounded by the socket's time-outs.
void TlsTestServer::serve(int fd) {
    const timeval limit{ioTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    SSL* connection = SSL_new(static_cast<SSL_CTX*>(context));
    if (!connection) {
        return;
    }
    SSL_set_fd(connection, fd);
    if (SSL_accept(connection) == 1) {
        ++handshakes_;
        QByteArray line;
        if (SSL_write(connection, greeting.constData(), int(greeting.size())) > 0) {
            char byte = 0;
            // Reading stops at a newline, 1000 bytes, a time-out or the client's close, and what
            // was read so far is kept: "QUIT\r\n" is recorded as "QUIT", a bare "\r\n" not at all.
            while (!stopping && line.size() < 1000 && SSL_read(connection, &byte, 1) == 1 &&
                   byte != '\n') {
                line += byte;
            }
        }
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            const std::lock_guard<std::mutex> lock(mutex);
            received.append(line);
        }
        SSL_shutdown(connection);
    }
    // This leaves the socket open, as SSL_set_fd() does not pass on ownership; run() closes it.
    SSL_free(connection);
}
