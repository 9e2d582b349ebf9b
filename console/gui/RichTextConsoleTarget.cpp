/*
 * Carries out the logger's editing primitives on a QTextEdit. The colour and style for new text
 * live in a character format kept here, apart from the edit, and insertText applies that format at
 * the edit's caret. Without an edit, lengths, positions and the default colour read as 0, the
 * default style as regular, and editing calls do nothing.
 */
#include "console/gui/RichTextConsoleTarget.h"

#include <QColor>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

namespace {

// The lowest byte is red: 0x8000 gives red 0, green 128, blue 0, and fromColor turns that back
// into 0x8000.
QColor toColor(std::uint32_t colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

std::uint32_t fromColor(const QColor& color) {
    return std::uint32_t(color.red()) | std::uint32_t(color.green()) << 8 |
           std::uint32_t(color.blue()) << 16;
}

} // namespace

RichTextConsoleTarget::RichTextConsoleTarget(QTextEdit* edit) : pane(edit) {
    // The format starts with the edit's own look, so insertionColour() and insertionStyle() have
    // definite values to report before anyone sets them.
    setInsertionColour(defaultColour());
    setInsertionStyle(defaultStyle());
}

qsizetype RichTextConsoleTarget::textLength() const {
    // The document counts the paragraph separator that ends its last paragraph.
    return pane ? pane->document()->characterCount() - 1 : 0;
}

qsizetype RichTextConsoleTarget::caretPosition() const {
    return pane ? pane->textCursor().position() : 0;
}

void RichTextConsoleTarget::setCaretPosition(qsizetype position) {
    if (!pane) {
        return;
    }
    QTextCursor cursor = pane->textCursor();
    // The clamp keeps to the positions the document has: in a text of 10 characters, 25 becomes 10
    // and -3 becomes 0. Setting the position also drops any selection, which a following
    // insertText would otherwise replace.
    cursor.setPosition(int(std::clamp<qsizetype>(position, 0, textLength())));
    pane->setTextCursor(cursor);
}

void RichTextConsoleTarget::insertText(const QString& text) {
    if (!pane) {
        return;
    }
    QTextCursor cursor = pane->textCursor();
    // The format is given explicitly; without it the text would take on the format found at the
    // caret.
    cursor.insertText(text, insertion);
    pane->setTextCursor(cursor);
}

std::uint32_t RichTextConsoleTarget::insertionColour() const {
    return fromColor(insertion.foreground().color());
}

void RichTextConsoleTarget::setInsertionColour(std::uint32_t colour) {
    insertion.setForeground(toColor(colour));
}

ConsoleStyles RichTextConsoleTarget::insertionStyle() const {
    ConsoleStyles style;
    // Bold written by setInsertionStyle lies above Medium and Normal below it, so a style reads
    // back as it was set.
    style.setFlag(ConsoleStyle::Bold, insertion.fontWeight() > QFont::Medium);
    style.setFlag(ConsoleStyle::Italic, insertion.fontItalic());
    style.setFlag(ConsoleStyle::Underline, insertion.fontUnderline());
    style.setFlag(ConsoleStyle::StrikeOut, insertion.fontStrikeOut());
    return style;
}

void RichTextConsoleTarget::setInsertionStyle(ConsoleStyles style) {
    insertion.setFontWeight(style.testFlag(ConsoleStyle::Bold) ? QFont::Bold : QFont::Normal);
    insertion.setFontItalic(style.testFlag(ConsoleStyle::Italic));
    insertion.setFontUnderline(style.testFlag(ConsoleStyle::Underline));
    insertion.setFontStrikeOut(style.testFlag(ConsoleStyle::StrikeOut));
}

// Read from the palette at each call, so a changed palette counts from the next call on.
std::uint32_t RichTextConsoleTarget::defaultColour() const {
    return pane ? fromColor(pane->palette().color(QPalette::Text)) : 0;
}

ConsoleStyles RichTextConsoleTarget::defaultStyle() const {
    ConsoleStyles style;
    if (pane) {
        const QFont font = pane->font();
        style.setFlag(ConsoleStyle::Bold, font.bold());
        style.setFlag(ConsoleStyle::Italic, font.italic());
        style.setFlag(ConsoleStyle::Underline, font.underline());
        style.setFlag(ConsoleStyle::StrikeOut, font.strikeOut());
    }
    return style;
}

void RichTextConsoleTarget::showCaret() {
    if (pane) {
        pane->ensureCursorVisible();
    }
}

// The insertion format is left alone, so text written afterwards keeps the colour and style last
// set.
void RichTextConsoleTarget::clear() {
    if (pane) {
        pane->clear();
    }
}
