#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

// A TLS server on 127.0.0.1 for the clients' certificate checks, on OpenSSL
// in a thread of its own (the SMTP client blocks the test thread). It serves
// connections one after the other: the handshake with its certificate, and
// when the client takes it, the greeting, one line read, and the end of the
// connection. Every wait is bounded, and the destructor ends the thread.
class TlsTestServer {
public:
    TlsTestServer(const QString& certificateFile, const QString& keyFile,
                  const QByteArray& greeting);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    // Empty when the server listens.
    QString error() const { return error_; }
    quint16 port() const { return port_; }
    // Connections whose handshake completed. A client may still refuse the
    // certificate then (curl checks the name after the handshake), and say
    // nothing.
    int handshakes() const { return handshakes_; }
    // The first line of each connection on which the client said one, line
    // end removed.
    QByteArrayList lines() const;

private:
    void run();
    void serve(int fd);

    QByteArray greeting;
    void* context = nullptr; // SSL_CTX, kept out of the header
    int listener = -1;
    quint16 port_ = 0;
    QString error_;
    std::atomic<bool> stopping{false};
    std::atomic<int> handshakes_{0};
    mutable std::mutex mutex;
    QByteArrayList received;
    std::thread thread;
};
