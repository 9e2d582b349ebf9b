#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <optional>

// Reads install.ini: five blocks one after the other (the French and the
// English presentation texts, the files to install, the menu shortcuts, the
// start-up shortcuts), each a little-endian signed 32-bit count followed by
// that many lines. A line is read as the C library reads it into a 299-byte
// buffer: up to 299 bytes, the line feed included, and its last byte dropped,
// so a longer line comes out as several counted lines and a carriage return
// before the line feed stays in the line. Read forward only; it owns the open
// file from open() to close() or its destruction.
class InstallFile {
public:
    static constexpr int LineBytes = 299;

    bool open(const QString& path);
    void close();
    bool isOpen() const;

    // Starts the next block and gives its count. No count at all (the end of
    // the file) reads as an empty block. A count cut short, a negative one, or
    // one larger than the bytes left could hold (each line takes one at least)
    // gives nothing: the reading has lost its place, so this and every later
    // block read as invalid. A larger count that the bytes could hold keeps
    // the rule that missing lines read as nothing.
    std::optional<int> beginBlock();
    // The next line of the current block, empty past the end of the file;
    // nothing once the block's count is used up.
    std::optional<QString> nextLine();
    // Reads what is left of the current block, so that the next block is
    // read from its own start whatever its reader stopped at.
    void finishBlock();
    // A whole block; nothing when its count is invalid.
    std::optional<QStringList> readBlock();

    // Whether a count made the reading lose its place.
    bool isBroken() const { return broken; }

private:
    QString readRawLine();

    QFile file;
    int remaining = 0;
    bool broken = false;
};
