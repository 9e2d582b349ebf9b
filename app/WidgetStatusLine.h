#pragma once

#include "app/FrameLimiter.h"
#include "platform/StatusLine.h"

class QStatusBar;

// The transfers' status port on the main window's status bar, repainted at
// most once a frame.
class WidgetStatusLine : public StatusLine {
public:
    explicit WidgetStatusLine(QStatusBar* statusBar) : bar(statusBar) {}
    void setText(const QString& text) override;
    // Shows the last text now.
    void flush() { frames.flush(); }

private:
    QStatusBar* bar;
    FrameLimiter frames;
};
