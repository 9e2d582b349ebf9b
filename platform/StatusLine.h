#pragma once

#include <QString>

// The one-text status line under the message list.
class StatusLine {
public:
    virtual ~StatusLine() = default;
    virtual void setText(const QString& text) = 0;
};
