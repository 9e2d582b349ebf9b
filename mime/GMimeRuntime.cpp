#include "mime/GMimeRuntime.h"

#include <gmime/gmime.h>

#include <mutex>

namespace {
std::once_flag initFlag;
GMimeParserOptions* sharedParserOptions = nullptr;
GMimeFormatOptions* sharedFormatOptions = nullptr;

void initialise() {
    g_mime_init();
    sharedParserOptions = g_mime_parser_options_new();
    // Windows-1252 before Latin-1: mail that claims nothing and is not UTF-8
    // nearly always comes from Windows, whose quotes and euro sign sit where
    // Latin-1 has control characters. Latin-1 itself accepts every byte.
    static const char* fallbackCharsets[] = {"utf-8", "windows-1252", "iso-8859-1", nullptr};
    g_mime_parser_options_set_fallback_charsets(sharedParserOptions, fallbackCharsets);
    sharedFormatOptions = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(sharedFormatOptions, GMIME_NEWLINE_FORMAT_DOS);
}
} // namespace

void GMimeRuntime::ensureInitialised() {
    std::call_once(initFlag, initialise);
}

GMimeParserOptions* GMimeRuntime::parserOptions() {
    ensureInitialised();
    return sharedParserOptions;
}

GMimeFormatOptions* GMimeRuntime::formatOptions() {
    ensureInitialised();
    return sharedFormatOptions;
}
