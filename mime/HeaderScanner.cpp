#include "mime/HeaderScanner.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The end of the line that starts at start: the index of its '\n', or size.
qsizetype lineEnd(const char* data, qsizetype size, qsizetype start) {
    const void* newline = memchr(data + start, '\n', size_t(size - start));
    return newline ? static_cast<const char*>(newline) - data : size;
}

// A line (without its '\n') that ends the header: empty, or the terminator.
bool endsHeader(const char* line, qsizetype length) {
    if (length > 0 && line[length - 1] == '\r') {
        --length;
    }
    return length == 0 || (length == 1 && line[0] == '.');
}

// The offset of the line that ends the header, searching from lineStart (a
// line start); -1 when no complete line ends it yet, *lineStart then being the
// start of the last, incomplete line.
qsizetype findHeaderEnd(const char* data, qsizetype size, qsizetype* lineStart) {
    while (*lineStart < size) {
        const qsizetype end = lineEnd(data, size, *lineStart);
        if (end == size) {
            return -1;
        }
        if (endsHeader(data + *lineStart, end - *lineStart)) {
            return *lineStart;
        }
        *lineStart = end + 1;
    }
    return -1;
}

// GMime's field names: any byte but blanks, controls and the colon, 8-bit
// ones included.
bool isFieldNameChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte != 0x7f && c != ':';
}

// The end of the name of the field that starts the line [start, end), blanks
// before the colon left out ("Subject :" is obsolete syntax but still found),
// *colon set to the colon's index; -1 when the line starts no field.
qsizetype fieldNameEnd(const char* data, qsizetype start, qsizetype end, qsizetype* colon) {
    const void* found = memchr(data + start, ':', size_t(end - start));
    if (!found) {
        return -1;
    }
    *colon = static_cast<const char*>(found) - data;
    qsizetype nameEnd = *colon;
    while (nameEnd > start && isBlank(data[nameEnd - 1])) {
        --nameEnd;
    }
    if (nameEnd == start) {
        return -1;
    }
    for (qsizetype i = start; i < nameEnd; ++i) {
        if (!isFieldNameChar(data[i])) {
            return -1;
        }
    }
    return nameEnd;
}
} // namespace

bool HeaderScanner::next(QByteArrayView* name, QByteArrayView* value) {
    const char* data = block.data();
    const qsizetype size = block.size();
    while (position < size) {
        const qsizetype start = position;
        const qsizetype firstLineEnd = lineEnd(data, size, start);
        if (endsHeader(data + start, firstLineEnd - start)) {
            break;
        }
        qsizetype end = firstLineEnd;
        while (end + 1 < size && isBlank(data[end + 1])) {
            end = lineEnd(data, size, end + 1);
        }
        position = end + 1;
        // A line that starts no field (a continuation with no field before
        // it, junk, an mbox "From " line) goes with its continuation lines,
        // and the header goes on after them, as in GMime.
        qsizetype colon = 0;
        const qsizetype nameEnd = fieldNameEnd(data, start, firstLineEnd, &colon);
        if (nameEnd < 0) {
            continue;
        }
        *name = QByteArrayView(data + start, nameEnd - start);
        *value = unfold(QByteArrayView(data + colon + 1, end - colon - 1), &unfolded);
        return true;
    }
    position = size;
    return false;
}

qsizetype HeaderScanner::firstFieldStart(QByteArrayView message) {
    const char* data = message.data();
    const qsizetype size = message.size();
    qsizetype start = 0;
    while (start < size) {
        const qsizetype end = lineEnd(data, size, start);
        if (endsHeader(data + start, end - start)) {
            break;
        }
        qsizetype colon = 0;
        if (fieldNameEnd(data, start, end, &colon) >= 0) {
            return start;
        }
        start = end + 1;
    }
    return 0;
}

QByteArrayView HeaderScanner::unfold(QByteArrayView value, QByteArray* buffer) {
    // GMime's values are C strings: a NUL ends the value there, and here too,
    // so that a full load and a header-only load agree.
    if (const void* nul = memchr(value.data(), '\0', size_t(value.size()))) {
        value.truncate(static_cast<const char*>(nul) - value.data());
    }
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && isSpace(value[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(value[end - 1])) {
        --end;
    }
    const QByteArrayView trimmed = value.sliced(begin, end - begin);
    const auto isLineBreak = [](char c) { return c == '\r' || c == '\n'; };
    if (std::none_of(trimmed.begin(), trimmed.end(), isLineBreak)) {
        return trimmed;
    }
    buffer->clear();
    buffer->reserve(trimmed.size());
    for (char c : trimmed) {
        if (c != '\r' && c != '\n') {
            buffer->append(c);
        }
    }
    return QByteArrayView(*buffer);
}

qsizetype HeaderScanner::headerLength(QByteArrayView data) {
    qsizetype lineStart = 0;
    const qsizetype end = findHeaderEnd(data.data(), data.size(), &lineStart);
    if (end >= 0) {
        return end;
    }
    // A last line without line end can still be the terminator.
    return endsHeader(data.data() + lineStart, data.size() - lineStart) ? lineStart : data.size();
}

bool HeaderScanner::readHeader(const QString& path, QByteArray* header, QString* error) {
    // Plain POSIX calls: QFile adds two fstat calls and a second read per
    // file, which on a folder of tens of thousands of messages costs more
    // than everything else the listing does.
    const auto fail = [&](const char* text, int code) {
        if (error) {
            *error =
                QCoreApplication::translate("HeaderScanner", text).arg(path, qt_error_string(code));
        }
        header->clear();
        return false;
    };
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return fail(QT_TRANSLATE_NOOP("HeaderScanner", "Impossible d'ouvrir « %1 » : %2"), errno);
    }
    constexpr qsizetype firstChunk = 4096;
    header->resize(firstChunk);
    qsizetype used = 0;
    qsizetype lineStart = 0;
    while (true) {
        if (used == header->size()) {
            if (used >= maxHeaderSize) {
                break;
            }
            header->resize(qMin(used * 2, maxHeaderSize));
        }
        const ssize_t count = ::read(fd, header->data() + used, size_t(header->size() - used));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int code = errno;
            ::close(fd);
            return fail(QT_TRANSLATE_NOOP("HeaderScanner", "Impossible de lire « %1 » : %2"), code);
        }
        if (count == 0) {
            break;
        }
        used += count;
        const qsizetype end = findHeaderEnd(header->constData(), used, &lineStart);
        if (end >= 0) {
            used = end;
            break;
        }
    }
    ::close(fd);
    header->truncate(used);
    return true;
}
