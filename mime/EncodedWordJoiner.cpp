/*
 * Finds runs of neighbouring encoded words in a raw header value and rewrites each run as one
 * base64 word. join searches for "=?", has readWord check and measure the word there, then extends
 * the run over blanks while the next word names the same charset. Payloads are decoded to bytes
 * before being put together, so base64 and quoted words can share a run, and a character split
 * between two words becomes whole again. No state is kept between calls.
 */
#include "mime/EncodedWordJoiner.h"

#include <cstring>

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// RFC 2047 leaves out the specials; "*" stays in for an RFC 2231 language.
bool isCharsetChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte < 0x7f && !std::strchr("()<>@,;:\"/[]?=", c);
}

bool isPayloadChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte < 0x7f && c != '?';
}

bool isBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        return (c | 0x20) - 'a' + 10;
    }
    return -1;
}

// The views point into the raw value given to readWord, so a Word must not outlive it. The fields
// are only meaningful after readWord has returned true; a failed call may leave some of them set.
struct Word {
    qsizetype end = 0; // just past its "?="
    QByteArrayView charset;
    bool base64 = false;
    QByteArrayView payload; // base64 without its padding
};

bool startsWord(QByteArrayView raw, qsizetype at) {
    return at + 1 < raw.size() && raw[at] == '=' && raw[at + 1] == '?';
}

// The encoded word at raw[start], when it is well formed and its payload
// decodes; a word that cannot be decoded is no part of a run.
bool readWord(QByteArrayView raw, qsizetype start, Word* word) {
    if (!startsWord(raw, start)) {
        return false;
    }
    const qsizetype charsetStart = start + 2;
    qsizetype i = charsetStart;
    while (i < raw.size() && isCharsetChar(raw[i])) {
        ++i;
    }
    // Three characters must follow the charset: in "=?utf-8?q?" the scan stops at i = 7, and
    // raw[7], raw[8] and raw[9] are "?", "q" and "?".
    if (i == charsetStart || i + 3 > raw.size() || raw[i] != '?' || raw[i + 2] != '?') {
        return false;
    }
    const char encoding = char(raw[i + 1] | 0x20);
    if (encoding != 'b' && encoding != 'q') {
        return false;
    }
    word->charset = raw.sliced(charsetStart, i - charsetStart);
    word->base64 = encoding == 'b';
    const qsizetype payloadStart = i + 3;
    i = payloadStart;
    while (i < raw.size() && isPayloadChar(raw[i])) {
        ++i;
    }
    // The payload scan stops at the first blank, control or non-ASCII byte or "?", so a word with
    // one of these inside fails here.
    if (i + 1 >= raw.size() || raw[i] != '?' || raw[i + 1] != '=') {
        return false;
    }
    word->end = i + 2;
    QByteArrayView payload = raw.sliced(payloadStart, i - payloadStart);
    if (word->base64) {
        while (!payload.isEmpty() && payload.back() == '=') {
            payload.chop(1); // padding, missing or doubled, says nothing
        }
        // One character left over carries 6 bits, less than a byte. Two or three left over give
        // one or two bytes and are accepted.
        if (payload.size() % 4 == 1) {
            return false;
        }
        for (char c : payload) {
            if (!isBase64Char(c)) {
                return false;
            }
        }
    } else {
        for (qsizetype k = 0; k < payload.size(); ++k) {
            if (payload[k] == '=') {
                if (k + 2 >= payload.size() || hexValue(payload[k + 1]) < 0 ||
                    hexValue(payload[k + 2]) < 0) {
                    return false;
                }
                k += 2;
            }
        }
    }
    word->payload = payload;
    return true;
}

// Needs a word that readWord accepted: it reads two hex digits after each "=" without checking the
// bounds again. "=C3" gives 12 * 16 + 3 = 195.
void appendDecoded(const Word& word, QByteArray* bytes) {
    if (word.base64) {
        bytes->append(QByteArray::fromBase64(
            QByteArray::fromRawData(word.payload.data(), word.payload.size())));
        return;
    }
    const QByteArrayView payload = word.payload;
    for (qsizetype k = 0; k < payload.size(); ++k) {
        if (payload[k] == '=') {
            bytes->append(char(hexValue(payload[k + 1]) * 16 + hexValue(payload[k + 2])));
            k += 2;
        } else {
            bytes->append(payload[k] == '_' ? ' ' : payload[k]);
        }
    }
}

qsizetype skipBlanks(QByteArrayView raw, qsizetype at) {
    while (at < raw.size() && isBlank(raw[at])) {
        ++at;
    }
    return at;
}
} // namespace

bool EncodedWordJoiner::join(QByteArrayView raw, QByteArray* joined) {
    QByteArray result;
    qsizetype copied = 0;
    qsizetype start = raw.indexOf("=?");
    while (start >= 0) {
        Word first;
        if (!readWord(raw, start, &first)) {
            // Moves on by one character only, so that a word starting inside the rejected text is
            // still found.
            start = raw.indexOf("=?", start + 1);
            continue;
        }
        qsizetype runEnd = first.end;
        QByteArray bytes;
        Word next;
        while (readWord(raw, skipBlanks(raw, runEnd), &next) &&
               qstrnicmp(first.charset.data(), first.charset.size(), next.charset.data(),
                         next.charset.size()) == 0) {
            // The first word is decoded only once a second one has joined it, so a lone word costs
            // no decoding and stays as written.
            if (runEnd == first.end) {
                appendDecoded(first, &bytes);
            }
            appendDecoded(next, &bytes);
            runEnd = next.end;
        }
        if (runEnd != first.end) {
            if (result.isEmpty()) {
                result.reserve(raw.size());
            }
            result.append(raw.sliced(copied, start - copied));
            result.append("=?").append(first.charset).append("?B?");
            result.append(bytes.toBase64()).append("?=");
            copied = runEnd;
        }
        start = raw.indexOf("=?", runEnd);
    }
    // A rewritten run ends past position 0, so 0 means that nothing was rewritten.
    if (copied == 0) {
        return false;
    }
    result.append(raw.sliced(copied));
    *joined = std::move(result);
    return true;
}

bool EncodedWordJoiner::isWordsOnly(QByteArrayView raw) {
    qsizetype at = skipBlanks(raw, 0);
    // Without this test, empty or blank input would skip the loop and count as words.
    if (at == raw.size()) {
        return false;
    }
    Word word;
    while (at < raw.size()) {
        if (!readWord(raw, at, &word)) {
            return false;
        }
        at = skipBlanks(raw, word.end);
    }
    return true;
}
