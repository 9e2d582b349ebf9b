#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// Recognises the plain forms in which nearly every current mailer writes a
// few header values, without allocating and without GMime's parsers, whose
// object-building costs more than a folder listing can afford per message.
// Each function accepts only values whose meaning is beyond doubt and returns
// false for anything else (comments, quoting, obsolete syntax, encodings),
// which the caller then hands to GMime. For what it accepts it must give what
// GMime gives.
class PlainHeaderParser {
public:
    // "Name <local@domain>", "\"Name, with specials\" <local@domain>",
    // "<local@domain>" or "local@domain", in ASCII, without comments, escapes
    // or dots in an unquoted name. *phrase is the name without its quotes and
    // surrounding blanks; unquoted, it may hold RFC 2047 words.
    static bool mailbox(QByteArrayView piece, QByteArrayView* phrase, QByteArrayView* address);
    // "[Thu, ]1 Jan 2015 14:35[:57] +0100": the seconds since the epoch.
    static bool date(QByteArrayView raw, qint64* secondsSinceEpoch);
    // "type/subtype[; name=value ...]" without comments, escapes or RFC 2231
    // parameters: the type and the charset parameter as they stand (empty
    // when there is none).
    static bool contentType(QByteArrayView raw, QByteArrayView* mimeType, QByteArrayView* charset);
};
