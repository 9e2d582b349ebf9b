/*
 * Plays a POP3 server in memory, behind the transport interface, so that tests can script
 * refusals, broken connections, stray lines and pauses. A request is logged and queued under a
 * serial number; pump(), run from the event loop, answers the queue from the front and changes the
 * stored messages as a server would. Callbacks, protocol lines and observer calls go through a
 * second queue, callouts, so they reach the caller in the order they were posted and outside the
 * call that caused them. Login must come first: a request on a closed session fails, and deletions
 * take effect only at an accepted QUIT.
 */
#include "FakeMailbox.h"

#include "net/TransferObserver.h"

#include <QCryptographicHash>
#include <QPointer>
#include <algorithm>

namespace {

// What a server that strays says after an answer.
constexpr const char* strayLine = "stray line";

// The header block with its blank line, then that many lines of the body:
// what a server answers to TOP. A message without a blank line is all header.
QByteArray topOf(const QByteArray& message, int lines) {
    // With "A: 1\r\n\r\nx\r\ny\r\n" and one line asked, the blank line is found at 4, end becomes
    // 8, then 11 after the newline of x, so the first 11 bytes are returned. Asking for more lines
    // than there are gives the whole message.
    qsizetype end = message.indexOf("\r\n\r\n");
    end = end < 0 ? message.size() : end + 4;
    for (int i = 0; i < lines && end < message.size(); ++i) {
        const qsizetype next = message.indexOf('\n', end);
        end = next < 0 ? message.size() : next + 1;
    }
    return message.left(end);
}

} // namespace

FakeMailbox::FakeMailbox(const QByteArrayList& messages, QObject* parent)
    : MailboxTransport(parent) {
    for (const QByteArray& message : messages) {
        add(message);
    }
}

FakeMailbox::~FakeMailbox() {
    // Callouts not yet made are dropped, and requests still pending go with the object:
    // destruction answers nobody.
    callouts.clear();
}

// ---------------------------------------------------------------- script

void FakeMailbox::add(const QByteArray& message, qint64 listedSize) {
    // A negative listedSize means the real size. Any other value is what STAT, LIST and the RETR
    // status line announce, while the data sent stays the real bytes, so a server that misstates
    // sizes can be played.
    stored.append({message, listedSize < 0 ? message.size() : listedSize, {}});
}

void FakeMailbox::setPipelining(bool value) {
    offered = value;
}

void FakeMailbox::refuse(const QByteArray& verb, int index) {
    // A refusal stays in force for the whole life of the mailbox, unlike failures and strays,
    // which are used up by the first request they match. Index 0 refuses the verb for every
    // message.
    refusals.insert({verb, index});
}

void FakeMailbox::failAt(const QByteArray& verb, int index) {
    failures.push_back({verb, index});
}

void FakeMailbox::strayAfter(const QByteArray& verb, int index) {
    strays.push_back({verb, index});
}

void FakeMailbox::holdAt(const QByteArray& verb, int index) {
    holdArmed = true;
    // There is one hold at a time; a second call replaces the first.
    holdAt_ = {verb, index};
}

void FakeMailbox::release() {
    // Disarming matters as much as resuming: the held request is still at the front, and an armed
    // hold that matches it would stop the queue there again.
    holdArmed = false;
    holding = false;
    schedule();
}

// ------------------------------------------------------------ what it saw

int FakeMailbox::held() const {
    // Counts the request the hold stopped at and those queued behind it.
    return holding ? int(pending.size()) : 0;
}

QList<int> FakeMailbox::marked() const {
    return QList<int>(marks.begin(), marks.end());
}

QByteArrayList FakeMailbox::messages() const {
    QByteArrayList result;
    for (const Stored& message : stored) {
        result.append(message.bytes);
    }
    return result;
}

// ---------------------------------------------------------------- requests

void FakeMailbox::setObserver(TransferObserver* value) {
    observer = value;
}

FakeMailbox::State FakeMailbox::state() const {
    // From the moment QUIT is issued until it is answered the session shows as Closing, though
    // state_ itself has not changed yet.
    return state_ != State::Closed && quitting ? State::Closing : state_;
}

void FakeMailbox::open(const Options& value, Callback done) {
    // A refused open leaves the current state and any running session as they are; only the
    // callback learns of it.
    if (const QString reason = openRefusal(value); !reason.isEmpty()) {
        failLater(std::move(done), reason);
        return;
    }
    options = value;
    closedReason.clear();
    // This must come before the two requests below, since issue() turns away anything asked while
    // the state is Closed.
    state_ = State::Opening;
    quitting = false;
    pipelining_ = false;
    // The caller's callback is kept apart from the USER and PASS requests, which carry none. It is
    // called once, by the answer to PASS or by fail(), whichever comes first.
    opened = std::move(done);
    issue({"USER", 0, 0, true, 0, {}}, "USER " + options.userName.toUtf8());
    issue({"PASS", 0, 0, true, 0, {}}, "PASS ****");
}

void FakeMailbox::stat(Callback done) {
    issue({"STAT", 0, 0, false, 0, std::move(done)}, "STAT");
}

void FakeMailbox::top(int index, int lines, Callback done) {
    issue({"TOP", index, lines, false, 0, std::move(done)},
          "TOP " + QByteArray::number(index) + ' ' + QByteArray::number(lines));
}

void FakeMailbox::list(int index, Callback done) {
    issue({"LIST", index, 0, false, 0, std::move(done)}, "LIST " + QByteArray::number(index));
}

// The index is ignored: the answer lists the ids of all the messages not marked.
void FakeMailbox::uidl(int, Callback done) {
    issue({"UIDL", 0, 0, false, 0, std::move(done)}, "UIDL");
}

void FakeMailbox::retrieve(int index, qint64, Callback done) {
    issue({"RETR", index, 0, false, 0, std::move(done)}, "RETR " + QByteArray::number(index));
}

void FakeMailbox::remove(int index, Callback done) {
    issue({"DELE", index, 0, false, 0, std::move(done)}, "DELE " + QByteArray::number(index));
}

void FakeMailbox::noop(Callback done) {
    issue({"NOOP", 0, 0, false, 0, std::move(done)}, "NOOP");
}

void FakeMailbox::quit(Callback done) {
    issue({"QUIT", 0, 0, false, 0, std::move(done)}, "QUIT");
}

void FakeMailbox::abandon() {
    fail(QStringLiteral("session POP3 abandonnée"));
}

void FakeMailbox::issue(Request request, const QByteArray& line) {
    // Once QUIT is queued nothing may follow it, so QUIT is the last request in pending. After a
    // failed session the caller gets the reason of that failure, until the next open() clears it.
    if (state_ == State::Closed || quitting) {
        failLater(std::move(request.done), closedReason.isEmpty()
                                               ? QStringLiteral("pas de session POP3 ouverte")
                                               : closedReason);
        return;
    }
    commands_.append(line);
    log(line, true);
    if (request.verb == "QUIT") {
        quitting = true;
    }
    // The two login requests are left out of the counts, here and in dequeued(), so the recorded
    // maxima speak only of the caller's own requests.
    if (!request.login) {
        mostInFlight_ = std::max(mostInFlight_, ++inFlight);
        if (request.verb == "RETR") {
            mostMessagesInFlight_ = std::max(mostMessagesInFlight_, ++messagesInFlight);
        }
    }
    // Serials grow with each request and are not reset between sessions; pump() compares them to
    // tell old requests from those made during its turn.
    request.serial = nextSerial++;
    pending.push_back(std::move(request));
    schedule();
}

// An empty verb stands for any verb and index 0 for any message: {"RETR", 0} matches each RETR,
// {"RETR", 2} only that of message 2, and {"", 0} whatever comes next, USER included.
bool FakeMailbox::matches(const Command& command, const Request& request) {
    return (command.first.isEmpty() || command.first == request.verb) &&
           (command.second == 0 || command.second == request.index);
}

// ---------------------------------------------------------------- answers

// Makes the callouts due, then answers what was asked before this turn. A
// callout may run an event loop of its own, in which pump() runs again and
// goes on from where this one is.
void FakeMailbox::pump() {
    // Cleared first, so that whatever is posted during this turn, or inside a nested event loop,
    // can schedule another one.
    pumpScheduled = false;
    const quint64 askedBefore = nextSerial;
    bool answered = false;
    const QPointer<FakeMailbox> alive(this);
    for (;;) {
        if (!callouts.empty()) {
            // Taken out of the queue before it runs: a nested pump() then starts with the next
            // callout, and the function survives in this local even if it deletes the mailbox.
            const std::function<void()> callout = std::move(callouts.front());
            callouts.pop_front();
            callout();
            // The callout may have deleted the mailbox; no member can be touched after that.
            if (!alive) {
                return;
            }
            continue;
        }
        // Without pipelining a turn gives one answer: three TOP requests take three turns. With
        // it, one turn answers all three, and the callbacks of each run before the next is
        // answered. Requests issued from those callbacks have a serial of at least askedBefore and
        // wait for a later turn.
        if (pending.empty() || holding || pending.front().serial >= askedBefore ||
            (answered && !pipelining_)) {
            break;
        }
        // The request stays at the front unanswered. Callouts are looked at before this point, so
        // they are still delivered while the queue is held.
        if (holdArmed && matches(holdAt_, pending.front())) {
            holdArmed = false;
            holding = true;
            break;
        }
        answered = true;
        answerFront();
    }
    // Requests left over need a turn of their own. A held queue does not, as release() schedules
    // it.
    if (!pending.empty() && !holding) {
        schedule();
    }
}

void FakeMailbox::answerFront() {
    const auto failure = std::find_if(failures.begin(), failures.end(), [this](const Command& c) {
        return matches(c, pending.front());
    });
    if (failure != failures.end()) {
        // Used up here, so the same request succeeds when the test opens a new session and tries
        // again.
        failures.erase(failure);
        const Request& request = pending.front();
        if (request.verb == "RETR" && exists(request.index)) {
            // Cut in the middle of the message, as a connection that goes.
            log("+OK", false);
            // Posted before fail(), so that the observer sees its begin, half and end before the
            // callback reports the failure. What work() returns is of no use here, as the session
            // is ending anyway.
            post([follower = observer, half = stored.at(request.index - 1).bytes.size() / 2] {
                if (follower) {
                    follower->workBegin(0);
                    follower->work(half);
                    follower->workEnd();
                }
            });
            fail(QStringLiteral("connexion interrompue par le serveur %1").arg(server()));
        } else {
            fail(QStringLiteral("connexion au serveur %1 perdue").arg(server()));
        }
        return;
    }

    if (!strayFollows(pending.front())) {
        answerHead();
        return;
    }
    const QString reason = QStringLiteral("réponse inattendue du serveur %1 : ").arg(server()) +
                           QString::fromLatin1(strayLine);
    const Request& request = pending.front();
    const bool withData = request.verb == "TOP" || request.verb == "RETR" || request.verb == "UIDL";
    if (withData) {
        // These answers change nothing on the server: asking is only looking.
        if (const Pop3Reply reply = answer(request); reply.ok()) {
            // The last line of the data and the stray one look alike: the
            // answer is lost with the session.
            log(reply.statusLine, false);
            if (request.verb == "RETR") {
                post([follower = observer] {
                    if (follower) {
                        follower->workBegin(0);
                        follower->workEnd();
                    }
                });
            }
            // The request has not been taken from pending, so fail() gives it the reason along
            // with those behind it.
            fail(reason);
            return;
        }
    }
    // A refusal, or an answer without data, is complete in its status line and is delivered as
    // usual; the stray line then ends the session for the requests behind it. After an accepted or
    // refused QUIT the state is already Closed and fail() does nothing.
    answerHead();
    fail(reason);
}

bool FakeMailbox::strayFollows(const Request& request) {
    const auto stray = std::find_if(strays.begin(), strays.end(),
                                    [&request](const Command& c) { return matches(c, request); });
    if (stray == strays.end()) {
        return false;
    }
    strays.erase(stray);
    return true;
}

// Answers the request due first, as the server says.
void FakeMailbox::answerHead() {
    Request request = std::move(pending.front());
    pending.pop_front();
    dequeued(request);
    Pop3Reply reply = answer(request);
    log(reply.statusLine, false);
    if (request.login) {
        if (!reply.ok()) {
            // A refusal of USER ends the login at once; the PASS still queued is dropped by fail()
            // without a callback of its own.
            fail(QStringLiteral("identification refusée par %1 : %2")
                     .arg(server(), QString::fromUtf8(reply.statusLine)),
                 Pop3Reply::Status::Refused, reply.statusLine);
        } else if (request.verb == "PASS") {
            state_ = State::Open;
            // Pipelining starts only with the session, so USER and PASS are answered in separate
            // turns whatever the server offers.
            pipelining_ = offered;
            call(std::exchange(opened, {}), reply);
        }
        return;
    }
    if (request.verb == "QUIT") {
        // A refused QUIT closes the session too, but the marks are then dropped and the messages
        // stay.
        if (reply.ok()) {
            carryOutDeletions();
        }
        marks.clear();
        state_ = State::Closed;
        quitting = false;
        holding = false;
        // Tells callouts of this session that it is over, even if another one has been opened by
        // the time they run.
        ++generation;
    } else if (request.verb == "RETR" && reply.ok()) {
        // Half the message, then the whole; a stop asked at either fails the
        // message, then the session.
        post([this, follower = observer, current = generation, done = std::move(request.done),
              reply = std::move(reply)]() mutable {
            // A message of 5 bytes is reported as 2, then 5. Below 2 bytes the half would be 0 and
            // is skipped. A stop at the half also skips the report of the whole, but workEnd()
            // still comes.
            const qint64 size = reply.data.size();
            bool goOn = true;
            if (follower) {
                follower->workBegin(0);
                goOn = (size < 2 || follower->work(size / 2)) && follower->work(size);
                follower->workEnd();
            }
            // A stop counts only against the session the message came from; if that one has ended,
            // the reply stays as it was. The request has already left pending, so fail() does not
            // know it and its reply must be replaced here.
            if (!goOn && current == generation) {
                fail(QStringLiteral("Arrêt demandé"));
                reply = Pop3Reply();
                reply.error = QStringLiteral("Arrêt demandé");
            }
            if (done) {
                // Called directly, being in a callout already: this callback therefore comes
                // before the failures that fail() has just posted for the other requests.
                done(reply);
            }
        });
        return;
    }
    call(std::move(request.done), reply);
}

// Works out the reply from the script and the stored messages. DELE is the one verb that changes
// something here, by adding its mark; the closing of the session and the deletions are left to
// answerHead().
Pop3Reply FakeMailbox::answer(const Request& request) {
    Pop3Reply reply;
    const auto refused = [&](const QByteArray& statusLine) {
        reply.status = Pop3Reply::Status::Refused;
        reply.statusLine = statusLine;
        reply.error = QStringLiteral("%1 refusé : %2")
                          .arg(QString::fromLatin1(request.verb), QString::fromUtf8(statusLine));
        return reply;
    };
    // The script is asked before the message number is checked, so a scripted refusal wins over
    // "no such message".
    if (refusals.count({request.verb, request.index}) > 0 ||
        refusals.count({request.verb, 0}) > 0) {
        return refused(request.verb == "QUIT" ? "-ERR some deleted messages not removed"
                                              : "-ERR refused");
    }
    const bool numbered = request.verb == "TOP" || request.verb == "LIST" ||
                          request.verb == "RETR" || request.verb == "DELE";
    // A message marked in this session counts as missing, so a second DELE of the same number is
    // refused.
    if (numbered && !exists(request.index)) {
        return refused("-ERR no such message");
    }
    reply.status = Pop3Reply::Status::Ok;
    const Stored* message = numbered ? &stored.at(request.index - 1) : nullptr;
    if (request.verb == "PASS") {
        reply.statusLine = "+OK logged in";
    } else if (request.verb == "STAT") {
        int count = 0;
        qint64 octets = 0;
        // Marked messages drop out of the totals at once, but the others keep their numbers: with
        // 2 of 3 marked, STAT counts two messages, still numbered 1 and 3.
        for (int i = 1; i <= stored.size(); ++i) {
            if (exists(i)) {
                ++count;
                octets += stored.at(i - 1).listedSize;
            }
        }
        reply.statusLine = "+OK " + QByteArray::number(count) + ' ' + QByteArray::number(octets);
    } else if (request.verb == "LIST") {
        reply.statusLine = "+OK " + QByteArray::number(request.index) + ' ' +
                           QByteArray::number(message->listedSize);
    } else if (request.verb == "TOP") {
        reply.statusLine = "+OK";
        reply.data = topOf(message->bytes, request.lines);
    } else if (request.verb == "UIDL") {
        // The status set to Ok above is overwritten by the refusal.
        if (!offersUidl) {
            return refused("-ERR unknown command");
        }
        reply.statusLine = "+OK";
        for (int i = 1; i <= stored.size(); ++i) {
            if (exists(i)) {
                reply.data += QByteArray::number(i) + ' ' + uidOf(i) + "\r\n";
            }
        }
    } else if (request.verb == "RETR") {
        reply.statusLine = "+OK " + QByteArray::number(message->listedSize) + " octets";
        reply.data = message->bytes;
    } else if (request.verb == "DELE") {
        marks.insert(request.index);
        reply.statusLine = "+OK marked";
    } else if (request.verb == "QUIT") {
        reply.statusLine = "+OK bye";
    } else {
        reply.statusLine = "+OK";
    }
    return reply;
}

// A unique id that stays with the message from one session to the next, as
// a server's does: its bytes, and how many copies of them come before it,
// say which message it is.
QByteArray FakeMailbox::uidOf(int index) const {
    const Stored& message = stored.at(index - 1);
    // An id stored with the message takes precedence over the computed one.
    if (!message.uid.isEmpty()) {
        return message.uid;
    }
    int copies = 0;
    // For messages A, B, A the third gets the suffix -1 and the others -0. Marked messages are
    // counted too, so marking the first A does not change the id of the other during the session.
    for (int i = 1; i < index; ++i) {
        copies += stored.at(i - 1).bytes == message.bytes ? 1 : 0;
    }
    return QCryptographicHash::hash(message.bytes, QCryptographicHash::Sha1).toHex().left(20) +
           '-' + QByteArray::number(copies);
}

void FakeMailbox::carryOutDeletions() {
    // Highest number first, because each removal shifts the messages after it. With 1 and 3 marked
    // out of three, positions 2 and then 0 are removed; the other way round, position 2 would no
    // longer exist.
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        stored.removeAt(*mark - 1);
    }
}

bool FakeMailbox::exists(int index) const {
    // Message numbers start at 1, as in POP3, while positions in stored start at 0.
    return index >= 1 && index <= stored.size() && marks.count(index) == 0;
}

// ---------------------------------------------------------------- failures

// Ends the session without QUIT: every request outstanding fails with the
// reason, and so does the login when it is under way (with loginStatus).
void FakeMailbox::fail(const QString& reason, Pop3Reply::Status loginStatus,
                       const QByteArray& statusLine) {
    // Makes a second failure harmless: the first reason stands and no callback is called twice.
    if (state_ == State::Closed) {
        return;
    }
    // All state is reset before any answer is posted, so a callback that opens a new session
    // starts from a closed mailbox with an empty queue.
    std::deque<Request> lost = std::move(pending);
    pending.clear();
    inFlight = 0;
    messagesInFlight = 0;
    state_ = State::Closed;
    quitting = false;
    holding = false;
    ++generation;
    closedReason = reason;
    // Without QUIT the server deletes nothing, so the marks are simply forgotten.
    marks.clear();
    Pop3Reply failure;
    failure.error = reason;
    // The login callback is posted ahead of those of the requests queued behind it. Only it
    // receives loginStatus and the status line; the others get the plain failure.
    if (opened) {
        Pop3Reply login = failure;
        login.status = loginStatus;
        login.statusLine = statusLine;
        call(std::exchange(opened, {}), login);
    }
    for (Request& request : lost) {
        if (!request.login) {
            call(std::move(request.done), failure);
        }
    }
}

// Undoes what issue() counted, for a request answered in the normal way; fail() resets both
// counters instead.
void FakeMailbox::dequeued(const Request& request) {
    if (!request.login) {
        --inFlight;
        if (request.verb == "RETR") {
            --messagesInFlight;
        }
    }
}

// Even a request turned away at once is answered from the event loop, so callers need not expect
// their callback inside the call they are making.
void FakeMailbox::failLater(Callback done, const QString& reason) {
    Pop3Reply reply;
    reply.error = reason;
    call(std::move(done), reply);
}

// ---------------------------------------------------------------- callouts

void FakeMailbox::call(Callback done, const Pop3Reply& reply) {
    if (done) {
        post([done = std::move(done), reply] { done(reply); });
    }
}

void FakeMailbox::log(const QByteArray& line, bool outgoing) {
    // The handler is looked up when the line is delivered, not when it is logged, so one set or
    // removed in between is honoured.
    post([this, text = QString::fromUtf8(line), outgoing] {
        if (onProtocolLine) {
            onProtocolLine(text, outgoing);
        }
    });
}

void FakeMailbox::post(std::function<void()> callout) {
    callouts.push_back(std::move(callout));
    schedule();
}

void FakeMailbox::schedule() {
    // However much is posted or issued before the next turn, one pump() is queued for it.
    if (!pumpScheduled) {
        pumpScheduled = true;
        // The queued call has the mailbox as its context, so Qt discards it if the mailbox is
        // destroyed first. Nothing is answered unless an event loop runs.
        QMetaObject::invokeMethod(
            this, [this] { pump(); }, Qt::QueuedConnection);
    }
}
