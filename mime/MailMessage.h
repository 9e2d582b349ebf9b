#pragma once

#include "mime/MailAddress.h"
#include "mime/MailAddressList.h"
#include "mime/MessageBounds.h"
#include "mime/MessagePart.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The program's message model: header fields, address lists, the body of a
// single-part message as lines, and a flat list of MIME parts. All MIME
// reading and writing goes through GMime; this class only maps GMime's tree
// to and from the fields below.
//
// A message file holds the message as it would be sent in the DATA phase of
// SMTP (see MessageFileFormat): lines that begin with "." are doubled and the
// file ends with a line holding a single ".". Files written by other programs,
// without that last line, are read to their end.
class MailMessage {
public:
    MailMessage();

    QString messageId; // without angle brackets; empty = none
    QDateTime date;    // local date-time; DateText::zeroDate() = no Date header
    MailAddress from;
    MailAddressList to;
    MailAddressList cc;
    MailAddressList bcc;
    MailAddressList replyTo;
    QString subject;
    QString contentType; // of the message as a whole, without parameters; empty = text/plain
    QString charset;     // of a single-part text body
    QStringList body;    // the text of a message that is not multipart
    QList<MessagePart> parts;
    // Headers this model has no field for, in file order, decoded; written
    // back on save (X-Mailer, In-Reply-To, References, ...).
    QList<QPair<QString, QString>> extraHeaders;
    // The name of the message's file in the store (without ".eml"), once the
    // store has given it one: set when the message is listed, received or
    // first saved, and kept from then on, so that a later lookup never
    // depends on a header that was cut short or rewritten. Empty = not yet.
    QString storeKey;
    // For a message without Message-ID, the digest of the header block it was
    // read from (HeaderDigest::ofHeader); its store key is made from it.
    // Empty for a message that has a Message-ID or was never read.
    QString headerDigest;

    void clear();
    // DateText::zeroDate(), built once: a local date-time costs a time-zone
    // look-up, too much to pay for every message of a folder listing.
    static const QDateTime& zeroDate();
    QString extraHeader(const QString& name) const;
    // Replaces the value of the header of that name (any case), appends it
    // when absent; an empty value removes the header.
    void setExtraHeader(const QString& name, const QString& value);

    // Loads a message file. With headerOnly only the header (up to the first
    // empty line) is read, body, parts and extraHeaders stay empty: this is
    // the listing's hot path. On failure returns false, sets *error when given, and leaves
    // the message cleared.
    //
    // A full load is bounded before GMime reads a byte (MessageBounds with
    // limits): a message is any stranger's, and a few megabytes of empty
    // parts or header fields would cost GMime hundreds of megabytes. Parts
    // past the limit and fields past the field limits are left out of the
    // message; *leftOut, when given, is always set and says which were. A
    // message within the bounds is parsed as it stands, without a copy.
    bool loadFromFile(const QString& path, bool headerOnly, QString* error = nullptr,
                      MessageBounds::Result* leftOut = nullptr,
                      const MessageBounds::Limits& limits = MessageBounds::Limits());
    // Parses a message from its RFC 822 bytes (no dot doubling), bounded the
    // same way when whole.
    bool loadFromBytes(const QByteArray& mime, bool headerOnly, QString* error = nullptr,
                       MessageBounds::Result* leftOut = nullptr,
                       const MessageBounds::Limits& limits = MessageBounds::Limits());

    // Writes the message file whole through a temporary file in the same
    // directory, so that a failure never leaves a half-written message.
    bool saveToFile(const QString& path, QString* error = nullptr) const;
    // When a written file reaches the disk: before the call returns, or when
    // the caller syncs it with others (FileSyncBatch); either way the file
    // appears whole under its name or not at all.
    enum class Sync { Now, Later };
    // Writes RFC 822 bytes (no dot doubling) as a message file, the same way.
    // With Sync::Later the file must not take the place of another.
    static bool saveBytesToFile(const QByteArray& mime, const QString& path,
                                QString* error = nullptr, Sync sync = Sync::Now);
    // The RFC 822 bytes of the message, CRLF line ends, no dot doubling.
    // includeBcc false leaves the Bcc header out (the copy sent over SMTP).
    // Fails (empty result, *error set) when an attachment's source file
    // cannot be read.
    QByteArray toBytes(bool includeBcc = true, QString* error = nullptr) const;

private:
    void noteHeaderDigest(QByteArrayView mime);
};
