#pragma once

#include <QTimer>
#include <QtGlobal>
#include <functional>

// The clocks of a POP3 session, for the answer due first. Two run at once:
// the wait (the connection or the TLS handshake while they last, then the
// reply time-out until the answer's first byte and the idle time-out between
// two reads of it) and the answer's deadline, which runs from the moment the
// answer is the next one due and is not restarted by what comes: a server
// that drips a byte now and then keeps the wait from ending, not the
// deadline. Either ends by calling the function given, with which.
class Pop3AnswerClock {
public:
    enum class Expiry { Wait, Deadline };

    explicit Pop3AnswerClock(std::function<void(Expiry)> expired);

    // A wait that is no answer's: the connection, the handshake.
    void startWait(int milliseconds);
    // The answer of that serial is the one due; started when some byte of
    // it came, activity when this call follows a read of it. Its deadline
    // (deadlineMs, none when negative) starts at the first call for it.
    void follow(quint64 serial, int replyMs, int idleMs, int deadlineMs, bool started,
                bool activity);
    void stop();

    // The time an answer of that many bytes is given: the reply time-out,
    // and the bytes at floorBytesPerSecond, never less than the reply
    // time-out again; -1 (none) without a floor.
    static int deadlineFor(int replyMs, qint64 bytes, qint64 floorBytesPerSecond);

private:
    QTimer wait;
    QTimer deadline;
    quint64 timedSerial = 0;
    bool timedIdle = false;
    quint64 deadlineSerial = 0;
};
