#pragma once

#include "platform/StatusLine.h"

class QStatusBar;

// The transfers' status port on the main window's status bar.
class WidgetStatusLine : public StatusLine {
public:
    explicit WidgetStatusLine(QStatusBar* bar) : bar(bar) {}
    void setText(const QString& text) override;

private:
    QStatusBar* bar;
};
