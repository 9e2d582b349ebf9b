/*
 * Computes SHA-256 digests as lower-case hexadecimal text, of raw bytes or of a message's header.
 * ofHeader() first removes differences that transport can make, CRLF against LF and dots at line
 * starts, then hands the result to of().
 */
#include "mail/HeaderDigest.h"

#include "mail/HeaderScanner.h"

#include <QByteArray>
#include <openssl/sha.h>

#include <cstring>

QString HeaderDigest::of(QByteArrayView bytes) {
    // OpenSSL's SHA-256 costs a small fraction of Qt's or GLib's, and a
    // listing computes one per message.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), std::size_t(bytes.size()), digest);
    static const char hexDigits[] = "0123456789abcdef";
    QString hex(Digits, Qt::Uninitialized);
    for (qsizetype i = 0; i < Digits; ++i) {
        const unsigned char byte = digest[i / 2];
        // Each byte gives two digits, the high half first: 0xa7 becomes "a" at an even i and "7"
        // at the next.
        hex[i] = QLatin1Char(hexDigits[i % 2 == 0 ? byte >> 4 : byte & 0x0f]);
    }
    return hex;
}

QString HeaderDigest::ofHeader(QByteArrayView message) {
    const QByteArrayView header = message.first(HeaderScanner::headerLength(message));
    QByteArray normalised;
    normalised.reserve(header.size());
    const char* data = header.data();
    const qsizetype size = header.size();
    qsizetype start = 0;
    while (start < size) {
        const void* newline = memchr(data + start, '\n', size_t(size - start));
        qsizetype end = newline ? static_cast<const char*>(newline) - data : size;
        const bool hasNewline = newline != nullptr;
        qsizetype contentEnd = end;
        if (contentEnd > start && data[contentEnd - 1] == '\r') {
            --contentEnd;
        }
        qsizetype contentStart = start;
        // All leading dots go, so "..x", ".x" and "x" give the same digest.
        while (contentStart < contentEnd && data[contentStart] == '.') {
            ++contentStart;
        }
        normalised.append(data + contentStart, contentEnd - contentStart);
        if (hasNewline) {
            normalised.append('\n');
        }
        // Without a newline end equals size, so start passes size and the loop ends.
        start = end + 1;
    }
    return of(normalised);
}
