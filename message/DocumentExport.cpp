/*
 * Turns a text document into HTML with its pictures set apart, or into plain text wrapped to a
 * width. html() edits a clone, so the caller's document stays unchanged: it gathers the image
 * runs, settles one target for each source, then rewrites the runs. The HTML names a kept picture
 * as "cid:" and its fileName, so the caller must attach it under that same content id. plainText()
 * goes block by block and passes each line to appendWrapped().
 */
#include "message/DocumentExport.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextList>

#include <memory>

namespace {
bool isRemote(const QString& source) {
    return source.startsWith(QLatin1String("http:"), Qt::CaseInsensitive) ||
           source.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

struct ImageRun {
    int position;
    int length;
    QTextImageFormat format;
};

// The positions hold only while the text before them is unchanged. Neighbouring copies of one
// picture can share a fragment, so a run may be longer than one character.
QList<ImageRun> imageRuns(const QTextDocument& document) {
    QList<ImageRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat()) {
                runs.append({fragment.position(), fragment.length(),
                             fragment.charFormat().toImageFormat()});
            }
        }
    }
    return runs;
}

// The picture in a web format: as it came when it is one, else decoded and
// written as JPEG; no value when Qt cannot decode it.
std::optional<DocumentExport::Picture> webPicture(const PictureData& data, int number) {
    QString extension = DocumentExport::webExtension(data);
    QByteArray bytes = data.bytes;
    if (extension.isEmpty()) {
        const QImage image = QImage::fromData(data.bytes);
        if (image.isNull()) {
            return std::nullopt;
        }
        // JPEG has no transparency: what was see-through lies on white.
        QImage opaque(image.size(), QImage::Format_RGB32);
        // A new QImage has undefined pixels, so the white must be laid before the picture is drawn
        // over it.
        opaque.fill(Qt::white);
        // The painter is a temporary: it ends with this statement, before the image is saved.
        QPainter(&opaque).drawImage(0, 0, image);
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!opaque.save(&buffer, "JPEG", 90)) {
            return std::nullopt;
        }
        extension = QStringLiteral("jpg");
    }
    return DocumentExport::Picture{QStringLiteral("img%1.%2").arg(number).arg(extension), bytes};
}

// One line cut at the last blank before width characters; a word longer
// than the line is cut where the line ends.
void appendWrapped(QString line, int width, QStringList& lines) {
    while (line.size() > width) {
        // The search starts at index width itself, so a blank just after a full line counts: with
        // width 5, "hello world" gives "hello" and "world".
        qsizetype cut = line.lastIndexOf(QLatin1Char(' '), width);
        // A blank at index 0 does not count, as cutting there would add an empty line.
        if (cut > 0) {
            lines.append(line.left(cut));
            line.remove(0, cut + 1);
            continue;
        }
        cut = width;
        // Steps back by one rather than part the two halves of a surrogate pair.
        if (line.at(cut - 1).isHighSurrogate()) {
            --cut;
        }
        lines.append(line.left(cut));
        line.remove(0, cut);
    }
    lines.append(line);
}

QString listMarker(const QTextBlock& block) {
    QTextList* list = block.textList();
    if (!list) {
        return QString();
    }
    switch (list->format().style()) {
    case QTextListFormat::ListDisc:
    case QTextListFormat::ListCircle:
    case QTextListFormat::ListSquare:
        return QStringLiteral("- ");
    default:
        return list->itemText(block) + QLatin1Char(' ');
    }
}
} // namespace

// The first bytes outweigh the declared type: a PNG declared as image/jpeg gets "png". The type
// decides only when no signature fits, and an empty answer makes webPicture() convert.
QString DocumentExport::webExtension(const PictureData& picture) {
    const QByteArray& bytes = picture.bytes;
    if (bytes.startsWith("\xFF\xD8\xFF")) {
        return QStringLiteral("jpg");
    }
    if (bytes.startsWith("\x89PNG\r\n\x1A\n")) {
        return QStringLiteral("png");
    }
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
        return QStringLiteral("gif");
    }
    const QString type = picture.contentType.trimmed().toLower();
    if (type == QLatin1String("image/jpeg") || type == QLatin1String("image/jpg") ||
        type == QLatin1String("image/pjpeg")) {
        return QStringLiteral("jpg");
    }
    if (type == QLatin1String("image/png")) {
        return QStringLiteral("png");
    }
    if (type == QLatin1String("image/gif")) {
        return QStringLiteral("gif");
    }
    return QString();
}

DocumentExport::Html DocumentExport::html(const QTextDocument& document, const QString& title,
                                          const PictureLookup& pictureFor) {
    Html result;
    std::unique_ptr<QTextDocument> copy(document.clone());
    copy->setMetaInformation(QTextDocument::DocumentTitle, title);

    const QList<ImageRun> runs = imageRuns(*copy);
    // Each source once, numbered in the order it first appears; an empty
    // target takes the picture out.
    QHash<QString, QString> targets;
    for (const ImageRun& run : runs) {
        const QString source = run.format.name();
        // A source used several times is looked up once, and its runs share one picture.
        if (targets.contains(source)) {
            continue;
        }
        std::optional<PictureData> data;
        if (pictureFor && !source.isEmpty()) {
            data = pictureFor(source);
        }
        std::optional<Picture> picture;
        if (data && !data->bytes.isEmpty()) {
            // The number follows the pictures kept so far, so one that fails leaves no gap: after
            // img1, the next kept is img2.
            picture = webPicture(*data, int(result.pictures.size()) + 1);
        }
        if (picture) {
            targets.insert(source, QStringLiteral("cid:") + picture->fileName);
            result.pictures.append(*picture);
        } else {
            // Without usable bytes a web address stays as a link, while another source is taken
            // out.
            targets.insert(source, isRemote(source) ? source : QString());
        }
    }
    // From the end, so that a picture taken out moves no run still to do.
    QTextCursor cursor(copy.get());
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        cursor.setPosition(run->position);
        cursor.setPosition(run->position + run->length, QTextCursor::KeepAnchor);
        const QString target = targets.value(run->format.name());
        if (target.isEmpty()) {
            cursor.removeSelectedText();
        } else if (target != run->format.name()) {
            // setCharFormat() replaces the whole format, so the new one starts from the run's own,
            // keeping properties such as the picture's size.
            QTextImageFormat format = run->format;
            format.setName(target);
            cursor.setCharFormat(format);
        }
    }
    result.text = copy->toHtml();
    return result;
}

QString DocumentExport::plainText(const QTextDocument& document, int width) {
    // With a width of 1, a surrogate pair would bring the cut in appendWrapped() down to 0 and its
    // loop would never end.
    width = std::max(width, 2);
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The marker counts in the width and stands on the first line of the item only.
        QString text = listMarker(block) + block.text();
        // This character holds the place of a picture in the block's text and means nothing in
        // plain text.
        text.remove(QChar::ObjectReplacementCharacter);
        // Done before the wrapping, so lines may also be cut at what were non-breaking spaces.
        text.replace(QChar::Nbsp, QLatin1Char(' '));
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        // An empty block still gives one empty line, which keeps the blank lines between
        // paragraphs.
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            appendWrapped(line, width, lines);
        }
    }
    return lines.join(QLatin1Char('\n'));
}
