#pragma once

#include <QFlags>
#include <QString>
#include <cstdint>

// The font style of console text; an empty set is the regular style.
enum class ConsoleStyle : unsigned { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };
Q_DECLARE_FLAGS(ConsoleStyles, ConsoleStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(ConsoleStyles)

// A rich-text pane the logger writes into: the console window's pane, or a
// recorder in tests. The pane only offers editing primitives; where an entry
// lands and in which colour is decided by the logger, so every pane behaves
// alike. Positions count characters of the pane's text, a paragraph break
// counting as one. Colours are 0x00BBGGRR (255 is red).
class ConsoleTarget {
public:
    virtual ~ConsoleTarget() = default;

    virtual qsizetype textLength() const = 0;
    virtual qsizetype caretPosition() const = 0;
    // A position outside the text is brought to its nearer end.
    virtual void setCaretPosition(qsizetype position) = 0;
    // Inserts at the caret with the insertion colour and style and leaves the
    // caret after the text. "\n" starts a new paragraph.
    virtual void insertText(const QString& text) = 0;

    // The colour and style the next inserted text gets.
    virtual std::uint32_t insertionColour() const = 0;
    virtual void setInsertionColour(std::uint32_t colour) = 0;
    virtual ConsoleStyles insertionStyle() const = 0;
    virtual void setInsertionStyle(ConsoleStyles style) = 0;

    // The pane's own font colour and style, which plain entries use.
    virtual std::uint32_t defaultColour() const = 0;
    virtual ConsoleStyles defaultStyle() const = 0;

    // Scrolls the pane so that the caret shows; a pane that cannot, does nothing.
    virtual void showCaret() = 0;
    virtual void clear() = 0;
};
