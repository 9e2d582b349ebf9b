/*
 * Tests header values against a narrow grammar and, when they fit, hands out views into the
 * caller's bytes or, for a date, a number; the bytes must outlive the views. Three entry points
 * share a table of character classes, worked out at compile time, and a few helpers for blanks,
 * tokens and addresses, while dates are read through a small cursor. Nothing is kept between
 * calls. A false return can come after an output was already written, so outputs count only after
 * true.
 */
#include "mime/PlainHeaderParser.h"

#include <QDate>

#include <array>

namespace {
// Bits that combine in one byte, since a character may belong to several classes: 'a' is Alpha,
// Atext and Token, 2 + 4 + 8 = 14, while '/' is Atext only and '.' is Token only.
enum CharClass : unsigned char {
    Digit = 1,
    Alpha = 2,
    Atext = 4,    // RFC 5322 atom characters
    Token = 8,    // RFC 2045 token characters
    Special = 16, // what sends an address to GMime: quotes, comments, groups, literals, 8-bit
};

constexpr std::array<unsigned char, 256> makeClasses() {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        unsigned char value = 0;
        if (c >= '0' && c <= '9') {
            value |= Digit | Atext | Token;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            value |= Alpha | Atext | Token;
        }
        // A range loop over a string literal also visits its closing NUL; the test on extra keeps
        // byte 0 out of the class, here and in the two loops below.
        for (char extra : "!#$%&'*+-/=?^_`{|}~") {
            if (extra && c == extra) {
                value |= Atext;
            }
        }
        for (char extra : "!#$%&'+-.^_`{|}~") {
            if (extra && c == extra) {
                value |= Token;
            }
        }
        for (char extra : "\"(),;:\\[]") {
            if (extra && c == extra) {
                value |= Special;
            }
        }
        if (c >= 0x80) {
            value |= Special;
        }
        classes[size_t(c)] = value;
    }
    return classes;
}

constexpr std::array<unsigned char, 256> classes = makeClasses();

bool is(char c, CharClass charClass) {
    return classes[static_cast<unsigned char>(c)] & charClass;
}

// CR and LF are not blanks, so a value still folded over several lines fails the checks made
// outside quotes and is declined.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

bool isToken(QByteArrayView text) {
    if (text.isEmpty()) {
        return false;
    }
    for (char c : text) {
        if (!is(c, Token)) {
            return false;
        }
    }
    return true;
}

// Dot-separated atoms: letters, digits and hyphens for a domain.
bool isDotAtom(QByteArrayView text, bool domain) {
    // Starting as if after a dot makes one test cover a leading dot and empty text; "a..b" fails
    // in the loop and "a.b." at the return.
    char previous = '.';
    for (char c : text) {
        if (c == '.') {
            if (previous == '.') {
                return false;
            }
        } else if (domain ? !(is(c, Digit) || is(c, Alpha) || c == '-') : !is(c, Atext)) {
            return false;
        }
        previous = c;
    }
    return previous != '.';
}

// GMime turns "xn--" labels into Unicode; such domains are left to it.
bool hasPunycode(QByteArrayView domain) {
    // The four characters are sought anywhere, not just at the start of a label: a needless match
    // only costs a detour through GMime. OR with 0x20 folds ASCII capitals to lower case.
    for (qsizetype i = 0; i + 4 <= domain.size(); ++i) {
        if ((domain[i] | 0x20) == 'x' && (domain[i + 1] | 0x20) == 'n' && domain[i + 2] == '-' &&
            domain[i + 3] == '-') {
            return true;
        }
    }
    return false;
}

bool isPlainAddress(QByteArrayView address) {
    const qsizetype at = address.indexOf('@');
    if (at <= 0 || at == address.size() - 1 || address.lastIndexOf('@') != at) {
        return false;
    }
    const QByteArrayView domain = address.sliced(at + 1);
    return isDotAtom(address.first(at), false) && isDotAtom(domain, true) && !hasPunycode(domain);
}

// Reads a fixed-layout text left to right; every read checks the bounds.
class Cursor {
public:
    explicit Cursor(QByteArrayView input) : text(input) {}
    // Past the end this gives NUL, which has no character class and matches none of the characters
    // the callers look for, so a truncated value fails like a wrong one.
    char peek(qsizetype ahead = 0) const {
        return position + ahead < text.size() ? text[position + ahead] : '\0';
    }
    void skip(qsizetype count) { position += count; }
    bool accept(char c) {
        if (peek() != c) {
            return false;
        }
        ++position;
        return true;
    }
    // 1 to maxDigits digits; -1 when there is none.
    int number(int minDigits, int maxDigits) {
        // Too few digits give -1 although they have been consumed, so the caller has to give up
        // then. Digits beyond maxDigits stay in place: the year "20155" reads as 2015, then '5' is
        // not the expected blank.
        int value = 0;
        int digits = 0;
        while (digits < maxDigits && is(peek(), Digit)) {
            value = value * 10 + (peek() - '0');
            ++position;
            ++digits;
        }
        return digits >= minDigits ? value : -1;
    }
    bool atEndAfterBlanks() {
        while (isBlank(peek())) {
            ++position;
        }
        return position >= text.size();
    }

private:
    QByteArrayView text;
    qsizetype position = 0;
};
} // namespace

bool PlainHeaderParser::mailbox(QByteArrayView piece, QByteArrayView* phrase,
                                QByteArrayView* address) {
    piece = trimmed(piece);
    QByteArrayView rest = piece;
    bool quoted = false;
    if (piece.startsWith('"')) {
        // A quoted name, as written for "Dupont, Jean": accepted when it
        // holds no escapes, no 8-bit bytes and no encoded words.
        const qsizetype closing = piece.indexOf('"', 1);
        if (closing < 0) {
            return false;
        }
        *phrase = piece.sliced(1, closing - 1);
        char previous = 0;
        for (char c : *phrase) {
            if (c == '\\' || static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n' ||
                (previous == '=' && c == '?')) {
                return false;
            }
            previous = c;
        }
        rest = trimmed(piece.sliced(closing + 1));
        if (!rest.startsWith('<')) {
            return false;
        }
        quoted = true;
    }
    for (char c : rest) {
        if (is(c, Special)) {
            return false;
        }
    }
    const qsizetype open = rest.indexOf('<');
    if (open >= 0) {
        const qsizetype close = rest.indexOf('>');
        // The first '>' has to be the last character, which also rules out a missing one (-1) and
        // guarantees that it follows '<'; the length computed below is then never negative.
        if (close != rest.size() - 1 || rest.indexOf('<', open + 1) >= 0) {
            return false;
        }
        if (!quoted) {
            *phrase = trimmed(rest.first(open));
        }
        *address = trimmed(rest.sliced(open + 1, close - open - 1));
    } else {
        if (rest.contains('>') || rest.contains(' ') || rest.contains('\t')) {
            return false;
        }
        *phrase = QByteArrayView();
        *address = rest;
    }
    if (!quoted) {
        for (char c : *phrase) {
            if (!is(c, Atext) && !isBlank(c)) {
                return false; // "J. Martin" is obsolete syntax, left to GMime
            }
        }
    }
    return isPlainAddress(*address);
}

bool PlainHeaderParser::date(QByteArrayView raw, qint64* secondsSinceEpoch) {
    Cursor cursor(raw);
    if (is(cursor.peek(), Alpha)) {
        // The day of the week says nothing the date does not; GMime skips it too.
        if (!is(cursor.peek(1), Alpha) || !is(cursor.peek(2), Alpha) || cursor.peek(3) != ',') {
            return false;
        }
        cursor.skip(4);
        while (cursor.accept(' ')) {
        }
    }
    const int day = cursor.number(1, 2);
    if (day < 0 || !cursor.accept(' ')) {
        return false;
    }
    static const char months[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    int month = 0;
    // The place in the string gives the number: "Mar" matches at offset 6, where i is 2, hence
    // month 3. month stays 0 when nothing matches.
    for (int i = 0; i < 12 && !month; ++i) {
        if ((cursor.peek() | 0x20) == months[3 * i] &&
            (cursor.peek(1) | 0x20) == months[3 * i + 1] &&
            (cursor.peek(2) | 0x20) == months[3 * i + 2]) {
            month = i + 1;
        }
    }
    if (!month) {
        return false;
    }
    cursor.skip(3);
    if (!cursor.accept(' ')) {
        return false;
    }
    // The -1 of a failed read is below 1970 too, so one comparison covers both.
    const int year = cursor.number(4, 4);
    if (year < 1970 || !cursor.accept(' ')) {
        return false; // GMime refuses some older years; two-digit years are its business
    }
    const int hour = cursor.number(2, 2);
    if (hour < 0 || hour > 23 || !cursor.accept(':')) {
        return false;
    }
    const int minute = cursor.number(2, 2);
    if (minute < 0 || minute > 59) {
        return false;
    }
    int second = 0;
    if (cursor.accept(':')) {
        second = cursor.number(2, 2);
        if (second < 0 || second > 59) {
            return false;
        }
    }
    if (!cursor.accept(' ')) {
        return false;
    }
    int sign = 1;
    if (cursor.accept('-')) {
        sign = -1;
    } else if (!cursor.accept('+')) {
        return false; // "GMT", "EST" and the like
    }
    const int zone = cursor.number(4, 4);
    // The zone is hours and minutes run together: "0530" reads as 530, then 530 / 100 = 5 and 530
    // % 100 = 30. Nothing but blanks may follow, so a trailing "(CET)" is declined.
    if (zone < 0 || zone / 100 > 14 || zone % 100 > 59 || !cursor.atEndAfterBlanks()) {
        return false;
    }
    // The day was read without a range check; QDate refuses day 0 and 30 February.
    const QDate date(year, month, day);
    if (!date.isValid()) {
        return false;
    }
    // Julian day numbers make the count of days a subtraction. For "1 Jan 2015 14:35:57 +0100"
    // that is 16436 days, or 1420070400 seconds; 52557 for the time of day are added and 3600 for
    // the zone taken off, since local time is ahead of UTC: 1420119357.
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    *secondsSinceEpoch = days * 86400 + hour * 3600 + minute * 60 + second -
                         sign * ((zone / 100) * 3600 + (zone % 100) * 60);
    return true;
}

bool PlainHeaderParser::contentType(QByteArrayView raw, QByteArrayView* mimeType,
                                    QByteArrayView* charset) {
    // Checked over the whole value, quoted parts included, so the later search for a closing quote
    // cannot meet an escaped one.
    for (char c : raw) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '(' || c == '\\' || c == '*') {
            return false;
        }
    }
    qsizetype end = raw.indexOf(';');
    const QByteArrayView type = trimmed(raw.first(end < 0 ? raw.size() : end));
    const qsizetype slash = type.indexOf('/');
    if (slash < 0 || !isToken(type.first(slash)) || !isToken(type.sliced(slash + 1))) {
        return false;
    }
    *mimeType = type;
    *charset = QByteArrayView();
    bool charsetSeen = false;
    // end is the position of the ';' before the next parameter, or -1 after the last. In
    // text/plain; charset="utf-8" it is 10, the name is cut from 11 to 18 and the value from 21 to
    // 25.
    while (end >= 0) {
        const qsizetype start = end + 1;
        const qsizetype equals = raw.indexOf('=', start);
        if (equals < 0) {
            // A closing ';' with only blanks behind it is tolerated; a word without '=' is not.
            return trimmed(raw.sliced(start)).isEmpty();
        }
        const QByteArrayView name = trimmed(raw.sliced(start, equals - start));
        qsizetype valueStart = equals + 1;
        while (valueStart < raw.size() && isBlank(raw[valueStart])) {
            ++valueStart;
        }
        QByteArrayView value;
        if (valueStart < raw.size() && raw[valueStart] == '"') {
            const qsizetype closing = raw.indexOf('"', valueStart + 1);
            if (closing < 0) {
                return false;
            }
            value = raw.sliced(valueStart + 1, closing - valueStart - 1);
            // The next ';' is sought after the closing quote because a quoted value may contain
            // one itself.
            end = raw.indexOf(';', closing);
            if (!trimmed(raw.sliced(closing + 1, (end < 0 ? raw.size() : end) - closing - 1))
                     .isEmpty()) {
                return false;
            }
        } else {
            end = raw.indexOf(';', valueStart);
            value = trimmed(raw.sliced(valueStart, (end < 0 ? raw.size() : end) - valueStart));
            if (!isToken(value)) {
                return false;
            }
        }
        // A ';' caught between start and '=', as in "; flowed; charset=x", ends up in the name and
        // fails here.
        if (!isToken(name)) {
            return false;
        }
        if (name.size() == 7 && qstrnicmp(name.data(), "charset", 7) == 0) {
            if (charsetSeen) {
                return false; // which one wins is GMime's call
            }
            charsetSeen = true;
            *charset = value;
        }
    }
    return true;
}
