#pragma once

#include <QString>

// POP3 reception reduced to the protocol and the files, as the floor the
// window's "Recevoir" is measured against: log in, STAT, then for each
// message TOP n 0, LIST n, RETR n (one file per message, unstuffed) and
// DELE n; every file synced before QUIT, as the program does, since QUIT lets
// the server forget the messages. Blocking POSIX sockets; bench only.
namespace BarePop3 {

enum class Mode {
    // One command, then its answer.
    Sequential,
    // RFC 2449 pipelining: TOP and LIST for a window of messages sent at
    // once and their answers read in order, then RETR and DELE the same way.
    Pipelined,
};

struct Options {
    int port = 110; // on 127.0.0.1
    QString user;
    QString password;
    QString folder; // where the message files go
    Mode mode = Mode::Sequential;
    int window = 32;
    // Every wait for the server ends the run with an error past this.
    int deadlineMs = 300000;
};

struct Result {
    bool ok = false;
    QString error;
    bool pipeliningAnnounced = false;
    int messages = 0; // stored and deleted
    qint64 bytes = 0; // stored
    double seconds = 0;
    // Time spent on the messages themselves (from the STAT answer to the
    // last DELE answer), and on syncing the files.
    double messageSeconds = 0;
    double syncSeconds = 0;
    double cpuSeconds = 0; // this process, user and system
};

Result receive(const Options& options);

} // namespace BarePop3
