#pragma once

#include <QFileDevice>
#include <QString>

// The program's files are its user's alone: mail, the address book, the logs
// of rejected mail and the settings name other people and quote them, and on
// a machine shared with other users the process's umask (0022 most often)
// would let every one of them read it all. So each directory the program
// makes is 0700 and each file it writes 0600, whatever the umask; and a store
// written before that (0755 and 0644) is brought to the same modes when it is
// opened, taking only the group's and the others' permissions away.
class PrivateFiles {
public:
    static constexpr QFileDevice::Permissions FileMode =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    static constexpr QFileDevice::Permissions DirectoryMode =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

    // Makes a directory and every missing one above it, each 0700 (the base
    // directory rules of freedesktop.org ask that of a data or settings home it makes);
    // directories already there keep their modes. True when the path is a
    // directory afterwards.
    static bool makeDirectory(const QString& path);

    // Makes an empty file 0600 when none is there, so that a writer that keeps
    // the modes of the file it replaces (QSaveFile, hence QSettings) keeps it
    // private. False when there was none and it could not be made.
    static bool makeFile(const QString& path);

    // Takes the group's and the others' permissions away from a file, or
    // from a directory and the files and directories below it. Symbolic links
    // are neither changed nor followed, and anything but files and
    // directories is left alone. A directory below that is already private is
    // not entered: the others cannot reach what it holds, so a store already
    // private costs one status read per entry of the given directory, not per
    // message. That holds because a directory is closed after what is below
    // it: one still open after a walk cut short (the program killed) is
    // walked again.
    static void tighten(const QString& path);
};
