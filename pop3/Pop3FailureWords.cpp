/*
 * Puts the ways a POP3 session can fail into French sentences, most of them paired with or turned
 * into a cause. unconnected(), expired() and lost() pick a cause along with its sentence, while
 * the later methods give a sentence alone. failure() then takes a sentence and a cause and makes
 * the TransferFailure. The texts and that result read the endpoint, so setEndpoint() has to come
 * before them.
 */
#include "pop3/Pop3FailureWords.h"

#include <QSslSocket>

namespace {

// Bytes that are not valid UTF-8 become replacement characters, so a server line in another
// encoding still gives a text.
QString protocolText(const QByteArray& line) {
    return QString::fromUtf8(line);
}

} // namespace

TransferFailure Pop3FailureWords::failure(TransferFailure::Cause cause, const QString& reason,
                                          const QByteArray& answer) const {
    TransferFailure said = TransferFailure::fromReason(reason);
    // The caller's cause and answer are used only when fromReason() finds Other; with a reason it
    // recognises, both are dropped.
    if (said.cause == TransferFailure::Cause::Other) {
        said.cause = cause;
        said.answer = protocolText(answer);
    }
    // Set on both paths, over whatever fromReason() left there.
    said.host = endpoint.host;
    said.port = endpoint.port;
    return said;
}

Pop3FailureWords::Said Pop3FailureWords::unconnected(const QSslSocket* socket) const {
    switch (socket->error()) {
    case QAbstractSocket::HostNotFoundError:
        return {TransferFailure::Cause::HostNotFound,
                QStringLiteral("serveur %1 introuvable").arg(endpoint.host)};
    case QAbstractSocket::ConnectionRefusedError:
        return {TransferFailure::Cause::ConnectionRefused,
                QStringLiteral("connexion refusée par le serveur %1").arg(server())};
    case QAbstractSocket::SocketTimeoutError:
        return {TransferFailure::Cause::NoAnswer,
                QStringLiteral("connexion impossible au serveur %1 (délai dépassé)").arg(server())};
    default:
        return {TransferFailure::Cause::Other,
                QStringLiteral("connexion impossible au serveur %1 (%2)")
                    .arg(server(), socket->errorString())};
    }
}

Pop3FailureWords::Said Pop3FailureWords::expired(Pop3AnswerClock::Expiry expiry, bool connected,
                                                 bool handshaking) const {
    // Tested before the handshake: a deadline that runs out during TLS is told as slowness.
    if (expiry == Pop3AnswerClock::Expiry::Deadline) {
        // Said as it is: "does not answer" would be untrue of a server that
        // keeps sending, only too slowly for the size of its answer.
        return {TransferFailure::Cause::Other,
                QStringLiteral("le serveur %1 envoie trop lentement").arg(server())};
    }
    // Both flags count: handshaking without a connection falls through to "connexion impossible"
    // below.
    if (handshaking && connected) {
        return {
            TransferFailure::Cause::Other,
            ServerEndpoint::secureFailure(
                QStringLiteral("le serveur %1 ne termine pas la négociation TLS").arg(server()))};
    }
    return {
        TransferFailure::Cause::NoAnswer,
        connected
            ? QStringLiteral("le serveur %1 ne répond plus").arg(server())
            : QStringLiteral("connexion impossible au serveur %1 (délai dépassé)").arg(server())};
}

Pop3FailureWords::Said Pop3FailureWords::lost(bool answerStarted) const {
    return {TransferFailure::Cause::ConnectionLost,
            answerStarted ? QStringLiteral("connexion interrompue par le serveur %1").arg(server())
                          : QStringLiteral("connexion au serveur %1 perdue").arg(server())};
}

QString Pop3FailureWords::unexpected(QByteArrayView bytes) const {
    // The cut to 200 comes before decoding, so it counts bytes and may split a last accented
    // letter. simplified() folds line ends into spaces to keep the sentence on one line. Both
    // values go to a single arg() call, so a "%1" among the server's bytes is not filled in as a
    // place marker.
    return QStringLiteral("réponse inattendue du serveur %1 : %2")
        .arg(server(), protocolText(bytes.first(qMin<qsizetype>(bytes.size(), 200)).toByteArray())
                           .simplified());
}

QString Pop3FailureWords::tooLong(const QByteArray& verb, bool greeting) const {
    // The greeting answers no command, so verb is ignored for it.
    return QStringLiteral("réponse du serveur %1 trop longue (%2)")
        .arg(server(), greeting ? QStringLiteral("accueil") : QString::fromLatin1(verb));
}

QString Pop3FailureWords::refused(const QByteArray& verb, const QByteArray& statusLine) const {
    return QStringLiteral("%1 refusé : %2")
        .arg(QString::fromLatin1(verb), protocolText(statusLine));
}

QString Pop3FailureWords::clearAfterStartTls() const {
    return ServerEndpoint::secureFailure(
        QStringLiteral("le serveur %1 a envoyé des données en clair après STLS").arg(server()));
}
