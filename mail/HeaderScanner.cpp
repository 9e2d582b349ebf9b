/*
 * Finds where a message header ends and walks through its fields. readHeader() loads just the
 * header from a file, headerLength() measures it in bytes already in memory, and next() returns
 * one field per call until it returns false. All three share one rule for the end: an empty line
 * or a line with a single dot, with or without a carriage return.
 */
#include "mail/HeaderScanner.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>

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
        // A line without its '\n' is not judged yet: a "." at the end of a chunk may be the start
        // of a longer line.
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

bool isFieldNameChar(char c) {
    // Bytes above 127 fail whether char is signed or not: they are either negative or not below
    // 127.
    return c > ' ' && c < 127 && c != ':';
}
} // namespace

// The name is a view into the header. The value is one too, unless unfold() had to copy it into
// m_unfolded, which a later call may overwrite; use or copy it before calling again.
bool HeaderScanner::next(QByteArrayView* name, QByteArrayView* value) {
    const char* data = m_header.data();
    const qsizetype size = m_header.size();
    while (m_position < size) {
        const qsizetype start = m_position;
        qsizetype end = lineEnd(data, size, start);
        if (endsHeader(data + start, end - start)) {
            break;
        }
        if (isBlank(data[start])) {
            // A continuation without a field before it: nothing to attach it to.
            m_position = end + 1;
            continue;
        }
        const char* colon =
            static_cast<const char*>(memchr(data + start, ':', size_t(end - start)));
        // A line with no colon, or with nothing before it, is not a field and ends the scan for
        // good.
        if (!colon || colon == data + start) {
            break;
        }
        qsizetype nameEnd = colon - data;
        while (nameEnd > start && isBlank(data[nameEnd - 1])) {
            --nameEnd; // "Subject :" is obsolete syntax but still found
        }
        for (qsizetype i = start; i < nameEnd; ++i) {
            if (!isFieldNameChar(data[i])) {
                // Moving to the end makes every later call return false as well.
                m_position = size;
                return false;
            }
        }
        // Lines that begin with a blank continue the field, so end moves to the end of the last of
        // them.
        while (end + 1 < size && isBlank(data[end + 1])) {
            end = lineEnd(data, size, end + 1);
        }
        *name = QByteArrayView(data + start, nameEnd - start);
        const qsizetype valueStart = colon - data + 1;
        *value = unfold(QByteArrayView(data + valueStart, end - valueStart), &m_unfolded);
        m_position = end + 1;
        return true;
    }
    m_position = size;
    return false;
}

// Trims white space at both ends and drops line breaks and nulls inside, keeping the blank that
// starts a continuation: "a\r\n b" becomes "a b". The buffer is touched only when something inside
// must go; otherwise the result points into value.
QByteArrayView HeaderScanner::unfold(QByteArrayView value, QByteArray* buffer) {
    const char* data = value.data();
    qsizetype begin = 0;
    qsizetype end = value.size();
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && isSpace(data[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(data[end - 1])) {
        --end;
    }
    const QByteArrayView trimmed(data + begin, end - begin);
    bool needsCopy = false;
    for (char c : trimmed) {
        if (c == '\r' || c == '\n' || c == '\0') {
            needsCopy = true;
            break;
        }
    }
    if (!needsCopy) {
        return trimmed;
    }
    buffer->clear();
    buffer->reserve(trimmed.size());
    for (char c : trimmed) {
        if (c != '\r' && c != '\n' && c != '\0') {
            buffer->append(c);
        }
    }
    return QByteArrayView(*buffer);
}

// The length excludes the line that ends the header: "A: b\r\n\r\nbody" gives 6. Without such a
// line it is the whole size.
qsizetype HeaderScanner::headerLength(QByteArrayView data) {
    qsizetype lineStart = 0;
    const qsizetype end = findHeaderEnd(data.data(), data.size(), &lineStart);
    if (end >= 0) {
        return end;
    }
    // A last line without line end can still be the terminator.
    return endsHeader(data.data() + lineStart, data.size() - lineStart) ? lineStart : data.size();
}

// On failure to open, header is left as it was; on a read error it is emptied. A file that ends
// before its header does still succeeds, with all that was read.
bool HeaderScanner::readHeader(const QString& path, QByteArray* header, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error) {
            *error = QCoreApplication::translate("HeaderScanner", "Impossible d'ouvrir « %1 » : %2")
                         .arg(path, file.errorString());
        }
        return false;
    }
    constexpr qsizetype firstChunk = 4096;
    header->resize(firstChunk);
    qsizetype used = 0;
    qsizetype lineStart = 0;
    while (true) {
        // The buffer doubles up to maxHeaderSize; a header that is longer is cut there and still
        // returned as a success.
        if (used == header->size()) {
            if (used >= maxHeaderSize) {
                break;
            }
            header->resize(qMin(used * 2, maxHeaderSize));
        }
        const qint64 count = file.read(header->data() + used, header->size() - used);
        if (count < 0) {
            if (error) {
                *error =
                    QCoreApplication::translate("HeaderScanner", "Impossible de lire « %1 » : %2")
                        .arg(path, file.errorString());
            }
            header->clear();
            return false;
        }
        if (count == 0) {
            break;
        }
        used += count;
        // lineStart is kept between reads, so each search resumes at the last incomplete line and
        // an end split over two reads is still found.
        const qsizetype end = findHeaderEnd(header->constData(), used, &lineStart);
        if (end >= 0) {
            header->truncate(end);
            return true;
        }
    }
    header->truncate(used);
    return true;
}
