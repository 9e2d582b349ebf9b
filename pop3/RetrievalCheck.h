#pragma once

#include <QByteArrayView>

// Whether what a server sent for RETR is the message it described: the one
// whose header TOP gave, of the size LIST gave. A server or a proxy that
// answers with another message, or cuts one short, would otherwise get the
// message it was asked for deleted unseen.
class RetrievalCheck {
public:
    // The header blocks (up to the first empty line, all of the answer when
    // there is none) are the same, line ends aside.
    static bool sameHeader(QByteArrayView topAnswer, QByteArrayView retrAnswer);
    // The size received is the one announced, give or take what line-end
    // counting explains: a server may count its lines with LF or with CRLF,
    // the transfer ends the last line when the message did not, and some
    // servers count the dots they double. An unknown size (-1) agrees.
    static bool sizeAgrees(qint64 announced, QByteArrayView received);
};
