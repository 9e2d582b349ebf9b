#pragma once

#include "pop3/MailboxTransport.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <deque>
#include <functional>
#include <set>
#include <utility>

// A POP3 mailbox in memory, for the tests of what drives a MailboxTransport
// (the reception, Pop3Client) without a server. It keeps the transport's
// contract: each request answered once, in order, from the event loop and
// never inside the call; a -ERR refuses its own request only; a lost
// connection, stray bytes after an answer, a stop asked through the observer
// or abandon() fail every request outstanding and forget the deletions. It
// has no time-outs: an answer held waits for release() or abandon().
//
// Its messages are numbered from 1 as a server numbers them. DELE marks
// one; only a QUIT answered +OK takes the marked ones out, so that a test
// reads what is left with messages(). A message marked or out of range is
// answered "-ERR no such message", as a server does.
//
// It answers on each turn of the event loop what was asked before that
// turn: all of it when it pipelines, one request when it does not. It
// records every command that reached it, in order, as the network session
// would send it ("USER jean", "PASS ****", "TOP 3 0", "RETR 3", "QUIT"),
// and the most requests outstanding at once.
//
// The script names a command by its verb ("USER", "PASS", "STAT", "TOP",
// "LIST", "RETR", "DELE", "NOOP", "QUIT") and a message number, 0 for any
// (or for the verbs without one).
class FakeMailbox : public MailboxTransport {
public:
    explicit FakeMailbox(const QByteArrayList& messages = {}, QObject* parent = nullptr);
    ~FakeMailbox() override;

    // ------------------------------------------------------------ script
    // listedSize is what LIST says, -1 for the size of the bytes: a larger
    // one stands for an answer cut short.
    void add(const QByteArray& message, qint64 listedSize = -1);
    // Whether the sessions opened from now on pipeline; off at first.
    void setPipelining(bool offered);
    // Whether UIDL is answered (each message's id made from its bytes, or
    // the one given to setUid); on at first.
    void setUidl(bool offer) { offersUidl = offer; }
    void setUid(int index, const QByteArray& uid) { stored[index - 1].uid = uid; }
    // -ERR to that command, in every session; a refused USER or PASS is a
    // refused login.
    void refuse(const QByteArray& verb, int index = 0);
    // The connection goes when that command is to be answered, once: the
    // command and every one after it fail. At a RETR, half the message comes
    // first, through the observer.
    void failAt(const QByteArray& verb, int index = 0);
    // A line that starts no answer follows the answer to that command, once:
    // the session ends as the network one ends it. A +OK with data (TOP,
    // RETR, UIDL) fails too, since its end cannot be told from the stray
    // bytes; a one-line answer stands, and every request after it fails.
    void strayAfter(const QByteArray& verb, int index = 0);
    // From that command on (an empty verb: from the next one), nothing is
    // answered until release(); once.
    void holdAt(const QByteArray& verb = {}, int index = 0);
    void release();

    // ------------------------------------------------------ what it saw
    QByteArrayList commands() const { return commands_; }
    // The most requests asked and not yet answered at any moment, and the
    // most RETR among them; the login's own steps are not counted.
    int mostInFlight() const { return mostInFlight_; }
    int mostMessagesInFlight() const { return mostMessagesInFlight_; }
    // The requests waiting behind a hold.
    int held() const;
    // The numbers marked by DELE in the session under way.
    QList<int> marked() const;
    // The messages on the server: all but those of a QUIT answered +OK.
    QByteArrayList messages() const;
    // Those of the last open().
    Options lastOptions() const { return options; }

    // --------------------------------------------------------- transport
    void setObserver(TransferObserver* observer) override;
    State state() const override;
    bool pipelining() const override { return pipelining_; }
    void open(const Options& options, Callback done) override;
    void stat(Callback done) override;
    void top(int index, int lines, Callback done) override;
    void list(int index, Callback done) override;
    void uidl(int messages, Callback done) override;
    void retrieve(int index, qint64 announcedSize, Callback done) override;
    void remove(int index, Callback done) override;
    void noop(Callback done) override;
    void quit(Callback done) override;
    void abandon() override;

private:
    struct Stored {
        QByteArray bytes;
        qint64 listedSize = -1;
        QByteArray uid; // empty: one made from the bytes
    };
    QByteArray uidOf(int index) const;
    struct Request {
        QByteArray verb;
        int index = 0;
        int lines = 0; // TOP
        bool login = false;
        quint64 serial = 0;
        Callback done;
    };
    using Command = std::pair<QByteArray, int>;

    void issue(Request request, const QByteArray& line);
    static bool matches(const Command& command, const Request& request);
    void pump();
    void answerFront();
    bool strayFollows(const Request& request);
    void answerHead();
    Pop3Reply answer(const Request& request);
    void carryOutDeletions();
    bool exists(int index) const;
    void fail(const QString& reason, Pop3Reply::Status loginStatus = Pop3Reply::Status::Failed,
              const QByteArray& statusLine = {});
    void dequeued(const Request& request);
    void failLater(Callback done, const QString& reason);
    void call(Callback done, const Pop3Reply& reply);
    void log(const QByteArray& line, bool outgoing);
    void post(std::function<void()> callout);
    void schedule();
    QString server() const { return options.endpoint.text(); }

    QList<Stored> stored;
    bool offered = false;
    bool offersUidl = true;
    std::set<Command> refusals;
    std::deque<Command> failures;
    std::deque<Command> strays;
    bool holdArmed = false;
    Command holdAt_;
    bool holding = false;

    Options options;
    State state_ = State::Closed;
    bool quitting = false;
    bool pipelining_ = false;
    QString closedReason; // of the failure that ended the last session
    Callback opened;
    std::set<int> marks;
    TransferObserver* observer = nullptr;

    std::deque<Request> pending; // asked, not answered, in order
    quint64 nextSerial = 1;
    int inFlight = 0;
    int messagesInFlight = 0;
    int mostInFlight_ = 0;
    int mostMessagesInFlight_ = 0;
    QByteArrayList commands_;

    std::deque<std::function<void()>> callouts; // to be made from the event loop, in order
    bool pumpScheduled = false;
    // Changes whenever a session ends: a stop asked in a callout made for an
    // earlier session leaves the next one alone.
    quint64 generation = 0;
};
