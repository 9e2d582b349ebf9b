#pragma once

#include "net/ServerEndpoint.h"

#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

class QSslSocket;

// The TLS side of a POP3 session: the configuration that trusts the
// authorities of TrustStore (the system's, or those of the file it names)
// and always verifies the peer, and the words for a handshake that failed.
class Pop3TlsTrust {
public:
    // The file named is read again only when it changes: the system's whole
    // bundle, which it often is, takes a while to parse.
    QSslConfiguration configuration();

    // Why the handshake with the endpoint failed: the certificate's fault
    // first, in the order in which a user would look into it; socket may be
    // gone (null).
    static QString handshakeFailure(const QSslSocket* socket, const ServerEndpoint& endpoint);

private:
    // The authorities of TrustStore's file, as last read.
    QList<QSslCertificate> authorities;
    QString authorityFile;
    QDateTime authorityFileModified;
};
