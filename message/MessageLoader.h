#pragma once

#include "message/PictureData.h"
#include "mime/MessageBounds.h"

#include <QString>
#include <optional>

class MailMessage;
class TCompte;

// Reads a stored message for the message window and answers the questions
// the window asks of it while it shows it: which text part to show, which
// part a "cid:" picture reference names, the bytes of that picture.
//
// A message file comes from a stranger, so the loading is bounded (the
// model's own full load, MessageBounds): past partLimit parts the message is cut, past a few
// hundred fields in a header block (twenty thousand in all) the fields are
// dropped, and the report says so. A message nested deeper than GMime
// parses (about a thousand levels) keeps what GMime gave and the report
// says it was too deeply nested. Nothing here shows anything: the window
// tells the user from the report.
class MessageLoader {
public:
    static constexpr int PartLimit = MessageBounds::PartLimit;

    struct LoadReport {
        // Parts past the limit were neither read nor listed.
        bool partsLeftOut = false;
        // Parts below GMime's deepest level were left out.
        bool tooDeep = false;
        // Header fields past the bounds were dropped.
        bool fieldsLeftOut = false;
        bool complete() const { return !partsLeftOut && !tooDeep && !fieldsLeftOut; }
    };

    // Loads a whole message file (the store's format, MessageFileFormat)
    // into message, within the bounds above. On failure (unreadable file,
    // bytes that are no message) returns false with the reason in *error;
    // the message is then cleared. report, when given, is always set.
    static bool loadFile(const QString& path, MailMessage& message, LoadReport* report = nullptr,
                         QString* error = nullptr, int partLimit = PartLimit);

    // The opening of a stored message: work takes the Message-ID, the Date
    // and the store key of source (a list row, or another window's message),
    // then the whole file of that key in folder of the account is loaded
    // into it as loadFile does. work's storeKey is the file's key
    // afterwards, also on failure, as TCompte::LoadMessage leaves it.
    static bool loadStored(const TCompte& account, const QString& folder, const MailMessage& source,
                           MailMessage& work, LoadReport* report = nullptr,
                           QString* error = nullptr);

    // The text part to show: the last part whose content type starts with
    // "text/html" (ignoring case) when there is one, else the last starting
    // with "text/plain", else -1. Only text parts (not attachments, not
    // containers) are candidates. Returns the part's index in
    // message.parts: an index stays right when the list is copied.
    static int ChooseTextPart(const MailMessage& message);

    // The first part (in index order) whose Content-ID is exactly the
    // reference made into "<id>": a reference starting with "cid:" in lower
    // case loses those four letters and keeps at most the next 1000
    // characters; any other reference (an upper-case "CID:" among them) is
    // compared whole, brackets added. -1 when none matches or the reference
    // is empty.
    static int FindPartByContentId(const MailMessage& message, const QString& reference);

    // What the editor shows: the chosen text part (HTML when its content
    // type is "text/html", else plain text), else the body of a message that
    // is not multipart as plain text, else nothing. Lines are joined by
    // "\n". HTML is bounded (HtmlBounds) before anyone imports it, and the
    // text says what was left out.
    enum class TextKind { None, Plain, Html };
    struct ShownText {
        TextKind kind = TextKind::None;
        QString text;
        // The HTML was cut at its size bound.
        bool htmlCut = false;
        // Pictures past the bound of distinct sources were left out.
        bool picturesLeftOut = false;
    };
    static ShownText textToShow(const MailMessage& message, int textPart);

    // The picture of a "cid:" source (prefix in any case): the bytes of the
    // attachment part FindPartByContentId names and its content type. No
    // value for a source of another scheme, a reference that names no part,
    // a part that is not an attachment, or a part whose content is
    // empty.
    static std::optional<PictureData> cidPicture(const MailMessage& message, const QString& source);

    // The length of the longest parentIndex chain in message.parts (0 for
    // parts directly under the message, or none).
    static int nestingDepth(const MailMessage& message);
};
