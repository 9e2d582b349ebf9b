#pragma once

#include "console/ConsoleTarget.h"

#include <QTimer>
#include <vector>

// Stands before a pane and hands it the entries written at its end a few
// times a second, in one edit, rather than one by one: a pane relays out and
// scrolls at each insertion, which during a transfer of thousands of
// protocol lines costs more than the transfer. Reading the pane through it
// sees the entries still waiting; anything other than writing at the end
// (moving the caret elsewhere, clearing) hands the waiting entries over
// first, so the pane ends as if each had been written at once. flush() hands
// them over now, for whoever reads the pane itself.
class BufferedConsoleTarget : public ConsoleTarget {
public:
    static constexpr int intervalMs = 33;

    // pane outlives the target.
    explicit BufferedConsoleTarget(ConsoleTarget* pane);
    ~BufferedConsoleTarget() override;

    qsizetype textLength() const override;
    qsizetype caretPosition() const override;
    void setCaretPosition(qsizetype position) override;
    void insertText(const QString& text) override;
    std::uint32_t insertionColour() const override { return colour; }
    void setInsertionColour(std::uint32_t value) override { colour = value; }
    ConsoleStyles insertionStyle() const override { return style; }
    void setInsertionStyle(ConsoleStyles value) override { style = value; }
    std::uint32_t defaultColour() const override { return pane->defaultColour(); }
    ConsoleStyles defaultStyle() const override { return pane->defaultStyle(); }
    void showCaret() override;
    void clear() override;

    void flush();
    bool waiting() const { return !chunks.empty(); }

private:
    struct Chunk {
        QString text;
        std::uint32_t colour;
        ConsoleStyles style;
    };

    ConsoleTarget* pane;
    std::vector<Chunk> chunks;
    qsizetype waitingLength = 0;
    bool scrollWanted = false;
    std::uint32_t colour;
    ConsoleStyles style;
    QTimer timer;
};
