#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

// Applies changes to a widget at most once a frame. A transfer reports
// thousands of steps a second, and a progress bar or a status line repaints
// at once for each: the window then spends its time painting. The first
// change of a quiet spell is applied at once, the later ones within the frame
// replace each other and the last is applied when the frame ends.
class FrameLimiter {
public:
    static constexpr int FrameMs = 33;

    FrameLimiter();
    // Applies the change now or at the end of the frame; a change not yet
    // applied is dropped in favour of this one.
    void request(std::function<void()> change);
    // Applies the waiting change now, if any.
    void flush();

private:
    QElapsedTimer sinceApplied;
    QTimer endOfFrame;
    std::function<void()> pending;
};
