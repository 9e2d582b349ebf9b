/*
 * Answers HTTP requests from a script on the event loop of the test's thread, so nothing here
 * takes a lock. A new connection goes from takeConnections() to adopt(), and its bytes gather in
 * readRequest() until the header is complete. The request is then recorded and its answer, unless
 * silent, joins the held list, from which releaseHeld() passes it to respond() as soon as enough
 * requests have come.
 */
#include "ScriptedHttpServer.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

QByteArray ScriptedHttpServer::Request::header(const QByteArray& name) const {
    for (const QByteArray& line : headers) {
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, is passed over. The value starts
        // after the first colon, so "Host: a:80" gives "a:80".
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

ScriptedHttpServer::ScriptedHttpServer(const QSslConfiguration* tls) {
    if (tls) {
        auto sslServer = std::make_unique<QSslServer>();
        sslServer->setSslConfiguration(*tls);
        // Over TLS a connection is handed over only once the handshake
        // succeeded; a client that refuses the certificate still counts.
        QObject::connect(sslServer.get(), &QSslServer::startedEncryptionHandshake, sslServer.get(),
                         [this] { ++accepted; });
        server = std::move(sslServer);
        secure = true;
    } else {
        server = std::make_unique<QTcpServer>();
    }
    QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(),
                     [this] { takeConnections(); });
    // port() stays 0 when listening fails: the client under test fails to
    // connect, and so does the test.
    server->listen(QHostAddress::LocalHost, 0);
}

// The sockets go with the server, and may say they disconnect as they go:
// by then nobody listens.
ScriptedHttpServer::~ScriptedHttpServer() {
    for (QTcpSocket* socket : std::as_const(open)) {
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
    }
    server.reset();
}

void ScriptedHttpServer::answer(const QByteArray& target, const Answer& answer) {
    // A second answer for a target replaces the first, for requests that come later.
    script.insert(target, answer);
}

quint16 ScriptedHttpServer::port() const {
    return server->serverPort();
}

QUrl ScriptedHttpServer::url(const QByteArray& target) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                    .arg(secure ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port()) +
                QString::fromLatin1(target));
}

void ScriptedHttpServer::takeConnections() {
    // One signal may stand for several waiting connections, so the queue is emptied until it gives
    // null.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        // Over TLS the handshake signal has counted this connection already.
        if (!secure) {
            ++accepted;
        }
        adopt(socket);
    }
}

void ScriptedHttpServer::adopt(QTcpSocket* socket) {
    open.insert(socket);
    buffers.insert(socket, QByteArray());
    peak = qMax(peak, int(open.size()));
    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                     [this, socket] { readRequest(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
        open.remove(socket);
        buffers.remove(socket);
        // Not deleted at once, as this runs inside a signal of the socket itself.
        socket->deleteLater();
    });
    readRequest(socket); // bytes that came with the handshake
}

void ScriptedHttpServer::readRequest(QTcpSocket* socket) {
    const auto waiting = buffers.find(socket);
    // An entry in buffers means the request is still incomplete; it is erased once the header has
    // been read.
    if (waiting == buffers.end()) {
        socket->readAll(); // one request per connection; what follows is not read
        return;
    }
    waiting.value() += socket->readAll();
    const qsizetype end = waiting.value().indexOf("\r\n\r\n");
    if (end < 0) {
        return;
    }
    // Splitting at the line feed leaves a carriage return, which trimmed() takes off.
    QByteArrayList lines = waiting.value().left(end).split('\n');
    buffers.erase(waiting);
    for (QByteArray& line : lines) {
        line = line.trimmed();
    }
    const QByteArrayList words = lines.takeFirst().split(' ');
    Request request{words.value(0), words.value(1), lines};
    // Recorded before releaseHeld() runs, so the request counts towards its own heldUntil: with
    // heldUntil 3, the third request lets the answer out.
    received.append(request);
    const Answer answer = script.value(request.target, Answer{404, {}, "not here"});
    if (answer.silent) {
        return;
    }
    // The pointer turns null if the client leaves and the socket is deleted meanwhile; the answer
    // is then dropped.
    held.append({QPointer<QTcpSocket>(socket), answer});
    releaseHeld();
}

void ScriptedHttpServer::releaseHeld() {
    for (qsizetype i = 0; i < held.size();) {
        if (held[i].second.heldUntil > received.size()) {
            ++i;
            continue;
        }
        // The next entry moves into place i, so i stays as it is.
        const auto [socket, answer] = held.takeAt(i);
        if (socket) {
            respond(socket, answer);
        }
    }
}

void ScriptedHttpServer::respond(QTcpSocket* socket, const Answer& answer) {
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                       reasonPhrase(answer.status) + "\r\n";
    for (const QByteArray& line : answer.headers) {
        bytes += line + "\r\n";
    }
    if (answer.announceLength) {
        bytes += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    }
    bytes += "Connection: close\r\n\r\n";
    bytes += answer.body;
    socket->write(bytes);
    socket->disconnectFromHost(); // once the bytes are out
}
