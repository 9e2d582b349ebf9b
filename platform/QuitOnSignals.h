#pragma once

#include <functional>

// A desktop session that ends, `kill` and Ctrl+C in a terminal end the
// program with SIGTERM, SIGHUP or SIGINT, whose default is to stop it at
// once: the recent accounts and the window layout, written as the windows
// are destroyed, would be lost. These signals are turned into an exit of the
// event loops instead (QCoreApplication::exit, which asks no window whether
// it may close: nobody may be there to answer), so that the program goes on
// to destroy its windows as at any end. The handler only writes a byte to a
// pipe; the loop reads it and runs beforeExit first.
class QuitOnSignals {
public:
    // Call once, after the application object exists; false (with the
    // signals left as they were) when the pipe cannot be made.
    static bool install(std::function<void()> beforeExit = {});
};
