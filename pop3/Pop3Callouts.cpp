#include "pop3/Pop3Callouts.h"

#include <QMetaObject>
#include <QPointer>
#include <utility>

Pop3Callouts::Pop3Callouts(QObject* value, std::function<void()> each)
    : owner(value), turn(std::move(each)) {}

void Pop3Callouts::post(std::function<void()> callout) {
    callouts.push_back(std::move(callout));
    schedule();
}

void Pop3Callouts::call(MailboxTransport::Callback done, Pop3Reply reply) {
    if (done) {
        post([done = std::move(done), reply = std::move(reply)] { done(reply); });
    }
}

// Queued on the owner: a turn that has not come when the owner goes is
// dropped with it.
void Pop3Callouts::schedule() {
    if (!pumpScheduled) {
        pumpScheduled = true;
        QMetaObject::invokeMethod(
            owner, [this] { pump(); }, Qt::QueuedConnection);
    }
}

// The callouts belong to the owner: when a callout destroys it, they are
// gone too, and nothing of them may be touched.
void Pop3Callouts::pump() {
    pumpScheduled = false;
    turn();
    const QPointer<QObject> alive(owner);
    while (!callouts.empty()) {
        const std::function<void()> callout = std::move(callouts.front());
        callouts.pop_front();
        callout();
        if (!alive) {
            return;
        }
    }
}
