#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class TransferObserver;

// A POP3 client session on libcurl: one easy handle holds one session (one
// login) across calls. Every operation returns false on failure and puts the
// reason in *error; nothing throws. Deletions marked with deleteMessage() are
// carried out by the server only when disconnect() ends the session with
// QUIT; abandon() drops the connection without QUIT, so they are not.
class Pop3Client {
public:
    Pop3Client();
    ~Pop3Client();
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;

    QString host;
    int port = 110;
    QString userName;
    QString password;
    // A server that does not answer within these many milliseconds ends the
    // call with an error rather than freezing the program.
    int connectTimeoutMs = 30000;
    int idleTimeoutMs = 60000;

    // Receives the progress of downloads; may be null.
    void setObserver(TransferObserver* observer);
    // Each protocol line, sent (outgoing true) or received, for the console.
    // The password never appears in it.
    std::function<void(const QString& line, bool outgoing)> onProtocolLine;

    bool connected() const;
    // Greeting, USER and PASS.
    bool connect(QString* error);
    // STAT: the number of waiting messages.
    bool count(int* messages, QString* error);
    // TOP i 0: the header of message i, as the server sends it.
    bool headers(int index, QByteArray* header, QString* error);
    // LIST i: the size in bytes; -1 when the reply holds no size or fails.
    qint64 size(int index, QString* error);
    enum class Download { Ok, Refused, Failed };
    // RETR i: the whole message. Refused when the server answers -ERR,
    // Failed on a transfer error or an abort; after either the session is
    // over (ended without QUIT).
    Download download(int index, QByteArray* message, QString* error);
    // DELE i: marks the message for deletion at the end of the session.
    bool deleteMessage(int index, QString* error);
    // QUIT: ends the session; the server carries out the deletions. False,
    // with the reason in *error, when the server refuses QUIT (the deletions
    // are then not carried out) or the connection breaks before its answer.
    // True when no session is open.
    bool disconnect(QString* error = nullptr);
    // Drops the connection without QUIT: the marked deletions are forgotten.
    void abandon();

private:
    struct Session;
    std::unique_ptr<Session> session;
    TransferObserver* observer = nullptr;
};
