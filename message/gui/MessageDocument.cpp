#include "message/gui/MessageDocument.h"

#include "message/MessageLoader.h"
#include "mime/MailMessage.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextImageFormat>
#include <cmath>
#include <utility>

namespace {

const QString OwnScheme = QStringLiteral("tervane-picture");

// What the pictures of one window may take once decoded: a message of many
// small files that decode to large pictures must not take the machine's
// memory. Past it a picture shows as the placeholder.
constexpr qint64 ShownPixelBudget = 24LL * 1024 * 1024;
// Remote pictures fetched for one window at most; the others stay
// placeholders. Each may be as large as PictureFetcher's cap.
constexpr int MaxRemotePictures = 200;
// Below this much of the budget left, no picture is decoded at all.
constexpr qint64 MinShownPixels = 64 * 64;

bool isRemote(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QImage makePlaceholder() {
    QImage image(32, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xee, 0xee, 0xee));
    QPainter painter(&image);
    painter.setPen(QColor(0xa0, 0xa0, 0xa0));
    painter.drawRect(0, 0, image.width() - 1, image.height() - 1);
    // A small hill and sun: "a picture goes here".
    painter.setBrush(QColor(0xc8, 0xc8, 0xc8));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(22, 8), 3, 3);
    const QPoint hill[] = {{4, 19}, {12, 10}, {19, 19}};
    painter.drawPolygon(hill, 3);
    return image;
}

QImage makeEmpty() {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

MessageDocument::MessageDocument(QObject* parent)
    : MessageDocument(PictureFetcher::Limits(), parent) {}

MessageDocument::MessageDocument(const PictureFetcher::Limits& limits, QObject* parent)
    : QTextDocument(parent), fetchLimits(limits) {}

MessageDocument::~MessageDocument() = default;

const QImage& MessageDocument::placeholderPicture() {
    static const QImage image = makePlaceholder();
    return image;
}

const QImage& MessageDocument::emptyPicture() {
    static const QImage image = makeEmpty();
    return image;
}

QString MessageDocument::sourceKey(const QString& source) {
    return sourceKey(QUrl::fromEncoded(source.toUtf8()));
}

QString MessageDocument::sourceKey(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

void MessageDocument::setSourceMessage(const MailMessage* message) {
    sourceMessage = message;
}

void MessageDocument::setMessageHtml(const QString& html) {
    parsing = true;
    setHtml(html);
    parsing = false;
}

void MessageDocument::setRemoteAllowed(bool allowed) {
    allowRemote = allowed;
    if (!allowed) {
        return;
    }
    const QStringList waiting = std::exchange(blocked, {});
    for (const QString& key : waiting) {
        startFetch(key, blockedUrls.take(key));
    }
}

int MessageDocument::pendingFetches() const {
    return int(fetchUrls.size());
}

void MessageDocument::resolveAllPictures() {
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat()) {
                const QString name = fragment.charFormat().toImageFormat().name();
                resource(QTextDocument::ImageResource, QUrl::fromEncoded(name.toUtf8()));
            }
        }
    }
}

std::optional<PictureData> MessageDocument::pictureFor(const QString& source) const {
    const auto found = pictures.constFind(sourceKey(source));
    if (found == pictures.cend()) {
        return std::nullopt;
    }
    return *found;
}

QString MessageDocument::addPicture(const PictureData& picture) {
    const QImage image = decodeForShowing(picture.bytes);
    if (image.isNull()) {
        return QString();
    }
    const QUrl url(OwnScheme + QLatin1Char(':') + QString::number(++ownPictures));
    const QString key = sourceKey(url);
    pictures.insert(key, picture);
    addResource(QTextDocument::ImageResource, url, image);
    return url.toString();
}

QVariant MessageDocument::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource) {
        // Style sheets and anything else a message names: nothing is read.
        return QVariant(QString());
    }
    if (parsing && isRemote(name)) {
        // Asked while the HTML is read: a background, whose brush is taken
        // now and never replaced; a placeholder would be tiled over the
        // text, and a picture fetched later would not show.
        return QVariant(emptyPicture());
    }
    const QImage image = resolve(name);
    addResource(QTextDocument::ImageResource, name, image);
    return QVariant(image);
}

QImage MessageDocument::resolve(const QUrl& name) {
    const QString key = sourceKey(name);
    const QString scheme = name.scheme();
    if (scheme.compare(QLatin1String("cid"), Qt::CaseInsensitive) == 0) {
        if (!sourceMessage) {
            return emptyPicture();
        }
        std::optional<PictureData> picture = MessageLoader::cidPicture(*sourceMessage, key);
        if (!picture) {
            return emptyPicture();
        }
        QImage image = decodeForShowing(picture->bytes);
        if (image.isNull()) {
            return emptyPicture();
        }
        pictures.insert(key, std::move(*picture));
        return image;
    }
    if (isRemote(name) && !name.host().isEmpty()) {
        if (allowRemote) {
            startFetch(key, name);
        } else if (!blockedUrls.contains(key)) {
            blocked.append(key);
            blockedUrls.insert(key, name);
            if (blocked.size() == 1) {
                Q_EMIT remotePicturesBlocked();
            }
        }
        return placeholderPicture();
    }
    // Pictures of ours are in the document's resources already; anything
    // else (a local path, "file:", "data:", an unknown scheme) shows empty.
    return emptyPicture();
}

void MessageDocument::startFetch(const QString& key, const QUrl& url) {
    if (fetchUrls.contains(key) || pictures.contains(key) || remoteAsked >= MaxRemotePictures) {
        return;
    }
    ++remoteAsked;
    if (!fetcher) {
        fetcher = std::make_unique<PictureFetcher>(fetchLimits);
    }
    fetchUrls.insert(key, url);
    Q_EMIT fetchStarted(key);
    fetcher->fetch(url,
                   [this, key](const PictureFetcher::Result& result) { fetched(key, result); });
}

void MessageDocument::fetched(const QString& key, const PictureFetcher::Result& result) {
    const QUrl url = fetchUrls.take(key);
    QImage image;
    if (result.ok()) {
        image = decodeForShowing(result.bytes);
    }
    const bool shown = !image.isNull();
    if (shown) {
        pictures.insert(key, PictureData{result.bytes, QString::fromLatin1(result.contentType)});
    }
    addResource(QTextDocument::ImageResource, url, shown ? image : emptyPicture());
    // The layout keeps each picture's size: it has to be done again for the
    // new one to take its place.
    markContentsDirty(0, characterCount());
    if (fetchUrls.isEmpty()) {
        Q_EMIT fetchesFinished();
    }
}

QImage MessageDocument::decodeForShowing(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        return QImage();
    }
    const qint64 left = ShownPixelBudget - shownPixels;
    if (left < MinShownPixels) {
        return placeholderPicture();
    }
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty()) {
        QSize bounded = size;
        if (bounded.width() > MaxShownSide || bounded.height() > MaxShownSide) {
            bounded = bounded.scaled(MaxShownSide, MaxShownSide, Qt::KeepAspectRatio);
        }
        const qint64 pixels = qint64(bounded.width()) * bounded.height();
        if (pixels > left) {
            const double shrink = std::sqrt(double(left) / double(pixels));
            bounded = QSize(qMax(1, int(bounded.width() * shrink)),
                            qMax(1, int(bounded.height() * shrink)));
        }
        if (bounded != size) {
            reader.setScaledSize(bounded);
        }
    }
    QImage image = reader.read();
    if (!image.isNull()) {
        shownPixels += qint64(image.width()) * image.height();
    }
    return image;
}
