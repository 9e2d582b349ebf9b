/*
 * Walks through the counted blocks of one file, front to back. beginBlock sets remaining, nextLine
 * counts it down and readRawLine moves the file on, so a block has to be read out, by nextLine or
 * finishBlock, before the next beginBlock, or text would be taken for a count. A bad count sets
 * broken, which lasts until close.
 */
#include "install/InstallFile.h"

#include <cstdint>
#include <cstring>

bool InstallFile::open(const QString& path) {
    close();
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
}

void InstallFile::close() {
    file.close();
    remaining = 0;
    broken = false;
}

bool InstallFile::isOpen() const {
    return file.isOpen();
}

std::optional<int> InstallFile::beginBlock() {
    remaining = 0;
    if (!file.isOpen() || broken) {
        return std::nullopt;
    }
    unsigned char bytes[4];
    const qint64 got = file.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    if (got == 0) {
        return 0;
    }
    if (got != qint64(sizeof bytes)) {
        broken = true;
        return std::nullopt;
    }
    // Put together byte by byte, so the machine's own byte order does not matter: 2C 01 00 00
    // gives 44 + 1 * 256 = 300.
    const auto count = std::int32_t(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                    std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
    const qint64 left = file.size() - file.pos();
    if (count < 0 || count > left) {
        broken = true;
        return std::nullopt;
    }
    remaining = count;
    return count;
}

std::optional<QString> InstallFile::nextLine() {
    if (remaining <= 0) {
        return std::nullopt;
    }
    // Counted down before the read, so the block ends after its count even when the file has run
    // out.
    --remaining;
    return readRawLine();
}

void InstallFile::finishBlock() {
    while (nextLine()) {
    }
}

std::optional<QStringList> InstallFile::readBlock() {
    if (!beginBlock()) {
        return std::nullopt;
    }
    QStringList lines;
    while (const std::optional<QString> line = nextLine()) {
        lines.append(*line);
    }
    return lines;
}

QString InstallFile::readRawLine() {
    // As fgets into a buffer of 300 and the last character of the string cut:
    // the text stops at a NUL byte, and the byte dropped is the last one kept.
    char buffer[LineBytes + 1];
    const qint64 got = file.readLine(buffer, sizeof buffer);
    if (got <= 0) {
        return {};
    }
    const std::size_t length = strnlen(buffer, std::size_t(got));
    if (length == 0) {
        return {};
    }
    return QString::fromUtf8(buffer, qsizetype(length) - 1);
}
