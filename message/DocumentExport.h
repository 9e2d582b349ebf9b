#pragma once

#include "message/PictureData.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QTextDocument;

// The editor's document written out for a message: HTML whose pictures are
// files of their own, and a plain-text alternative.
//
// The HTML is Qt's (QTextDocument::toHtml) of a copy of the document in
// which every picture refers to "cid:img<N>.<ext>", N counting from 1 in the
// order the pictures first appear (a picture shown twice is one file), ext
// after its format: jpg, png or gif as the picture came; any other format
// Qt decodes is written as JPEG. The bytes come from pictureFor, never from
// the file system: a source pictureFor has no picture for is exported as
// its own URL when it is "http:" or "https:" (a remote picture not fetched),
// and left out otherwise (a "file:" or bare path from a stranger's message
// must never be read into a reply).
class DocumentExport {
public:
    // The picture of an image source of the document, or none.
    using PictureLookup = std::function<std::optional<PictureData>(const QString& source)>;

    struct Picture {
        QString fileName; // "img1.png"
        QByteArray bytes;
    };
    struct Html {
        QString text;
        QList<Picture> pictures; // in N order
    };

    // title goes into <title> (the account's address).
    static Html html(const QTextDocument& document, const QString& title,
                     const PictureLookup& pictureFor);

    // The document as plain text: one paragraph per line, list items with
    // their marker ("- " for bullets, "1. " for numbered items), pictures
    // and other objects left out (no U+FFFC), lines wrapped at the last
    // blank before width characters (a longer word is cut).
    static QString plainText(const QTextDocument& document, int width = 132);

    // "jpg", "png", "gif" for the web formats (from the bytes' signature,
    // else from the content type), "" for anything else.
    static QString webExtension(const PictureData& picture);
};
