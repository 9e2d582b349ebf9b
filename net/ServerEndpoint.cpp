/*
 * Checks an endpoint's settings before a session and words, in French, the failures to secure one.
 * The three certificate texts go through secureFailure(), so they share one prefix.
 */
#include "net/ServerEndpoint.h"
#include "net/TransferFailure.h"

namespace {

// A lone CR or LF counts, not just the pair: "a\nb" is refused too.
bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

} // namespace

QString ServerEndpoint::text() const {
    return host + QLatin1Char(':') + QString::number(port);
}

// The first check that fails gives the text, so an empty host hides a bad port.
QString ServerEndpoint::unusableReason(const QString& protocol, const QString& userName,
                                       const QString& password) const {
    if (host.isEmpty()) {
        return QStringLiteral("aucun serveur %1 indiqué").arg(protocol);
    }
    // Port 0, the default, fails here.
    if (port < 1 || port > 65535) {
        return QStringLiteral("port %1 invalide : %2").arg(protocol, QString::number(port));
    }
    // The text quotes neither value, which keeps the password out of it.
    if (hasLineBreak(userName) || hasLineBreak(password)) {
        return QStringLiteral("nom d'utilisateur ou mot de passe invalide");
    }
    return {};
}

// Nothing is inserted between the two: any separator comes from the prefix.
QString ServerEndpoint::secureFailure(const QString& cause) {
    return TransferFailure::securePrefix() + cause;
}

QString ServerEndpoint::untrustedCertificate(const QString& host) {
    return secureFailure(
        QStringLiteral("le certificat du serveur %1 n'est pas reconnu (autorité de certification "
                       "inconnue)")
            .arg(host));
}

QString ServerEndpoint::certificateForAnotherName(const QString& host) {
    return secureFailure(
        QStringLiteral("le certificat du serveur est établi pour un autre nom que %1").arg(host));
}

QString ServerEndpoint::expiredCertificate(const QString& host) {
    return secureFailure(QStringLiteral("le certificat du serveur %1 a expiré").arg(host));
}
