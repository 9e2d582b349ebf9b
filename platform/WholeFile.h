#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// A file written whole or not at all: the bytes go to a temporary file
// beside it, which is flushed and synced before it takes the file's name, so
// that a full disk or a failed write leaves the earlier file as it was.
// QSaveFile alone is not enough: its commit() renames a temporary file whose
// buffered bytes could not be written (and then says nothing, or "Unknown
// error"), and it ignores a failed sync, where a disk that allocates late
// reports that it is full.
class WholeFile {
public:
    // permissions, when given, are the new file's; otherwise it keeps the
    // modes of the file it replaces. False with the system's words for the
    // cause in *reason (the file's name is the caller's to give).
    static bool write(const QString& path, const QByteArray& bytes,
                      QFileDevice::Permissions permissions, QString* reason);

    // The system's words for the last failure of a file: Qt's text when it
    // has one, else the one of errno, never "Unknown error".
    static QString failureOf(const QFileDevice& file, int code);
};
