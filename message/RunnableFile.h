#pragma once

#include <QByteArray>
#include <QString>

// Whether the desktop's opener could run a file instead of showing it: a
// launcher, a script, an executable or an installer. The window asks before
// it hands such an attachment of a stranger's message to the opener. The
// file's name says so by its extension (ignoring case, and trailing dots and
// blanks, which the opener would not see either), and its first bytes say so
// whatever the name: "#!", "\x7fELF", "MZ", or a "[Desktop Entry]" group
// (after a byte-order mark, blank lines and "#" comments, as launchers are
// read). On the disk, the executable bit says so too.
class RunnableFile {
public:
    // How much of a file is read for its content.
    static constexpr qint64 SniffBytes = 4096;

    static bool nameMayRun(const QString& fileName);
    static bool contentMayRun(const QByteArray& start);
    // The file at path by its name, its first SniffBytes bytes and its
    // executable bit; a file that cannot be read is judged by the rest.
    static bool fileMayRun(const QString& path);
};
