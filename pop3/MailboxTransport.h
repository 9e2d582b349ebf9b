#pragma once

#include "net/ServerEndpoint.h"
#include "pop3/Pop3Reply.h"

#include <QObject>
#include <QString>
#include <functional>

class TransferObserver;

// A POP3 mailbox as the reception and Pop3Client drive it: one session with
// a server, driven by the Qt event loop of the thread it lives in; nothing in
// it blocks. Pop3Session is the one on the network; the tests have one in
// memory. Every request is queued, sent in order, and answered in order
// through its callback, exactly once, with a Pop3Reply:
//
//   mailbox.open(options, onOpened);        the login
//   mailbox.top(1, 0, onHeader);            queued behind the login
//   mailbox.retrieve(1, size, onMessage);
//   mailbox.remove(1, {});
//   mailbox.quit(onQuit);                   the deletions are carried out
//
// A mailbox that pipelines (pipelining(), known once open) has many requests
// at the server at once, never more than maxCommandsInFlight unanswered, of
// which maxMessagesInFlight RETR, and QUIT only once every answer before it
// has come; otherwise one at a time. Either way,
// queuing many requests in a row costs nothing more than the bytes of their
// commands, and a caller gains nothing by having more than
// maxMessagesInFlight messages on their way. Pop3Batch collects the replies
// of such a run and waits for them.
//
// How each operation fails:
// - A -ERR answers its own request only (Refused): the session stays open and
//   the next requests go on. The exception is the login: a refused greeting,
//   USER or PASS ends the session (open() says Refused).
// - A lost connection, a malformed answer, an answer past its bound or its
//   deadline, bytes that follow a multi-line answer and start no answer (the
//   answer before them is then failed too: it cannot be told from the stray
//   bytes), a server that no longer answers,
//   a stop asked through the observer or abandon() end the session without
//   QUIT, so that the deletions marked in it are forgotten by the server: the
//   request being answered and every one after it fail (Failed) with the
//   same reason, and the session is Closed. It never reconnects on its own;
//   open() starts a new session.
// - A request made while no session is open or opening, or after quit(),
//   fails (Failed) without reaching the server; open() on a session that is
//   not Closed fails and leaves that session alone.
// - quit() succeeds when the server answers +OK, the only case in which it
//   carries out the deletions; its -ERR is Refused, no answer is Failed.
//   Either way the session is then Closed.
//
// Callbacks, protocol lines and the observer are only ever called from the
// event loop, never from inside the call that queued the request; they may
// queue requests, run a local event loop (a blocking Pop3Client call), or
// abandon the session, but not destroy it. The password never reaches
// onProtocolLine ("PASS ****"), nor do the data lines of TOP and RETR.
//
// It is a QObject so that whoever waits for its answers (Pop3Batch) sees it
// go; destroying it abandons the session, and no callback is called any more.
class MailboxTransport : public QObject {
public:
    using Callback = std::function<void(const Pop3Reply& reply)>;

    // Where POP3 servers listen unless the account says otherwise: 110 in
    // clear and with STLS, 995 with TLS from the first byte.
    static constexpr int usualPort = 110;
    static constexpr int usualTlsPort = 995;
    static constexpr int usualPortFor(ServerEndpoint::Security security) {
        return security == ServerEndpoint::Security::Implicit ? usualTlsPort : usualPort;
    }

    struct Options {
        // With endpoint.security StartTls, a server that does not list STLS,
        // or refuses it, ends the login before USER; with either TLS mode a
        // failed handshake or certificate check does, with the cause.
        ServerEndpoint endpoint{usualPort};
        QString userName; // neither may hold a line break
        QString password;
        // In milliseconds; how each is counted is the network session's
        // business (Pop3Session).
        int connectTimeoutMs = 30000;
        int replyTimeoutMs = -1; // -1: idleTimeoutMs
        int idleTimeoutMs = 60000;
        // Each answer must be whole within the reply time-out plus its
        // bound (announced size, or its limit) at this throughput: a server
        // that drips a byte now and then cannot hold a session for ever.
        qint64 floorBytesPerSecond = 8 * 1024;
    };

    // Bounds of a pipelined session: the server's pending answers, and with
    // them the memory of the messages on their way, stay within them.
    static constexpr int maxCommandsInFlight = 64;
    static constexpr int maxMessagesInFlight = 32;

    // Bounds of what a server may send, so that a server or anyone on the
    // path before TLS cannot fill the memory: past its bound an answer ends
    // the session (Failed, cause ServerFault, "réponse du serveur trop
    // longue"), and nothing marked in it is deleted. Every answer that is not
    // bounded below (CAPA, the status lines, LIST, STAT) is bounded by
    // shortAnswerLimit.
    static constexpr qint64 shortAnswerLimit = 64 * 1024;
    static constexpr qint64 maxHeaderAnswer = 4 * 1024 * 1024 + shortAnswerLimit;
    static constexpr qint64 uidlBytesPerMessage = 80; // "index id\r\n", an id being 70 at most
    static constexpr qint64 maxUnannouncedMessage = 256 * 1024 * 1024;

    enum class State { Closed, Opening, Open, Closing };

    explicit MailboxTransport(QObject* parent = nullptr) : QObject(parent) {}
    ~MailboxTransport() override = default;

    // Follows each RETR answer: workBegin(0) at its status line, work() with
    // the message bytes so far (without the server's added dots) as they
    // come, workEnd() at its end or failure. work() returning false stops:
    // the session ends as described above, with "Arrêt demandé".
    virtual void setObserver(TransferObserver* observer) = 0;
    // Each protocol line, sent (outgoing) or received.
    std::function<void(const QString& line, bool outgoing)> onProtocolLine;

    virtual State state() const = 0;
    bool isOpen() const { return state() == State::Open; }
    // Whether the server takes commands before it has answered the earlier
    // ones; known once the session is open.
    virtual bool pipelining() const = 0;

    // Connects and logs in; requests queued meanwhile wait for the login and
    // fail with it. Its reply is the answer to PASS.
    virtual void open(const Options& options, Callback done) = 0;
    virtual void stat(Callback done) = 0; // "+OK count octets": reply.number(0)
    // Its answer is bounded by maxHeaderAnswer: a header is never longer.
    virtual void top(int index, int lines, Callback done) = 0;
    virtual void list(int index, Callback done) = 0; // "+OK index octets": reply.number(1)
    // The whole unique-id listing ("UIDL" without argument): data holds the
    // lines "index id" as the server sent them. messages is the count STAT
    // gave; the answer may hold at most uidlBytesPerMessage a message beyond
    // shortAnswerLimit. A server without UIDL answers -ERR (Refused).
    virtual void uidl(int messages, Callback done) = 0;
    // announcedSize is what LIST said (-1 when unknown): the answer may hold
    // at most twice that beyond shortAnswerLimit (a message counted with LF
    // line ends and sent with CRLF), or maxUnannouncedMessage without it. Its
    // deadline grows with the size, at floorBytesPerSecond (Options).
    virtual void retrieve(int index, qint64 announcedSize, Callback done) = 0;
    virtual void remove(int index, Callback done) = 0; // DELE
    virtual void noop(Callback done) = 0;
    virtual void quit(Callback done) = 0;
    // Drops the connection without QUIT; what is outstanding fails.
    virtual void abandon() = 0;

protected:
    // Why open() cannot start: a session already under way, or settings that
    // cannot make one; empty when it can.
    QString openRefusal(const Options& options) const {
        if (state() != State::Closed) {
            return QStringLiteral("une session POP3 est déjà ouverte");
        }
        return options.endpoint.unusableReason(QStringLiteral("POP3"), options.userName,
                                               options.password);
    }
};
