#pragma once

#include "mime/MailAddressList.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

class MailMessage;

// Decodes header field values (unfolded raw bytes) into the message model.
// The decoding proper is GMime's: RFC 2047 words, address lists, dates,
// Message-IDs and content types, with 8-bit bytes that are not UTF-8 taken as
// Windows-1252 / Latin-1. The plain ASCII values that make up most of a folder
// listing skip the call where the result is known without it. Runs of encoded
// words reach GMime joined into one (EncodedWordJoiner), which some GMime
// versions need to decode them whole.
//
// One decoder fills one message; for the fields that hold a single value the
// first occurrence in the header wins.
class HeaderFieldDecoder {
public:
    // A listed message keeps only the fields the list shows: the other
    // headers (Received, DKIM-Signature, ...) would cost more memory than the
    // rest of the message together.
    enum class OtherHeaders { Keep, Skip };

    explicit HeaderFieldDecoder(MailMessage& target, OtherHeaders otherHeaders = OtherHeaders::Keep)
        : message(target), others(otherHeaders) {}

    // Stores one field: in the model's member for it, in extraHeaders for any
    // other field, nowhere for the MIME fields of the body (Content-Transfer-
    // Encoding and the like), which are rebuilt whenever the message is written.
    void apply(QByteArrayView name, QByteArrayView value);

    // Unstructured text (Subject, X-Mailer, ...).
    static QString text(QByteArrayView raw);
    // DateText::zeroDate() when the value is no date.
    static QDateTime date(QByteArrayView raw);
    static QString messageId(QByteArrayView raw);
    static MailAddressList addresses(QByteArrayView raw);
    // The lower-case "type/subtype" and charset of a Content-Type value.
    static void contentType(QByteArrayView raw, QString* mimeType, QString* charset);

private:
    enum Seen : unsigned {
        SeenFrom = 1,
        SeenSubject = 2,
        SeenDate = 4,
        SeenMessageId = 8,
        SeenContentType = 16,
    };
    MailMessage& message;
    OtherHeaders others;
    unsigned seen = 0;
};
