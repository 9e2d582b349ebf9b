#pragma once

#include <QString>
#include <cstdint>
#include <thread>

class ConsoleLineTarget;
class ConsoleTarget;

// The diagnostics logger: callers hand it a printf-style format with its
// arguments, optionally a colour, and it appends the text to its one attached
// target, either a rich-text pane or a line memo. On a memo it keeps track of
// a last line left open (no line end yet), which the next entry continues, or
// replaces when it begins with "\r". It never fails towards the caller: an
// entry made while detached, or on a thread other than the one that built the
// logger, is dropped, and no entry throws. Formats are always the program's
// own literals; a text that came from outside is passed as a "%s" argument.
class TConsole {
public:
    TConsole();
    ~TConsole();
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;

    // Each makes target the one output, letting the previous one go whatever
    // its kind, and forgets any open line; null detaches.
    void attachRich(ConsoleTarget* target);
    void attachPlain(ConsoleLineTarget* target);
    void attach(ConsoleTarget* target) { attachRich(target); }
    void detach();

    ConsoleTarget* richTarget() const { return rich; }
    ConsoleLineTarget* plainTarget() const { return plain; }
    // True when the memo's last line was left without a line end.
    bool lineOpen() const { return openLine; }

    // Delivers an already formatted entry (no format characters interpreted):
    // with useDefault in a rich pane's own colour and style, otherwise in
    // colour and the regular style. Dropped as any entry is.
    void write(const QString& text, bool useDefault, std::uint32_t colour) noexcept;

private:
    void writeRich(const QString& text, bool useDefault, std::uint32_t colour);
    void writePlain(const QString& text);
    void appendPlainLine(const QString& line);

    ConsoleTarget* rich = nullptr;
    ConsoleLineTarget* plain = nullptr;
    bool openLine = false;
    std::thread::id ownerThread;
};

void ConsoleAttachRich(TConsole& console, ConsoleTarget* target);
void ConsoleAttachPlain(TConsole& console, ConsoleLineTarget* target);
void ConsoleDetach(TConsole& console);

constexpr std::uint32_t ConsoleRed = 255;
constexpr std::uint32_t ConsoleGreen = 0x8000;

// Both return what printf returns: the number of characters (UTF-8 bytes)
// formatted, whether or not the entry was delivered; -1 when the format
// cannot be applied, and nothing is delivered then.
int ConsolePrint(TConsole& console, const char* format, ...) noexcept
    __attribute__((format(printf, 2, 3)));
int ConsolePrintColor(TConsole& console, std::uint32_t colour, const char* format, ...) noexcept
    __attribute__((format(printf, 3, 4)));
