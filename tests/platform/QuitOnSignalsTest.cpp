#include "platform/QuitOnSignals.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Each signal ends the event loop, after the call given for it, and the
// process goes on to what follows the loop (the windows' destructors, which
// write the settings).
TEST(QuitOnSignalsTest, TerminationSignalsEndTheEventLoopInsteadOfTheProcess) {
    static int calls = 0;
    ASSERT_TRUE(QuitOnSignals::install([] { ++calls; }));
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        QTimer::singleShot(0, [signal] { std::raise(signal); });
        // A loop that the signal did not end is ended by this instead.
        QTimer guard;
        guard.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            QCoreApplication::quit();
        });
        guard.start(10000);
        QCoreApplication::exec();
        EXPECT_FALSE(timedOut) << signal;
        EXPECT_EQ(calls, signal == SIGTERM ? 1 : signal == SIGHUP ? 2 : 3);
    }
}

} // namespace
