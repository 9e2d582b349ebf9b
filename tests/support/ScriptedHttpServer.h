#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <memory>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

// An HTTP server stand-in on 127.0.0.1 for the tests of clients that run on
// the event loop (the picture fetcher). It lives on the test thread: it
// answers only while the test lets events run (QTest::qWaitFor). Each
// connection carries one request, answered as the script says for its target
// and then closed; every request and every connection is recorded. Given a
// TLS configuration it speaks HTTPS with that certificate and key.
class ScriptedHttpServer {
public:
    struct Answer {
        int status = 200;
        QByteArrayList headers; // whole header lines: "Content-Type: image/png"
        QByteArray body;
        bool announceLength = true; // Content-Length; without it the body ends with the connection
        bool silent = false;        // records the request, never answers, keeps the connection open
        int heldUntil = 0;          // answers only once that many requests came, to any target
    };
    struct Request {
        QByteArray method;
        QByteArray target; // as on the request line: "/picture.png"
        QByteArrayList headers;
        // The value of the first header of that name (any letter case); null without one.
        QByteArray header(const QByteArray& name) const;
    };

    explicit ScriptedHttpServer(const QSslConfiguration* tls = nullptr);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    // A target without an answer gets 404.
    void answer(const QByteArray& target, const Answer& answer);
    quint16 port() const;
    QUrl url(const QByteArray& target) const;

    QList<Request> requests() const { return received; }
    int connectionsAccepted() const { return accepted; }
    int connectionsOpen() const { return int(open.size()); }
    // The most connections open at one time.
    int mostOpen() const { return peak; }

private:
    void takeConnections();
    void adopt(QTcpSocket* socket);
    void readRequest(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Answer& answer);
    void releaseHeld();

    std::unique_ptr<QTcpServer> server;
    bool secure = false;
    QHash<QByteArray, Answer> script;
    QList<Request> received;
    QHash<QTcpSocket*, QByteArray> buffers;
    QSet<QTcpSocket*> open;
    QList<std::pair<QPointer<QTcpSocket>, Answer>> held;
    int accepted = 0;
    int peak = 0;
};
