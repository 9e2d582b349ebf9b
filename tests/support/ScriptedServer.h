#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A mail server stand-in on 127.0.0.1 for the protocol tests. It serves its
// scripted connections one after the other, in a thread of its own (the client
// under test blocks the test thread): on each it says the greeting, then
// answers every line the client sends as that connection's script decides, and
// records the lines. Every wait is bounded, so a client that misbehaves fails
// its test instead of hanging it, and the destructor ends the thread whatever
// state the dialogue is in.
class ScriptedServer {
public:
    // What the server does once it has said a reply's lines.
    enum class Then {
        Continue,          // waits for the next client line
        Close,             // closes the connection; without a goodbye, that is a dropped connection
        Silence,           // stops answering: records what comes but answers nothing any more
        ReadData,          // reads message data up to the line "." and hands it to onData
        CloseWhenReleased, // closes the connection once the test calls release()
        Endless,           // says the last line again and again until the client leaves
        Drip,              // says the lines one byte every dripMs, then waits for the next line
    };
    static constexpr int dripMs = 100;
    struct Reply {
        QByteArrayList lines;
        Then then = Then::Continue;
    };
    // The script of one connection. After a ReadData reply, onData receives the
    // data without its dot-stuffing and with CRLF line ends, and answers it.
    // With dataLimit >= 0 the server reads only that many bytes of data, then
    // does atDataLimit (Close or Silence) and records no message.
    struct Connection {
        QByteArrayList greeting;
        std::function<Reply(const QByteArray& line)> onLine;
        std::function<Reply(const QByteArray& data)> onData;
        qint64 dataLimit = -1;
        Then atDataLimit = Then::Close;
    };

    // A mailbox served over POP3 with plain USER and PASS. Messages are
    // numbered from 1; their text has CRLF line ends and no dot-stuffing (the
    // server adds it). The knobs name a message number or a command word.
    struct Pop3Mailbox {
        QByteArrayList messages;
        QByteArray user = "jean";
        QByteArray password = "secret";
        QByteArray greeting = "+OK POP3 ready";
        QByteArrayList capabilities{"USER", "TOP", "UIDL"};
        int refuseRetr = 0;         // answered -ERR
        int refuseTop = 0;          // answered -ERR
        int dropInRetr = 0;         // half the message, then the connection closes
        int stallInRetr = 0;        // half the message, then silence
        int emptyRetr = 0;          // +OK and no line of the message
        int shortRetr = 0;          // +OK and the first line of the message only
        int emptyTop = 0;           // +OK and no header line
        int garbageRetr = 0;        // +OK and a line of control characters, no message
        int refuseDele = 0;         // answered -ERR
        bool refuseQuit = false;    // -ERR: the deletions are not carried out
        bool refuseCapa = false;    // -ERR, as a server without CAPA says
        bool offerUidl = true;      // false: UIDL is answered -ERR
        QByteArrayList uids;        // the unique ids; missing ones are made from the bytes
        QHash<int, int> retrServes; // RETR n answered with message m's bytes
        int truncatedRetr = 0;      // the first 70 % of the message's lines, then "."
        int strayAfterRetr = 0;     // a line "stray line" after the final "."
        // The command whose answer never ends (Endless) or comes one byte
        // every dripMs (Drip).
        QByteArray endlessAt;
        QByteArray dripAt;
        // The command (first word, "GREETING" for the greeting) at which the
        // server stops answering.
        QByteArray silentAt;
    };
    static Connection pop3(const Pop3Mailbox& mailbox);

    // An SMTP server that takes every message it is given. extensions are the
    // EHLO lines after the first, such as "AUTH LOGIN PLAIN"; AUTH LOGIN and
    // AUTH PLAIN (with or without an initial response) check user and password.
    struct SmtpMailbox {
        QByteArray greeting = "220 localhost ESMTP ready";
        QByteArrayList extensions{"8BITMIME"};
        QByteArray user = "jean";
        QByteArray password = "secret";
        QByteArrayList refusedRecipients; // addresses without brackets, answered 550
        QByteArray silentAt;              // command word at which the server stops answering
        qint64 dataLimit = -1;            // see Connection
        Then atDataLimit = Then::Close;
    };
    static Connection smtp(const SmtpMailbox& mailbox);

    explicit ScriptedServer(QList<Connection> connections);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    quint16 port() const { return port_; }
    // Waits until every scripted connection came and ended; false when one
    // did not within the time.
    bool waitUntilDone(int milliseconds = 5000);
    // The lines the client sent on the connection (from 0), without their line
    // ends; message data is not among them.
    QByteArrayList lines(int connection = 0) const;
    // For each read of the client's bytes on the connection, how many lines
    // it ended: above 1, commands came pipelined, several in one write. The
    // server answers them one by one, in order, whatever the reads.
    QList<int> linesPerRead(int connection = 0) const;
    // The messages that reached their final ".", in order.
    QByteArrayList messages() const;
    // The same messages as the client sent them: line ends and dot-stuffing
    // untouched, the final "." line included. A line is what ends in LF.
    QByteArrayList rawMessages() const;
    int connectionsAccepted() const;
    // Lets a connection waiting in CloseWhenReleased close.
    void release();

private:
    enum class End { Client, Closed, Stopped, TimedOut };
    void run();
    void serve(int index, int fd);
    // raw, when given, gets the line's bytes appended, its line end included.
    End readLine(int fd, QByteArray* buffer, QByteArray* line, QByteArray* raw = nullptr);
    bool sendLines(int fd, const QByteArrayList& lines);
    bool dripLines(int fd, const QByteArrayList& lines);
    void listenUntilClientLeaves(int index, int fd, QByteArray* buffer);
    bool stopping() const;

    QList<Connection> script;
    int listener = -1;
    quint16 port_ = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    bool finished = false;
    bool released = false;
    int accepted = 0;
    QList<QByteArrayList> received;
    QList<QList<int>> reads;
    int serving = -1; // the connection being served, from the server's thread
    QByteArrayList data;
    QByteArrayList rawData;
};
