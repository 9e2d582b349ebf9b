/*
 * These tests follow a message from a MIME file to what the reader sees. Small helpers build
 * either in-memory part lists, for choosing the text part and resolving picture references, or
 * whole MIME texts written to disk for loadFile. The bounded-loading tests rely on two separate
 * results: the return value says whether the file could be read, while the LoadReport says what
 * was left out of it. Part positions link the functions, since the index from ChooseTextPart is
 * what textToShow takes, with -1 for no part.
 */
#include "message/MessageLoader.h"
#include "RecordingUserInterface.h"
#include "TestEnvironment.h"
#include "account/TervaneCore.h"
#include "mime/MailMessage.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The parent is the position of the enclosing part in message.parts, so a container has to be
// listed before the parts that refer to it; -1 puts the part directly under the message.
MessagePart part(MessagePartKind kind, const QString& type, int parent = -1,
                 const QString& contentId = QString()) {
    MessagePart p;
    p.kind = kind;
    p.contentType = type;
    p.parentIndex = parent;
    p.contentId = contentId;
    return p;
}

MessagePart text(const QString& type, int parent = -1) {
    return part(MessagePartKind::Text, type, parent);
}

MessagePart file(const QString& type, int parent = -1, const QString& contentId = QString()) {
    return part(MessagePartKind::Attachment, type, parent, contentId);
}

// ---- ChooseTextPart

struct ChoiceCase {
    // Becomes the suffix of the test's name, so it has to be unique within the suite and hold only
    // letters, digits or underscores.
    const char* name;
    QList<MessagePart> parts;
    // Position in parts, or -1 when no part can serve as the text.
    int expected;
};

class ChooseTextPartTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseTextPartTest, PicksTheLastHtmlElseTheLastPlainText) {
    MailMessage message;
    message.contentType = "multipart/mixed";
    message.parts = GetParam().parts;
    EXPECT_EQ(MessageLoader::ChooseTextPart(message), GetParam().expected);
}

// In lastOfTwoHtml the HTML parts sit at 0 and 2 with plain text between them; 2 wins, which also
// shows that the type is compared ignoring case. In htmlFirstThenPlain the HTML at 0 beats the
// later plain text at 1, so type counts before position. Attachments are passed over even when
// their type is text/html.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseTextPartTest,
    ::testing::Values(
        ChoiceCase{"alternative",
                   {text("multipart/alternative"), text("text/plain", 0), text("text/html", 0)},
                   2},
        ChoiceCase{"htmlFirstThenPlain", {text("text/html"), text("text/plain")}, 0},
        ChoiceCase{"lastOfTwoHtml", {text("text/html"), text("text/plain"), text("TEXT/HTML")}, 2},
        ChoiceCase{"lastPlain", {text("text/plain"), text("text/plain")}, 1},
        ChoiceCase{"attachedTextFileIsNoBody",
                   {text("text/plain"), file("text/plain"), file("text/html")},
                   0},
        ChoiceCase{"onlyOtherTexts", {text("text/enriched"), file("image/gif")}, -1},
        ChoiceCase{"noParts", {}, -1}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- FindPartByContentId

struct ReferenceCase {
    const char* name;
    // The source as the HTML would write it, with or without the cid prefix.
    QString reference;
    int expected;
};

class FindPartByContentIdTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(FindPartByContentIdTest, MatchesTheBracketedIdExactly) {
    MailMessage message;
    message.contentType = "multipart/related";
    // Positions matter here: 1 and 3 carry the same id, 2 differs from them only by a capital
    // letter, and the id at 4 itself begins with "CID:".
    message.parts = {text("text/html"), file("image/gif", -1, "<logo@x>"),
                     file("image/png", -1, "<Logo@x>"), file("image/png", -1, "<logo@x>"),
                     file("image/jpeg", -1, "<CID:up@x>")};
    EXPECT_EQ(MessageLoader::FindPartByContentId(message, GetParam().reference),
              GetParam().expected);
}

// "cid:logo@x" loses its prefix and is looked up as "<logo@x>", found first at 1 and not at 3.
// "CID:logo@x" keeps its prefix, so "<CID:logo@x>" is sought and nothing matches, while "CID:up@x"
// matches the id at 4 for the same reason.
INSTANTIATE_TEST_SUITE_P(Cases, FindPartByContentIdTest,
                         ::testing::Values(ReferenceCase{"lowerCasePrefix", "cid:logo@x", 1},
                                           ReferenceCase{"firstOfTwoEqualIds", "cid:logo@x", 1},
                                           ReferenceCase{"caseCountsInTheId", "cid:Logo@x", 2},
                                           ReferenceCase{"upperCasePrefixIsKept", "CID:logo@x", -1},
                                           ReferenceCase{"upperCasePrefixComparedWhole", "CID:up@x",
                                                         4},
                                           ReferenceCase{"bareIdIsBracketed", "logo@x", 1},
                                           ReferenceCase{"unknownId", "cid:autre@x", -1},
                                           ReferenceCase{"emptyReference", "cid:", -1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FindPartByContentId, KeepsAtMostAThousandCharactersAfterThePrefix) {
    MailMessage message;
    const QString id(1000, 'a');
    message.parts = {file("image/gif", -1, '<' + id + '>')};
    // 1004 characters follow the prefix; cutting them to 1000 drops "tail" and leaves exactly the
    // part's id. The next check has exactly 1000, which must pass uncut.
    EXPECT_EQ(MessageLoader::FindPartByContentId(message, "cid:" + id + "tail"), 0);
    EXPECT_EQ(MessageLoader::FindPartByContentId(message, "cid:" + id), 0);
}

// ---- what is shown, and pictures

TEST(MessageLoader, ShowsHtmlOnlyForExactlyTextHtmlAndTheBodyOfASinglePartMessage) {
    MailMessage message;
    message.parts = {text("text/html")};
    // The lines are joined with a line feed between them and none after the last.
    message.parts[0].lines = {"<p>un</p>", "<p>deux</p>"};
    auto shown = MessageLoader::textToShow(message, 0);
    EXPECT_EQ(shown.kind, MessageLoader::TextKind::Html);
    EXPECT_EQ(shown.text, "<p>un</p>\n<p>deux</p>");
    message.parts[0].contentType = "text/plain";
    EXPECT_EQ(MessageLoader::textToShow(message, 0).kind, MessageLoader::TextKind::Plain);

    // A message without parts keeps its text in body, and ChooseTextPart gives -1 for it. So -1
    // alone does not mean there is nothing to show: the kind is None only when the body is empty
    // too, as in the last check.
    MailMessage single;
    single.body = {"Bonjour", "Au revoir"};
    shown = MessageLoader::textToShow(single, MessageLoader::ChooseTextPart(single));
    EXPECT_EQ(shown.kind, MessageLoader::TextKind::Plain);
    EXPECT_EQ(shown.text, "Bonjour\nAu revoir");
    EXPECT_EQ(MessageLoader::textToShow(MailMessage(), -1).kind, MessageLoader::TextKind::None);
}

TEST(MessageLoader, CidPictureGivesTheBytesOfTheNamedAttachmentOnly) {
    MailMessage message;
    message.parts = {text("text/html"), file("image/gif", -1, "<logo@x>")};
    // The text part gets an id as well, so that the "cid:texte@x" check fails because of the
    // part's kind and not because the id is unknown.
    message.parts[0].contentId = "<texte@x>";
    message.parts[1].data = "GIF89a...";
    const auto picture = MessageLoader::cidPicture(message, "cid:logo@x");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->bytes, "GIF89a...");
    EXPECT_EQ(picture->contentType, "image/gif");
    // The prefix in any case is a cid source; the upper-case one then names
    // no part, as FindPartByContentId keeps it.
    EXPECT_FALSE(MessageLoader::cidPicture(message, "CID:logo@x"));
    EXPECT_FALSE(MessageLoader::cidPicture(message, "cid:texte@x"));
    EXPECT_FALSE(MessageLoader::cidPicture(message, "http://x/logo@x"));
    // FindPartByContentId accepts a bare id, but a picture source needs the prefix; without it an
    // ordinary relative address could be taken for an attachment.
    EXPECT_FALSE(MessageLoader::cidPicture(message, "logo@x"));
}

// ---- loading, bounded

QString writeMime(const QString& name, const QByteArray& mime) {
    // The returned path can be read at once, because the QFile closes and flushes when it goes out
    // of scope. The open is checked with EXPECT since ASSERT cannot be used in a function that
    // returns a value.
    const QString path = TestEnvironment::freshDir("loader") + '/' + name;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(mime);
    return path;
}

// Ends without the blank line that closes a header, so callers can append more fields; they must
// add that blank line themselves before any body.
QByteArray header() {
    return "From: Ami <ami@example.net>\r\nSubject: essai\r\nMIME-Version: 1.0\r\n";
}

// A 2 MB message of 200,000 empty parts: GMime would spend hundreds of
// megabytes on it.
TEST(MessageLoader, PartsPastTheLimitAreLeftOutAndSaidSo) {
    QByteArray mime = header() + "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    mime += "--b\r\nContent-Type: text/plain\r\n\r\nle texte\r\n";
    for (int i = 0; i < 200000; ++i) {
        // A delimiter followed directly by a blank line is a part with neither fields nor content.
        mime += "--b\r\n\r\n";
    }
    mime += "--b--\r\n";
    MailMessage message;
    MessageLoader::LoadReport report;
    // Leaving parts out is not a failure: loadFile still returns true, and only the report tells
    // that the message is partial.
    ASSERT_TRUE(MessageLoader::loadFile(writeMime("many.eml", mime), message, &report));
    EXPECT_TRUE(report.partsLeftOut);
    EXPECT_FALSE(report.complete());
    EXPECT_LE(message.parts.size(), MessageLoader::PartLimit);
    // The lower bound makes sure that the loader keeps nearly as many parts as the limit allows,
    // rather than giving up early or dropping them all.
    EXPECT_GT(message.parts.size(), MessageLoader::PartLimit - 10);
    EXPECT_EQ(message.subject, "essai");
    EXPECT_EQ(message.parts[0].lines, QStringList{"le texte"});
}

TEST(MessageLoader, AMessageWithinTheLimitIsWholeWhateverItsTextHolds) {
    QByteArray mime = header() + "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    mime += "--b\r\nContent-Type: text/plain\r\n\r\n";
    for (int i = 0; i < 20; ++i) {
        // These lines start with two dashes but not with "--b", so they are text and not
        // delimiters; all 20 must come back as lines of the first part.
        mime += "-- une ligne\r\n";
    }
    mime += "--b\r\nContent-Type: image/gif\r\n\r\nGIF\r\n--b--\r\n";
    MailMessage message;
    MessageLoader::LoadReport report;
    ASSERT_TRUE(
        MessageLoader::loadFile(writeMime("whole.eml", mime), message, &report, nullptr, 25));
    EXPECT_TRUE(report.complete());
    ASSERT_EQ(message.parts.size(), 2);
    EXPECT_EQ(message.parts[0].lines.size(), 20);
    EXPECT_EQ(message.parts[1].contentType, "image/gif");
}

// 2 MB of header fields: GMime would spend 180 MB on them.
TEST(MessageLoader, AFloodOfHeaderFieldsIsDroppedAndSaidSo) {
    QByteArray mime = header();
    // Each field takes 6 bytes, which makes about 333,000 of them. They come after the real
    // fields, so the subject is read before the flood starts.
    while (mime.size() < 2 * 1000 * 1000) {
        mime += "X: y\r\n";
    }
    mime += "\r\nle texte\r\n";
    MailMessage message;
    MessageLoader::LoadReport report;
    ASSERT_TRUE(MessageLoader::loadFile(writeMime("fields.eml", mime), message, &report));
    EXPECT_TRUE(report.fieldsLeftOut);
    // Each kind of loss has its own flag, and dropping fields must not cost the body that follows
    // them.
    EXPECT_FALSE(report.partsLeftOut);
    EXPECT_LE(message.extraHeaders.size(), 500);
    EXPECT_EQ(message.subject, "essai");
    EXPECT_EQ(message.body, QStringList{"le texte"});
}

// For a depth of 2 this opens b0, then b1 inside it, writes the text part, and closes b1 before
// b0. Each level needs its own boundary, or an inner delimiter would end the outer level.
QByteArray nested(int depth) {
    QByteArray mime = header();
    for (int i = 0; i < depth; ++i) {
        const QByteArray b = "b" + QByteArray::number(i);
        mime += "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n";
    }
    mime += "Content-Type: text/plain\r\n\r\ntout au fond\r\n";
    for (int i = depth - 1; i >= 0; --i) {
        mime += "--b" + QByteArray::number(i) + "--\r\n";
    }
    return mime;
}

TEST(MessageLoader, ATextPartFarDownIsFoundAndOneBelowWhatGMimeReadsIsReported) {
    MailMessage message;
    MessageLoader::LoadReport report;
    ASSERT_TRUE(MessageLoader::loadFile(writeMime("deep.eml", nested(200)), message, &report));
    EXPECT_TRUE(report.complete());
    const int shown = MessageLoader::ChooseTextPart(message);
    ASSERT_GE(shown, 0);
    EXPECT_EQ(message.parts[shown].lines, QStringList{"tout au fond"});
    // The outermost of the 200 multiparts is the message itself and not one of its parts, which
    // leaves 199 levels above the text.
    EXPECT_EQ(MessageLoader::nestingDepth(message), 199);

    // The same message and report are used again on purpose: finding no text part afterwards also
    // proves that the parts of the first load are gone.
    ASSERT_TRUE(MessageLoader::loadFile(writeMime("deeper.eml", nested(3000)), message, &report));
    EXPECT_TRUE(report.tooDeep);
    EXPECT_FALSE(report.partsLeftOut);
    EXPECT_EQ(MessageLoader::ChooseTextPart(message), -1);
}

TEST(MessageLoader, AnUnreadableFileFailsWithItsReason) {
    MailMessage message;
    // Left over from an earlier use; a failed load has to clear it, so that old content is not
    // taken for the file's.
    message.subject = "reste";
    QString error;
    EXPECT_FALSE(MessageLoader::loadFile(TestEnvironment::freshDir("none") + "/absent.eml", message,
                                         nullptr, &error));
    EXPECT_TRUE(error.contains("absent.eml"));
    EXPECT_TRUE(message.subject.isEmpty());
}

TEST(MessageLoader, LoadStoredReadsTheFileOfTheSourcesKey) {
    RecordingUserInterface ui;
    TervaneCore core(&ui, TestEnvironment::freshDir("store-loader"));
    core.Compte.Adresse = "jean@example.org";
    ASSERT_TRUE(core.Compte.SetNomDuCompte("jean"));
    MailMessage stored;
    // Differs from the store key below, so a lookup by message id would not lead to this file.
    stored.messageId = "un.deux@x";
    stored.subject = "gardé";
    stored.date = QDateTime(QDate(2011, 2, 3), QTime(4, 5, 6));
    stored.body = {"Bonjour"};
    // A key the store gave on a clash: only the source's store key finds it.
    stored.storeKey = "un_2";
    ASSERT_GT(core.Compte.SaveMessage("Réception", stored), 0);

    MailMessage row;
    ASSERT_TRUE(row.loadFromFile(core.Compte.MessagePath("Réception", "un_2"), true));
    // loadStored finds the file through this key, and the loaded message must carry the same key
    // afterwards.
    row.storeKey = "un_2";
    MailMessage work;
    MessageLoader::LoadReport report;
    ASSERT_TRUE(MessageLoader::loadStored(core.Compte, "Réception", row, work, &report));
    EXPECT_TRUE(report.complete());
    EXPECT_EQ(work.subject, "gardé");
    EXPECT_EQ(work.body, QStringList{"Bonjour"});
    EXPECT_EQ(work.storeKey, "un_2");
}

} // namespace
