#pragma once

#include "net/TransferFailure.h"
#include "pop3/MailboxTransport.h"
#include "pop3/Pop3Reply.h"
#include "pop3/Pop3RequestQueue.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// The login of a POP3 session, from the greeting to the answer to PASS,
// one step at a time as each answer comes: CAPA after the greeting; with
// the security StartTls, STLS once the server lists it (a server that does
// not, or refuses it, ends the login: nothing falls back to clear text) and
// CAPA again over TLS, since what the server offers may change once
// encrypted and only the list given over TLS counts; then USER and PASS.
// It holds the capabilities of the last CAPA and says what the session is
// to do next, with the words and the cause of a failure; writing the steps,
// the handshake and the reading are the session's (Pop3Session).
class Pop3Login {
public:
    using Step = Pop3RequestQueue::Step;

    struct Next {
        enum class Action {
            Wait,     // nothing to do but read on
            Send,     // write step
            Fail,     // end the session with the reason
            StartTls, // the handshake starts once the +OK to STLS is read
            Open,     // the login is over
        };
        Action action = Action::Wait;
        Step step = Step::None;
        QByteArray line;
        bool multiLine = false;
        TransferFailure::Cause cause = TransferFailure::Cause::Other;
        QString reason;
        Pop3Reply::Status status = Pop3Reply::Status::Failed;
        QByteArray statusLine;
        // The lines of a CAPA answer, for the protocol log.
        QByteArrayList heard;
    };

    // A new login, with no capability known yet.
    void start(const MailboxTransport::Options& options);
    // What follows the answer to a step.
    Next answer(Step step, const Pop3Reply& reply);
    // What follows the handshake after STLS.
    Next encrypted();

    // Those of the last CAPA; empty when the server refused it.
    const QByteArrayList& capabilities() const { return capabilities_; }
    bool pipelining() const { return pipelining_; }

private:
    static Next send(Step step, const QByteArray& line, bool multiLine = false);
    static Next failure(TransferFailure::Cause cause, const QString& reason,
                        Pop3Reply::Status status = Pop3Reply::Status::Failed,
                        const QByteArray& statusLine = {});
    Next afterCapabilities(const Pop3Reply& reply);
    QString server() const { return options.endpoint.text(); }

    MailboxTransport::Options options;
    bool encrypted_ = false;
    QByteArrayList capabilities_;
    bool pipelining_ = false;
};
