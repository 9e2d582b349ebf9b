#pragma once

#include "net/TransferFailure.h"
#include "smtp/SubmissionSettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class TransferObserver;

// Hands messages to a mail submission server without blocking its caller:
// SmtpSubmission does it with the SMTP client on a thread of its own, the
// tests with a recording fake. The settings are the public fields it
// inherits; each call takes them as they are when it is made.
//
// Every call returns at once and is answered exactly once, later, through its
// callback (ok, or false with the reason), from the event loop of the thread
// that owns the transport, never from inside the call. Calls are carried out
// one after the other, in the order made, and answered in that order; the
// protocol lines and the observer's progress of a call come before its
// answer, on the same thread.
//
//   transport.connect(onConnected);         greeting, EHLO, authentication
//   transport.send(bytes, from, to, onSent); connects first when not connected
//   transport.disconnect({});                QUIT
//
// A failed connect or send leaves no session: connected() is false and the
// next call starts a new one. stop() ends the running call and those already
// made as soon as each can, with the error "Arrêt demandé"; a call made
// after it runs as usual. Destroying the transport stops what runs, drops
// the connection without QUIT and calls no callback any more. A callback may
// make further calls or run a local event loop, but not destroy the
// transport.
class SubmissionTransport : public SubmissionSettings {
public:
    using Done = std::function<void(bool ok, const QString& error)>;

    SubmissionTransport() = default;
    virtual ~SubmissionTransport() = default;
    SubmissionTransport(const SubmissionTransport&) = delete;
    SubmissionTransport& operator=(const SubmissionTransport&) = delete;

    // Opens a session: the greeting, EHLO (HELO when refused) and the
    // authentication of the mode. Answers ok at once when one is open.
    virtual void connect(Done done) = 0;
    // Sends the message (RFC 822 bytes, not dot-stuffed) from the envelope
    // sender to every recipient over the session, opening one first when
    // none is; every line goes out ended by CRLF, a lone CR or LF as a line
    // end. Fails when the server refuses the sender, any recipient or the
    // data. A failure whose cause is Unconfirmed came after the whole
    // message, before the server's answer: the server may have it, and a
    // second send may deliver it twice.
    virtual void send(const QByteArray& message, const QString& sender,
                      const QStringList& recipients, Done done) = 0;
    // Ends the session with QUIT; done may be empty. connected() is false
    // from the call on.
    virtual void disconnect(Done done) = 0;
    // Callable at any time on the owner thread, also from a callback.
    virtual void stop() = 0;
    // Whether a session is open, as the answers so far tell.
    virtual bool connected() const = 0;

    // Follows each message sent: workBegin(its size), work() with the bytes
    // so far, workEnd(); work() returning false stops as stop() does. Called
    // on the owner thread; may be null.
    virtual void setObserver(TransferObserver* observer) = 0;
    // Each protocol line, sent (outgoing) or received, on the owner thread;
    // the password and the authentication exchange never appear in it.
    std::function<void(const QString& line, bool outgoing)> onProtocolLine;

    // The cause of the failure the last answer gave, as the boxes tell it,
    // from its callback on; None after a call answered ok, and when the
    // transport knows only the error text.
    const TransferFailure& failure() const { return lastFailure; }

protected:
    // Set by the transport before it calls a callback.
    TransferFailure lastFailure;
};
