#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Reads one POP3 answer at a time out of the bytes a server sends: the
// status line, then, for a positive answer to a multi-line command, the data
// lines up to the line ".". The data keeps the server's bytes (line ends as
// they came) but for the dot the server doubles at the start of a line; the
// final "." is not part of it. The bytes may come cut anywhere, a line or
// even a doubled dot split between two reads: what read() cannot finish
// yet it keeps or leaves unconsumed, and takes up again on the next read.
//
// read() fails with Malformed, and the reader is then of no more use for the
// stream, on a status line that neither starts with "+OK" nor with "-ERR", or
// that is still not ended after statusLineLimit bytes; a data line has no
// limit, the message is whatever the server sends.
class Pop3ReplyReader {
public:
    enum class Result { NeedMore, Complete, Malformed };

    static constexpr qsizetype statusLineLimit = 8192;

    // Starts on the answer of the next command; multiLine when a positive
    // answer goes on with data lines.
    void start(bool multiLine);
    // Consumes input from *position on, advancing it past what was used:
    // Complete once the answer is whole (the bytes after it belong to the
    // next answer and are left), NeedMore when everything was used.
    Result read(QByteArrayView input, qsizetype* position);

    // Some byte of this answer has come.
    bool started() const { return started_; }
    // Its status line is whole.
    bool statusRead() const { return state != State::Status; }
    bool positive() const { return positive_; }
    const QByteArray& statusLine() const { return status; }
    // The data so far; takeData() hands it over and leaves it empty.
    const QByteArray& data() const { return data_; }
    QByteArray takeData();

private:
    enum class State { Status, LineStart, InLine, Done };

    Result readStatus(QByteArrayView input, qsizetype* position);

    State state = State::Done;
    bool multiLine = false;
    bool started_ = false;
    bool positive_ = false;
    QByteArray status;
    QByteArray data_;
};
