#include "mime/HeaderDigest.h"

#include "mime/HeaderScanner.h"

#include <QByteArray>
#include <openssl/evp.h>

#include <cstring>

namespace {

// OpenSSL's SHA-256 costs a small fraction of Qt's or GLib's, and a listing
// computes one per message; but its one-call form looks the algorithm up at
// every call, which costs more than hashing a header. The algorithm is
// fetched once, and each thread keeps a context of its own.
struct Sha256 {
    Sha256() : md(EVP_MD_fetch(nullptr, "SHA256", nullptr)), context(EVP_MD_CTX_new()) {}
    ~Sha256() {
        EVP_MD_CTX_free(context);
        EVP_MD_free(md);
    }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    bool digest(QByteArrayView bytes, unsigned char* out) {
        unsigned int length = 0;
        return md && context && EVP_DigestInit_ex(context, md, nullptr) == 1 &&
               EVP_DigestUpdate(context, bytes.data(), std::size_t(bytes.size())) == 1 &&
               EVP_DigestFinal_ex(context, out, &length) == 1;
    }

    EVP_MD* md;
    EVP_MD_CTX* context;
};

} // namespace

QString HeaderDigest::of(QByteArrayView bytes) {
    thread_local Sha256 sha;
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    if (!sha.digest(bytes, digest)) {
        // Without a context of its own (out of memory), the one-call form.
        EVP_Digest(bytes.data(), std::size_t(bytes.size()), digest, nullptr, EVP_sha256(), nullptr);
    }
    static const char hexDigits[] = "0123456789abcdef";
    QString hex(Digits, Qt::Uninitialized);
    for (qsizetype i = 0; i < Digits; ++i) {
        const unsigned char byte = digest[i / 2];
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
        while (contentStart < contentEnd && data[contentStart] == '.') {
            ++contentStart;
        }
        normalised.append(data + contentStart, contentEnd - contentStart);
        if (hasNewline) {
            normalised.append('\n');
        }
        start = end + 1;
    }
    return of(normalised);
}
