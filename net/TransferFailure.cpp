/*
 * Builds failure records from error texts and turns them into the French lines the user reads.
 * of() sets the common fields; fromReason() and onDisk() start from it, then cut the text into
 * detail and, for a disk failure, file. secondLine() picks the fields that suit the cause, and
 * box() puts its result under a given first line. The whole text stays in reason, which several
 * causes fall back on.
 */
#include "net/TransferFailure.h"

namespace {

QString sentence(const QString& text) {
    QString result = text.trimmed();
    // Indexing the first character needs a non-empty string, so a blank text comes back empty.
    if (!result.isEmpty()) {
        result[0] = result[0].toUpper();
    }
    return result;
}

QString withAnswer(const QString& text, const QString& answer) {
    // Without an answer the text stands alone, with no empty brackets after it.
    return answer.isEmpty() ? text : text + QStringLiteral(" (") + answer + QLatin1Char(')');
}

} // namespace

// The words that open the secure connection's texts (ServerEndpoint's).
QString TransferFailure::securePrefix() {
    return QStringLiteral("Connexion sécurisée impossible : ");
}

QString TransferFailure::secondLine() const {
    switch (cause) {
    case Cause::None:
    case Cause::Stopped:
        // Empty, so that box() shows its first line alone.
        return {};
    case Cause::Other:
        return sentence(reason);
    case Cause::HostNotFound:
        return QStringLiteral("Serveur introuvable : ") + host;
    case Cause::ConnectionRefused:
        return withAnswer(QStringLiteral("Connexion refusée par %1:%2").arg(host).arg(port),
                          answer);
    case Cause::NoAnswer:
        return QStringLiteral("Le serveur %1 ne répond pas").arg(host);
    case Cause::Secure:
        // The secure connection's own texts already say it whole.
        if (detail.isEmpty() && reason.startsWith(securePrefix())) {
            return reason;
        }
        return securePrefix() + (detail.isEmpty() ? reason : detail);
    case Cause::LoginRefused:
        return withAnswer(QStringLiteral("Identifiant ou mot de passe refusé par le serveur"),
                          answer);
    case Cause::RecipientRefused:
        return withAnswer(QStringLiteral("Destinataire refusé : ") + detail, answer);
    case Cause::Refused:
        // The server's own words come before the client's text when there are any.
        return answer.isEmpty() ? sentence(reason)
                                : QStringLiteral("Réponse du serveur : ") + answer;
    case Cause::ConnectionLost:
        return QStringLiteral("Connexion interrompue pendant le transfert");
    case Cause::Disk:
        return sentence(detail.isEmpty() ? reason : detail);
    case Cause::ServerFault:
        return QStringLiteral("Faute du serveur : ") + (detail.isEmpty() ? reason : detail);
    case Cause::Unconfirmed:
        return QStringLiteral("La connexion a été coupée avant la réponse du serveur");
    }
    return {};
}

QString TransferFailure::box(const QString& firstLine) const {
    const QString second = secondLine();
    return second.isEmpty() ? firstLine : firstLine + QLatin1Char('\n') + second;
}

TransferFailure TransferFailure::fromReason(const QString& reason) {
    if (reason.startsWith(securePrefix())) {
        TransferFailure failure = of(Cause::Secure, reason);
        // Only what follows the prefix is kept, since secondLine() puts the prefix back.
        failure.detail = reason.mid(securePrefix().size());
        return failure;
    }
    // A stop is known by exact equality: stopText() with anything added becomes Other.
    return of(reason == stopText() ? Cause::Stopped : Cause::Other, reason);
}

TransferFailure TransferFailure::of(Cause cause, const QString& reason, const QString& host,
                                    int port, const QString& answer) {
    TransferFailure failure;
    failure.cause = cause;
    failure.reason = reason;
    failure.host = host;
    failure.port = port;
    failure.answer = answer;
    return failure;
}

TransferFailure TransferFailure::onDisk(const QString& file, const QString& errorText) {
    TransferFailure failure = of(Cause::Disk, errorText);
    failure.file = file;
    failure.detail = errorText.trimmed();
    // The last separator is the one used, so a file name that itself holds " : " stays whole. "«
    // a.txt » : Permission denied" splits at 9 into file "a.txt" and detail "Permission denied".
    if (const qsizetype at = failure.detail.lastIndexOf(QStringLiteral(" : ")); at >= 0) {
        if (failure.file.isEmpty()) {
            failure.file = failure.detail.left(at).trimmed();
            // "« name »", as the store's texts quote it.
            if (failure.file.startsWith(QChar(0xab)) && failure.file.endsWith(QChar(0xbb))) {
                failure.file = failure.file.mid(1, failure.file.size() - 2).trimmed();
            }
        }
        // The name is dropped from detail even when the caller gave file; 3 is the separator's
        // length.
        failure.detail = failure.detail.mid(at + 3).trimmed();
    }
    return failure;
}

QString TransferFailure::systemReason(int code) {
    return qt_error_string(code);
}
