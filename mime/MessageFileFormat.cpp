/*
 * Converts a message between its plain bytes and the dot-stuffed form kept in the store. encode()
 * pushes the bytes through two GMime filters into a memory stream and adds the closing line.
 * decode() walks the stored bytes line by line, copying them until it meets that line.
 */
#include "mime/MessageFileFormat.h"

#include "mime/GMimeRuntime.h"
#include "mime/GObjectPtr.h"

#include <gmime/gmime.h>

#include <cstring>

QByteArray MessageFileFormat::encode(const QByteArray& mime) {
    GMimeRuntime::ensureInitialised();
    GObjectPtr<GMimeStream> output(g_mime_stream_mem_new());
    {
        GObjectPtr<GMimeStream> filtered(g_mime_stream_filter_new(output.get()));
        GMimeStreamFilter* filter = GMIME_STREAM_FILTER(filtered.get());
        // CRLF first, so that the dot-stuffing filter sees every line start.
        GObjectPtr<GMimeFilter> crlf(g_mime_filter_unix2dos_new(TRUE));
        GObjectPtr<GMimeFilter> dots(g_mime_filter_smtp_data_new());
        g_mime_stream_filter_add(filter, crlf.get());
        g_mime_stream_filter_add(filter, dots.get());
        g_mime_stream_write(filtered.get(), mime.constData(), size_t(mime.size()));
        g_mime_stream_flush(filtered.get());
    }
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(output.get()));
    QByteArray stored(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
    // TRUE made the CRLF filter end an unfinished last line when flushed, so this dot starts a
    // line of its own.
    stored.append(".\r\n");
    return stored;
}

QByteArray MessageFileFormat::decode(const QByteArray& stored) {
    QByteArray message;
    message.reserve(stored.size());
    const char* data = stored.constData();
    const qsizetype size = stored.size();
    qsizetype lineStart = 0;
    while (lineStart < size) {
        const char* newline =
            static_cast<const char*>(memchr(data + lineStart, '\n', size_t(size - lineStart)));
        if (!newline) {
            break; // a last line without line end cannot be the terminator
        }
        const qsizetype lineEnd = newline - data + 1;
        // Length without the line end: ".\r\n" gives 3 - 1 - 1 = 1, and ".\n" gives 2 - 1 = 1, so
        // both count as the terminator.
        const qsizetype contentLength =
            lineEnd - lineStart - 1 - (lineEnd - lineStart >= 2 && newline[-1] == '\r' ? 1 : 0);
        if (data[lineStart] == '.') {
            if (contentLength == 1) {
                return message;
            }
            // The line holds at least its "\n" after the dot, so this index is in range.
            if (data[lineStart + 1] == '.') {
                ++lineStart;
            }
        }
        message.append(data + lineStart, lineEnd - lineStart);
        lineStart = lineEnd;
    }
    return stored;
}
