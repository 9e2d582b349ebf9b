/*
 * Stores console output in a plain string list, so that tests can compare the lines written
 * through the ConsoleLineTarget interface.
 */
#pragma once

#include "console/ConsoleLineTarget.h"

#include <QStringList>

// A memo that keeps its lines in a list and never fills up.
class RecordingMemo : public ConsoleLineTarget {
public:
    int lineCount() const override { return int(lines.size()); }
    void appendLine(const QString& line) override { lines.append(line); }
    // QStringList::value gives an empty string for an index out of range, so a wrong index does
    // not assert.
    QString line(int index) const override { return lines.value(index); }
    void replaceLine(int index, const QString& line) override {
        if (index >= 0 && index < lines.size()) {
            lines[index] = line;
        }
    }
    void deleteLine(int index) override {
        if (index >= 0 && index < lines.size()) {
            lines.removeAt(index);
        }
    }
    QString text() const { return lines.join(u'\n'); }

    QStringList lines;
};
