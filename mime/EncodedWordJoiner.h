#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Mailers cut a long text into several RFC 2047 words, base64 ones each with
// its own "=" padding, sometimes with a character split between two words.
// GMime 3.2.13 joins the payloads of such neighbours before decoding them, and
// its base64 decoder stops at the first padding: "=?UTF-8?B?SmVhbg==?=
// =?UTF-8?B?IER1cG9udA==?=" comes out as "Jean". Handing GMime each run of
// neighbours already made into one word gives the whole text with every GMime
// version and still leaves the charset conversion to it.
class EncodedWordJoiner {
public:
    // Rewrites each run of two or more well-formed encoded words of the same
    // charset, with nothing but blanks between them, into one base64 word of
    // their decoded bytes put together. Malformed words and all other text
    // stay as they are. false, *joined untouched, when raw holds no such run.
    static bool join(QByteArrayView raw, QByteArray* joined);
    // Whether raw, but for blanks around and between them, is made of
    // well-formed encoded words alone.
    static bool isWordsOnly(QByteArrayView raw);
};
