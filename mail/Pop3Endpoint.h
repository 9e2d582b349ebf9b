#pragma once

#include <QString>

// Where a POP3 session goes and how its connection is protected. Plain TCP
// is the only mode today; STLS on the same connection (after the first CAPA)
// and implicit TLS from the first byte are the modes to come, on the same
// socket, which is why the session already talks through a QSslSocket.
// Nothing here fails: Pop3Session::open() refuses an endpoint without a host
// or with a port out of range.
struct Pop3Endpoint {
    enum class Security {
        None, // plain TCP, the password in clear
    };

    QString host;
    int port = 110;
    Security security = Security::None;

    // "host:port", as the error texts name the server.
    QString text() const { return host + QLatin1Char(':') + QString::number(port); }
};
