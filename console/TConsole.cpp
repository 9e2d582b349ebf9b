#include "console/TConsole.h"

#include "console/ConsoleTarget.h"

#include <cstdarg>
#include <cstdio>
#include <string>

TConsole MainConsole;

TConsole::TConsole() : ownerThread(std::this_thread::get_id()) {}

TConsole::~TConsole() {
    detach();
}

void TConsole::attach(ConsoleTarget* target) {
    output = target;
}

void TConsole::detach() {
    output = nullptr;
}

void TConsole::write(const QString& text, bool useDefault, std::uint32_t colour) {
    if (output == nullptr || std::this_thread::get_id() != ownerThread) {
        return;
    }
    output->appendText(text, useDefault, colour);
}

namespace {

// Formats without any length limit: an entry is never cut.
std::string formatEntry(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) {
        return {};
    }
    std::string text(std::size_t(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(std::size_t(needed));
    return text;
}

} // namespace

int ConsolePrint(TConsole& console, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatEntry(format, args);
    va_end(args);
    const QString entry = QString::fromUtf8(text);
    console.write(entry, true, 0);
    return int(entry.size());
}

int ConsolePrintColor(TConsole& console, std::uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatEntry(format, args);
    va_end(args);
    const QString entry = QString::fromUtf8(text);
    console.write(entry, false, colour);
    return int(entry.size());
}
