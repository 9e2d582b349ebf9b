/*
 * Trims a message to its part and field limits in one pass over its lines, without building a MIME
 * tree. Each line is judged by whether it falls in a header block or in body text: a field past a
 * limit is dropped with its continuation lines, and the first part opening past the limit ends the
 * message there. KeptBytes gathers the surviving lines, and the caller's array changes only when
 * something is left out.
 */
#include "mime/MessageBounds.h"

#include <cstring>

namespace {
// Trailing CR and LF bytes do not count, so a line of "\r\n" or "\n" has length 0 and passes for
// empty.
qsizetype contentLength(const char* line, qsizetype length) {
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n')) {
        --length;
    }
    return length;
}

// "--" and a boundary; the closing line of a multipart ends in "--" too.
bool opensPart(const char* line, qsizetype length) {
    if (length < 2 || line[0] != '-' || line[1] != '-') {
        return false;
    }
    while (length > 2 && (line[length - 1] == ' ' || line[length - 1] == '\t')) {
        --length;
    }
    // "--b--" is a closing line and "--b" an opening one; "----" has no room for a boundary
    // between the dashes and counts as an opening.
    return !(length >= 5 && line[length - 1] == '-' && line[length - 2] == '-');
}

// "name:" with a name of printable characters, as a header field starts.
bool isFieldLine(const char* line, qsizetype length) {
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == ':') {
            return i > 0;
        }
        if (c <= ' ' || c >= 127) {
            return false;
        }
    }
    return false;
}

bool startsWithIgnoringCase(const char* line, qsizetype length, const char* prefix) {
    const qsizetype prefixLength = qsizetype(strlen(prefix));
    return length >= prefixLength && qstrnicmp(line, prefix, size_t(prefixLength)) == 0;
}

bool holdsIgnoringCase(const char* line, qsizetype length, const char* text) {
    const qsizetype textLength = qsizetype(strlen(text));
    for (qsizetype i = 0; i + textLength <= length; ++i) {
        if (qstrnicmp(line + i, text, size_t(textLength)) == 0) {
            return true;
        }
    }
    return false;
}

// The kept lines, copied only from the first line dropped on.
class KeptBytes {
public:
    explicit KeptBytes(const QByteArray& bytes) : source(bytes) {}

    void keep(qsizetype start, qsizetype end) {
        if (copying) {
            copy.append(source.constData() + start, end - start);
        }
    }
    // The first drop copies all the bytes before start, which were kept so far; later dropped
    // lines are simply never appended.
    void drop(qsizetype start) {
        if (!copying) {
            copying = true;
            copy.reserve(source.size());
            copy.append(source.constData(), start);
        }
    }
    bool changed() const { return copying; }
    QByteArray result() { return copy; }

private:
    const QByteArray& source;
    QByteArray copy;
    bool copying = false;
};
} // namespace

MessageBounds::Result MessageBounds::apply(QByteArray& mime, const Limits& limits) {
    Result result;
    KeptBytes kept(mime);
    const char* data = mime.constData();
    const qsizetype size = mime.size();
    bool inHeader = true;
    bool innerMessageNext = false;
    bool keepingField = true;
    int blockFields = 0;
    int totalFields = 0;
    int openings = 0;
    qsizetype cut = -1;
    for (qsizetype start = 0; start < size;) {
        const char* newline =
            static_cast<const char*>(memchr(data + start, '\n', size_t(size - start)));
        const qsizetype end = newline ? newline - data + 1 : size;
        const char* line = data + start;
        const qsizetype length = contentLength(line, end - start);
        if (inHeader && length == 0) {
            // The body; a message/rfc822 part's body is a header block again.
            inHeader = innerMessageNext;
            // Used up by this empty line, so that the next one ends the inner header, unless a
            // field in there sets it again.
            innerMessageNext = false;
            blockFields = 0;
            keepingField = true;
            kept.keep(start, end);
        } else if (inHeader && (line[0] == ' ' || line[0] == '\t')) {
            // A continuation line shares the fate of its field. A line of blanks alone lands here
            // too, as its length is not 0.
            if (keepingField) {
                kept.keep(start, end);
            } else {
                kept.drop(start);
            }
        } else if (inHeader && !isFieldLine(line, length)) {
            // No field: the text after a line that only looked like a
            // boundary, or a header block GMime ends here too.
            inHeader = false;
            innerMessageNext = false;
            kept.keep(start, end);
        } else if (inHeader) {
            // A field over the block limit never reaches the second count: with fieldsPerBlock 2,
            // a block of five fields adds at most 2 to totalFields.
            keepingField =
                ++blockFields <= limits.fieldsPerBlock && ++totalFields <= limits.totalFields;
            if (keepingField) {
                if (startsWithIgnoringCase(line, length, "content-type:") &&
                    holdsIgnoringCase(line, length, "message/")) {
                    innerMessageNext = true;
                }
                kept.keep(start, end);
            } else {
                result.fieldsLeftOut = true;
                kept.drop(start);
            }
        } else if (opensPart(line, length)) {
            // With a partLimit of 2, the third opening line and everything after it are left out.
            if (++openings > limits.partLimit) {
                cut = start;
                break;
            }
            inHeader = true;
            blockFields = 0;
            keepingField = true;
            kept.keep(start, end);
        } else {
            kept.keep(start, end);
        }
        start = end;
    }
    if (cut >= 0) {
        result.partsLeftOut = true;
        // With no field dropped, what remains is a plain prefix and truncating is enough;
        // otherwise the copy already stops before cut.
        if (!kept.changed()) {
            mime.truncate(cut);
            return result;
        }
    }
    if (kept.changed()) {
        mime = kept.result();
    }
    return result;
}
