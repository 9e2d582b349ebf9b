#pragma once

#include "net/TransferFailure.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>
#include <memory>

// The libcurl side of a mail session, for the SMTP client: one easy handle,
// the sockets curl opens for it, the idle timer, and the protocol lines of
// curl's debug output. The sockets are tracked so that a failure can shut
// them down before curl says QUIT on them, and so that no socket opens
// unless the owner allows it (allowOpening). What the protocol makes of the
// server's replies, of the lines shown on the console and of the progress of
// a transfer goes through the virtual hooks. curl itself, its handle and the
// state of the running transfer stay inside the source file.
class CurlConnection {
public:
    CurlConnection();
    virtual ~CurlConnection();
    CurlConnection(const CurlConnection&) = delete;
    CurlConnection& operator=(const CurlConnection&) = delete;

    static QString protocolText(QByteArrayView line);
    static void setError(QString* error, const QString& text);

    // A new handle with the options every transfer needs; the owner sets the
    // rest (URL, command, credentials) through the calls below. protocol is
    // the URL scheme ("smtp", or "smtps" for TLS from the first byte).
    // Whenever TLS is used, the server's certificate is checked against the
    // authorities of TrustStore and the host name of the URL.
    bool createHandle(const char* protocol, int connectTimeoutMs);
    // The connection must turn to TLS (STARTTLS) before anything else is
    // said, credentials included; a server that cannot fails the transfer.
    void requireTlsUpgrade();
    bool hasHandle() const;
    void setUrl(const QByteArray& url);
    // loginOptions null lets curl choose among the server's mechanisms.
    void setLogin(const QByteArray& userName, const QByteArray& password, const char* loginOptions);
    // The next transfers send this command alone and expect no data (NOOP,
    // QUIT); null goes back to sending a message.
    void setCommand(const char* command);
    // The next transfers send message (read from there, which must outlive
    // them) from the envelope sender to the recipients, all three in the
    // form of the SMTP commands ("<address>"); false when memory runs out.
    bool setMessage(const QByteArray& sender, const QByteArrayList& recipients,
                    const QByteArray& message);
    void clearMessage();
    // Whether curl may open a socket; it may not unless allowed.
    void allowOpening(bool allowed);
    // Whether curl holds a connection open.
    bool hasSocket() const;

    // One transfer with the options set; false when it failed.
    bool perform();
    bool busy() const;
    // From inside the running transfer (a hook or the observer): the socket
    // goes now, the handle when curl has returned. False when none runs.
    bool stopRunningTransfer();
    void release();

    // What the last transfer's failure says when it is not a refusal by the
    // server; the owner looks at those between interruption() and
    // transferFailure().
    QString interruption(const QString& server) const;
    // The server offers no authentication mechanism curl may use.
    bool loginDenied() const;
    // The last transfer wrote the whole message, with the dots curl doubles,
    // and then failed, though not in writing and not by a stop: curl had
    // said, or was saying, the end of the data when the connection went or
    // fell silent, so the server may have taken the message without its
    // answer being read.
    bool lostAfterMessage() const;
    QString detail() const;
    QString transferFailure(const QString& host, const QString& server,
                            const QString& protocol) const;
    // The last transfer's failure as curl's code tells it, for the boxes:
    // the server's refusals, which only the owner reads, are not among them.
    TransferFailure::Cause failureCause() const;
    // The cause of a failure to protect the connection, in the words of
    // ServerEndpoint::secureFailure; empty when the last failure was not
    // one. upgradeCommand names the command that asks for TLS ("STARTTLS").
    QString tlsFailure(const QString& host, const QString& server,
                       const QString& upgradeCommand) const;

protected:
    // Each reply line, line break removed.
    virtual void replyLine(const QByteArray& line) = 0;
    // Each protocol line sent (outgoing) or received, for the owner to hide
    // or redact before it reaches the console.
    virtual void protocolLine(QByteArray line, bool outgoing) = 0;
    // Progress of the running transfer, in bytes sent; false aborts it as
    // asked.
    virtual bool transferGoesOn(qint64 sent) = 0;
    virtual void socketOpened() {}
    // Read at each use, since the owner's setting may change between calls.
    virtual int idleTimeoutMs() const = 0;

private:
    struct State;
    std::unique_ptr<State> state;
};
