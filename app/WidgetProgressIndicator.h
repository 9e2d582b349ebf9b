#pragma once

#include "app/FrameLimiter.h"
#include "platform/ProgressIndicator.h"

class QProgressBar;

// The transfers' progress port on a real progress bar. The values are the
// transfer's at once; the bar shows them at most once a frame.
class WidgetProgressIndicator : public ProgressIndicator {
public:
    explicit WidgetProgressIndicator(QProgressBar* progressBar) : bar(progressBar) {}
    int maximum() const override;
    void setMaximum(int value) override;
    int position() const override;
    void setPosition(int value) override;
    // Shows the last values now.
    void flush() { frames.flush(); }

private:
    void show();

    QProgressBar* bar;
    int logicalMaximum = 100;
    int logicalPosition = 0;
    FrameLimiter frames;
};
