#pragma once

#include "pop3/MailboxTransport.h"
// The default transport; the account names its usual port through it.
#include "net/ServerEndpoint.h"
#include "net/TransferFailure.h"
#include "pop3/Pop3Session.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class TransferObserver;

// A POP3 account's client: its settings, and a call-and-wait interface on
// its mailbox transport, a Pop3Session unless it is handed another (the
// tests hand it one in memory). Each blocking call queues its request and
// runs a local event loop until the answer (windows keep painting
// meanwhile); session() gives the asynchronous interface, and Pop3Batch many
// requests at once.
//
// How the calls fail: every one returns false (or -1, or a Download other
// than Ok) and puts the reason in *error; nothing throws.
// - A refusal by the server (-ERR) fails that call only: the session stays
//   open, and the caller may go on, delete other messages and end with
//   disconnect(), which carries out those deletions. This holds for
//   headers() and download() (Refused) as for every other command; only a
//   refused login leaves no session.
// - A transfer failure, a time-out or a stop asked through the observer ends
//   the session without QUIT, so that the server forgets the deletions
//   marked in it: download() says Failed, connected() is false, and every
//   later call fails until connect() opens a new session. The client never
//   reconnects on its own.
// - disconnect() ends the session with QUIT and is true only when the server
//   answered +OK, the one case in which it carries out the deletions: false
//   with the reason on -ERR or without an answer within two seconds (or the
//   reply time-out, when shorter). True when no session is open.
// - abandon(), like destroying the client, drops the connection without QUIT.
class Pop3Client {
public:
    Pop3Client();
    explicit Pop3Client(std::unique_ptr<MailboxTransport> transport);
    ~Pop3Client();
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;

    // Read by connect(); a change applies to the next session.
    ServerEndpoint endpoint{MailboxTransport::usualPort};
    QString userName; // neither may hold a line break
    QString password;
    // A server that does not answer within these many milliseconds ends the
    // call with an error rather than freezing the program: connecting up to
    // the end of the greeting; the first byte of each answer (-1: the idle
    // time-out); between two reads within an answer.
    int connectTimeoutMs = 30000;
    int replyTimeoutMs = -1;
    int idleTimeoutMs = 60000;

    // Receives the progress of downloads; may be null.
    void setObserver(TransferObserver* observer);
    // Each protocol line, sent (outgoing true) or received, for the console.
    // The password never appears in it.
    std::function<void(const QString& line, bool outgoing)> onProtocolLine;

    // Takes the place of the transport (null: a new Pop3Session), settings,
    // observer and protocol lines kept; the one it replaces goes, its
    // session abandoned without QUIT.
    void setTransport(std::unique_ptr<MailboxTransport> transport);
    // The asynchronous interface, for queuing many requests at once.
    MailboxTransport& session() { return *session_; }
    MailboxTransport::Options options() const;
    // connect() without the wait.
    void open(MailboxTransport::Callback done);

    bool connected() const;
    // Greeting, CAPA, USER and PASS; true at once when a session is open.
    bool connect(QString* error);
    // STAT: the number of waiting messages.
    bool count(int* messages, QString* error);
    // TOP i 0: the header of message i, as the server sends it.
    bool headers(int index, QByteArray* header, QString* error);
    // LIST i: the size in bytes; -1 when the reply holds no size or fails.
    qint64 size(int index, QString* error);
    enum class Download { Ok, Refused, Failed };
    // RETR i: the whole message, bytes as the server sent them but for its
    // added dots. Refused when the server answers -ERR (the session goes
    // on), Failed on a transfer error, a time-out or a stop (the session is
    // over, ended without QUIT).
    Download download(int index, QByteArray* message, QString* error);
    // DELE i: marks the message for deletion at the end of the session.
    bool deleteMessage(int index, QString* error);
    bool disconnect(QString* error = nullptr);
    void abandon();
    // Why the last call failed, as a cause for the boxes (what *error said
    // is its reason); None when it succeeded.
    const TransferFailure& lastFailure() const { return failure; }

private:
    bool succeeded(const Pop3Reply& reply, QString* error);
    void setError(QString* error, const QString& text);

    std::unique_ptr<MailboxTransport> session_;
    TransferFailure failure;
    TransferObserver* observer = nullptr;
};
