/*
 * A change handed to request either runs at once or waits in pending until flush, called by the
 * timer or a caller, runs it.
 */
#include "app/FrameLimiter.h"

FrameLimiter::FrameLimiter() {
    endOfFrame.setSingleShot(true);
    QObject::connect(&endOfFrame, &QTimer::timeout, [this] { flush(); });
}

void FrameLimiter::request(std::function<void()> change) {
    if (!sinceApplied.isValid() || sinceApplied.elapsed() >= FrameMs) {
        pending = nullptr;
        endOfFrame.stop();
        change();
        sinceApplied.restart();
        return;
    }
    pending = std::move(change);
    if (!endOfFrame.isActive()) {
        // With 10 ms gone since the last applied change, the timer waits the remaining 33 - 10 =
        // 23 ms.
        endOfFrame.start(int(FrameMs - sinceApplied.elapsed()));
    }
}

void FrameLimiter::flush() {
    endOfFrame.stop();
    if (pending) {
        const std::function<void()> change = std::move(pending);
        pending = nullptr;
        change();
        sinceApplied.restart();
    }
}
