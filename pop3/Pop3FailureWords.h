#pragma once

#include "net/ServerEndpoint.h"
#include "net/TransferFailure.h"
#include "pop3/Pop3AnswerClock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QSslSocket;

// What a POP3 session says when it fails, naming its server: the words of
// each way it can end (a connection that cannot be made, a time-out, a lost
// connection, an answer that cannot be taken) with the cause the boxes tell
// (TransferFailure), and the TransferFailure of a reason. The session
// decides when; the handshake's words are Pop3TlsTrust's.
class Pop3FailureWords {
public:
    struct Said {
        TransferFailure::Cause cause = TransferFailure::Cause::Other;
        QString reason;
    };

    void setEndpoint(const ServerEndpoint& value) { endpoint = value; }

    // The reason's own words win over cause: a secure connection's failure,
    // or a stop, whatever the step that met it. answer is the server's line.
    TransferFailure failure(TransferFailure::Cause cause, const QString& reason,
                            const QByteArray& answer = {}) const;

    // The connection could not be made (the socket's error).
    Said unconnected(const QSslSocket* socket) const;
    // A clock ran out; connected once the connection is made, handshaking
    // while its TLS handshake runs.
    Said expired(Pop3AnswerClock::Expiry expiry, bool connected, bool handshaking) const;
    // The server went; answerStarted when it did within an answer.
    Said lost(bool answerStarted) const;

    // Bytes that start no answer due (the first 200 are quoted).
    QString unexpected(QByteArrayView bytes) const;
    // An answer past its bound: that of the command verb, or the greeting.
    QString tooLong(const QByteArray& verb, bool greeting) const;
    // A -ERR to the command verb.
    QString refused(const QByteArray& verb, const QByteArray& statusLine) const;
    // Bytes in clear after the +OK to STLS.
    QString clearAfterStartTls() const;

private:
    QString server() const { return endpoint.text(); }

    ServerEndpoint endpoint;
};
