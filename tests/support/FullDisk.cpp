/*
 * Forks a child that mounts a small tmpfs in a mount namespace of its own, then keeps that child
 * alive so the parent can reach the mount through /proc. Two pipes tie them together: the child
 * reports the outcome on one and blocks reading the other until the destructor closes it. A
 * directory is set only after a success report, and filling refuses to start without one.
 */
#include "FullDisk.h"

#include "TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the child, after fork: system calls only.
bool writeWhole(const char* path, const char* text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const ssize_t size = ssize_t(std::strlen(text));
    // The kernel takes an id map in a single write, so a short write counts as failure and is not
    // continued.
    const bool written = ::write(fd, text, size_t(size)) == size;
    ::close(fd);
    return written;
}

} // namespace

FullDisk::FullDisk() {
    const QByteArray mountPoint = QFile::encodeName(TestEnvironment::freshDir("full-disk"));
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    char uidMap[64];
    char gidMap[64];
    // One id mapped to itself: uid 1000 gives "1000 1000 1".
    std::snprintf(uidMap, sizeof uidMap, "%u %u 1\n", unsigned(uid), unsigned(uid));
    std::snprintf(gidMap, sizeof gidMap, "%u %u 1\n", unsigned(gid), unsigned(gid));
    int ready[2];
    int held[2];
    if (::pipe(ready) != 0 || ::pipe(held) != 0) {
        why = QStringLiteral("pipe: %1").arg(qt_error_string(errno));
        return;
    }
    child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(held[1]);
        char result = 'E';
        bool ok = true;
        if (uid != 0) {
            // Order matters: without privilege the kernel refuses gid_map until setgroups has been
            // denied.
            ok = ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
                 writeWhole("/proc/self/uid_map", uidMap) &&
                 writeWhole("/proc/self/setgroups", "deny") &&
                 writeWhole("/proc/self/gid_map", gidMap);
        } else {
            ok = ::unshare(CLONE_NEWNS) == 0;
        }
        // Private first: the disk must not show in the namespace the test
        // came from, where nobody would unmount it.
        ok = ok && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
             ::mount("tervane-full-disk", mountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                     "size=512k,mode=0700") == 0;
        if (ok) {
            result = 'R';
        }
        // Saved at once, since the write below may change errno.
        const int code = errno;
        if (::write(ready[1], &result, 1) == 1 && !ok) {
            (void)!::write(ready[1], &code, sizeof code);
        }
        // Until the test closes its end.
        while (ok && ::read(held[0], &result, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(held[0]);
    // The child's read ends only when this last write end closes.
    hold = held[1];
    if (child < 0) {
        why = QStringLiteral("fork: %1").arg(qt_error_string(errno));
        ::close(ready[0]);
        return;
    }
    char result = 0;
    int code = 0;
    ssize_t got = 0;
    do {
        got = ::read(ready[0], &result, 1);
    } while (got < 0 && errno == EINTR);
    // The error code follows only an 'E'; if it does not arrive whole, 0 is reported.
    if (got == 1 && result != 'R' && ::read(ready[0], &code, sizeof code) != sizeof code) {
        code = 0;
    }
    ::close(ready[0]);
    if (got != 1 || result != 'R') {
        why = QStringLiteral("namespace or mount refused: %1").arg(qt_error_string(code));
        return;
    }
    // Child 4242 and mount point /tmp/d give /proc/4242/root/tmp/d.
    dir = QStringLiteral("/proc/%1/root").arg(child) + QFile::decodeName(mountPoint);
}

FullDisk::~FullDisk() {
    // Closing gives the child end of file, so it exits; the wait below then reaps it. The other
    // order would wait forever.
    if (hold >= 0) {
        ::close(hold);
    }
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool FullDisk::fill() {
    if (!isValid()) {
        return false;
    }
    const QByteArray name = QFile::encodeName(dir + QStringLiteral("/plein"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) {
        return false;
    }
    // Pages first, then bytes, until the system says the disk is full.
    static const char block[4096] = {};
    int code = 0;
    for (size_t size : {sizeof block, size_t(1)}) {
        while (::write(fd, block, size) == ssize_t(size)) {
        }
        // ENOSPC after the blocks moves on to single bytes, which take what is too small for a
        // block; another error ends the filling as a failure.
        code = errno;
        if (code != ENOSPC) {
            break;
        }
    }
    ::close(fd);
    return code == ENOSPC;
}
