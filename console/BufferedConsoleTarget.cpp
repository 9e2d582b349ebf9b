/*
 * Gathers text written at the end of a pane into runs of one colour and style, and hands them over
 * on a single-shot timer. insertText fills the runs and starts the timer; flush, reached from the
 * timer, the destructor or a caret move, empties them into the pane. While runs wait, the length
 * and caret position reported here already count them.
 */
#include "console/BufferedConsoleTarget.h"

BufferedConsoleTarget::BufferedConsoleTarget(ConsoleTarget* target)
    : pane(target), colour(target->insertionColour()), style(target->insertionStyle()) {
    timer.setSingleShot(true);
    timer.setInterval(intervalMs);
    QObject::connect(&timer, &QTimer::timeout, [this] { flush(); });
}

BufferedConsoleTarget::~BufferedConsoleTarget() {
    flush();
}

qsizetype BufferedConsoleTarget::textLength() const {
    return pane->textLength() + waitingLength;
}

qsizetype BufferedConsoleTarget::caretPosition() const {
    // Entries wait only while the caret is at the end, after them.
    return waiting() ? textLength() : pane->caretPosition();
}

void BufferedConsoleTarget::setCaretPosition(qsizetype position) {
    // With 100 characters in the pane and 20 waiting, 120 or more is where the caret already
    // reads, so the entries go on waiting; 50 flushes first, then moves the pane's caret.
    if (waiting() && position >= textLength()) {
        return;
    }
    flush();
    pane->setCaretPosition(position);
}

void BufferedConsoleTarget::insertText(const QString& text) {
    if (!waiting() && pane->caretPosition() < pane->textLength()) {
        // Not at the end: the pane inserts where its caret is.
        pane->setInsertionColour(colour);
        pane->setInsertionStyle(style);
        pane->insertText(text);
        return;
    }
    if (waiting() && chunks.back().colour == colour && chunks.back().style == style) {
        chunks.back().text += text;
    } else {
        chunks.push_back({text, colour, style});
    }
    waitingLength += text.size();
    // A running timer is not restarted, or a steady stream of entries would keep putting the flush
    // off.
    if (!timer.isActive()) {
        timer.start();
    }
}

void BufferedConsoleTarget::showCaret() {
    if (waiting()) {
        scrollWanted = true;
    } else {
        pane->showCaret();
    }
}

void BufferedConsoleTarget::clear() {
    // Waiting entries are dropped here, not handed over, as the pane is emptied too.
    chunks.clear();
    waitingLength = 0;
    scrollWanted = false;
    timer.stop();
    pane->clear();
}

void BufferedConsoleTarget::flush() {
    timer.stop();
    if (chunks.empty()) {
        return;
    }
    // Each run brings its own colour and style, so the pane's are kept aside and put back
    // afterwards.
    const std::uint32_t paneColour = pane->insertionColour();
    const ConsoleStyles paneStyle = pane->insertionStyle();
    pane->setCaretPosition(pane->textLength());
    for (const Chunk& chunk : chunks) {
        pane->setInsertionColour(chunk.colour);
        pane->setInsertionStyle(chunk.style);
        pane->insertText(chunk.text);
    }
    pane->setInsertionColour(paneColour);
    pane->setInsertionStyle(paneStyle);
    chunks.clear();
    waitingLength = 0;
    if (scrollWanted) {
        scrollWanted = false;
        pane->showCaret();
    }
}
