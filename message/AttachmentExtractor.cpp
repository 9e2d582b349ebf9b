/*
 * Turns the part list of a message into names fit for a folder and, on request, into files.
 * safeFileName takes a proposed name through fixed steps: last component, replaced characters,
 * trimming, cut, fallback, and distinct at the end, because the earlier steps can make two
 * different names equal. listAttachments shares one set of lower-case names across the parts;
 * extractAttachments starts from that list and rebuilds the set, which the listing does not hand
 * back.
 */
#include "message/AttachmentExtractor.h"

#include "mime/MailMessage.h"

namespace {
constexpr qsizetype maxNameLength = 200;
constexpr qsizetype maxExtensionLength = 20;

// Judges single UTF-16 units, so a character outside the basic plane is seen as two surrogates and
// becomes two underscores.
bool cannotBeInName(QChar c) {
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    switch (c.category()) {
    // Controls, and the invisible marks that turn a name around on screen
    // (U+202E makes "gpj.exe" read as "exe.jpg").
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return forbidden.contains(c);
    }
}

// A name that ends in a separator gives an empty string, which safeFileName turns into the
// fallback name.
QString lastComponent(const QString& name) {
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return cut >= 0 ? name.mid(cut + 1) : name;
}

bool onlyDotsAndBlanks(const QString& name) {
    for (QChar c : name) {
        if (c != QLatin1Char('.') && !c.isSpace()) {
            return false;
        }
    }
    return true;
}

// At most maxNameLength characters, the extension kept when it is short.
QString shortened(const QString& name) {
    if (name.size() <= maxNameLength) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString extension;
    // A leading dot, as in ".profile", does not start an extension. The length counts the dot: a
    // 250-character name ending in ".pdf" keeps 196 characters of stem and the 4 of the extension,
    // 200 in all.
    if (dot > 0 && name.size() - dot <= maxExtensionLength) {
        extension = name.mid(dot);
    }
    QString stem = name.left(maxNameLength - extension.size());
    if (!stem.isEmpty() && stem.back().isHighSurrogate()) {
        stem.chop(1);
    }
    return stem + extension;
}

QString fallbackName(int partIndex) {
    return QStringLiteral("att%1.txt").arg(partIndex);
}

// "nom (2).ext", "nom (3).ext"... for a name already taken.
QString distinct(const QString& name, QSet<QString>& taken) {
    QString result = name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // Test and insertion both use lower case, so "Photo.jpg" and "photo.JPG" collide, while the
    // returned name keeps its own letter case.
    for (int n = 2; taken.contains(result.toLower()); ++n) {
        result = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
    }
    taken.insert(result.toLower());
    return result;
}

bool isListed(const MailMessage& message, int index) {
    const MessagePart& part = message.parts[index];
    if (part.kind != MessagePartKind::Attachment || part.isContainer()) {
        return false;
    }
    // A parent index counts when it points to an earlier part, which also keeps the lookup inside
    // the list; with any other value the type of the message itself decides.
    const int parent = part.parentIndex;
    const QString& parentType =
        parent >= 0 && parent < index ? message.parts[parent].contentType : message.contentType;
    return parentType.compare(QLatin1String("multipart/related"), Qt::CaseInsensitive) != 0;
}
} // namespace

QString AttachmentExtractor::safeFileName(const QString& proposed, int partIndex,
                                          QSet<QString>& taken) {
    QString name = lastComponent(proposed);
    for (QChar& c : name) {
        if (cannotBeInName(c)) {
            c = QLatin1Char('_');
        }
    }
    name = shortened(name.trimmed());
    if (name.isEmpty() || onlyDotsAndBlanks(name)) {
        name = fallbackName(partIndex);
    }
    return distinct(name, taken);
}

AttachmentExtractor::Result AttachmentExtractor::listAttachments(const MailMessage& message,
                                                                 int partLimit) {
    Result result;
    // A negative limit counts as 0: nothing is listed, and stoppedAtLimit is true as soon as the
    // message has a part.
    const qsizetype count = std::min<qsizetype>(message.parts.size(), std::max(partLimit, 0));
    result.stoppedAtLimit = count < message.parts.size();
    QSet<QString> taken;
    for (int i = 0; i < count; ++i) {
        if (isListed(message, i)) {
            result.attachments.append({i, safeFileName(message.parts[i].fileName, i, taken)});
        }
    }
    return result;
}

AttachmentExtractor::Result AttachmentExtractor::extractAttachments(const MailMessage& message,
                                                                    const QString& folder,
                                                                    int partLimit) {
    Result result = listAttachments(message, partLimit);
    // Every listed name is reserved before the first write, so a fallback cannot take the name of
    // a later attachment. If part 3 cannot be written while part 5 is already called "att3.txt",
    // part 3 becomes "att3 (2).txt".
    QSet<QString> taken;
    for (const Attachment& attachment : result.attachments) {
        taken.insert(attachment.fileName.toLower());
    }
    for (Attachment& attachment : result.attachments) {
        const MessagePart& part = message.parts[attachment.partIndex];
        attachment.written = part.saveToFile(folder + QLatin1Char('/') + attachment.fileName);
        if (!attachment.written) {
            // A name this file system refuses after all (too long in bytes,
            // a name reserved by the system).
            attachment.fileName = distinct(fallbackName(attachment.partIndex), taken);
            attachment.written = part.saveToFile(folder + QLatin1Char('/') + attachment.fileName);
        }
    }
    return result;
}
