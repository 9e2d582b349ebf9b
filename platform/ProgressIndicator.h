#pragma once

// A progress bar as the transfers drive it: a maximum and a position. The GUI
// wraps a real bar; tests record.
class ProgressIndicator {
public:
    virtual ~ProgressIndicator() = default;
    virtual int maximum() const = 0;
    virtual void setMaximum(int value) = 0;
    virtual int position() const = 0;
    virtual void setPosition(int value) = 0;
};
