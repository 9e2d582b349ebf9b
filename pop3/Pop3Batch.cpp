/*
 * Queues requests on a session and files each reply under its ticket. Every request goes through
 * issue(), which has record() reserve a slot and build the callback before the session is given
 * the command. The slots and the count of pending replies live in a State shared with those
 * callbacks, and wait() runs until that count is zero or the session is gone.
 */
#include "pop3/Pop3Batch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <utility>
#include <vector>

// Shared with the callbacks, which may outlive the batch.
struct Pop3Batch::State {
    std::vector<Pop3Reply> replies;
    int pending = 0;
    // Set only while wait() runs its own loop; null otherwise, and the last reply then has nothing
    // to end.
    QEventLoop* loop = nullptr;
};

namespace {

Pop3Reply unanswered() {
    Pop3Reply reply;
    reply.error = QStringLiteral("sans réponse");
    return reply;
}

} // namespace

Pop3Batch::Pop3Batch(MailboxTransport& value) : session(&value), state(std::make_shared<State>()) {}

Pop3Batch::Callback Pop3Batch::record(Handler handler) {
    // The callback keeps an index, not a reference, because requests queued later may move the
    // vector's elements.
    const std::size_t ticket = state->replies.size();
    state->replies.push_back(unanswered());
    ++state->pending;
    return [shared = state, ticket, handler = std::move(handler)](const Pop3Reply& reply) {
        if (handler) {
            // The handler runs before the count goes down, so that what it queues is waited for
            // too: with one request pending, a remove() queued here makes it 2, then 1, and the
            // loop goes on.
            handler(reply);
            Pop3Reply kept = reply;
            kept.data.clear();
            shared->replies[ticket] = std::move(kept);
        } else {
            shared->replies[ticket] = reply;
        }
        if (--shared->pending == 0 && shared->loop) {
            shared->loop->quit();
        }
    };
}

// A session gone meanwhile answers nothing: the request fails at once.
int Pop3Batch::issue(Handler handler, const Send& send) {
    const int ticket = size();
    Callback done = record(std::move(handler));
    if (session) {
        send(*session, std::move(done));
    } else {
        Pop3Reply reply;
        reply.error = QStringLiteral("session POP3 détruite");
        // Goes through the same callback as a real answer, so the slot is filled and the count
        // comes back down; the handler has then run before the ticket is returned.
        done(reply);
    }
    return ticket;
}

int Pop3Batch::open(const MailboxTransport::Options& options, Handler handler) {
    return issue(std::move(handler),
                 [&](MailboxTransport& s, Callback done) { s.open(options, done); });
}

int Pop3Batch::stat(Handler handler) {
    return issue(std::move(handler), [](MailboxTransport& s, Callback done) { s.stat(done); });
}

int Pop3Batch::top(int index, int lines, Handler handler) {
    return issue(std::move(handler),
                 [&](MailboxTransport& s, Callback done) { s.top(index, lines, done); });
}

int Pop3Batch::list(int index, Handler handler) {
    return issue(std::move(handler),
                 [&](MailboxTransport& s, Callback done) { s.list(index, done); });
}

int Pop3Batch::retrieve(int index, qint64 announcedSize, Handler handler) {
    return issue(std::move(handler), [&](MailboxTransport& s, Callback done) {
        s.retrieve(index, announcedSize, done);
    });
}

int Pop3Batch::remove(int index, Handler handler) {
    return issue(std::move(handler),
                 [&](MailboxTransport& s, Callback done) { s.remove(index, done); });
}

int Pop3Batch::noop(Handler handler) {
    return issue(std::move(handler), [](MailboxTransport& s, Callback done) { s.noop(done); });
}

int Pop3Batch::quit(Handler handler) {
    return issue(std::move(handler), [](MailboxTransport& s, Callback done) { s.quit(done); });
}

int Pop3Batch::size() const {
    return int(state->replies.size());
}

bool Pop3Batch::finished() const {
    return state->pending == 0;
}

const Pop3Reply& Pop3Batch::reply(int ticket) const {
    // The reference lasts until another request is queued on the batch, which may move the
    // replies; an unknown ticket throws std::out_of_range.
    return state->replies.at(std::size_t(ticket));
}

Pop3Reply Pop3Batch::takeReply(int ticket) {
    // The slot goes back to the unanswered state, which counts as a failure: take replies after
    // wait(), since a later wait() would report it.
    return std::exchange(state->replies.at(std::size_t(ticket)), unanswered());
}

bool Pop3Batch::wait(QString* error) {
    if (state->pending > 0 && session) {
        QEventLoop loop;
        // A destroyed session calls no callback any more, so without this the loop would have
        // nothing to end it.
        QObject::connect(session, &QObject::destroyed, &loop, &QEventLoop::quit);
        state->loop = &loop;
        loop.exec();
        state->loop = nullptr;
        // Every event loop of the thread was told to end, as when the program
        // quits: the answers are still awaited, the session's own time limits
        // bounding the wait as they bound the loop's.
        while (state->pending > 0 && session) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    QString reason;
    if (state->pending > 0) {
        reason = QStringLiteral("session POP3 détruite");
    }
    // Goes by ticket, not by time of arrival: if tickets 1 and 3 failed, the reason is that of 1.
    for (const Pop3Reply& reply : state->replies) {
        if (reason.isEmpty() && reply.failed()) {
            reason = reply.error;
        }
    }
    if (error && !reason.isEmpty()) {
        *error = reason;
    }
    return reason.isEmpty();
}
