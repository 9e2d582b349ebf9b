/*
 * Keeps two single-shot timers for the answer due first and reports which one ran out. follow()
 * may be called repeatedly: it compares serials to tell a new answer from the current one, and
 * restarts a timer only when its rule asks for it.
 */
#include "pop3/Pop3AnswerClock.h"

#include <limits>

Pop3AnswerClock::Pop3AnswerClock(std::function<void(Expiry)> expired) {
    wait.setSingleShot(true);
    deadline.setSingleShot(true);
    QObject::connect(&wait, &QTimer::timeout, [expired] { expired(Expiry::Wait); });
    QObject::connect(&deadline, &QTimer::timeout, [expired] { expired(Expiry::Deadline); });
}

void Pop3AnswerClock::startWait(int milliseconds) {
    stop();
    wait.start(qMax(1, milliseconds));
}

void Pop3AnswerClock::follow(quint64 serial, int replyMs, int idleMs, int deadlineMs, bool started,
                             bool activity) {
    if (deadlineSerial != serial) {
        deadlineSerial = serial;
        if (deadlineMs >= 0) {
            deadline.start(qMax(1, deadlineMs));
        } else {
            deadline.stop();
        }
    }
    const bool sameAnswer = timedSerial == serial && wait.isActive();
    if (started) {
        // Without activity the running idle wait is left alone, so repeated calls cannot prolong
        // it.
        if (activity || !sameAnswer || !timedIdle) {
            wait.start(qMax(1, idleMs));
            timedIdle = true;
        }
    } else if (!sameAnswer || timedIdle) {
        wait.start(qMax(1, replyMs));
        timedIdle = false;
    }
    timedSerial = serial;
}

void Pop3AnswerClock::stop() {
    wait.stop();
    deadline.stop();
    // 0 stands for no answer: after a stop, follow() with serial 0 would start no deadline.
    timedSerial = 0;
    deadlineSerial = 0;
}

int Pop3AnswerClock::deadlineFor(int replyMs, qint64 bytes, qint64 floorBytesPerSecond) {
    if (floorBytesPerSecond <= 0) {
        return -1;
    }
    // With replyMs 60000 and a floor of 8192, 8 MiB give 1024000 ms, 1084000 in total; 64 KiB give
    // 8000, raised to 60000, so 120000.
    const double transferMs = qMax(double(replyMs), double(qMax<qint64>(0, bytes)) * 1000.0 /
                                                        double(floorBytesPerSecond));
    const double total = double(replyMs) + transferMs;
    constexpr int longest = std::numeric_limits<int>::max();
    return total >= double(longest) ? longest : int(total);
}
