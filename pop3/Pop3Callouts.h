#pragma once

#include "pop3/MailboxTransport.h"
#include "pop3/Pop3Reply.h"

#include <QObject>
#include <deque>
#include <functional>

// What a POP3 session calls, made from its event loop in the order it was
// posted: the callbacks, the protocol lines and the observer's news, none of
// which may run inside the call that queued a request nor while the socket
// is being read (MailboxTransport). Each turn of the event loop first does
// what it was given (the session writes there, in one batch, what was
// queued since the last turn), then makes the callouts in order. A callout
// may run an event loop of its own, in which the next turn goes on with the
// next ones; once the owner is gone nothing more is called.
class Pop3Callouts {
public:
    Pop3Callouts(QObject* owner, std::function<void()> turn);

    void post(std::function<void()> callout);
    // A callout that gives the reply to done, when there is one.
    void call(MailboxTransport::Callback done, Pop3Reply reply);
    // A turn of the event loop, with or without a callout.
    void schedule();
    // Drops what was not called yet.
    void clear() { callouts.clear(); }

private:
    void pump();

    QObject* owner;
    std::function<void()> turn;
    std::deque<std::function<void()>> callouts;
    bool pumpScheduled = false;
};
