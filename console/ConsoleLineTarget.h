#pragma once

#include <QString>

// A multi-line memo the logger writes into line by line, such as a progress
// memo, or a recorder in tests. It holds a list of lines numbered from 0. A
// memo that is full refuses an appended line: its count then stays the same,
// and the logger makes room by deleting the oldest line.
class ConsoleLineTarget {
public:
    virtual ~ConsoleLineTarget() = default;

    virtual int lineCount() const = 0;
    virtual void appendLine(const QString& line) = 0;
    // An index outside the list reads as an empty line and is ignored by the
    // operations that change a line.
    virtual QString line(int index) const = 0;
    virtual void replaceLine(int index, const QString& line) = 0;
    virtual void deleteLine(int index) = 0;
};
