#pragma once

#include <QString>
#include <sys/types.h>

// A disk of the test's own that it fills up: a small memory file system
// mounted by a child process in a mount namespace of its own (and a user
// namespace when the test does not run as root, so that no privilege is
// needed), reached through that child's /proc/<pid>/root. Nothing is mounted
// where other processes see it, and the disk goes with the child when the
// object goes. Writes there fail as on a real full disk (ENOSPC); renames and
// removals still work.
class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // False when the machine refuses the namespace or the mount: failure()
    // says why.
    bool isValid() const { return !dir.isEmpty(); }
    QString failure() const { return why; }
    // The disk's root; empty when the disk could not be made.
    QString path() const { return dir; }
    // Takes every free byte, with a file of its own at the root.
    bool fill();

private:
    pid_t child = -1;
    int hold = -1;
    QString dir;
    QString why;
};
