/*
 * Builds an outgoing message in two stages: the document is exported to a work folder, then the
 * message's fields and part list are filled from the results. Parts refer to their container by
 * its index in message.parts, so containers are appended before their children and the order of
 * the appends is part of the structure. Text parts carry their lines in memory, while file parts
 * carry just a path. An unresolved recipient changes the return value but does not stop the build.
 */
#include "message/MessageComposer.h"

#include "addressbook/AddressBook.h"
#include "mime/MailMessage.h"
#include "platform/WholeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {
QString tr(const char* text) {
    return QCoreApplication::translate("MessageComposer", text);
}

// Deletes the files directly in the folder and leaves its subfolders. Hidden and System are asked
// for because entryList would otherwise pass over such files.
void emptyFolder(const QString& path) {
    QDir folder(path);
    folder.mkpath(QStringLiteral("."));
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files) {
        folder.remove(name);
    }
}

// Each failure replaces the text of the one before, so after several the caller reads the last.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QString reason;
    if (WholeFile::write(path, bytes, {}, &reason)) {
        return true;
    }
    if (error) {
        *error = tr("Impossible d'écrire « %1 » : %2").arg(path, reason);
    }
    return false;
}

// An empty text gives one empty line, not an empty list, and a final line feed gives an extra
// empty line at the end.
QStringList linesOf(const QString& text) {
    return text.split(QLatin1Char('\n'));
}

MessagePart textPart(const QString& contentType, const QString& text, int parent) {
    MessagePart part;
    part.kind = MessagePartKind::Text;
    part.contentType = contentType;
    part.charset = QStringLiteral("utf-8");
    part.parentIndex = parent;
    part.lines = linesOf(text);
    return part;
}

// Has the same kind as a text part; the multipart content type and the absence of lines set it
// apart.
MessagePart container(const QString& contentType, int parent) {
    MessagePart part;
    part.kind = MessagePartKind::Text;
    part.contentType = contentType;
    part.parentIndex = parent;
    return part;
}

bool isFullPath(const QString& entry) {
    return entry.contains(QLatin1Char('/')) || entry.contains(QLatin1Char('\\'));
}
} // namespace

bool MessageComposer::BuildMessage(MailMessage& message, const Input& input,
                                   const AddressBook& book, UserInterface* ui, QString* error) {
    // Comes before anything is read, so an entry of input.attachments must not name a file
    // directly in exportDir: it would be deleted here.
    emptyFolder(input.exportDir);
    DocumentExport::Html html;
    QString plain;
    // Without a document both texts stay empty, and the message still gets its two text parts.
    if (input.document) {
        html = DocumentExport::html(*input.document, input.accountAddress, input.pictureFor);
        plain = DocumentExport::plainText(*input.document, 132);
    }
    const QString exportDir = input.exportDir + QLatin1Char('/');
    writeFile(exportDir + QStringLiteral("index.html"), html.text.toUtf8(), error);
    writeFile(exportDir + QStringLiteral("index.txt"), plain.toUtf8(), error);
    QStringList picturePaths;
    for (const DocumentExport::Picture& picture : html.pictures) {
        const QString path = exportDir + picture.fileName;
        // The structure below depends on the pictures actually written: if none could be, no
        // multipart/related container is made.
        if (writeFile(path, picture.bytes, error)) {
            picturePaths.append(path);
        }
    }

    message.from = MailAddress::fromText(input.texts.from);
    message.date = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    message.subject = input.texts.subject;
    // All three are resolved, so that every unknown name is reported at once.
    QString resolved;
    bool ok = book.ResolveRecipients(input.texts.to, resolved, ui);
    message.to.setText(resolved);
    resolved.clear();
    // The call stands to the left of "&& ok": the other way round, an unknown name in To would
    // skip it and leave Cc empty.
    ok = book.ResolveRecipients(input.texts.cc, resolved, ui) && ok;
    message.cc.setText(resolved);
    resolved.clear();
    ok = book.ResolveRecipients(input.texts.bcc, resolved, ui) && ok;
    message.bcc.setText(resolved);

    message.body.clear();
    message.charset.clear();
    // The fixed indexes 0 and 1 given to the containers below hold because the list starts empty.
    message.parts.clear();
    const bool pictures = !picturePaths.isEmpty();
    const bool attachments = !input.attachments.isEmpty();
    // -1 means directly under the message, which is itself the container when its own type is the
    // alternative or related one.
    int alternative = -1;
    int related = -1;
    if (!attachments && !pictures) {
        message.contentType = QStringLiteral("multipart/alternative");
    } else if (!attachments) {
        message.contentType = QStringLiteral("multipart/related");
        message.parts.append(container(QStringLiteral("multipart/alternative"), -1));
        alternative = 0;
    } else if (!pictures) {
        message.contentType = QStringLiteral("multipart/mixed");
        message.parts.append(container(QStringLiteral("multipart/alternative"), -1));
        alternative = 0;
    } else {
        // With one picture and one attachment the list reads: 0 related, 1 alternative, 2 plain
        // text, 3 HTML, 4 the picture under 0, 5 the attachment under the message.
        message.contentType = QStringLiteral("multipart/mixed");
        message.parts.append(container(QStringLiteral("multipart/related"), -1));
        message.parts.append(container(QStringLiteral("multipart/alternative"), 0));
        related = 0;
        alternative = 1;
    }
    // Plain text goes before HTML because multipart/alternative lists its versions from the least
    // to the most preferred.
    message.parts.append(textPart(QStringLiteral("text/plain"), plain, alternative));
    message.parts.append(textPart(QStringLiteral("text/html"), html.text, alternative));
    for (const QString& path : picturePaths) {
        AddFilePart(message, path, related, true);
    }
    for (const QString& entry : input.attachments) {
        AddFilePart(message,
                    isFullPath(entry) ? entry : input.messageTempDir + QLatin1Char('/') + entry, -1,
                    false);
    }
    return ok;
}

void MessageComposer::AddFilePart(MailMessage& message, const QString& path, int parent,
                                  bool related) {
    QString name = path;
    qsizetype cut = name.lastIndexOf(QLatin1Char('/'));
    if (cut >= 0) {
        name = name.mid(cut + 1, 1000);
    }
    // Searches what the first cut left, so "a/b\c.png" becomes "b\c.png" and then "c.png".
    cut = name.lastIndexOf(QLatin1Char('\\'));
    if (cut >= 0) {
        name = name.mid(cut + 1, 1000);
    }
    MessagePart part;
    part.kind = MessagePartKind::Attachment;
    part.sourceFile = path;
    part.fileName = name;
    part.contentType = contentTypeForFile(name);
    part.transferEncoding = QStringLiteral("base64");
    // The Content-ID must match the "cid:" reference in the exported HTML: "img1.png" gives
    // "<img1.png>" for "cid:img1.png". For a plain attachment the parent argument is ignored.
    if (related) {
        part.contentId = QLatin1Char('<') + name + QLatin1Char('>');
        part.parentIndex = parent;
    }
    message.parts.append(part);
}

QString MessageComposer::contentTypeForFile(const QString& fileName) {
    // suffix() is what follows the last dot, so "a.tar.gz" is judged by "gz".
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") ||
        extension == QLatin1String("jpe")) {
        return QStringLiteral("image/jpeg");
    }
    if (extension == QLatin1String("png") || extension == QLatin1String("gif") ||
        extension == QLatin1String("bmp") || extension == QLatin1String("webp") ||
        extension == QLatin1String("tiff")) {
        // These extensions are also the subtype names, so they can be appended as they are; "jpg"
        // and "tif" differ from theirs and have their own branches.
        return QStringLiteral("image/") + extension;
    }
    if (extension == QLatin1String("tif")) {
        return QStringLiteral("image/tiff");
    }
    return QStringLiteral("application/octet-stream");
}
