#pragma once

#include <QString>
#include <cstdint>
#include <thread>

class ConsoleTarget;

// The diagnostics logger: callers hand it a printf-style format with its
// arguments, optionally a colour, and it appends the text to the one attached
// target. It never fails towards the caller: an entry made while detached, or
// on a thread other than the one that built the logger, is dropped. Formats
// are always the program's own literals; a text that came from outside is
// passed as a "%s" argument.
class TConsole {
public:
    TConsole();
    ~TConsole();
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;

    void attach(ConsoleTarget* target);
    void detach();
    ConsoleTarget* target() const { return output; }

    // Delivers an already formatted entry (no format characters interpreted).
    void write(const QString& text, bool useDefault, std::uint32_t colour);

private:
    ConsoleTarget* output = nullptr;
    std::thread::id ownerThread;
};

// The shared logger of the program.
extern TConsole MainConsole;

constexpr std::uint32_t ConsoleRed = 255;
constexpr std::uint32_t ConsoleGreen = 0x8000;

// Returns the number of characters formatted.
int ConsolePrint(TConsole& console, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
int ConsolePrintColor(TConsole& console, std::uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
