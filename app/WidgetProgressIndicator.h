#pragma once

#include "platform/ProgressIndicator.h"

class QProgressBar;

// The transfers' progress port on a real progress bar.
class WidgetProgressIndicator : public ProgressIndicator {
public:
    explicit WidgetProgressIndicator(QProgressBar* bar) : bar(bar) {}
    int maximum() const override;
    void setMaximum(int value) override;
    int position() const override;
    void setPosition(int value) override;

private:
    QProgressBar* bar;
    int logicalMaximum = 100;
};
