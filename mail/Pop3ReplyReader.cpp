/*
 * Parses an answer as a state machine: start() resets it, and each read() resumes in the state the
 * last one left, so nothing already consumed is looked at again. The status line gathers in status
 * and the message lines in data_, while *position tells the caller how much input to drop. Once an
 * answer is complete, start() must come before the next read(), which would otherwise return
 * Complete again without consuming anything.
 */
#include "mail/Pop3ReplyReader.h"

#include <utility>

void Pop3ReplyReader::start(bool multi) {
    state = State::Status;
    multiLine = multi;
    started_ = false;
    positive_ = false;
    status.clear();
    data_.clear();
}

QByteArray Pop3ReplyReader::takeData() {
    return std::exchange(data_, QByteArray());
}

Pop3ReplyReader::Result Pop3ReplyReader::read(QByteArrayView input, qsizetype* position) {
    qsizetype at = *position;
    const qsizetype end = input.size();
    if (at < end) {
        started_ = true;
    }
    if (state == State::Status) {
        const Result result = readStatus(input, &at);
        *position = at;
        // A refusal or a single-line answer ends here; otherwise the data is read from the same
        // input.
        if (result != Result::Complete || state == State::Done) {
            return result;
        }
    }
    // Whole spans of data are copied at once: only the first bytes of a line
    // need a look, for a doubled dot or the final ".".
    while (state != State::Done) {
        if (state == State::InLine) {
            const qsizetype lineEnd = input.sliced(at).indexOf('\n');
            if (lineEnd < 0) {
                // The state stays InLine, so a dot that opens the next read is not taken for a
                // line start.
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
        // The caller must pass this dot again with the bytes that follow: ".\r\n" ends the data,
        // while "..a\r\n" is stored as ".a\r\n".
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
            return Result::NeedMore;
        } else if (next == '\r' && input[at + 2] == '\n') {
            at += 3;
            state = State::Done;
        } else {
            at += 1; // the doubled dot goes, the rest of the line stays
            state = State::InLine;
        }
    }
    *position = at;
    return Result::Complete;
}

Pop3ReplyReader::Result Pop3ReplyReader::readStatus(QByteArrayView input, qsizetype* position) {
    const qsizetype at = *position;
    const qsizetype lineEnd = input.sliced(at).indexOf('\n');
    if (lineEnd < 0) {
        status.append(input.sliced(at));
        *position = input.size();
        return status.size() > statusLineLimit ? Result::Malformed : Result::NeedMore;
    }
    status.append(input.sliced(at, lineEnd));
    *position = at + lineEnd + 1;
    // Tested on the gathered line, since the '\r' may have come in an earlier read.
    if (status.endsWith('\r')) {
        status.chop(1);
    }
    if (status.size() > statusLineLimit) {
        return Result::Malformed;
    }
    // Case is ignored, and "+OK" needs no space after it.
    const QByteArray head = status.left(4).toUpper();
    if (head.startsWith("+OK")) {
        positive_ = true;
    } else if (head == "-ERR") {
        positive_ = false;
    } else {
        return Result::Malformed;
    }
    state = positive_ && multiLine ? State::LineStart : State::Done;
    return Result::Complete;
}
