#include "mime/MailMessage.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <tuple>

// Every full parse of a message is bounded before GMime reads it, whoever
// asks for it: the message window, the forward of a stranger's message to
// the redirect address, the resend from "Transit". A message within the
// bounds is read whole.
namespace {

enum class Entry { Bytes, File };

std::string entryName(Entry entry) {
    return entry == Entry::Bytes ? "loadFromBytes" : "loadFromFile";
}

// Parses mime whole through one of the model's entry points.
bool loadWhole(Entry entry, const QByteArray& mime, MailMessage& message,
               MessageBounds::Result* leftOut,
               const MessageBounds::Limits& limits = MessageBounds::Limits()) {
    if (entry == Entry::Bytes) {
        return message.loadFromBytes(mime, false, nullptr, leftOut, limits);
    }
    const QString path = TestEnvironment::freshDir("bounded") + "/message.eml";
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(mime);
    out.close();
    QString error;
    const bool loaded = message.loadFromFile(path, false, &error, leftOut, limits);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return loaded;
}

const QByteArray header = "From: Ami <ami@example.net>\r\nSubject: essai\r\nMIME-Version: 1.0\r\n";

QByteArray emptyParts(int count) {
    QByteArray mime = header + "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    mime += "--b\r\nContent-Type: text/plain\r\n\r\nle texte\r\n";
    for (int i = 0; i < count; ++i) {
        mime += "--b\r\n\r\n";
    }
    return mime + "--b--\r\n";
}

QByteArray fieldFlood(const QByteArray& before) {
    QByteArray mime = before + header;
    for (int i = 0; i < 100000; ++i) {
        mime += "X-Champ: y\r\n";
    }
    return mime + "\r\nle texte\r\n";
}

struct HostileCase {
    const char* name;
    QByteArray mime;
    bool partsLeftOut;
    bool fieldsLeftOut;
};

void PrintTo(Entry entry, std::ostream* os) {
    *os << entryName(entry);
}

void PrintTo(const HostileCase& hostile, std::ostream* os) {
    *os << hostile.name;
}

class BoundedLoadTest : public ::testing::TestWithParam<std::tuple<Entry, HostileCase>> {};

TEST_P(BoundedLoadTest, KeepsWithinTheBoundsAndSaysWhatWasLeftOut) {
    const auto& [entry, hostile] = GetParam();
    MailMessage message;
    MessageBounds::Result leftOut;
    ASSERT_TRUE(loadWhole(entry, hostile.mime, message, &leftOut));
    EXPECT_EQ(leftOut.partsLeftOut, hostile.partsLeftOut);
    EXPECT_EQ(leftOut.fieldsLeftOut, hostile.fieldsLeftOut);
    const MessageBounds::Limits limits;
    EXPECT_LE(message.parts.size(), limits.partLimit);
    EXPECT_LE(message.extraHeaders.size(), limits.fieldsPerBlock);
    // What comes before the cut is all there.
    EXPECT_EQ(message.subject, "essai");
    EXPECT_EQ(message.parts.isEmpty() ? message.body : message.parts[0].lines,
              QStringList{"le texte"});
    if (hostile.partsLeftOut) {
        EXPECT_GT(message.parts.size(), limits.partLimit - 10);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedLoadTest,
    ::testing::Combine(
        ::testing::Values(Entry::Bytes, Entry::File),
        ::testing::Values(HostileCase{"hundredThousandEmptyParts", emptyParts(100000), true, false},
                          HostileCase{"hundredThousandFields", fieldFlood(""), false, true},
                          // The parse starts at the first field; so must the bounds, or
                          // the flood below a stray first line would be taken for a body.
                          HostileCase{
                              "fieldsBelowAStrayFirstLine",
                              fieldFlood("From ami@example.net Mon Mar 11 10:00:00 2024\r\n"),
                              false, true})),
    [](const auto& row) {
        return entryName(std::get<0>(row.param)) + "_" + std::get<1>(row.param).name;
    });

class BoundedLoadLimitTest : public ::testing::TestWithParam<Entry> {};

TEST_P(BoundedLoadLimitTest, AMessageAtTheLimitsIsWholeAndOnePastIsCut) {
    MessageBounds::Limits limits;
    limits.partLimit = 4; // the text part and three empty ones
    MailMessage message;
    MessageBounds::Result leftOut;
    ASSERT_TRUE(loadWhole(GetParam(), emptyParts(4), message, &leftOut, limits));
    EXPECT_TRUE(leftOut.partsLeftOut);
    EXPECT_EQ(message.parts.size(), 4);

    // The same result reused: a load reports its own message alone.
    ASSERT_TRUE(loadWhole(GetParam(), emptyParts(3), message, &leftOut, limits));
    EXPECT_TRUE(leftOut.complete());
    ASSERT_EQ(message.parts.size(), 4);
    EXPECT_EQ(message.parts[0].lines, QStringList{"le texte"});
}

INSTANTIATE_TEST_SUITE_P(Entries, BoundedLoadLimitTest,
                         ::testing::Values(Entry::Bytes, Entry::File),
                         [](const auto& row) { return entryName(row.param); });

// An attached message is parsed again when the message holding it is built
// (a forward, a draft): a stranger's file attached as a message is bounded too.
TEST(BoundedLoad, AnAttachedMessageIsBoundedWhenTheMessageIsBuilt) {
    MailMessage outgoing;
    outgoing.subject = "transfert";
    outgoing.contentType = "multipart/mixed";
    MessagePart note;
    note.kind = MessagePartKind::Text;
    note.contentType = "text/plain";
    note.lines = {"voici"};
    MessagePart attached;
    attached.kind = MessagePartKind::Attachment;
    attached.contentType = "message/rfc822";
    attached.data = emptyParts(100000);
    outgoing.parts = {note, attached};
    const QByteArray built = outgoing.toBytes();
    ASSERT_FALSE(built.isEmpty());

    // Read back without bounds: what was built holds no more than the bound.
    MessageBounds::Limits unbounded;
    unbounded.partLimit = 1000000;
    MailMessage reread;
    ASSERT_TRUE(reread.loadFromBytes(built, false, nullptr, nullptr, unbounded));
    ASSERT_EQ(reread.parts.size(), 2);
    MailMessage inner;
    MessageBounds::Result leftOut;
    ASSERT_TRUE(inner.loadFromBytes(reread.parts[1].data, false, nullptr, &leftOut, unbounded));
    EXPECT_TRUE(leftOut.complete());
    EXPECT_LE(inner.parts.size(), MessageBounds::PartLimit);
    EXPECT_GT(inner.parts.size(), MessageBounds::PartLimit - 10);
    EXPECT_EQ(inner.subject, "essai");
}

} // namespace
