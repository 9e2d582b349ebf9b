#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class MessagePartKind {
    Text,       // a text part (text/*) or a container (multipart/*)
    Attachment, // any other leaf: pictures, files
};

// One entry of a message's flat part list. The tree is given by parentIndex:
// -1 is directly under the message, otherwise the index of a container part
// (a Text part whose contentType is multipart/*) earlier in the list.
struct MessagePart {
    MessagePartKind kind = MessagePartKind::Text;
    QString contentType;      // "text/html", "multipart/related", "image/gif"; no parameters
    QString charset;          // of a text part; empty = the writer's default (utf-8)
    QString transferEncoding; // "base64", "quoted-printable", ...; empty = writer's choice
    QString fileName;         // attachments: their file name; empty when none
    QString contentId;        // as it stands in the header, angle brackets included
    QString disposition;      // "inline", "attachment" or empty
    int parentIndex = -1;

    // Text parts: the decoded text as lines (no line ends).
    QStringList lines;
    // Attachments: the decoded content. When sourceFile is set instead, the
    // content is read from that file when the message is written.
    QByteArray data;
    QString sourceFile;

    bool isContainer() const {
        return contentType.startsWith(QLatin1String("multipart/"), Qt::CaseInsensitive);
    }
    // Writes the decoded content to a file; false on failure.
    bool saveToFile(const QString& path) const;
};
