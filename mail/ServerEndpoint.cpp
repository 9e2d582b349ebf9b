/*
 * Builds the "host:port" text and checks an endpoint with its credentials, stopping at the first
 * problem, so a missing host hides a bad port.
 */
#include "mail/ServerEndpoint.h"

namespace {

bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

} // namespace

QString ServerEndpoint::text() const {
    return host + QLatin1Char(':') + QString::number(port);
}

QString ServerEndpoint::unusableReason(const QString& protocol, const QString& userName,
                                       const QString& password) const {
    if (host.isEmpty()) {
        return QStringLiteral("aucun serveur %1 indiqué").arg(protocol);
    }
    // Port 0, left by the default constructor, fails here; 1 and 65535 pass.
    if (port < 1 || port > 65535) {
        return QStringLiteral("port %1 invalide : %2").arg(protocol, QString::number(port));
    }
    // Empty credentials pass; only CR or LF is refused.
    if (hasLineBreak(userName) || hasLineBreak(password)) {
        return QStringLiteral("nom d'utilisateur ou mot de passe invalide");
    }
    return {};
}
