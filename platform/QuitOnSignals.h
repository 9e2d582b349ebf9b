#pragma once

// A desktop session that ends, `kill` and Ctrl+C in a terminal end the
// program with SIGTERM, SIGHUP or SIGINT, whose default is to stop it at
// once: the recent accounts and the window layout, written as the windows
// are destroyed, would be lost. These signals are turned into a quit of the
// event loop instead, so that the program ends as its "Quitter" command does.
// The handler only writes a byte to a pipe; the loop reads it.
class QuitOnSignals {
public:
    // Call once, after the application object exists; false (with the
    // signals left as they were) when the pipe cannot be made.
    static bool install();
};
