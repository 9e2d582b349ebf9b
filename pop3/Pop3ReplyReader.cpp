/*
 * Parses an answer as a state machine: Status, then LineStart and InLine by turns, then Done.
 * read() may go through all of them in one call or stop anywhere, since state, status, data_ and
 * consumed carry the progress to the next call. Bytes it leaves past *position stay with the
 * caller, who must offer them again with what follows. start() is needed before each answer.
 */
#include "pop3/Pop3ReplyReader.h"

#include <utility>

void Pop3ReplyReader::start(bool multi, qint64 bound) {
    state = State::Status;
    multiLine_ = multi;
    started_ = false;
    positive_ = false;
    limit = bound;
    consumed = 0;
    status.clear();
    data_.clear();
}

QByteArray Pop3ReplyReader::takeData() {
    return std::exchange(data_, QByteArray());
}

bool Pop3ReplyReader::mayStartAnswer(QByteArrayView bytes) {
    auto prefixOf = [bytes](QByteArrayView word) {
        // Only the shorter of the two lengths is compared: "+O" and "+OK 3" both match "+OK", "+X"
        // does not, and an empty view matches.
        const qsizetype length = qMin(bytes.size(), word.size());
        return QByteArrayView(bytes.first(length))
                   .compare(word.first(length), Qt::CaseInsensitive) == 0;
    };
    return prefixOf("+OK") || prefixOf("-ERR");
}

Pop3ReplyReader::Result Pop3ReplyReader::read(QByteArrayView input, qsizetype* position) {
    const qsizetype from = *position;
    if (from < input.size()) {
        started_ = true;
    }
    // Only the bytes within the limit are looked at: an answer that needs
    // more is too long, whatever follows.
    const qint64 room = qMax<qint64>(0, limit - consumed);
    // With a limit of 100 and 90 bytes consumed, room is 10: of 20 new bytes only 10 are seen. If
    // the answer ends within them it is Complete; otherwise the NeedMore is turned into TooLong
    // below.
    const bool cut = input.size() - from > room;
    const QByteArrayView within = cut ? input.first(from + qsizetype(room)) : input;
    Result result = Result::Complete;
    if (state == State::Status) {
        result = readStatus(within, position);
    }
    if (result == Result::Complete && state != State::Done) {
        result = readData(within, position);
    }
    // Counts raw bytes, removed dots included. A dot left waiting is not counted until it is
    // consumed.
    consumed += *position - from;
    return result == Result::NeedMore && cut ? Result::TooLong : result;
}

// Whole spans of data are copied at once: only the first bytes of a line
// need a look, for a doubled dot or the final ".".
Pop3ReplyReader::Result Pop3ReplyReader::readData(QByteArrayView input, qsizetype* position) {
    qsizetype at = *position;
    const qsizetype end = input.size();
    while (state != State::Done) {
        if (state == State::InLine) {
            const qsizetype lineEnd = input.sliced(at).indexOf('\n');
            if (lineEnd < 0) {
                // The state stays InLine, so a "." that opens the next read is not taken for the
                // start of a line.
                data_.append(input.sliced(at));
                *position = end;
                return Result::NeedMore;
            }
            data_.append(input.sliced(at, lineEnd + 1));
            at += lineEnd + 1;
            state = State::LineStart;
            continue;
        }
        // LineStart
        if (at == end) {
            *position = at;
            return Result::NeedMore;
        }
        if (input[at] != '.') {
            state = State::InLine;
            continue;
        }
        if (at + 1 == end) {
            *position = at; // the dot waits for what follows it
            return Result::NeedMore;
        }
        const char next = input[at + 1];
        if (next == '\n') {
            at += 2;
            state = State::Done;
        } else if (next == '\r' && at + 2 == end) {
            *position = at;
            // ".\r" may still turn out to be the final ".\r\n", so both bytes stay unconsumed.
            return Result::NeedMore;
        } else if (next == '\r' && input[at + 2] == '\n') {
            at += 3;
            state = State::Done;
        } else {
            // "..a" gives ".a". Going straight to InLine keeps the second dot from being looked at
            // as another line start.
            at += 1; // the doubled dot goes, the rest of the line stays
            state = State::InLine;
        }
    }
    *position = at;
    return Result::Complete;
}

Pop3ReplyReader::Result Pop3ReplyReader::readStatus(QByteArrayView input, qsizetype* position) {
    const qsizetype at = *position;
    const QByteArrayView rest = input.sliced(at);
    const qsizetype lineEnd = rest.indexOf('\n');
    // The line's own bytes and its carriage return, never more.
    if (status.size() + (lineEnd < 0 ? rest.size() : lineEnd) > statusLineLimit + 1) {
        return Result::TooLong;
    }
    if (lineEnd < 0) {
        status.append(rest);
        *position = input.size();
        return Result::NeedMore;
    }
    status.append(rest.first(lineEnd));
    *position = at + lineEnd + 1;
    if (status.endsWith('\r')) {
        status.chop(1);
    }
    // The earlier test allows one byte more for a carriage return. 8192 bytes and "\r" pass both;
    // 8193 bytes without one are stopped here.
    if (status.size() > statusLineLimit) {
        return Result::TooLong;
    }
    const QByteArray head = status.left(4).toUpper();
    if (head.startsWith("+OK")) {
        positive_ = true;
    } else if (head == "-ERR") {
        positive_ = false;
    } else {
        return Result::Malformed;
    }
    // An -ERR has no data lines even for a multi-line command; waiting for the final "." would
    // never end.
    state = positive_ && multiLine_ ? State::LineStart : State::Done;
    return Result::Complete;
}
