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
// read() fails, and the reader is then of no more use for the stream, with
// Malformed on a status line that neither starts with "+OK" nor with "-ERR",
// and with TooLong on an answer that is not whole within the limit given to
// start() (its bytes as they came, status line and final "." included), or
// on a status line still not ended after statusLineLimit bytes. It never
// looks at a byte past the limit, so that it never holds more than that.
class Pop3ReplyReader {
public:
    enum class Result { NeedMore, Complete, Malformed, TooLong };

    static constexpr qsizetype statusLineLimit = 8192;

    // Starts on the answer of the next command; multiLine when a positive
    // answer goes on with data lines, limit the most bytes it may take.
    void start(bool multiLine, qint64 limit);
    // Consumes input from *position on, advancing it past what was used:
    // Complete once the answer is whole (the bytes after it belong to the
    // next answer and are left), NeedMore when everything was used.
    Result read(QByteArrayView input, qsizetype* position);

    // Some byte of this answer has come.
    bool started() const { return started_; }
    // Its status line is whole.
    bool statusRead() const { return state != State::Status; }
    bool positive() const { return positive_; }
    bool multiLine() const { return multiLine_; }
    const QByteArray& statusLine() const { return status; }
    // The data so far; takeData() hands it over and leaves it empty.
    const QByteArray& data() const { return data_; }
    QByteArray takeData();

    // Whether bytes that follow an answer may be the start of the next one:
    // a prefix of "+OK" or "-ERR", whatever the letter case, or nothing yet.
    static bool mayStartAnswer(QByteArrayView bytes);

private:
    enum class State { Status, LineStart, InLine, Done };

    Result readData(QByteArrayView input, qsizetype* position);
    Result readStatus(QByteArrayView input, qsizetype* position);

    State state = State::Done;
    bool multiLine_ = false;
    bool started_ = false;
    bool positive_ = false;
    qint64 limit = 0;
    qint64 consumed = 0; // of this answer, as they came
    QByteArray status;
    QByteArray data_;
};
