#pragma once

#include "pop3/MailboxTransport.h"
#include "pop3/Pop3AnswerClock.h"
#include "pop3/Pop3Callouts.h"
#include "pop3/Pop3FailureWords.h"
#include "pop3/Pop3Login.h"
#include "pop3/Pop3Reply.h"
#include "pop3/Pop3RequestQueue.h"
#include "pop3/Pop3TlsTrust.h"

#include <QByteArrayList>
#include <QObject>
#include <deque>
#include <functional>

class QSslSocket;
class TransferObserver;

// The mailbox on the network: a POP3 session over a QSslSocket, under the
// contract of MailboxTransport. open() reads the greeting, asks CAPA, then
// logs in with USER and PASS, one command at a time whatever the server
// supports. With the endpoint's security StartTls it says STLS after the
// first CAPA (failing when the server does not list it or refuses it), makes
// the TLS handshake, and asks CAPA again, since what the server offers may
// change once encrypted; with Implicit the handshake comes before the
// greeting. Either way USER and PASS only ever go over TLS, and the
// certificate is checked against the authorities of TrustStore and the host
// name (Pop3TlsTrust); a failure says its cause in
// ServerEndpoint::secureFailure's words. The login's steps are decided by
// Pop3Login, the requests kept and written in order by Pop3RequestQueue, the
// words of each failure said by Pop3FailureWords, and the callbacks made from
// the event loop by Pop3Callouts.
//
// When the server lists PIPELINING in its capabilities, the commands queued
// go out in batches, up to maxCommandsInFlight unanswered at a time, of which
// at most maxMessagesInFlight RETR; otherwise one at a time. The requests
// queued in a row leave together once control is back in the event loop.
// QUIT alone waits until every answer before it has come: a failure found in
// them (stray bytes, an answer past its bound, a stop) then still ends the
// session without it, as MailboxTransport says.
//
// Time-outs, in milliseconds: connectTimeoutMs from the connection attempt to
// the end of the greeting (with implicit TLS, the handshake included), and
// the reply time-out for the handshake after STLS; replyTimeoutMs for the
// first byte of each answer, counted from the moment that answer is the next
// one due; idleTimeoutMs between two reads within an answer. A server that
// accepts and then says nothing fails within them, as one that no longer
// answers. QUIT waits quitTimeoutMs at most (or the reply time-out, when
// shorter). Beside them each answer has a deadline from the moment it is
// due (Pop3AnswerClock): the reply time-out, and its size at
// floorBytesPerSecond (the size LIST announced for RETR, else its bound, and
// never less than the reply time-out), so that a server that drips fails
// too ("le serveur ... envoie trop lentement", NoAnswer: it is a time-out,
// which a slow path may cause as well as a faulty server).
//
// Every answer is read within its bound (MailboxTransport): past it the
// session fails at once, cause ServerFault, "réponse du serveur ... trop
// longue (VERB)", and nothing more is read. So it does when bytes come
// while no answer is due, or when the bytes after a multi-line answer, in
// the same read, cannot start the next answer ("réponse inattendue du
// serveur ... : bytes"): that answer fails too, since a message with a line
// "." its server forgot to double looks just like it.
class Pop3Session : public MailboxTransport {
    Q_OBJECT

public:
    static constexpr int quitTimeoutMs = 2000;

    explicit Pop3Session(QObject* parent = nullptr);
    // Abandons the session: no QUIT, and no callback is called any more.
    ~Pop3Session() override;

    // The observer follows the reads of each RETR answer.
    void setObserver(TransferObserver* observer) override;

    State state() const override;
    // Those of the last CAPA; empty when the server refused it.
    QByteArrayList capabilities() const { return login.capabilities(); }
    bool pipelining() const override { return login.pipelining(); }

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
    using Step = Pop3RequestQueue::Step;
    using Request = Pop3RequestQueue::Request;

    void enqueue(QByteArray line, bool multiLine, Callback done, qint64 limit = shortAnswerLimit,
                 qint64 deadlineBytes = -1);
    void sendStep(Step step, const QByteArray& line, bool multiLine);
    void writeQueued();
    void onConnected();
    void expectGreeting();
    void startHandshake();
    void onEncrypted();
    void onReadyRead();
    void readInput();
    void completeHead();
    void handleStep(Step step, const Pop3Reply& reply);
    void follow(const Pop3Login::Next& next, const Pop3Reply& reply);
    void onSocketError();
    void connectionLost();
    void onTimeout(Pop3AnswerClock::Expiry expiry);
    void armTimer(bool activity = false);
    void fail(const QString& reason, Pop3Reply::Status loginStatus = Pop3Reply::Status::Failed,
              const QByteArray& statusLine = {});
    // The same with the cause the boxes tell; the one above gives Other, or
    // what its reason says (a secure connection's failure, a stop).
    void fail(TransferFailure::Cause cause, const QString& reason,
              Pop3Reply::Status loginStatus = Pop3Reply::Status::Failed,
              const QByteArray& statusLine = {});
    void closeSocket();
    void failLater(Callback done, const QString& reason, TransferFailure failure = {});
    void post(std::function<void()> callout);
    void logLine(const QByteArray& line, bool outgoing);
    void call(Callback done, Pop3Reply reply);
    void turn();
    int replyTimeout() const;

    Options options;
    State state_ = State::Closed;
    bool quitting = false;
    QString closedReason; // of the failure that ended the last session
    TransferFailure closedFailure;
    QSslSocket* socket = nullptr;
    bool socketConnected = false;
    // STLS was answered +OK: the handshake starts once that answer is read.
    bool startTlsAccepted = false;
    bool handshaking = false;
    Pop3TlsTrust tls;
    Pop3FailureWords words;
    Pop3AnswerClock clock;
    QByteArray input;
    Pop3RequestQueue requests;
    Pop3Login login;
    Callback opened;
    TransferObserver* observer = nullptr;
    qint64 reported = 0; // the count of the message being received, last given to observer
    Pop3Callouts callouts;
    // Changes whenever a connection goes: what was queued for the old one
    // (progress, the rest of a read) is then left alone.
    quint64 generation = 0;
};
