/*
 * Checks a retrieved message against what was learnt of it earlier: its header against another
 * answer's, and its length against the announced size. Both allow for line ends written as LF or
 * CRLF.
 */
#include "pop3/RetrievalCheck.h"

#include <QByteArray>

namespace {

// The header block with every line end as LF and no empty line after it.
QByteArray normalisedHeader(QByteArrayView answer) {
    QByteArray header;
    header.reserve(qMin<qsizetype>(answer.size(), 8192));
    qsizetype start = 0;
    while (start < answer.size()) {
        qsizetype end = answer.indexOf('\n', start);
        const bool ended = end >= 0;
        if (!ended) {
            end = answer.size();
        }
        QByteArrayView line = answer.sliced(start, end - start);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        // The body is left out, so answers that carry different amounts of it still compare equal.
        if (line.isEmpty()) {
            break;
        }
        header.append(line);
        header.append('\n');
        // Without a final LF this goes one past the end, which stops the loop.
        start = end + 1;
    }
    return header;
}

} // namespace

bool RetrievalCheck::sameHeader(QByteArrayView topAnswer, QByteArrayView retrAnswer) {
    return normalisedHeader(topAnswer) == normalisedHeader(retrAnswer);
}

bool RetrievalCheck::sizeAgrees(qint64 announced, QByteArrayView received) {
    if (announced < 0) {
        return true;
    }
    qint64 lineEnds = 0;
    qint64 crlfEnds = 0;
    qint64 dotLines = received.startsWith('.') ? 1 : 0;
    for (qsizetype i = 0; i < received.size(); ++i) {
        if (received[i] != '\n') {
            continue;
        }
        ++lineEnds;
        crlfEnds += i > 0 && received[i - 1] == '\r' ? 1 : 0;
        dotLines += i + 1 < received.size() && received[i + 1] == '.' ? 1 : 0;
    }
    // For "a\r\n.b\n", size is 6, allCrlf 7 and allLf 5; with one dot line, announced sizes from 3
    // to 8 agree.
    const qint64 size = received.size();
    const qint64 allCrlf = size + (lineEnds - crlfEnds);
    const qint64 allLf = size - crlfEnds;
    // The last line end may be the transfer's own: two bytes at most.
    return announced >= allLf - 2 && announced <= allCrlf + dotLines;
}
