#pragma once

#include <QString>

// Where a mail client connects and how its connection is protected; the POP3
// and the SMTP client each hold one. Plain TCP is the only mode today; a
// switch to TLS on the same connection (STLS, STARTTLS) and implicit TLS
// from the first byte are the modes to come, which is why the POP3 session
// already talks through a QSslSocket.
struct ServerEndpoint {
    enum class Security {
        None, // plain TCP, the password in clear
    };

    ServerEndpoint() = default;
    explicit ServerEndpoint(int usualPort) : port(usualPort) {}

    QString host;
    int port = 0;
    Security security = Security::None;

    // "host:port", as the error texts name the server.
    QString text() const;
    // Why no session can start towards this server with these credentials,
    // checked before any connection; empty when one can. A line break in the
    // user name or the password would let them add a command of their own.
    // protocol names the client in the texts: "POP3", "SMTP".
    QString unusableReason(const QString& protocol, const QString& userName,
                           const QString& password) const;
};
