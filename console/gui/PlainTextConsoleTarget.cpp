#include "console/gui/PlainTextConsoleTarget.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// A "\r" inside a line would split its paragraph in two.
QString oneParagraph(const QString& line) {
    return QString(line).remove(u'\r');
}

} // namespace

PlainTextConsoleTarget::PlainTextConsoleTarget(QPlainTextEdit* edit) : memo(edit) {}

QTextBlock PlainTextConsoleTarget::block(int index) const {
    if (!memo || index < 0 || index >= lineCount()) {
        return {};
    }
    return memo->document()->findBlockByNumber(index);
}

int PlainTextConsoleTarget::lineCount() const {
    if (!memo || memo->document()->isEmpty()) {
        return 0;
    }
    return memo->document()->blockCount();
}

void PlainTextConsoleTarget::appendLine(const QString& line) {
    if (!memo) {
        return;
    }
    const int capacity = memo->maximumBlockCount();
    if (capacity > 0 && lineCount() >= capacity) {
        return;
    }
    // Fills the first paragraph of an empty edit and keeps the view at the
    // bottom when it was there.
    memo->appendPlainText(oneParagraph(line));
}

QString PlainTextConsoleTarget::line(int index) const {
    return block(index).text();
}

void PlainTextConsoleTarget::replaceLine(int index, const QString& line) {
    const QTextBlock target = block(index);
    if (!target.isValid()) {
        return;
    }
    QTextCursor cursor(target);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(oneParagraph(line));
}

void PlainTextConsoleTarget::deleteLine(int index) {
    const QTextBlock target = block(index);
    if (!target.isValid()) {
        return;
    }
    // The paragraph goes with one of the separators around it: the one after
    // it, or the one before it for the last paragraph.
    QTextCursor cursor(memo->document());
    const int blockEnd = target.position() + target.length() - 1;
    if (target.next().isValid()) {
        cursor.setPosition(target.position());
        cursor.setPosition(target.next().position(), QTextCursor::KeepAnchor);
    } else if (target.previous().isValid()) {
        cursor.setPosition(target.position() - 1);
        cursor.setPosition(blockEnd, QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(target.position());
        cursor.setPosition(blockEnd, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}
