/*
 * Turns a MailMessage into a GMimeMessage that the caller owns. build() writes the header fields
 * first, then hangs one body under them: a single text part when the part list is empty, otherwise
 * the tree that partTree() grows from the flat list. Each leaf gets its content before its
 * transfer encoding is chosen, because that choice may scan the content. GObjectPtr holds the
 * references during the work, so an early return releases what was built so far.
 */
#include "mime/MimeMessageBuilder.h"

#include "mime/GMimeRuntime.h"
#include "mime/GObjectPtr.h"
#include "mime/MailMessage.h"
#include "mime/MessageBounds.h"
#include "platform/DateText.h"

#include <QCoreApplication>
#include <QFile>

#include <QList>
#include <fcntl.h>

#include <gmime/gmime.h>

namespace {
// Each CR, LF or NUL becomes one space, so "a\r\nb" turns into "a  b". NUL is included because
// callers pass the result on as a C string, which would end there.
QByteArray headerSafe(const QString& value) {
    QString clean = value;
    for (QChar& c : clean) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) {
            c = QLatin1Char(' ');
        }
    }
    return clean.toUtf8();
}

bool isAscii(const QByteArray& bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// "type/subtype" split in two, lower case; the fallback when it is no MIME type.
QPair<QByteArray, QByteArray> splitMimeType(const QString& mimeType, const char* fallback) {
    // Characters outside Latin-1 cannot survive this conversion, which is acceptable for a type
    // name.
    const QByteArray text = mimeType.trimmed().toLower().toLatin1();
    const qsizetype slash = text.indexOf('/');
    // Both halves must be non-empty: in "text/" the slash is at 4, the last index of 5 characters,
    // so the fallback is taken. A ';' means parameters were left in, and these are refused too.
    if (slash <= 0 || slash == text.size() - 1 || text.contains(' ') || text.contains(';')) {
        // The recursion ends because the fallbacks used here are well-formed types, as is the
        // second one.
        return splitMimeType(QLatin1String(fallback), "application/octet-stream");
    }
    return {text.left(slash), text.mid(slash + 1)};
}

// Appends to the list the message itself owns. That list takes its own reference to each address,
// so the local pointer can let go at the end of the turn. Empty entries are skipped, so they leave
// no blank mailbox in the field.
void addAddresses(GMimeMessage* message, GMimeAddressType type, const QList<MailAddress>& items) {
    InternetAddressList* list = g_mime_message_get_addresses(message, type);
    for (const MailAddress& item : items) {
        if (item.isEmpty()) {
            continue;
        }
        GObjectPtr<InternetAddress> address(internet_address_mailbox_new(
            headerSafe(item.name).constData(), headerSafe(item.address).constData()));
        internet_address_set_charset(address.get(), "utf-8");
        internet_address_list_add(list, address.get());
    }
}

// Header names the model writes itself: an extra header of one of these names
// would give the message the field twice.
bool isOwnHeader(const QByteArray& name) {
    // Keep this in step with the fields build(), setNaming() and the content setters produce. The
    // comparison ignores case, so "Subject" and "SUBJECT" are both caught.
    static const char* const own[] = {
        "from",
        "to",
        "cc",
        "bcc",
        "reply-to",
        "subject",
        "date",
        "message-id",
        "mime-version",
        "content-type",
        "content-transfer-encoding",
        "content-disposition",
        "content-id",
    };
    for (const char* candidate : own) {
        if (qstricmp(name.constData(), candidate) == 0) {
            return true;
        }
    }
    return false;
}

// Accepts printable ASCII except the colon, which would end the name early. Where char is signed,
// bytes from 0x80 up are negative and fail the first test; where it is unsigned they fail the
// second.
bool isValidHeaderName(const QByteArray& name) {
    if (name.isEmpty()) {
        return false;
    }
    for (char c : name) {
        if (c <= ' ' || c >= 127 || c == ':') {
            return false;
        }
    }
    return true;
}

// DEFAULT tells GMime that the stream holds plain content with no transfer encoding applied yet.
// The wrapper keeps a reference to the stream and the part one to the wrapper, so the caller may
// drop its own.
void setContent(GMimePart* part, GMimeStream* stream) {
    GObjectPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
}

// The memory stream copies the buffer, so bytes need not outlive this call.
void setContent(GMimePart* part, const QByteArray& bytes) {
    GObjectPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    setContent(part, stream.get());
}

// The requested transfer encoding, or GMime's best one when none is asked for
// (fallback DEFAULT) or when 7bit / 8bit is asked for content that does not
// fit it.
void setTransferEncoding(GMimePart* part, const QString& requested, GMimeContentEncoding fallback) {
    // The part must already have its content, since finding the best encoding reads it. An
    // encoding name GMime does not know also comes out as DEFAULT and so takes the fallback.
    GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
    if (!requested.isEmpty()) {
        encoding = g_mime_content_encoding_from_string(requested.trimmed().toLatin1().constData());
    }
    if (encoding == GMIME_CONTENT_ENCODING_DEFAULT) {
        encoding = fallback;
    }
    // 7bit and 8bit are promises about the bytes, so they are checked against the content: "7bit"
    // asked for a text with UTF-8 accents becomes an encoding that fits. Base64, quoted-printable
    // and the others are taken as requested.
    switch (encoding) {
    case GMIME_CONTENT_ENCODING_DEFAULT:
    case GMIME_CONTENT_ENCODING_7BIT:
        encoding = g_mime_part_get_best_content_encoding(part, GMIME_ENCODING_CONSTRAINT_7BIT);
        break;
    case GMIME_CONTENT_ENCODING_8BIT:
        encoding = g_mime_part_get_best_content_encoding(part, GMIME_ENCODING_CONSTRAINT_8BIT);
        break;
    default:
        break;
    }
    g_mime_part_set_content_encoding(part, encoding);
}

// Text in the charset asked for when it can hold it, else UTF-8; *charset is
// set to the one used.
QByteArray encodeText(const QString& text, QByteArray* charset) {
    // The charset asked for is kept only if converting there and back gives the same UTF-8 bytes.
    // "é" passes in iso-8859-1; "€" has no place there, so the text goes out as UTF-8 and the
    // caller's charset is changed to match.
    const QByteArray utf8 = text.toUtf8();
    const QByteArray wanted = charset->trimmed().toLower();
    if (wanted == "us-ascii" && isAscii(utf8)) {
        return utf8;
    }
    // us-ascii reaches this point only when the text does not fit it, and then UTF-8 is used.
    if (!wanted.isEmpty() && wanted != "utf-8" && wanted != "utf8" && wanted != "us-ascii") {
        iconv_t to = g_mime_iconv_open(wanted.constData(), "utf-8");
        if (to != iconv_t(-1)) {
            char* encoded = g_mime_iconv_strndup(to, utf8.constData(), size_t(utf8.size()));
            g_mime_iconv_close(to);
            QByteArray result;
            bool lossless = false;
            if (encoded) {
                // The copy stops at the first zero byte. A charset that writes zero bytes within
                // the text, as UTF-16 does for ASCII letters, thus fails the comparison below and
                // falls back to UTF-8.
                result = QByteArray(encoded);
                g_free(encoded);
                iconv_t back = g_mime_iconv_open("utf-8", wanted.constData());
                if (back != iconv_t(-1)) {
                    char* decoded =
                        g_mime_iconv_strndup(back, result.constData(), size_t(result.size()));
                    g_mime_iconv_close(back);
                    // Either conversion may yield null; that counts as a loss, and g_free()
                    // accepts null.
                    lossless = decoded && utf8 == decoded;
                    g_free(decoded);
                }
            }
            if (lossless) {
                *charset = wanted;
                return result;
            }
        }
    }
    *charset = "utf-8";
    return utf8;
}

// The last line gets its CRLF too, and no lines give an empty text. MimeTreeReader's splitLines()
// drops that final line end again, so a round trip adds no empty line.
QString joinedLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text.append(line);
        text.append(QLatin1String("\r\n"));
    }
    return text;
}

GMimePart* newPart(const QString& mimeType, const char* fallback) {
    const auto [type, subtype] = splitMimeType(mimeType, fallback);
    return g_mime_part_new_with_type(type.constData(), subtype.constData());
}

// Returns a new part the caller owns. The order matters: encodeText() settles the real charset,
// which the header must name, and the transfer encoding is picked from the bytes already set.
GMimePart* textPart(const QString& mimeType, const QString& charset,
                    const QString& transferEncoding, const QStringList& lines) {
    GMimePart* part =
        newPart(mimeType.isEmpty() ? QStringLiteral("text/plain") : mimeType, "text/plain");
    QByteArray usedCharset = charset.toLatin1();
    setContent(part, encodeText(joinedLines(lines), &usedCharset));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset",
                                             usedCharset.constData());
    setTransferEncoding(part, transferEncoding, GMIME_CONTENT_ENCODING_DEFAULT);
    return part;
}

// Sets disposition, file name and Content-ID for leaves and containers alike. Past the first test,
// a part with a file name has a disposition: the given one, or "inline" or "attachment" depending
// on the Content-ID.
void setNaming(GMimeObject* object, const MessagePart& source) {
    QString disposition = source.disposition.trimmed().toLower();
    if (disposition.isEmpty() && !source.fileName.isEmpty()) {
        // A named part with a Content-ID is a picture the HTML shows.
        disposition =
            source.contentId.isEmpty() ? QStringLiteral("attachment") : QStringLiteral("inline");
    }
    if (!disposition.isEmpty()) {
        g_mime_object_set_disposition(object, headerSafe(disposition).constData());
    }
    if (!source.fileName.isEmpty()) {
        const QByteArray fileName = headerSafe(source.fileName);
        // GMime's file name setter writes both the "filename" and the "name" parameter but takes a
        // GMimePart only. Multiparts and attached messages are not of that class, so the two
        // parameters are set by hand.
        if (GMIME_IS_PART(object)) {
            g_mime_part_set_filename(GMIME_PART(object), fileName.constData());
        } else {
            g_mime_object_set_content_disposition_parameter(object, "filename",
                                                            fileName.constData());
            g_mime_object_set_content_type_parameter(object, "name", fileName.constData());
        }
    }
    // GMime adds the angle brackets when it writes the field, so "<a@b>" is passed as "a@b";
    // keeping them would double them.
    QString contentId = source.contentId.trimmed();
    if (contentId.startsWith(QLatin1Char('<')) && contentId.endsWith(QLatin1Char('>'))) {
        contentId = contentId.mid(1, contentId.size() - 2);
    }
    if (!contentId.isEmpty()) {
        g_mime_object_set_content_id(object, headerSafe(contentId).constData());
    }
}

// An attached message may be a stranger's file: it is bounded as a message
// read is (MessageBounds), and one already read is within the bounds and
// left as it is.
GMimeMessage* parseMessage(QByteArray bytes) {
    // bytes is a parameter by value, so cutting it in place leaves the caller's data whole. The
    // result is a new reference, or null when GMime finds no message.
    MessageBounds::apply(bytes, MessageBounds::Limits());
    GObjectPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    return g_mime_parser_construct_message(parser.get(), GMimeRuntime::parserOptions());
}

// The MIME object of a leaf part; nullptr with *error set when its source
// file cannot be read.
GMimeObject* leafObject(const MessagePart& source, QString* error) {
    // Text parts are built from their lines alone; data and sourceFile are not looked at here.
    if (source.kind == MessagePartKind::Text) {
        GMimePart* part =
            textPart(source.contentType, source.charset, source.transferEncoding, source.lines);
        setNaming(GMIME_OBJECT(part), source);
        return GMIME_OBJECT(part);
    }
    const QString mimeType = source.contentType.trimmed().toLower();
    const auto unreadable = [&](const QString& reason) {
        if (error) {
            *error = QCoreApplication::translate("MimeMessageBuilder",
                                                 "Impossible de lire la pièce jointe « %1 » : %2")
                         .arg(source.sourceFile, reason);
        }
    };
    // A file attachment is streamed from its file when the message is
    // written, so a large one is never held in memory in its raw form.
    GObjectPtr<GMimeStream> fileStream;
    // data is used as long as no sourceFile is set; a sourceFile takes its place.
    QByteArray bytes = source.data;
    if (!source.sourceFile.isEmpty() && !mimeType.startsWith(QLatin1String("message/"))) {
        GError* openError = nullptr;
        fileStream.reset(g_mime_stream_fs_open(QFile::encodeName(source.sourceFile).constData(),
                                               O_RDONLY, 0, &openError));
        if (!fileStream) {
            unreadable(QString::fromUtf8(openError ? openError->message : ""));
            g_clear_error(&openError);
            return nullptr;
        }
    } else if (!source.sourceFile.isEmpty()) {
        QFile file(source.sourceFile);
        if (!file.open(QIODevice::ReadOnly)) {
            unreadable(file.errorString());
            return nullptr;
        }
        bytes = file.readAll();
        // readAll() returns what it got before a failure, so the error state is checked, or a cut
        // file would be attached as if complete.
        if (file.error() != QFileDevice::NoError) {
            unreadable(file.errorString());
            return nullptr;
        }
    }
    if (mimeType.startsWith(QLatin1String("message/"))) {
        // An attached message is written as a message, never in base64:
        // readers (GMime among them) parse message/rfc822 content as it stands.
        if (GObjectPtr<GMimeMessage> inner(parseMessage(bytes)); inner) {
            // "message/" has 8 characters, so "message/rfc822" leaves "rfc822".
            const QByteArray subtype = mimeType.mid(8).toLatin1();
            GMimeObject* object = GMIME_OBJECT(
                g_mime_message_part_new_with_message(subtype.constData(), inner.get()));
            setNaming(object, source);
            return object;
        }
    }
    GMimePart* part = newPart(mimeType.startsWith(QLatin1String("message/"))
                                  ? QStringLiteral("application/octet-stream")
                                  : source.contentType,
                              "application/octet-stream");
    if (fileStream) {
        setContent(part, fileStream.get());
    } else {
        setContent(part, bytes);
    }
    if (!source.charset.isEmpty()) {
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset",
                                                 headerSafe(source.charset).constData());
    }
    // With no encoding requested, base64 is set without a scan. A request for 7bit or 8bit makes
    // GMime read the whole content here, a streamed file included.
    setTransferEncoding(part, source.transferEncoding, GMIME_CONTENT_ENCODING_BASE64);
    setNaming(GMIME_OBJECT(part), source);
    return GMIME_OBJECT(part);
}

// A type that is no multipart becomes multipart/mixed: "image/png" gives "mixed", while
// "multipart/related" keeps "related".
GMimeMultipart* newMultipart(const QString& mimeType) {
    const auto [type, subtype] = splitMimeType(mimeType, "multipart/mixed");
    return g_mime_multipart_new_with_subtype(type == "multipart" ? subtype.constData() : "mixed");
}

// The top-level multipart with every part below its parent; nullptr when a
// part cannot be built.
GMimeObject* partTree(const MailMessage& message, QString* error) {
    // built[i] is the object made for parts[i]. These are borrowed pointers: the tree under top
    // holds the references, so top must live as long as built is used, and releasing top on
    // failure frees the tree.
    GObjectPtr<GMimeMultipart> top(newMultipart(message.contentType));
    QList<GMimeObject*> built(message.parts.size(), nullptr);
    for (qsizetype i = 0; i < message.parts.size(); ++i) {
        const MessagePart& source = message.parts[i];
        GMimeMultipart* parent = top.get();
        // An index that does not name an earlier container puts the part at
        // the top rather than losing it.
        if (source.parentIndex >= 0 && source.parentIndex < i && built[source.parentIndex] &&
            GMIME_IS_MULTIPART(built[source.parentIndex])) {
            parent = GMIME_MULTIPART(built[source.parentIndex]);
        }
        GObjectPtr<GMimeObject> object;
        if (source.isContainer()) {
            object.reset(GMIME_OBJECT(newMultipart(source.contentType)));
            setNaming(object.get(), source);
        } else {
            // One unreadable attachment fails the whole message instead of going out without it.
            object.reset(leafObject(source, error));
            if (!object) {
                return nullptr;
            }
        }
        // Parts are added in list order, which therefore sets the order among siblings. A
        // container joins its parent while still empty and is filled by later turns: for parts 0
        // (multipart/alternative, parent -1) and 1 (text/plain, parent 0), the text lands inside
        // part 0.
        g_mime_multipart_add(parent, object.get());
        built[i] = object.get();
    }
    return GMIME_OBJECT(top.release());
}

// Keeps both the instant and the sender's offset, which is in seconds: 10:00 UTC with an offset of
// 7200 is written as 12:00 +0200. The caller unrefs the result.
GDateTime* headerDate(const QDateTime& date) {
    GTimeZone* zone = g_time_zone_new_offset(date.offsetFromUtc());
    GDateTime* utc = g_date_time_new_from_unix_utc(date.toSecsSinceEpoch());
    GDateTime* local = g_date_time_to_timezone(utc, zone);
    g_date_time_unref(utc);
    g_time_zone_unref(zone);
    return local;
}
} // namespace

GMimeMessage* MimeMessageBuilder::build(const MailMessage& message, bool includeBcc,
                                        QString* error) {
    GMimeRuntime::ensureInitialised();
    GObjectPtr<GMimeMessage> result(g_mime_message_new(TRUE));
    GMimeMessage* mime = result.get();
    if (!message.from.isEmpty()) {
        addAddresses(mime, GMIME_ADDRESS_TYPE_FROM, {message.from});
    }
    addAddresses(mime, GMIME_ADDRESS_TYPE_REPLY_TO, message.replyTo.items);
    addAddresses(mime, GMIME_ADDRESS_TYPE_TO, message.to.items);
    addAddresses(mime, GMIME_ADDRESS_TYPE_CC, message.cc.items);
    // Without includeBcc the blind copies appear nowhere in the headers: isOwnHeader() also
    // refuses a "Bcc" among the extra headers.
    if (includeBcc) {
        addAddresses(mime, GMIME_ADDRESS_TYPE_BCC, message.bcc.items);
    }
    if (!message.subject.isEmpty()) {
        g_mime_message_set_subject(mime, headerSafe(message.subject).constData(), "utf-8");
    }
    // An invalid date or the model's zero date stands for no date, so none is set here.
    if (message.date.isValid() && message.date != DateText::zeroDate()) {
        GDateTime* date = headerDate(message.date);
        g_mime_message_set_date(mime, date);
        g_date_time_unref(date);
    }
    // As with the Content-ID, GMime supplies the brackets itself.
    QString messageId = message.messageId.trimmed();
    if (messageId.startsWith(QLatin1Char('<')) && messageId.endsWith(QLatin1Char('>'))) {
        messageId = messageId.mid(1, messageId.size() - 2);
    }
    if (!messageId.isEmpty()) {
        g_mime_message_set_message_id(mime, headerSafe(messageId).constData());
    }
    // Extra headers with an unusable or reserved name are skipped silently; they do not make the
    // build fail.
    for (const auto& [name, value] : message.extraHeaders) {
        const QByteArray headerName = name.trimmed().toLatin1();
        if (isValidHeaderName(headerName) && !isOwnHeader(headerName)) {
            g_mime_object_append_header(GMIME_OBJECT(mime), headerName.constData(),
                                        headerSafe(value).constData(), "utf-8");
        }
    }

    GObjectPtr<GMimeObject> body;
    const bool multipartType =
        message.contentType.trimmed().startsWith(QLatin1String("multipart/"), Qt::CaseInsensitive);
    // message.body is used in this branch only; once there are parts, the text must be among them.
    // A multipart type without parts cannot describe a single text, so an empty type is passed and
    // text/plain results.
    if (message.parts.isEmpty()) {
        body.reset(GMIME_OBJECT(textPart(multipartType ? QString() : message.contentType,
                                         message.charset, QString(), message.body)));
    } else {
        body.reset(partTree(message, error));
        if (!body) {
            return nullptr;
        }
    }
    // The message takes its own reference to the body, so body may release its one on return.
    g_mime_message_set_mime_part(mime, body.get());
    return result.release();
}
