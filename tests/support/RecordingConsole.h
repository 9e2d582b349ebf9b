/*
 * Keeps in memory what the code under test writes to a console: insertText() stores each piece of
 * text with the colour set last, and text() joins the pieces again.
 */
#pragma once

#include "console/ConsoleTarget.h"

#include <QList>
#include <QString>
#include <QStringList>

// Records each insertion with its colour; entries always go to the end here.
class RecordingConsole : public ConsoleTarget {
public:
    static constexpr std::uint32_t PaneColour = 0x00808080;

    qsizetype textLength() const override { return length; }
    // The caret stays at the end, whatever setCaretPosition() is given.
    qsizetype caretPosition() const override { return length; }
    void setCaretPosition(qsizetype) override {}
    void insertText(const QString& text) override {
        entries.append({text, colour});
        // Counts UTF-16 units: "ab" and then "cde" make 5.
        length += text.size();
    }
    std::uint32_t insertionColour() const override { return colour; }
    void setInsertionColour(std::uint32_t value) override { colour = value; }
    ConsoleStyles insertionStyle() const override { return {}; }
    void setInsertionStyle(ConsoleStyles) override {}
    std::uint32_t defaultColour() const override { return PaneColour; }
    ConsoleStyles defaultStyle() const override { return {}; }
    void showCaret() override {}
    // Entries and length stay, so a test still sees what was written before a clear.
    void clear() override {}

    QString text() const {
        QString all;
        for (const Entry& entry : entries) {
            all += entry.text;
        }
        return all;
    }

    struct Entry {
        QString text;
        std::uint32_t colour;
    };
    QList<Entry> entries;

private:
    qsizetype length = 0;
    std::uint32_t colour = PaneColour;
};
