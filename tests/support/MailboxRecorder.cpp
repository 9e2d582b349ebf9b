/*
 * Queues a login and a list of requests on a mailbox without waiting between them, then spins a
 * local event loop until each has had a first answer or the time runs out. The callbacks write
 * into a shared state indexed by place, the login at 0 and request i at i + 1. That state is
 * turned into a record at the end, and a printer shows records in test failures.
 */
#include "MailboxRecorder.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Run {
    std::vector<int> calls;
    std::vector<Pop3Reply::Status> statuses;
    std::vector<std::string> answers;
    std::vector<int> order;
    // Places without a first answer; a repeated answer does not lower it.
    int unanswered = 0;
    QEventLoop* loop = nullptr;
};

// Reduces an Ok reply to comparable text: STAT with the numbers 2 and 320 gives "2 320", while
// LIST keeps only its second number. Other outcomes give an empty string.
std::string answerOf(MailboxRecorder::Verb verb, const Pop3Reply& reply) {
    using Verb = MailboxRecorder::Verb;
    if (!reply.ok()) {
        return {};
    }
    switch (verb) {
    case Verb::Stat:
        return std::to_string(reply.number(0)) + ' ' + std::to_string(reply.number(1));
    case Verb::List:
        return std::to_string(reply.number(1));
    case Verb::Top:
    case Verb::Retrieve:
    case Verb::Uidl:
        return reply.data.toStdString();
    case Verb::Remove:
    case Verb::Noop:
    case Verb::Quit:
        break;
    }
    return {};
}

// The call count is looked at before the status, because a place never answered still holds its
// initial Failed and would otherwise read as 'f'.
char letterOf(int calls, Pop3Reply::Status status) {
    if (calls == 0) {
        return '?';
    }
    if (calls > 1) {
        return '!';
    }
    switch (status) {
    case Pop3Reply::Status::Ok:
        return 'o';
    case Pop3Reply::Status::Refused:
        return 'r';
    case Pop3Reply::Status::Failed:
        break;
    }
    return 'f';
}

} // namespace

MailboxRecorder::Record MailboxRecorder::run(MailboxTransport& mailbox,
                                             const MailboxTransport::Options& options,
                                             const std::vector<Request>& requests,
                                             const std::function<bool()>& stalled) {
    const size_t count = requests.size() + 1;
    // Shared with the callbacks, which the mailbox may keep after the run.
    auto state = std::make_shared<Run>();
    state->calls.assign(count, 0);
    state->statuses.assign(count, Pop3Reply::Status::Failed);
    state->answers.assign(count, {});
    state->unanswered = int(count);
    const auto answered = [state](int place, Verb verb) {
        return [state, place, verb](const Pop3Reply& reply) {
            // Only the first answer sets the status and text; a repeat still enters the order, so
            // its place shows there twice.
            if (++state->calls[place] == 1) {
                state->statuses[place] = reply.status;
                state->answers[place] = answerOf(verb, reply);
                --state->unanswered;
            }
            state->order.push_back(place);
            if (state->unanswered == 0 && state->loop) {
                state->loop->quit();
            }
        };
    };

    // The login borrows Noop because its answer text is to stay empty.
    mailbox.open(options, answered(0, Verb::Noop));
    for (size_t i = 0; i < requests.size(); ++i) {
        const Request& request = requests[i];
        const MailboxTransport::Callback done = answered(int(i + 1), request.verb);
        switch (request.verb) {
        case Verb::Stat:
            mailbox.stat(done);
            break;
        case Verb::Uidl:
            mailbox.uidl(request.index, done);
            break;
        case Verb::Top:
            mailbox.top(request.index, 0, done);
            break;
        case Verb::List:
            mailbox.list(request.index, done);
            break;
        case Verb::Retrieve:
            mailbox.retrieve(request.index, request.size, done);
            break;
        case Verb::Remove:
            mailbox.remove(request.index, done);
            break;
        case Verb::Noop:
            mailbox.noop(done);
            break;
        case Verb::Quit:
            mailbox.quit(done);
            break;
        }
    }

    QEventLoop loop;
    state->loop = &loop;
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, &loop, &QEventLoop::quit);
    patience.start(patienceMs);
    QMetaObject::Connection watch;
    if (stalled) {
        // The dispatcher signals this just before it sleeps, when no event is ready. The handler
        // refers to the caller's stalled function and to the mailbox, so it is disconnected once
        // the loop ends.
        watch =
            QObject::connect(QAbstractEventDispatcher::instance(),
                             &QAbstractEventDispatcher::aboutToBlock, &loop, [&mailbox, &stalled] {
                                 if (stalled()) {
                                     mailbox.abandon();
                                 }
                             });
    }
    // With everything answered already, nothing would call quit and the loop would run until the
    // timer.
    if (state->unanswered > 0) {
        loop.exec();
    }
    QObject::disconnect(watch);
    // The loop dies with this call while the mailbox may still hold callbacks; cleared, the
    // pointer keeps a late one from reaching it.
    state->loop = nullptr;
    // A callback called twice would most likely be called soon after.
    QCoreApplication::processEvents();

    Record record;
    for (size_t place = 0; place < count; ++place) {
        // A login and a STAT answered Ok, then a refused RETR, give "oor".
        record.statuses += letterOf(state->calls[place], state->statuses[place]);
    }
    record.answers = state->answers;
    record.order = state->order;
    record.closed = mailbox.state() == MailboxTransport::State::Closed;
    return record;
}

// GoogleTest finds this by the record's type when a comparison fails. Empty answers are skipped,
// so each one shown carries its place.
void PrintTo(const MailboxRecorder::Record& record, std::ostream* os) {
    *os << "{statuses " << record.statuses << ", order";
    for (const int place : record.order) {
        *os << ' ' << place;
    }
    *os << (record.closed ? ", closed" : ", not closed") << ", left";
    for (const int number : record.left) {
        *os << ' ' << number;
    }
    *os << ", answers";
    for (size_t i = 0; i < record.answers.size(); ++i) {
        if (!record.answers[i].empty()) {
            *os << " [" << i << "] " << ::testing::PrintToString(record.answers[i]);
        }
    }
    *os << '}';
}
