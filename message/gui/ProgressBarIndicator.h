#pragma once

#include "platform/ProgressIndicator.h"

#include <QPointer>

class QProgressBar;

// The send's progress port on the message window's bar (ProgressBar1). The
// work callbacks come thousands of times a second; the bar is moved only when
// it would show a different step (a thousandth of the range), and not at all
// once it is gone.
class ProgressBarIndicator : public ProgressIndicator {
public:
    explicit ProgressBarIndicator(QProgressBar* progressBar);

    int maximum() const override { return logicalMaximum; }
    void setMaximum(int value) override;
    int position() const override { return logicalPosition; }
    void setPosition(int value) override;

private:
    void show();

    QPointer<QProgressBar> bar;
    int logicalMaximum = 100;
    int logicalPosition = 0;
    int shownStep = -1;
    int shownMaximum = -1;
};
