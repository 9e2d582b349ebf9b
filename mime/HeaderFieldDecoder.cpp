/*
 * Turns raw header fields into the strings, dates and address lists of a message. apply takes one
 * field at a time, picks the target by name and passes the value to text, date, messageId,
 * addresses or contentType. These try a cheap path first, through PlainHeaderParser or a look at
 * the bytes, and leave the rest to GMime. Fields with a single value keep their first occurrence,
 * tracked by the bits in seen, while repeated address fields add up. In text and addresses,
 * EncodedWordJoiner merges split encoded words before GMime decodes them.
 */
#include "mime/HeaderFieldDecoder.h"

#include "mime/EncodedWordJoiner.h"
#include "mime/GMimeRuntime.h"
#include "mime/GObjectPtr.h"
#include "mime/MailMessage.h"
#include "mime/PlainHeaderParser.h"

#include <QVarLengthArray>

#include <gmime/gmime.h>

#include <algorithm>

namespace {
// known is lower case: field names are ASCII, and setting bit 5 lowers a letter.
template <qsizetype N> bool equalsIgnoringCase(QByteArrayView name, const char (&known)[N]) {
    // N counts the terminating zero of the literal: "cc" has N = 3 and matches names of 2
    // characters. Equal lengths also keep the loop inside name.
    if (name.size() != N - 1) {
        return false;
    }
    for (qsizetype i = 0; i < N - 1; ++i) {
        // A hyphen already has bit 5 set, so names such as "reply-to" need no special case.
        if ((name[i] | 0x20) != known[i]) {
            return false;
        }
    }
    return true;
}

struct TextShape {
    bool ascii = true;
    bool encodedWords = false; // holds "=?", the start of an RFC 2047 word
};

TextShape shapeOf(QByteArrayView raw) {
    TextShape shape;
    char previous = 0;
    for (char c : raw) {
        shape.ascii = shape.ascii && static_cast<unsigned char>(c) < 0x80;
        shape.encodedWords = shape.encodedWords || (previous == '=' && c == '?');
        previous = c;
    }
    return shape;
}

// GMime wants C strings; the values handed out by the header scanner are views.
QByteArray terminated(QByteArrayView raw) {
    // This constructor copies the bytes and adds a terminating zero, which a view does not
    // promise. The copy must live as long as the C string taken from it is in use.
    return QByteArray(raw.data(), raw.size());
}

// Takes ownership of a string from GLib's allocator, hence g_free. Null is fine and gives a null
// QString.
QString fromGMime(char* owned) {
    QString result = QString::fromUtf8(owned);
    g_free(owned);
    return result;
}

// Content types and charsets repeat from message to message: handing out
// shared strings keeps a listing of thousands of messages from holding
// thousands of copies of "text/plain". The result is lower case.
QString shared(QByteArrayView name) {
    static const QString common[] = {
        QStringLiteral("text/plain"),        QStringLiteral("text/html"),
        QStringLiteral("multipart/mixed"),   QStringLiteral("multipart/alternative"),
        QStringLiteral("multipart/related"), QStringLiteral("multipart/signed"),
        QStringLiteral("multipart/report"),  QStringLiteral("utf-8"),
        QStringLiteral("us-ascii"),          QStringLiteral("iso-8859-1"),
        QStringLiteral("iso-8859-15"),       QStringLiteral("windows-1252"),
    };
    const QLatin1String text(name.data(), name.size());
    // A hit returns the table's own lower-case string, whose data is shared: "TEXT/Plain" comes
    // back as "text/plain" without a new allocation.
    for (const QString& candidate : common) {
        if (candidate.compare(text, Qt::CaseInsensitive) == 0) {
            return candidate;
        }
    }
    return QString(text).toLower();
}

// Splits an address list at the commas that separate its members: not those
// inside quotes, comments, angle brackets or a group ("Team: a@b, c@d;").
// A group stays one piece.
void splitAddressList(QByteArrayView raw, QVarLengthArray<QByteArrayView, 8>* pieces) {
    int commentDepth = 0;
    bool inQuotes = false;
    bool inAngle = false;
    bool inGroup = false;
    qsizetype start = 0;
    // -1 when there is no ">" at all, which lets each comma outside quotes, comments and groups
    // split. In "<a@b, c@d" the comma at 4 is past -1, so the pieces are "<a@b" and "c@d".
    const qsizetype lastClosingAngle = raw.lastIndexOf('>');
    const auto addPiece = [&](qsizetype end) {
        // Empty pieces are dropped, so "a@b,,c@d" gives two.
        QByteArrayView piece = raw.sliced(start, end - start).trimmed();
        if (!piece.isEmpty()) {
            pieces->append(piece);
        }
    };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // Quotes mean nothing inside a comment, nor parentheses inside quotes, so the two states
        // are never on together. Only comments nest, hence a depth for them and a flag for quotes.
        if (inQuotes || commentDepth > 0) {
            if (c == '\\') {
                // Skips the escaped character, so that \" does not end the quotes and \) does not
                // close a comment.
                ++i;
            } else if (inQuotes && c == '"') {
                inQuotes = false;
            } else if (!inQuotes && c == '(') {
                ++commentDepth;
            } else if (!inQuotes && c == ')') {
                --commentDepth;
            }
            continue;
        }
        switch (c) {
        case '"':
            inQuotes = true;
            break;
        case '(':
            commentDepth = 1;
            break;
        case '<':
            inAngle = true;
            break;
        case '>':
            inAngle = false;
            break;
        case ':':
            // A colon inside angle brackets belongs to the address and opens no group.
            inGroup = inGroup || !inAngle;
            break;
        case ';':
            // Ends the group but not the piece; the next comma does that.
            inGroup = false;
            break;
        case ',':
            // An angle bracket that never closes must not swallow the rest.
            if ((!inAngle || i > lastClosingAngle) && !inGroup) {
                // Forgets the unclosed bracket, so that a colon in a later piece can open a group
                // again.
                inAngle = false;
                addPiece(i);
                start = i + 1;
            }
            break;
        default:
            break;
        }
    }
    addPiece(raw.size());
}

// Appends the mailboxes of list in order, going down into groups. A group's own name is lost, and
// an empty group adds nothing. The addresses still belong to the list, so none is released here.
void flatten(InternetAddressList* list, QList<MailAddress>* items) {
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            flatten(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), items);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            items->append(MailAddress{QString::fromUtf8(internet_address_get_name(address)),
                                      QString::fromUtf8(internet_address_mailbox_get_addr(
                                          INTERNET_ADDRESS_MAILBOX(address)))});
        }
    }
}

// A display name of the plain form: ASCII, maybe with RFC 2047 words.
QString phraseText(QByteArrayView phrase) {
    // Without encoded words the phrase is ASCII, for which Latin-1 gives the right text and GMime
    // is not needed.
    if (!shapeOf(phrase).encodedWords) {
        return QString::fromLatin1(phrase);
    }
    return fromGMime(g_mime_utils_header_decode_phrase(GMimeRuntime::parserOptions(),
                                                       terminated(phrase).constData()));
}

GObjectPtr<InternetAddressList> parseAddresses(QByteArrayView raw) {
    return GObjectPtr<InternetAddressList>(
        internet_address_list_parse(GMimeRuntime::parserOptions(), terminated(raw).constData()));
}

// A mailbox made of encoded words alone ("From: =?UTF-8?B?...?="), which GMime
// takes for an address as it stands: the words may hold a whole mailbox, a
// bare address or only a name.
void appendEncodedMailbox(const QString& decoded, QList<MailAddress>* items) {
    const QString trimmed = decoded.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    QList<MailAddress> found;
    if (GObjectPtr<InternetAddressList> list = parseAddresses(trimmed.toUtf8())) {
        flatten(list.get(), &found);
    }
    const auto isMailbox = [](const MailAddress& item) {
        return item.address.contains(QLatin1Char('@'));
    };
    if (!found.isEmpty() && std::all_of(found.cbegin(), found.cend(), isMailbox)) {
        items->append(found);
    } else {
        items->append(MailAddress{trimmed, QString()});
    }
}

// Lets a field that occurs several times, such as two "To" lines, fill one list in the order of
// the header.
void appendAddresses(MailAddressList* list, QByteArrayView value) {
    if (list->isEmpty()) {
        *list = HeaderFieldDecoder::addresses(value);
    } else {
        list->items.append(HeaderFieldDecoder::addresses(value).items);
    }
}
} // namespace

// Stores one field in message. Each recognised name returns, even when its value is ignored as a
// repeat, and only a break leads to the extra headers at the end. A second "Subject" is therefore
// dropped, not listed there.
void HeaderFieldDecoder::apply(QByteArrayView name, QByteArrayView value) {
    // Dispatch on the first letter: most fields of a header are none of ours.
    switch (name.isEmpty() ? 0 : name[0] | 0x20) {
    case 'b':
        if (equalsIgnoringCase(name, "bcc")) {
            appendAddresses(&message.bcc, value);
            return;
        }
        break;
    case 'c':
        if (equalsIgnoringCase(name, "cc")) {
            appendAddresses(&message.cc, value);
            return;
        }
        // The size test makes first(8) valid. Each longer "content-" name ends here, so fields
        // such as "Content-Transfer-Encoding" do not reach the extra headers.
        if (name.size() > 8 && equalsIgnoringCase(name.first(8), "content-")) {
            if (equalsIgnoringCase(name, "content-type") && !(seen & SeenContentType)) {
                seen |= SeenContentType;
                contentType(value, &message.contentType, &message.charset);
            }
            return;
        }
        break;
    case 'd':
        if (equalsIgnoringCase(name, "date")) {
            if (!(seen & SeenDate)) {
                // Set before decoding: a first date that cannot be read still keeps a later one
                // from being used.
                seen |= SeenDate;
                message.date = date(value);
            }
            return;
        }
        break;
    case 'f':
        if (equalsIgnoringCase(name, "from")) {
            if (!(seen & SeenFrom)) {
                seen |= SeenFrom;
                // Only the first mailbox of the field is kept. An empty list leaves message.from
                // as it was, since first() needs an element.
                MailAddressList list = addresses(value);
                if (!list.isEmpty()) {
                    message.from = std::move(list.items.first());
                }
            }
            return;
        }
        break;
    case 'm':
        if (equalsIgnoringCase(name, "message-id")) {
            if (!(seen & SeenMessageId)) {
                seen |= SeenMessageId;
                message.messageId = messageId(value);
            }
            return;
        }
        // Recognised only to keep it out of the extra headers.
        if (equalsIgnoringCase(name, "mime-version")) {
            return;
        }
        break;
    case 'r':
        if (equalsIgnoringCase(name, "reply-to")) {
            appendAddresses(&message.replyTo, value);
            return;
        }
        break;
    case 's':
        if (equalsIgnoringCase(name, "subject")) {
            if (!(seen & SeenSubject)) {
                seen |= SeenSubject;
                message.subject = text(value);
            }
            return;
        }
        break;
    case 't':
        if (equalsIgnoringCase(name, "to")) {
            appendAddresses(&message.to, value);
            return;
        }
        break;
    default:
        break;
    }
    if (others == OtherHeaders::Keep) {
        message.extraHeaders.append({QString::fromLatin1(name), text(value)});
    }
}

// Plain ASCII and valid UTF-8 are converted directly. Encoded words, and bytes that are not UTF-8,
// go to GMime, which tries the fallback charsets of the shared parser options on the latter.
QString HeaderFieldDecoder::text(QByteArrayView raw) {
    const TextShape shape = shapeOf(raw);
    if (!shape.encodedWords) {
        if (shape.ascii) {
            return QString::fromLatin1(raw);
        }
        if (raw.isValidUtf8()) {
            return QString::fromUtf8(raw);
        }
    }
    QByteArray joined;
    // join returns false when there is no run to merge, and the raw value is then copied as it
    // stands.
    const QByteArray value =
        shape.encodedWords && EncodedWordJoiner::join(raw, &joined) ? joined : terminated(raw);
    return fromGMime(
        g_mime_utils_header_decode_text(GMimeRuntime::parserOptions(), value.constData()));
}

QDateTime HeaderFieldDecoder::date(QByteArrayView raw) {
    // Only the moment is kept: the result is in local time, and the sender's offset is not stored.
    if (qint64 seconds = 0; PlainHeaderParser::date(raw, &seconds)) {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    }
    // The date call takes no parser options, whose getter would otherwise have initialised GMime.
    GMimeRuntime::ensureInitialised();
    GDateTime* parsed = g_mime_utils_header_decode_date(terminated(raw).constData());
    if (!parsed) {
        return MailMessage::zeroDate();
    }
    const qint64 seconds = g_date_time_to_unix(parsed);
    g_date_time_unref(parsed);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

QString HeaderFieldDecoder::messageId(QByteArrayView raw) {
    // "<local@domain>", by far the usual form, needs no parser.
    if (raw.size() > 2 && raw.front() == '<' && raw.back() == '>') {
        const QByteArrayView inner = raw.sliced(1, raw.size() - 2);
        bool plain = true;
        for (char c : inner) {
            // These characters hint at blanks, comments, quoting, nested brackets or raw 8-bit
            // text, which are left to GMime.
            if (c <= ' ' || c == '<' || c == '>' || c == '(' || c == '"' ||
                static_cast<unsigned char>(c) >= 0x80) {
                plain = false;
                break;
            }
        }
        if (plain) {
            return QString::fromLatin1(inner);
        }
    }
    GMimeRuntime::ensureInitialised();
    char* decoded = g_mime_utils_decode_message_id(terminated(raw).constData());
    // GMime may find no id, or an empty one. The field's text then serves as the id, without its
    // outer brackets, so that the message does not lose it. On this path the string is freed here
    // and not by fromGMime.
    if (decoded && *decoded) {
        return fromGMime(decoded);
    }
    g_free(decoded);
    QString fallback = text(raw);
    if (fallback.startsWith(QLatin1Char('<')) && fallback.endsWith(QLatin1Char('>'))) {
        fallback = fallback.mid(1, fallback.size() - 2);
    }
    return fallback;
}

MailAddressList HeaderFieldDecoder::addresses(QByteArrayView raw) {
    MailAddressList result;
    // Joined before the split: a joined word holds none of the commas, quotes
    // and brackets the split looks for, and every later step sees it whole.
    QByteArray joined;
    if (raw.contains("=?") && EncodedWordJoiner::join(raw, &joined)) {
        // From here on raw, and later each piece, points into joined, which must therefore live
        // until the end of the method.
        raw = joined;
    }
    QVarLengthArray<QByteArrayView, 8> pieces;
    splitAddressList(raw, &pieces);
    if (pieces.isEmpty()) {
        return result;
    }
    result.items.reserve(pieces.size());
    // Piece by piece: GMime silently drops what it cannot parse, and a piece
    // it cannot parse is kept as it stands. Most pieces are of the plain form
    // and never reach GMime's parser.
    for (QByteArrayView piece : pieces) {
        QByteArrayView phrase;
        QByteArrayView address;
        if (PlainHeaderParser::mailbox(piece, &phrase, &address)) {
            result.items.append(MailAddress{phraseText(phrase), QString::fromLatin1(address)});
            continue;
        }
        // Must come before GMime's parser, which would take the undecoded words for an address.
        if (EncodedWordJoiner::isWordsOnly(piece)) {
            appendEncodedMailbox(text(piece), &result.items);
            continue;
        }
        GObjectPtr<InternetAddressList> list = parseAddresses(piece);
        // A group counts as one entry, so an empty one such as "undisclosed-recipients:;" goes to
        // flatten and adds nothing instead of being kept as text.
        if (list && internet_address_list_length(list.get()) > 0) {
            flatten(list.get(), &result.items);
        } else {
            // The unparsed text goes into the address, not the name, so that it stays visible in
            // the list.
            result.items.append(MailAddress{QString(), text(piece)});
        }
    }
    return result;
}

// Sets both results on every path, so no value from an earlier call remains. The charset is left
// empty when the field names none.
void HeaderFieldDecoder::contentType(QByteArrayView raw, QString* mimeType, QString* charset) {
    QByteArrayView plainType;
    QByteArrayView plainCharset;
    if (PlainHeaderParser::contentType(raw, &plainType, &plainCharset)) {
        *mimeType = shared(plainType);
        *charset = plainCharset.isEmpty() ? QString() : shared(plainCharset);
        return;
    }
    GObjectPtr<GMimeContentType> type(
        g_mime_content_type_parse(GMimeRuntime::parserOptions(), terminated(raw).constData()));
    if (!type) {
        mimeType->clear();
        charset->clear();
        return;
    }
    // This string belongs to the caller and is freed once shared has made its own. The charset
    // parameter below belongs to type and must be read while type is alive.
    char* text = g_mime_content_type_get_mime_type(type.get());
    *mimeType = shared(text);
    g_free(text);
    const char* charsetParameter = g_mime_content_type_get_parameter(type.get(), "charset");
    *charset = charsetParameter && *charsetParameter ? shared(charsetParameter) : QString();
}
