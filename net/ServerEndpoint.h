#pragma once

#include <QString>

// Where a mail client connects and how its connection is protected; the POP3
// and the SMTP client each hold one. With TLS, the server's certificate must
// chain to an authority of the system's store (TrustStore) and name the host
// the client was given; there is no way around either check.
struct ServerEndpoint {
    // The numbers are those of the account file.
    enum class Security {
        None = 0,     // plain TCP, the password in clear
        StartTls = 1, // plain TCP, then STLS (POP3) or STARTTLS (SMTP) before the login
        Implicit = 2, // TLS from the first byte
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

    // The text of every failure to protect a connection as asked: the
    // windows show it as it is, so it says the cause in the user's words.
    static QString secureFailure(const QString& cause);
    // The causes the certificate checks give, shared by both clients.
    static QString untrustedCertificate(const QString& host);
    static QString certificateForAnotherName(const QString& host);
    static QString expiredCertificate(const QString& host);
};
