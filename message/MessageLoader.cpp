/*
 * Loads a message file into the working message within bounds, then answers what the window needs
 * to draw it. Loading comes first, because the other functions read message.parts and body as the
 * load left them. The part index from ChooseTextPart is meant for textToShow, and cidPicture
 * resolves its reference through FindPartByContentId. The functions keep no state between calls;
 * what was left out travels in the report or in the returned text.
 */
#include "message/MessageLoader.h"

#include "account/TCompte.h"
#include "message/HtmlBounds.h"
#include "mime/MailMessage.h"

#include <QFile>

namespace {
// GMime gives up about a thousand levels down and hands out an empty
// multipart in place of the rest; no real message comes near this depth.
constexpr int deepestReadLevel = 1000;

} // namespace

bool MessageLoader::loadFile(const QString& path, MailMessage& message, LoadReport* report,
                             QString* error, int partLimit) {
    // Stands in for a report the caller did not ask for, so the code below can write to outcome
    // without testing the pointer again.
    LoadReport ignored;
    LoadReport& outcome = report ? *report : ignored;
    // Clears flags left by an earlier load when the caller reuses its report.
    outcome = LoadReport();
    // The model bounds its own full load; the window only tells what the
    // bounds left out.
    MessageBounds::Limits limits;
    limits.partLimit = partLimit;
    MessageBounds::Result bounded;
    const bool loaded = message.loadFromFile(path, false, error, &bounded, limits);
    // Copied before the failure test, so the report also tells what the bounds dropped when the
    // load fails.
    outcome.partsLeftOut = bounded.partsLeftOut;
    outcome.fieldsLeftOut = bounded.fieldsLeftOut;
    if (!loaded) {
        return false;
    }
    outcome.tooDeep = nestingDepth(message) >= deepestReadLevel;
    return true;
}

bool MessageLoader::loadStored(const TCompte& account, const QString& folder,
                               const MailMessage& source, MailMessage& work, LoadReport* report,
                               QString* error) {
    // The key is computed from these fields of work, so they must be filled before MessageKey is
    // called.
    work.messageId = source.messageId;
    work.date = source.date;
    work.storeKey = source.storeKey;
    work.headerDigest = source.headerDigest;
    const QString key = TCompte::MessageKey(work);
    const bool loaded = loadFile(account.MessagePath(folder, key), work, report, error);
    // The load rewrites work, so the key is kept in a local and put back whether or not the load
    // succeeded.
    work.storeKey = key;
    return loaded;
}

int MessageLoader::ChooseTextPart(const MailMessage& message) {
    int chosen = -1;
    // Once an HTML part is found, later plain parts are ignored, while a later HTML part still
    // replaces it. For plain, html, plain the result is 1; for plain, plain it is also 1.
    bool htmlSeen = false;
    for (int i = 0; i < message.parts.size(); ++i) {
        const MessagePart& part = message.parts[i];
        if (part.kind != MessagePartKind::Text || part.isContainer()) {
            continue;
        }
        if (part.contentType.startsWith(QLatin1String("text/html"), Qt::CaseInsensitive)) {
            chosen = i;
            htmlSeen = true;
        } else if (!htmlSeen &&
                   part.contentType.startsWith(QLatin1String("text/plain"), Qt::CaseInsensitive)) {
            chosen = i;
        }
    }
    return chosen;
}

int MessageLoader::FindPartByContentId(const MailMessage& message, const QString& reference) {
    QString id = reference;
    if (id.startsWith(QLatin1String("cid:"))) {
        id = id.mid(4, 1000);
    }
    if (id.isEmpty()) {
        return -1;
    }
    // Content-ID is compared with its angle brackets, so "cid:logo@x" is looked up as "<logo@x>".
    id = QLatin1Char('<') + id + QLatin1Char('>');
    for (int i = 0; i < message.parts.size(); ++i) {
        if (message.parts[i].contentId == id) {
            return i;
        }
    }
    return -1;
}

MessageLoader::ShownText MessageLoader::textToShow(const MailMessage& message, int textPart) {
    ShownText shown;
    // The range test lets the -1 of ChooseTextPart come straight here: it falls through to the
    // body, and with an empty body the kind stays None.
    if (textPart >= 0 && textPart < message.parts.size()) {
        const MessagePart& part = message.parts[textPart];
        shown.kind = part.contentType.compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0
                         ? TextKind::Html
                         : TextKind::Plain;
        shown.text = part.lines.join(QLatin1Char('\n'));
        if (shown.kind == TextKind::Html) {
            HtmlBounds::Result bounded = HtmlBounds::apply(shown.text);
            shown.text = std::move(bounded.html);
            shown.htmlCut = bounded.cut;
            shown.picturesLeftOut = bounded.picturesLeftOut;
        }
    } else if (!message.body.isEmpty()) {
        shown.kind = TextKind::Plain;
        shown.text = message.body.join(QLatin1Char('\n'));
    }
    return shown;
}

std::optional<PictureData> MessageLoader::cidPicture(const MailMessage& message,
                                                     const QString& source) {
    if (!source.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const int index = FindPartByContentId(message, source);
    if (index < 0 || message.parts[index].kind != MessagePartKind::Attachment) {
        return std::nullopt;
    }
    const MessagePart& part = message.parts[index];
    PictureData picture{part.data, part.contentType};
    if (picture.bytes.isEmpty() && !part.sourceFile.isEmpty()) {
        // A part of a message built in this window: its content is still
        // its work file.
        QFile file(part.sourceFile);
        if (file.open(QIODevice::ReadOnly)) {
            picture.bytes = file.readAll();
        }
    }
    if (picture.bytes.isEmpty()) {
        return std::nullopt;
    }
    return picture;
}

// One pass is enough because a parent counts only when it stands before its child, so its depth is
// already final. Parent indexes -1, 0, 1, 0 give depths 0, 1, 2, 1 and the result 2. A parent
// index that is negative, or not before the part, leaves depth 0, which also keeps the lookup in
// range and rules out cycles.
int MessageLoader::nestingDepth(const MailMessage& message) {
    QList<int> depths(message.parts.size(), 0);
    int deepest = 0;
    for (qsizetype i = 0; i < message.parts.size(); ++i) {
        const int parent = message.parts[i].parentIndex;
        if (parent >= 0 && parent < i) {
            depths[i] = depths[parent] + 1;
            deepest = std::max(deepest, depths[i]);
        }
    }
    return deepest;
}
