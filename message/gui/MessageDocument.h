#pragma once

#include "message/PictureData.h"
#include "net/PictureFetcher.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>
#include <memory>
#include <optional>

class MailMessage;

// The message window's document, and the one place that says where its
// pictures come from (ResolvePicture). A message's HTML comes from a
// stranger, so no resource is ever read the way QTextDocument would read it:
// loadResource answers every request itself and never calls the base class,
// which would read "file:" and bare paths from the disk into the window and
// from there into a reply or a forward.
//
//   "cid:"             the picture of the message's own part of that
//                      Content-ID (MessageLoader::cidPicture); always shown.
//   "http:", "https:"  fetched with PictureFetcher while remote pictures are
//                      allowed, a placeholder until the bytes arrive; while
//                      they are not, the placeholder stays and the source is
//                      counted as blocked (remotePicturesBlocked).
//   pictures of ours   those inserted by the user (addPicture).
//   anything else      an empty picture.
//
// Every answer is a picture that is not null (a null one would make Qt's
// image handler load the name from the disk itself) and is kept with
// addResource, so that a copy of the document (printing) has it too. Any
// picture Qt can decode is shown; a large one is shown scaled down to
// MaxShownSide, while the bytes it came in are kept whole for pictureFor.
// The decoded pictures of one document share a budget of pixels, so that a
// small message of pictures that decode huge cannot take the memory.
class MessageDocument : public QTextDocument {
    Q_OBJECT

public:
    // The longest side, in pixels, a picture is decoded to for showing.
    static constexpr int MaxShownSide = 2048;

    explicit MessageDocument(QObject* parent = nullptr);
    MessageDocument(const PictureFetcher::Limits& limits, QObject* parent);
    ~MessageDocument() override;

    // The message whose "cid:" parts are looked up; not owned, null for none.
    // The window drops it once it rebuilds the message's parts: pictures
    // resolved before stay.
    void setSourceMessage(const MailMessage* message);

    // Whether remote pictures are fetched (off at construction). Turning it
    // on fetches every source blocked so far.
    void setRemoteAllowed(bool allowed);
    bool remoteAllowed() const { return allowRemote; }
    // Remote sources asked for while not allowed, in the order asked.
    QStringList blockedSources() const { return blocked; }
    // Fetches started and not yet ended.
    int pendingFetches() const;

    // setHtml, with the remote pictures asked for while the HTML is read
    // (backgrounds, whose brush Qt takes at once and never asks again)
    // answered empty and neither fetched nor counted as blocked.
    void setMessageHtml(const QString& html);

    // Asks now for every picture the document refers to, instead of when it
    // is first laid out or painted: the "cid:" pictures are taken while the
    // message still holds its parts, and the remote ones start at once.
    void resolveAllPictures();

    // The bytes a picture source of the document was shown from: a "cid:"
    // part, a fetched picture, a picture of ours. None for a blocked or
    // failed remote picture, a source that named nothing, or any other.
    std::optional<PictureData> pictureFor(const QString& source) const;

    // Takes in a picture the user inserts or pastes; returns the source name
    // to put in an image format, empty when Qt cannot decode the bytes.
    QString addPicture(const PictureData& picture);

    // The answers that are not a picture of the message.
    static const QImage& placeholderPicture();
    static const QImage& emptyPicture();

    // The key a source is known under, as Qt's image handler turns a format's
    // name into the URL it asks for.
    static QString sourceKey(const QString& source);
    static QString sourceKey(const QUrl& url);

Q_SIGNALS:
    // The first remote source was blocked (once until the next one is, after
    // remote pictures were allowed and blocked again).
    void remotePicturesBlocked();
    // A fetch began; the status line names its source.
    void fetchStarted(const QString& source);
    // No fetch left running.
    void fetchesFinished();

protected:
    // Q_INVOKABLE: a copy made for printing (a child of this document) asks
    // its parent before anything else, and so gets these answers too.
    Q_INVOKABLE QVariant loadResource(int type, const QUrl& name) override;

private:
    QImage resolve(const QUrl& name);
    void startFetch(const QString& key, const QUrl& url);
    void fetched(const QString& key, const PictureFetcher::Result& result);
    void showImage(const QString& key, const QImage& image);
    // The picture for showing, within MaxShownSide and what is left of the
    // window's budget of decoded pixels (the placeholder once it is spent);
    // null when Qt cannot decode the bytes.
    QImage decodeForShowing(const QByteArray& bytes);

    PictureFetcher::Limits fetchLimits;
    std::unique_ptr<PictureFetcher> fetcher;
    const MailMessage* sourceMessage = nullptr;
    bool allowRemote = false;
    // The blocked sources in their order, and their addresses, looked up by
    // source; the addresses of the fetches under way.
    QStringList blocked;
    QHash<QString, QUrl> blockedUrls;
    QHash<QString, QUrl> fetchUrls;
    int remoteAsked = 0;
    qint64 shownPixels = 0;
    bool parsing = false;
    QHash<QString, PictureData> pictures;
    int ownPictures = 0;
};
