#pragma once

typedef struct _GMimeParserOptions GMimeParserOptions;
typedef struct _GMimeFormatOptions GMimeFormatOptions;

// GMime must be initialised once before any other call, and the whole model
// reads and writes with the same options: loose parsing, 8-bit text that is
// not UTF-8 taken as Windows-1252 / Latin-1, and CRLF line ends on output.
// Every mail class goes through here, so callers never initialise anything.
class GMimeRuntime {
public:
    // Initialises GMime on the first call from any thread; later calls cost
    // one atomic load.
    static void ensureInitialised();
    // Shared by all threads and never changed after creation.
    static GMimeParserOptions* parserOptions();
    static GMimeFormatOptions* formatOptions();
};
