#pragma once

#include "message/DocumentExport.h"
#include "message/HeaderTexts.h"

#include <QString>
#include <QStringList>

class AddressBook;
class MailMessage;
class QTextDocument;
class UserInterface;

// Turns what the message window shows into the MIME structure of its
// working message (BuildMessage): header fields from the five texts, the
// document exported as the two alternatives of the body, its pictures as
// related parts referred to by Content-ID, the attachment list's entries as
// attachments. The mail layer writes headers, boundaries and encodings; the
// text parts are UTF-8.
//
// Structures, by what the message holds:
//   text only                 multipart/alternative: text/plain, text/html
//   pictures                  multipart/related: alternative(0) with the two
//                             texts, then the pictures (parent -1)
//   attachments               multipart/mixed: alternative(0) with the two
//                             texts, then the attachments (parent -1)
//   pictures and attachments  multipart/mixed: related(0), alternative(1,
//                             under 0) with the two texts, the pictures
//                             (under 0), then the attachments (parent -1)
class MessageComposer {
public:
    struct Input {
        const QTextDocument* document = nullptr;
        HeaderTexts texts;
        // The attachment list's entries in order: a full path when the text
        // holds "/" or "\", else a file name in messageTempDir (an
        // attachment extracted from the loaded message).
        QStringList attachments;
        QString messageTempDir;
        // Emptied of its files (created when missing), then given
        // index.html, index.txt and the picture files, which the message
        // reads when it is written: they must stay until it is saved or
        // sent.
        QString exportDir;
        // The account's address (TCompte::Adresse): the HTML's title.
        QString accountAddress;
        // The pictures of the document (DocumentExport).
        DocumentExport::PictureLookup pictureFor;
    };

    // Fills message: From parsed from texts.from, Date now (whole seconds),
    // Subject, To, Cc and Bcc from ResolveRecipients of book (in that
    // order; an unresolved name is reported through ui by the book and
    // stays as it was typed), no body, the parts above. Fields not named
    // here (Message-ID, store key) stay. Returns false when a recipient name
    // was not found; the message is built in every case. A work file that
    // cannot be written is reported in *error when given (the message is
    // built without that picture; the text parts do not depend on the
    // files).
    static bool BuildMessage(MailMessage& message, const Input& input, const AddressBook& book,
                             UserInterface* ui, QString* error = nullptr);

    // Appends one file part read from path when the message is written:
    // file name = the path's last component (after "/" then "\"), encoding
    // base64, content type by extension (contentTypeForFile). related: the
    // picture of a multipart/related container, Content-ID "<name>" and the
    // given parent; otherwise an attachment directly under the message
    // (parent -1, no Content-ID).
    static void AddFilePart(MailMessage& message, const QString& path, int parent, bool related);

    // By the file name's extension, ignoring case: "image/jpeg" (jpg, jpeg,
    // jpe), "image/png", "image/gif", "image/bmp", "image/webp", "image/tiff"
    // (tif, tiff); anything else "application/octet-stream".
    static QString contentTypeForFile(const QString& fileName);
};
