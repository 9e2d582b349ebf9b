#pragma once

#include "console/ConsoleLineTarget.h"

#include <QPointer>

class QPlainTextEdit;
class QTextBlock;

// Lets the logger write into a QPlainTextEdit, one paragraph per line. An
// empty edit holds no line, so an empty line appended to it is refused. With
// a maximumBlockCount the edit counts as full at that many lines and refuses
// more, instead of silently dropping its first lines as it would on its own.
// Once the edit is destroyed, the target reads as empty and refuses all lines.
class PlainTextConsoleTarget : public ConsoleLineTarget {
public:
    explicit PlainTextConsoleTarget(QPlainTextEdit* edit);

    int lineCount() const override;
    void appendLine(const QString& line) override;
    QString line(int index) const override;
    void replaceLine(int index, const QString& line) override;
    void deleteLine(int index) override;

    QPlainTextEdit* edit() const { return memo; }

private:
    QTextBlock block(int index) const;

    QPointer<QPlainTextEdit> memo;
};
