#pragma once

#include "mail/Pop3Reply.h"
#include "mail/Pop3ReplyReader.h"
#include "mail/ServerEndpoint.h"

#include <QByteArrayList>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

class QSslSocket;
class TransferObserver;

// One POP3 session, driven by the Qt event loop of the thread it lives in;
// nothing in it blocks. Every request is queued, sent in order, and answered
// in order through its callback, exactly once, with a Pop3Reply:
//
//   session.open(options, onOpened);        greeting, CAPA, USER, PASS
//   session.top(1, 0, onHeader);            queued behind the login
//   session.retrieve(1, onMessage);
//   session.remove(1, {});
//   session.quit(onQuit);                   the deletions are carried out
//
// When the server lists PIPELINING in its capabilities, the commands queued
// go out in batches, up to maxCommandsInFlight unanswered at a time, of which
// at most maxMessagesInFlight RETR; otherwise one at a time. Queuing many
// requests in a row costs nothing more than the bytes of their commands:
// they leave together once control is back in the event loop. Pop3Batch
// collects the replies of such a run and waits for them.
//
// How each operation fails:
// - A -ERR answers its own request only (Refused): the session stays open and
//   the next requests go on. The exception is the login: a refused greeting,
//   USER or PASS ends the session (open() says Refused).
// - A time-out, a lost connection, a malformed answer, a stop asked through
//   the observer or abandon() end the session without QUIT, so that the
//   deletions marked in it are forgotten by the server: the request being
//   answered and every one after it fail (Failed) with the same reason, and
//   the session is Closed. It never reconnects on its own; open() starts a
//   new session.
// - A request made while no session is open or opening, or after quit(),
//   fails (Failed) without reaching the server; open() on a session that is
//   not Closed fails and leaves that session alone.
// - quit() succeeds when the server answers +OK, the only case in which it
//   carries out the deletions; its -ERR is Refused, no answer within
//   quitTimeoutMs (or the reply time-out, when shorter) is Failed. Either way
//   the session is then Closed.
// Time-outs, in milliseconds: connectTimeoutMs from the connection attempt to
// the end of the greeting; replyTimeoutMs for the first byte of each answer,
// counted from the moment that answer is the next one due; idleTimeoutMs
// between two reads within an answer. A server that accepts and then says
// nothing fails within them.
//
// Callbacks, protocol lines and the observer are only ever called from the
// event loop, never from inside the call that queued the request; they may
// queue requests, run a local event loop (a blocking Pop3Client call), or
// abandon the session, but not destroy it. The password never reaches
// onProtocolLine ("PASS ****"), nor do the data lines of TOP and RETR.
class Pop3Session : public QObject {
    Q_OBJECT

public:
    using Callback = std::function<void(const Pop3Reply& reply)>;

    // Where POP3 servers listen unless the account says otherwise.
    static constexpr int usualPort = 110;

    struct Options {
        ServerEndpoint endpoint{usualPort};
        QString userName; // neither may hold a line break
        QString password;
        int connectTimeoutMs = 30000;
        int replyTimeoutMs = -1; // -1: idleTimeoutMs
        int idleTimeoutMs = 60000;
    };

    // Bounds of a pipelined session: the server's pending answers, and with
    // them the memory of the messages on their way, stay within them.
    static constexpr int maxCommandsInFlight = 64;
    static constexpr int maxMessagesInFlight = 32;
    static constexpr int quitTimeoutMs = 2000;

    enum class State { Closed, Opening, Open, Closing };

    explicit Pop3Session(QObject* parent = nullptr);
    // Abandons the session: no QUIT, and no callback is called any more.
    ~Pop3Session() override;

    // Follows each RETR answer: workBegin(0) at its status line, work() with
    // the message bytes so far (without the server's added dots) after each
    // read, workEnd() at its end or failure. work() returning false stops:
    // the session ends as described above, with "Arrêt demandé".
    void setObserver(TransferObserver* observer);
    // Each protocol line, sent (outgoing) or received.
    std::function<void(const QString& line, bool outgoing)> onProtocolLine;

    State state() const;
    bool isOpen() const { return state() == State::Open; }
    // Those of the last CAPA; empty when the server refused it.
    QByteArrayList capabilities() const { return capabilities_; }
    bool pipelining() const { return pipelining_; }

    // Connects and logs in with USER and PASS; requests queued meanwhile wait
    // for the login and fail with it. Its reply is the answer to PASS.
    void open(const Options& options, Callback done);
    void stat(Callback done); // "+OK count octets": reply.number(0)
    void top(int index, int lines, Callback done);
    void list(int index, Callback done); // "+OK index octets": reply.number(1)
    void retrieve(int index, Callback done);
    void remove(int index, Callback done); // DELE
    void noop(Callback done);
    void quit(Callback done);
    // Drops the connection without QUIT; what is outstanding fails.
    void abandon();

private:
    enum class Step { None, Greeting, Capabilities, User, Password };
    struct Request {
        QByteArray line; // the command without its line end; none for the greeting
        QByteArray verb;
        bool multiLine = false;
        bool message = false; // RETR: counted in maxMessagesInFlight, followed by the observer
        bool quit = false;
        Step step = Step::None; // the login's own steps
        int replyTimeoutMs = 0;
        quint64 serial = 0;
        Callback done;
    };

    void enqueue(QByteArray line, bool multiLine, Callback done);
    QByteArray admit(Request request);
    void sendStep(Step step, const QByteArray& line, bool multiLine);
    void writeQueued();
    void onConnected();
    void onReadyRead();
    void readInput();
    void completeHead();
    void handleStep(Step step, const Pop3Reply& reply);
    void onSocketError();
    void connectionLost();
    void onTimeout();
    void armTimer(bool activity = false);
    void fail(const QString& reason, Pop3Reply::Status loginStatus = Pop3Reply::Status::Failed,
              const QByteArray& statusLine = {});
    void closeSocket();
    void failLater(Callback done, const QString& reason);
    void post(std::function<void()> callout);
    void logLine(const QByteArray& line, bool outgoing);
    void call(Callback done, Pop3Reply reply);
    void schedule();
    void pump();
    int replyTimeout() const;
    QString server() const { return options.endpoint.text(); }

    Options options;
    State state_ = State::Closed;
    bool quitting = false;
    QString closedReason; // of the failure that ended the last session
    QSslSocket* socket = nullptr;
    bool socketConnected = false;
    QTimer timer;
    quint64 timedSerial = 0;
    bool timedIdle = false;
    Pop3ReplyReader reader;
    QByteArray input;
    std::deque<Request> queued;   // not written yet
    std::deque<Request> inFlight; // written, answered from the front
    int messagesInFlight = 0;
    quint64 nextSerial = 1;
    Callback opened;
    QByteArrayList capabilities_;
    bool pipelining_ = false;
    TransferObserver* observer = nullptr;
    qint64 reported = 0; // the count of the message being received, last given to observer
    // What is to be called from the event loop, in order.
    std::deque<std::function<void()>> callouts;
    bool pumpScheduled = false;
    // Changes whenever a connection goes: what was queued for the old one
    // (progress, the rest of a read) is then left alone.
    quint64 generation = 0;
};
