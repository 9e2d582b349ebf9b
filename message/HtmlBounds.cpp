#include "message/HtmlBounds.h"

#include <QSet>
#include <QStringView>

namespace {

// The longest character reference a run of text may end in when it is cut
// ("&CounterClockwiseContourIntegral;" is 33 characters).
constexpr qsizetype LongestReference = 40;

bool isSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

bool isQuote(QChar c) {
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// One past the end of the tag or comment that starts at from (a "<"); the
// end of the HTML when it is never closed.
qsizetype tagEnd(QStringView html, qsizetype from) {
    const qsizetype n = html.size();
    if (html.mid(from).startsWith(u"<!--")) {
        const qsizetype close = html.indexOf(u"-->", from + 4);
        return close < 0 ? n : close + 3;
    }
    QChar lastSeen;
    for (qsizetype i = from + 1; i < n; ++i) {
        const QChar c = html[i];
        if (c == QLatin1Char('>')) {
            return i + 1;
        }
        if (isQuote(c) && lastSeen == QLatin1Char('=')) {
            const qsizetype close = html.indexOf(c, i + 1);
            if (close < 0) {
                return n;
            }
            i = close;
        }
        if (!isSpace(c)) {
            lastSeen = c;
        }
    }
    return n;
}

struct Picture {
    bool isPicture = false;
    // Every "src" value, each after its length, so that no two lists of
    // values read the same.
    QString source;
    QString alt;
};

// What a tag ("<" to its end) says of a picture.
Picture readTag(QStringView tag) {
    Picture picture;
    const qsizetype end = tag.endsWith(QLatin1Char('>')) ? tag.size() - 1 : tag.size();
    qsizetype i = 1;
    while (i < end && isSpace(tag[i])) {
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < end && !isSpace(tag[i]) && tag[i] != QLatin1Char('/')) {
        ++i;
    }
    if (tag.mid(nameStart, i - nameStart).compare(u"img", Qt::CaseInsensitive) != 0) {
        return picture;
    }
    picture.isPicture = true;
    bool altSeen = false;
    while (i < end) {
        while (i < end && (isSpace(tag[i]) || tag[i] == QLatin1Char('/'))) {
            ++i;
        }
        const qsizetype attributeStart = i;
        while (i < end && !isSpace(tag[i]) && tag[i] != QLatin1Char('=') &&
               tag[i] != QLatin1Char('/')) {
            ++i;
        }
        const QStringView attribute = tag.mid(attributeStart, i - attributeStart);
        while (i < end && isSpace(tag[i])) {
            ++i;
        }
        QStringView value;
        if (i < end && tag[i] == QLatin1Char('=')) {
            ++i;
            while (i < end && isSpace(tag[i])) {
                ++i;
            }
            if (i < end && isQuote(tag[i])) {
                qsizetype close = tag.indexOf(tag[i], i + 1);
                if (close < 0 || close > end) {
                    close = end;
                }
                value = tag.mid(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < end && !isSpace(tag[i])) {
                    ++i;
                }
                value = tag.mid(valueStart, i - valueStart);
            }
        } else if (attribute.isEmpty()) {
            ++i; // a stray character: nothing to read in it
        }
        if (attribute.compare(u"src", Qt::CaseInsensitive) == 0) {
            picture.source += QString::number(value.size()) + QLatin1Char(':');
            picture.source += value;
        } else if (!altSeen && attribute.compare(u"alt", Qt::CaseInsensitive) == 0) {
            picture.alt = value.toString();
            altSeen = true;
        }
    }
    return picture;
}

// A picture's alt text as HTML text: its references stay for the importer
// to read, its angle brackets become text. A blank follows it: thousands of
// alt texts run together would make one word, and the layout's time grows
// with the square of a word's length.
QString altAsText(const QString& alt) {
    if (alt.isEmpty()) {
        return alt;
    }
    QString text = alt;
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text + QLatin1Char(' ');
}

// The first room characters of a run of text, less a character reference
// or a surrogate pair the cut would split.
QStringView fittingText(QStringView text, qsizetype room) {
    QStringView kept = text.first(std::max<qsizetype>(room, 0));
    if (!kept.isEmpty() && kept.back().isHighSurrogate()) {
        kept.chop(1);
    }
    const qsizetype amp = kept.lastIndexOf(QLatin1Char('&'));
    if (amp >= 0 && kept.size() - amp <= LongestReference &&
        kept.indexOf(QLatin1Char(';'), amp) < 0) {
        kept.truncate(amp);
    }
    return kept;
}

} // namespace

HtmlBounds::Result HtmlBounds::apply(const QString& html, const Limits& limits) {
    Result result;
    const QStringView all(html);
    const qsizetype n = all.size();
    QString& out = result.html;
    out.reserve(std::min(n, limits.maxChars));
    QSet<QString> kept;
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype open = all.indexOf(QLatin1Char('<'), pos);
        const qsizetype textEnd = open < 0 ? n : open;
        if (textEnd > pos) {
            const QStringView text = all.mid(pos, textEnd - pos);
            const qsizetype room = limits.maxChars - out.size();
            if (text.size() > room) {
                out += fittingText(text, room);
                result.cut = true;
                break;
            }
            out += text;
        }
        if (open < 0) {
            break;
        }
        const qsizetype end = tagEnd(all, open);
        const QStringView tag = all.mid(open, end - open);
        QString replacement;
        bool replaced = false;
        const Picture picture = readTag(tag);
        if (picture.isPicture && !kept.contains(picture.source)) {
            if (kept.size() < limits.maxPictureSources) {
                kept.insert(picture.source);
            } else {
                replacement = altAsText(picture.alt);
                replaced = true;
                result.picturesLeftOut = true;
            }
        }
        const qsizetype length = replaced ? replacement.size() : tag.size();
        if (length > limits.maxChars - out.size()) {
            result.cut = true;
            break;
        }
        if (replaced) {
            out += replacement;
        } else {
            out += tag;
        }
        pos = end;
    }
    return result;
}
