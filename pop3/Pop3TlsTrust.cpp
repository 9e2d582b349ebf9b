/*
 * Builds the TLS settings a socket is given before it connects, and turns a failed handshake into
 * one sentence. The settings start from Qt's default with peer verification on, and the
 * certificates of TrustStore's file, if it names one, replace the default authorities. The parsed
 * list lives in the object, while the failure text depends only on the socket and the endpoint
 * passed in.
 */
#include "pop3/Pop3TlsTrust.h"
#include "net/TrustStore.h"

#include <QFileInfo>
#include <QSslSocket>
#include <algorithm>

QSslConfiguration Pop3TlsTrust::configuration() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString file = TrustStore::authorityFile();
    if (file.isEmpty()) {
        return configuration;
    }
    const QDateTime modified = QFileInfo(file).lastModified();
    if (file != authorityFile || modified != authorityFileModified) {
        // A file that cannot be read gives an empty list, which is still set below: verification
        // then fails instead of falling back on the system's authorities.
        authorities = QSslCertificate::fromPath(file, QSsl::Pem);
        authorityFile = file;
        authorityFileModified = modified;
    }
    // Replaces the system's list, and with it the loading of the system's
    // authorities on demand.
    configuration.setCaCertificates(authorities);
    return configuration;
}

QString Pop3TlsTrust::handshakeFailure(const QSslSocket* socket, const ServerEndpoint& endpoint) {
    const QString host = endpoint.host;
    const QList<QSslError> errors = socket ? socket->sslHandshakeErrors() : QList<QSslError>();
    auto has = [&errors](std::initializer_list<QSslError::SslError> kinds) {
        for (const QSslError& error : errors) {
            if (std::find(kinds.begin(), kinds.end(), error.error()) != kinds.end()) {
                return true;
            }
        }
        return false;
    };
    // The first group that matches wins, whatever the order of the errors: a certificate both
    // self-signed and expired is reported as untrusted.
    if (has({QSslError::UnableToGetLocalIssuerCertificate, QSslError::UnableToGetIssuerCertificate,
             QSslError::UnableToVerifyFirstCertificate, QSslError::SelfSignedCertificate,
             QSslError::SelfSignedCertificateInChain, QSslError::CertificateUntrusted,
             QSslError::InvalidCaCertificate, QSslError::CertificateRejected})) {
        return ServerEndpoint::untrustedCertificate(host);
    }
    if (has({QSslError::CertificateExpired})) {
        return ServerEndpoint::expiredCertificate(host);
    }
    if (has({QSslError::HostNameMismatch})) {
        return ServerEndpoint::certificateForAnotherName(host);
    }
    // Other certificate errors, such as one not yet valid, are told by the first alone.
    if (!errors.isEmpty()) {
        return ServerEndpoint::secureFailure(QStringLiteral("certificat du serveur %1 refusé (%2)")
                                                 .arg(host, errors.first().errorString()));
    }
    // No certificate error was recorded, so the socket's own error is all there is to tell.
    return ServerEndpoint::secureFailure(
        QStringLiteral("échec de la négociation TLS avec le serveur %1 (%2)")
            .arg(endpoint.text(), socket ? socket->errorString() : QString()));
}
