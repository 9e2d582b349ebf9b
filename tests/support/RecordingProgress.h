#pragma once

#include "platform/ProgressIndicator.h"
#include "platform/StatusLine.h"

#include <QStringList>

// A progress bar and a status line that remember what the transfers set.
class RecordingBar : public ProgressIndicator {
public:
    int maximum() const override { return max; }
    void setMaximum(int value) override { max = value; }
    int position() const override { return pos; }
    void setPosition(int value) override {
        pos = value;
        highest = qMax(highest, value);
    }
    int max = -1;
    int pos = -1;
    // The furthest position set: the transfers empty the bar at their end.
    int highest = -1;
};

class RecordingStatus : public StatusLine {
public:
    void setText(const QString& text) override { texts.append(text); }
    QStringList texts;
};
