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
    // directory specification asks that of a data or settings home it makes);
    // directories already there keep their modes. True when the path is a
    // directory afterwards.
    static bool makeDirectory(const QString& path);

    // Makes an empty file 0600 when none is there, so that a writer that keeps
    // the modes of the file it replaces (QSaveFile, hence QSettings) keeps it
    // private. False when there was none and it could not be made.
    static bool makeFile(const QString& path);

    // True when the group and the others have no permission on the entry
    // (a link's own mode; false when there is nothing there). Nothing below
    // a private directory can be reached by them, whatever its own modes.
    static bool isPrivate(const QString& path);

    // How far tighten goes below a directory: its own entries only (their
    // contents stay as they are), or the whole tree.
    enum class Reach { Entries, Everything };

    // Takes the group's and the others' permissions away from a file or a
    // directory and, for a directory, from the files and directories below
    // it as far as reach says. Symbolic links are neither changed nor
    // followed, and anything but files and directories is left alone. Modes
    // already private are not written again. A directory is tightened after
    // what is below it, so that one still open to others after a walk cut
    // short (the program killed) is walked again.
    static void tighten(const QString& path, Reach reach = Reach::Everything);
};
