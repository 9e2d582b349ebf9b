#pragma once

#include "console/ConsoleTarget.h"

#include <QPointer>
#include <QTextCharFormat>

class QTextEdit;

// Lets the logger write into a QTextEdit. The insertion colour and style are
// kept here rather than in the edit's current format, which the edit resets
// whenever its cursor moves. The pane's default colour is its palette's text
// colour. Once the edit is destroyed, the target reads as an empty pane and
// ignores all changes.
class RichTextConsoleTarget : public ConsoleTarget {
public:
    explicit RichTextConsoleTarget(QTextEdit* edit);

    qsizetype textLength() const override;
    qsizetype caretPosition() const override;
    void setCaretPosition(qsizetype position) override;
    void insertText(const QString& text) override;
    std::uint32_t insertionColour() const override;
    void setInsertionColour(std::uint32_t colour) override;
    ConsoleStyles insertionStyle() const override;
    void setInsertionStyle(ConsoleStyles style) override;
    std::uint32_t defaultColour() const override;
    ConsoleStyles defaultStyle() const override;
    void showCaret() override;
    void clear() override;

    QTextEdit* edit() const { return pane; }

private:
    QPointer<QTextEdit> pane;
    QTextCharFormat insertion;
};
