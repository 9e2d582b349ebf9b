#pragma once

#include <QString>

// Why a transfer failed, in the terms the user is told: a cause, the server
// it concerns, the server's own answer where there is one, and the client's
// whole reason, which the console shows as it is. The mail clients fill one
// beside each error text (from the socket's errors, curl's codes and the
// server's replies); the account fills the disk failures of the store. The
// boxes at the end of a failed transfer put secondLine() under their first
// line ("Connexion impossible"…).
class TransferFailure {
public:
    enum class Cause {
        None,              // nothing failed
        Other,             // none of the causes below: reason says what happened
        HostNotFound,      // the server's name does not resolve
        ConnectionRefused, // nothing takes connections on that port, or the greeting refuses
        NoAnswer,          // the server says nothing within the time-out
        Secure,            // the TLS handshake or the certificate: detail says which
        LoginRefused,      // the user name or the password
        RecipientRefused,  // detail is the address
        Refused,           // another command refused by the server
        ConnectionLost,    // the connection went during the exchange
        Stopped,           // the user asked for it: nothing to tell
        Disk,              // file and, in detail, the system's reason
        ServerFault,       // the server broke the protocol: detail says how
        // The whole message went out and the connection went (or fell
        // silent) before the server's answer to it: the server may have it.
        Unconfirmed,
    };

    Cause cause = Cause::None;
    QString host;
    int port = 0;
    // The refused address, the cause of a failed TLS connection, or the
    // system's reason of a disk failure.
    QString detail;
    // The server's reply line, when it gave one.
    QString answer;
    QString file;
    // The client's own text, for the console and for Other.
    QString reason;

    bool failed() const { return cause != Cause::None; }

    // The cause in the user's words, with the server's answer after it;
    // empty for None and Stopped. A disk failure's is the system's reason:
    // its box names the file in its first line.
    QString secondLine() const;
    // A box: the first line, and the second when there is one.
    QString box(const QString& firstLine) const;

    // A failure known only by the client's text: Secure when it is one of
    // the secure connection's failures (ServerEndpoint::secureFailure),
    // Stopped for a stop, Other otherwise.
    static TransferFailure fromReason(const QString& reason);
    // The failure a transport gave, or from one that gives no cause (or a
    // failure before the transport was asked) the one its reason says.
    static TransferFailure orReason(const TransferFailure& given, const QString& reason) {
        return given.failed() ? given : fromReason(reason);
    }
    static TransferFailure of(Cause cause, const QString& reason, const QString& host = {},
                              int port = 0, const QString& answer = {});
    // errorText is what the store's call gave: the system's reason, maybe
    // after the file's name (" : " between them), as Qt and the store's own
    // texts put it; an empty file is taken from there.
    static TransferFailure onDisk(const QString& file, const QString& errorText);
    // The system's words for an errno value, never a bare number.
    static QString systemReason(int code);

    // How every failure to protect a connection starts, as the clients say
    // it: "Connexion sécurisée impossible : " and the cause.
    static QString securePrefix();
    static QString stopText() { return QStringLiteral("Arrêt demandé"); }
};
