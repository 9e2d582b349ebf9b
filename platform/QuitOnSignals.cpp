/*
 * Turns a signal into an event-loop wake-up over a socket pair: the handler writes to end 0, and a
 * notifier on end 1 drains it, runs the stored callback and ends the loop.
 */
#include "platform/QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int wakeFds[2] = {-1, -1};
std::function<void()> beforeExitCall;

void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
}

} // namespace

bool QuitOnSignals::install(std::function<void()> beforeExit) {
    beforeExitCall = std::move(beforeExit);
    if (wakeFds[0] >= 0) {
        return true;
    }
    // Both ends are non-blocking: the handler must not stall on a full buffer, and the notifier's
    // read loop has to stop once no byte is left.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0) {
        wakeFds[0] = wakeFds[1] = -1;
        return false;
    }
    auto* notifier =
        new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(wakeFds[1], bytes, sizeof bytes) > 0) {
        }
        if (beforeExitCall) {
            beforeExitCall();
        }
        QCoreApplication::exit(0);
    });
    // The handlers go in last, so that wakeFds is valid before a signal can write to it.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        ::sigaction(signal, &action, nullptr);
    }
    return true;
}
