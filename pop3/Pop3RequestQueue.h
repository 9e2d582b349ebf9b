#pragma once

#include "pop3/MailboxTransport.h"
#include "pop3/Pop3ReplyReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <deque>
#include <functional>

// The requests of a POP3 session, from the moment they are queued until
// their answer is read: those not written yet, and those written, answered
// from the front, with the reader of the answer due first. Each request
// carries the bound of its answer and its times: the reply time-out (the
// shorter quit time-out for QUIT) and a deadline for its size at the floor
// throughput (Pop3AnswerClock::deadlineFor).
//
// takeBatch() gives what may be written now: on a pipelining server as many
// as keep maxCommandsInFlight unanswered at most, of which at most
// maxMessagesInFlight RETR, otherwise one at a time; while answers are due,
// a few commands wait until a batch of smallestBatch may leave together.
// QUIT waits until every answer before it is in, since a server that reads
// it deletes what was marked, whatever the client found wrong meanwhile. The
// login's steps go out at once, one at a time (admitStep()).
//
// A multi-line answer is handed over only once the bytes that came after it
// may start the next answer due (mayFollowHead()): a message with a line "."
// its server forgot to double looks just like its end followed by stray
// bytes.
class Pop3RequestQueue {
public:
    using Callback = MailboxTransport::Callback;

    // The login's own steps; None for the caller's commands.
    enum class Step { None, Greeting, Capabilities, StartTls, User, Password };
    struct Request {
        QByteArray line; // the command without its line end; none for the greeting
        QByteArray verb;
        bool multiLine = false;
        bool message = false; // RETR: counted in maxMessagesInFlight, followed by the observer
        bool quit = false;
        Step step = Step::None;
        qint64 limit = MailboxTransport::shortAnswerLimit; // the most bytes its answer may hold
        int replyTimeoutMs = 0;
        int deadlineMs = -1; // from the moment its answer is due; none when negative
        quint64 serial = 0;
        Callback done;
    };

    // A few commands at a time would each cost a write of their own: while
    // answers are due, a pipelined session waits for room for this many.
    static constexpr int smallestBatch = 8;

    // The word of a command or of a capability line, in capitals.
    static QByteArray verbOf(const QByteArray& line);

    // written is told of each line that leaves, as the log may show it (PASS
    // without the password).
    explicit Pop3RequestQueue(std::function<void(const QByteArray& line)> written);

    // The times of the requests made from now on: the reply time-out, that
    // of QUIT, and the throughput the deadlines count on.
    void setTimes(int replyTimeoutMs, int quitTimeoutMs, qint64 floorBytesPerSecond);

    // Queues a command of the caller: its answer may hold limit bytes, and its
    // deadline counts deadlineBytes, or the limit when negative.
    const Request& push(QByteArray line, bool multiLine, Callback done, qint64 limit,
                        qint64 deadlineBytes);
    // The bytes of the commands that may leave now, moved among those
    // awaiting their answer; empty when none may.
    QByteArray takeBatch(bool pipelining);
    // A step of the login, awaiting its answer at once: the bytes to write.
    QByteArray admitStep(Step step, const QByteArray& line, bool multiLine);
    // The greeting, which the server sends unasked.
    void expectGreeting();

    bool hasQueued() const { return !queued.empty(); }
    bool awaiting() const { return !inFlight.empty(); }
    // The request whose answer is due first; only while awaiting().
    const Request& head() const { return inFlight.front(); }
    // The answer due first is a message whose +OK came.
    bool messageUnderWay() const;
    // Whether the bytes read after the answer due first may come before the
    // next one: nothing yet, or the start of the answer due next.
    bool mayFollowHead(QByteArrayView bytes) const;

    Pop3ReplyReader& reader() { return reader_; }
    const Pop3ReplyReader& reader() const { return reader_; }

    // The request due first, once its answer is taken out of the reader,
    // which then starts on the next one.
    Request takeHead();
    // Every request outstanding, those awaiting their answer first; the
    // queue is then empty, and the reader expects nothing.
    std::deque<Request> takeAll();

private:
    QByteArray admit(Request request);
    void startReader(const Request& request);

    std::function<void(const QByteArray& line)> written;
    int replyTimeoutMs = 1;
    int quitTimeoutMs = 1;
    qint64 floorBytesPerSecond = 0;
    Pop3ReplyReader reader_;
    std::deque<Request> queued;   // not written yet
    std::deque<Request> inFlight; // written, answered from the front
    int messagesInFlight = 0;
    quint64 nextSerial = 1;
};
