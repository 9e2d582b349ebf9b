#pragma once

#include "net/TransferFailure.h"
#include "smtp/SubmissionSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TransferObserver;

// An SMTP client on libcurl. connect() opens a session (greeting, EHLO and
// the authentication of the mode); send() hands one message to the server
// over that session; disconnect() ends it with QUIT. Every operation returns
// false on failure with the reason in *error; nothing throws. An abort asked
// through the observer ends send() with the error "Arrêt demandé", as does
// stopRequested in any call. The settings are the public fields inherited,
// read at each use. SmtpSubmission runs it on a thread of its own.
class SmtpClient : public SubmissionSettings {
public:
    SmtpClient();
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    void setObserver(TransferObserver* observer);
    // Each protocol line, sent or received, for the console; the password
    // and the authentication exchange never appear in it.
    std::function<void(const QString& line, bool outgoing)> onProtocolLine;
    // Asked over and over while a call waits or moves bytes (connect, send
    // and the QUIT of disconnect alike); true ends the call with "Arrêt
    // demandé". It runs on the calling thread and may read what another
    // thread sets, through an atomic.
    std::function<bool()> stopRequested;

    bool connected() const;
    bool connect(QString* error);
    // Sends the message (RFC 822 bytes, not dot-stuffed) from the envelope
    // sender to every recipient, each line ended by CRLF: a lone CR or LF
    // goes out as a line end. Fails when the server refuses the sender, any
    // recipient or the data; when the connection goes or falls silent after
    // the whole message and before the server's answer to it, the failure's
    // cause is Unconfirmed: the server may have taken the message.
    bool send(const QByteArray& message, const QString& sender, const QStringList& recipients,
              QString* error);
    void disconnect();
    // Drops the connection without QUIT.
    void abandon();
    // The cause of the failure of the last connect() or send(), for the
    // boxes; None when it succeeded or failed before reaching the server
    // (its *error says why).
    const TransferFailure& lastFailure() const { return failure; }

private:
    struct Session;
    std::unique_ptr<Session> session;
    TransferObserver* observer = nullptr;
    TransferFailure failure;
};
