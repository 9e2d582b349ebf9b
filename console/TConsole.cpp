#include "console/TConsole.h"

#include "console/ConsoleLineTarget.h"
#include "console/ConsoleTarget.h"

#include <cstdarg>
#include <cstdio>
#include <string>

TConsole::TConsole() : ownerThread(std::this_thread::get_id()) {}

TConsole::~TConsole() {
    detach();
}

void TConsole::attachRich(ConsoleTarget* target) {
    detach();
    rich = target;
}

void TConsole::attachPlain(ConsoleLineTarget* target) {
    detach();
    plain = target;
}

void TConsole::detach() {
    rich = nullptr;
    plain = nullptr;
    openLine = false;
}

void TConsole::write(const QString& text, bool useDefault, std::uint32_t colour) noexcept {
    // The thread is checked first: the targets belong to the owner thread and
    // are not even looked at from another one.
    if (std::this_thread::get_id() != ownerThread) {
        return;
    }
    try {
        if (rich != nullptr) {
            writeRich(text, useDefault, colour);
        } else if (plain != nullptr) {
            writePlain(text);
        }
    } catch (...) {
        // A console entry must never break the operation that reports.
    }
}

void TConsole::writeRich(const QString& text, bool useDefault, std::uint32_t colour) {
    const std::uint32_t entryColour = useDefault ? rich->defaultColour() : colour;
    const ConsoleStyles entryStyle = useDefault ? rich->defaultStyle() : ConsoleStyles();
    const std::uint32_t previousColour = rich->insertionColour();
    const ConsoleStyles previousStyle = rich->insertionStyle();
    const bool colourChanged = entryColour != previousColour;
    const bool styleChanged = entryStyle != previousStyle;
    if (colourChanged) {
        rich->setInsertionColour(entryColour);
    }
    if (styleChanged) {
        rich->setInsertionStyle(entryStyle);
    }

    // A pane would turn a lone "\r" into a paragraph of its own.
    QString body = text;
    body.remove(u'\r');
    // The user may have clicked somewhere in the text: entries still go to the end.
    rich->setCaretPosition(rich->textLength());
    rich->insertText(body);
    try {
        rich->showCaret();
    } catch (...) {
    }

    if (colourChanged) {
        rich->setInsertionColour(previousColour);
    }
    if (styleChanged) {
        rich->setInsertionStyle(previousStyle);
    }
}

void TConsole::writePlain(const QString& text) {
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const bool ended = end >= 0;
        QString segment = text.mid(start, (ended ? end : text.size()) - start);
        if (segment.startsWith(u'\r')) {
            segment.remove(0, 1);
            if (openLine) {
                // The segment takes the place of the open line.
                const int count = plain->lineCount();
                if (count > 0) {
                    plain->deleteLine(count - 1);
                }
                openLine = false;
            }
        }
        // The memo may have been emptied behind the logger's back; the open
        // line is then gone and the segment starts a new one.
        const int count = plain->lineCount();
        if (openLine && count > 0) {
            plain->replaceLine(count - 1, plain->line(count - 1) + segment);
        } else {
            appendPlainLine(segment);
        }
        openLine = !ended;
        if (!ended || end + 1 >= text.size()) {
            return;
        }
        start = end + 1;
    }
}

void TConsole::appendPlainLine(const QString& line) {
    for (;;) {
        const int before = plain->lineCount();
        plain->appendLine(line);
        if (plain->lineCount() > before || before == 0) {
            return;
        }
        // Full: the oldest line makes room. A memo that will not even lose a
        // line is left as it is.
        plain->deleteLine(0);
        if (plain->lineCount() >= before) {
            return;
        }
    }
}

void ConsoleAttachRich(TConsole& console, ConsoleTarget* target) {
    console.attachRich(target);
}

void ConsoleAttachPlain(TConsole& console, ConsoleLineTarget* target) {
    console.attachPlain(target);
}

void ConsoleDetach(TConsole& console) {
    console.detach();
}

namespace {

// Formats without any length limit: an entry is never cut. Returns printf's
// count, and text stays empty when it is negative.
int formatEntry(std::string& text, const char* format, va_list args) {
    va_list measuring;
    va_copy(measuring, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (needed <= 0) {
        return needed;
    }
    text.resize(std::size_t(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(std::size_t(needed));
    return needed;
}

int deliver(TConsole& console, bool useDefault, std::uint32_t colour, const char* format,
            va_list args) noexcept {
    try {
        std::string text;
        const int count = formatEntry(text, format, args);
        if (count >= 0) {
            console.write(QString::fromUtf8(text), useDefault, colour);
        }
        return count;
    } catch (...) {
        return -1;
    }
}

} // namespace

int ConsolePrint(TConsole& console, const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    const int count = deliver(console, true, 0, format, args);
    va_end(args);
    return count;
}

int ConsolePrintColor(TConsole& console, std::uint32_t colour, const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    const int count = deliver(console, false, colour, format, args);
    va_end(args);
    return count;
}
