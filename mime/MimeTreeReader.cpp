/*
 * Reads a parsed GMime message into the flat part list of a MailMessage. read() looks at the top
 * object: a multipart is walked by readChildren(), which appends containers and leaves in document
 * order, and a single object goes through leafPart() to become either the message body or the only
 * new part. Texts are turned into Unicode lines, while other leaves keep their decoded bytes.
 */
#include "mime/MimeTreeReader.h"

#include "mime/GMimeRuntime.h"
#include "mime/GObjectPtr.h"
#include "mime/MailMessage.h"

#include <gmime/gmime.h>

namespace {
// GMime stops the parse about a thousand levels down (it hands out an empty
// multipart there), so every level it gives is read and a text part deep
// down is still found; this only bounds the recursion should it ever hand
// out a deeper tree.
constexpr int maxDepth = 2048;

QString lowerString(const char* text) {
    return text ? QString::fromUtf8(text).toLower() : QString();
}

// Lower case matters here: leafPart() tests for "text/" with a case-sensitive comparison. The
// string from GMime is a new one and must be freed.
QString mimeTypeOf(GMimeObject* object) {
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!type) {
        return QString();
    }
    char* text = g_mime_content_type_get_mime_type(type);
    const QString result = lowerString(text);
    g_free(text);
    return result;
}

// Makes a deep copy, so the result stays valid after the stream is gone.
QByteArray bytesOf(GMimeStream* memoryStream) {
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memoryStream));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

// The remaining encodings, such as 7bit, 8bit and binary, leave the bytes as they are, so no
// filter is needed.
bool needsDecoding(GMimeContentEncoding encoding) {
    return encoding == GMIME_CONTENT_ENCODING_BASE64 ||
           encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
           encoding == GMIME_CONTENT_ENCODING_UUENCODE;
}

// The content with its transfer encoding undone, read straight into one
// buffer of about its decoded size: going through a memory stream and a
// copy would hold a large attachment three times over at once.
QByteArray decodedContent(GMimePart* part) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    GMimeStream* raw = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (!raw) {
        return QByteArray();
    }
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    QByteArray result;
    // Four base64 characters carry three bytes: a length of 1000 reserves 1000 / 4 * 3 + 3 = 753.
    // Line breaks in the input make this a little too large. An unknown length is negative and
    // reserves nothing; the buffer then grows as needed.
    if (const gint64 length = g_mime_stream_length(raw); length > 0) {
        result.reserve(
            qsizetype(encoding == GMIME_CONTENT_ENCODING_BASE64 ? length / 4 * 3 + 3 : length));
    }
    // An earlier read may have left the stream at its end, so it is rewound first.
    g_mime_stream_reset(raw);
    GObjectPtr<GMimeStream> decoded(g_mime_stream_filter_new(raw));
    if (needsDecoding(encoding)) {
        GObjectPtr<GMimeFilter> decoder(g_mime_filter_basic_new(encoding, FALSE));
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded.get()), decoder.get());
    }
    char chunk[16384];
    ssize_t count;
    // Both the end (0) and an error (-1) stop the loop; what was decoded up to then is returned.
    while ((count = g_mime_stream_read(decoded.get(), chunk, sizeof chunk)) > 0) {
        result.append(chunk, qsizetype(count));
    }
    return result;
}

// Expects a lower-case name, as leafPart() delivers. These charsets skip conversion, and the bytes
// are checked as UTF-8 instead.
bool isUtf8Compatible(const QString& charset) {
    return charset.isEmpty() || charset == QLatin1String("utf-8") ||
           charset == QLatin1String("utf8") || charset == QLatin1String("us-ascii") ||
           charset == QLatin1String("ascii");
}

// The text of a part as Unicode. Text that does not match its declared
// charset (none, or utf-8 over Latin-1 bytes: both common) goes through
// GMime's fallback charsets instead of turning into replacement characters.
QString decodedText(GMimePart* part, const QString& charset) {
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content) {
        return QString();
    }
    GObjectPtr<GMimeStream> output(g_mime_stream_mem_new());
    if (!isUtf8Compatible(charset)) {
        GObjectPtr<GMimeFilter> converter(
            g_mime_filter_charset_new(charset.toLatin1().constData(), "utf-8"));
        // GMime returns null for a charset it cannot convert from. Such text goes on to the UTF-8
        // check and the fallback charsets below.
        if (converter) {
            GObjectPtr<GMimeStream> filtered(g_mime_stream_filter_new(output.get()));
            g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), converter.get());
            g_mime_data_wrapper_write_to_stream(content, filtered.get());
            // The filter may hold back the last bytes until the flush, so output must not be read
            // before it.
            g_mime_stream_flush(filtered.get());
            return QString::fromUtf8(bytesOf(output.get()));
        }
    }
    g_mime_data_wrapper_write_to_stream(content, output.get());
    const QByteArray bytes = bytesOf(output.get());
    if (bytes.isValidUtf8()) {
        return QString::fromUtf8(bytes);
    }
    char* converted = g_mime_utils_decode_8bit(GMimeRuntime::parserOptions(), bytes.constData(),
                                               size_t(bytes.size()));
    const QString result = QString::fromUtf8(converted);
    g_free(converted);
    return result;
}

QStringList splitLines(const QString& text) {
    if (text.isEmpty()) {
        return QStringList();
    }
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty rest after the last line end. That rest
    // is no line and is removed, then the CRs are chopped, leaving "a" and "b". "\n" alone gives
    // one empty line.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n'))) {
        lines.removeLast();
    }
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    return lines;
}

// GMime hands out the id without brackets, while MessagePart keeps them; MimeMessageBuilder strips
// them again.
QString contentIdOf(GMimeObject* object) {
    const char* id = g_mime_object_get_content_id(object);
    return id && *id ? QLatin1Char('<') + QString::fromUtf8(id) + QLatin1Char('>') : QString();
}

MessagePart leafPart(GMimeObject* object, int parentIndex) {
    MessagePart part;
    part.parentIndex = parentIndex;
    part.contentType = mimeTypeOf(object);
    part.contentId = contentIdOf(object);
    part.disposition = lowerString(g_mime_object_get_disposition(object));
    part.charset = lowerString(g_mime_object_get_content_type_parameter(object, "charset"));
    if (GMIME_IS_PART(object)) {
        GMimePart* leaf = GMIME_PART(object);
        part.fileName = QString::fromUtf8(g_mime_part_get_filename(leaf));
        const GMimeContentEncoding encoding = g_mime_part_get_content_encoding(leaf);
        // DEFAULT means the header named no known encoding; the field then stays empty, which
        // leaves the choice to the writer.
        if (encoding != GMIME_CONTENT_ENCODING_DEFAULT) {
            part.transferEncoding =
                QString::fromLatin1(g_mime_content_encoding_to_string(encoding));
        }
        const bool isText = part.contentType.startsWith(QLatin1String("text/"));
        // A text with a file name or marked "attachment" is treated as a file: its bytes are kept
        // in their own charset, with line ends untouched, and charset still names it.
        if (isText && part.fileName.isEmpty() && part.disposition != QLatin1String("attachment")) {
            part.kind = MessagePartKind::Text;
            part.lines = splitLines(decodedText(leaf, part.charset));
        } else {
            part.kind = MessagePartKind::Attachment;
            part.data = decodedContent(leaf);
        }
        return part;
    }
    // Objects that are no GMimePart, such as an attached message, have no file name getter, so the
    // two parameters that may hold the name are read directly.
    part.kind = MessagePartKind::Attachment;
    const char* fileName = g_mime_object_get_content_disposition_parameter(object, "filename");
    if (!fileName) {
        fileName = g_mime_object_get_content_type_parameter(object, "name");
    }
    part.fileName = QString::fromUtf8(fileName);
    if (GMIME_IS_MESSAGE_PART(object)) {
        // The attached message is written back to bytes and kept as one attachment; its own parts
        // do not enter the list. MimeMessageBuilder parses these bytes again when writing.
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object))) {
            GObjectPtr<GMimeStream> output(g_mime_stream_mem_new());
            g_mime_object_write_to_stream(GMIME_OBJECT(inner), GMimeRuntime::formatOptions(),
                                          output.get());
            part.data = bytesOf(output.get());
        }
    }
    return part;
}

void readChildren(GMimeMultipart* multipart, int parentIndex, int depth,
                  QList<MessagePart>* parts) {
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
        GMimeObject* child = g_mime_multipart_get_part(multipart, i);
        if (GMIME_IS_MULTIPART(child)) {
            MessagePart container;
            container.kind = MessagePartKind::Text;
            container.contentType = mimeTypeOf(child);
            container.contentId = contentIdOf(child);
            container.disposition = lowerString(g_mime_object_get_disposition(child));
            container.parentIndex = parentIndex;
            // The container goes in before its children, so its index, size() - 1, is known for
            // them. Hence a parentIndex is smaller than the index of its child, which
            // MimeMessageBuilder requires to place a part. Past maxDepth the container is still
            // listed, but without children.
            parts->append(container);
            if (depth < maxDepth) {
                readChildren(GMIME_MULTIPART(child), int(parts->size() - 1), depth + 1, parts);
            }
        } else {
            parts->append(leafPart(child, parentIndex));
        }
    }
}
} // namespace

// Parts are appended to target.parts without clearing it, so the caller passes a target whose list
// is empty. A message with no MIME part leaves target as it was.
void MimeTreeReader::read(GMimeMessage* message, MailMessage& target) {
    GMimeObject* top = g_mime_message_get_mime_part(message);
    if (!top) {
        return;
    }
    target.contentType = mimeTypeOf(top);
    if (GMIME_IS_MULTIPART(top)) {
        target.charset.clear();
        readChildren(GMIME_MULTIPART(top), -1, 0, &target.parts);
        return;
    }
    // A lone text fills charset and body and adds no part, the form MimeMessageBuilder writes back
    // as a single text part.
    MessagePart single = leafPart(top, -1);
    if (single.kind == MessagePartKind::Text) {
        target.charset = single.charset;
        target.body = single.lines;
    } else {
        // A message that is one picture or one file: the model keeps it as the
        // only part, and writing it back wraps it in a multipart/mixed.
        target.parts.append(single);
    }
}
