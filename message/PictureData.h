#pragma once

#include <QByteArray>
#include <QString>

// The encoded bytes of one picture as they came (a "cid:" part of the
// message, a download, a file the user inserted) and their MIME type when
// known ("image/gif"; empty = unknown, the bytes tell). Decoding is left to
// whoever shows the picture, so that a picture passed on (a forward) keeps
// its own format.
struct PictureData {
    QByteArray bytes;
    QString contentType;
};
