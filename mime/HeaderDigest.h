#pragma once

#include <QByteArrayView>
#include <QString>

// Short fingerprints that tell stored messages apart. The store names a
// message without Message-ID after its date and a digest of its header
// block, and reception compares digests before it takes a stored file for a
// message the server still holds; both need the same digest whether the
// header comes from the server's TOP answer or from the message file.
class HeaderDigest {
public:
    static constexpr qsizetype Digits = 16;

    // The first 16 hex digits of the SHA-256 of the bytes.
    static QString of(QByteArrayView bytes);
    // The digest of a header block: the bytes up to the first empty line
    // (all of them when there is none). Line ends count as LF, and the dots
    // at the start of a line are left out, so that the file format's dot
    // doubling does not change the digest.
    static QString ofHeader(QByteArrayView message);
};
