#pragma once

#include <QString>
#include <cstdint>

// Where console entries go: the console window's rich-text pane (the GUI
// implements this with a text widget), or a recorder in tests.
class ConsoleTarget {
public:
    virtual ~ConsoleTarget() = default;
    // Appends text at the end. useDefault true: the target's own colour;
    // otherwise colour is 0x00BBGGRR (255 is red).
    virtual void appendText(const QString& text, bool useDefault, std::uint32_t colour) = 0;
};
