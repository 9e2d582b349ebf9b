#pragma once

#include <QByteArray>

// Bounds what a stranger's message may make GMime build before GMime reads
// it. GMime spends about 1.3 KB on every MIME part and 0.5 KB on every
// header field it parses, so a 2 MB file of empty parts or of "X: y" lines
// would cost hundreds of megabytes. The bytes are scanned once, line by
// line, following the header blocks (the message's own, each part's after
// its boundary line, and the message inside a message/rfc822 part):
//   - past partLimit lines that open a part ("--" and a boundary; a text
//     line that starts with "--" counts too, which only makes the bound
//     stricter), the message is cut before the first one too many;
//   - within one header block, fields past fieldsPerBlock are dropped, and
//     so is every field past totalFields in the whole message (each with
//     its folded continuation lines). A line that is no field ("name:")
//     ends a block as it ends one for GMime, so the text after a signature
//     line "-- " is never taken for fields.
// A message within the bounds is left as it is, without a copy.
// MailMessage applies the bounds itself before every full parse, so that no
// path hands GMime a stranger's bytes unbounded.
class MessageBounds {
public:
    // "A few thousand" parts: far beyond any real message, and a few
    // megabytes of GMime's objects at most.
    static constexpr int PartLimit = 5000;

    struct Limits {
        int partLimit = PartLimit;
        int fieldsPerBlock = 500;
        int totalFields = 20000;
    };
    struct Result {
        bool partsLeftOut = false;
        bool fieldsLeftOut = false;
        bool complete() const { return !partsLeftOut && !fieldsLeftOut; }
    };

    // Applies the bounds to mime (RFC 822 bytes, any line ends) in place.
    static Result apply(QByteArray& mime, const Limits& limits);
};
