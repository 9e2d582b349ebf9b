/*
 * Checks how AttachmentExtractor turns the parts of a mail into a list of usable file names and
 * writes them to a folder. The first tests call safeFileName directly, with a set of taken names
 * that carries over from one call to the next. The others build a MailMessage by hand, where a
 * part's position in the list is its index and parentIndex names its container, -1 being the
 * message itself.
 */
#include "message/AttachmentExtractor.h"
#include "TestEnvironment.h"
#include "mime/MailMessage.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct NameCase {
    // Becomes the end of the googletest test name, so it must be unique in the table and hold just
    // letters, digits and underscores.
    const char* name;
    QString proposed;
    QString safe;
};

class SafeFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeFileNameTest, KeepsOnlyASafeLastComponent) {
    QSet<QString> taken;
    EXPECT_EQ(AttachmentExtractor::safeFileName(GetParam().proposed, 3, taken), GetParam().safe);
}

// Slash and backslash both split a path and what follows the last one counts, so "dossier/" leaves
// nothing and falls back to att3.txt, built from the index 3 passed above. An overlong name loses
// characters before its extension: 196 plus the 4 of ".pdf" makes 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFileNameTest,
    ::testing::Values(
        NameCase{"plain", "rapport.pdf", "rapport.pdf"},
        NameCase{"accentsKept", "réunion été.odt", "réunion été.odt"},
        NameCase{"empty", "", "att3.txt"}, NameCase{"traversal", "../../.bashrc", ".bashrc"},
        NameCase{"absolute", "/etc/passwd", "passwd"},
        NameCase{"windowsPath", "C:\\Users\\x\\..\\evil.exe", "evil.exe"},
        NameCase{"dot", ".", "att3.txt"}, NameCase{"dotDot", "..", "att3.txt"},
        NameCase{"endsInSeparator", "dossier/", "att3.txt"},
        NameCase{"dotsAndBlanks", " . . ", "att3.txt"},
        NameCase{"forbiddenCharacters", "a:b*c?d\"e<f>g|h.txt", "a_b_c_d_e_f_g_h.txt"},
        NameCase{"controlsAndLineBreaks", QString("a\nb\tc") + QChar(0) + "d.txt", "a_b_c_d.txt"},
        NameCase{"rightToLeftOverride", QString("photo") + QChar(0x202E) + "gpj.exe",
                 "photo_gpj.exe"},
        NameCase{"blanksTrimmed", "  note.txt  ", "note.txt"},
        NameCase{"longNameKeepsItsExtension", QString(300, 'x') + ".pdf",
                 QString(196, 'x') + ".pdf"}),
    [](const auto& row) { return std::string(row.param.name); });

// The number in brackets is a counter starting at 2, not the part index: "a/photo.jpg" gets (3)
// because "PHOTO (2).JPG" already holds (2) once case is ignored. Fallback names share the set, so
// a real att4.txt pushes the generated one to "att4 (2).txt".
TEST(SafeFileName, SameNamesStayDistinctIgnoringCase) {
    QSet<QString> taken;
    EXPECT_EQ(AttachmentExtractor::safeFileName("photo.jpg", 1, taken), "photo.jpg");
    EXPECT_EQ(AttachmentExtractor::safeFileName("PHOTO.JPG", 2, taken), "PHOTO (2).JPG");
    EXPECT_EQ(AttachmentExtractor::safeFileName("a/photo.jpg", 3, taken), "photo (3).jpg");
    EXPECT_EQ(AttachmentExtractor::safeFileName("att4.txt", 4, taken), "att4.txt");
    EXPECT_EQ(AttachmentExtractor::safeFileName("", 4, taken), "att4 (2).txt");
    EXPECT_EQ(AttachmentExtractor::safeFileName("LISEZMOI", 5, taken), "LISEZMOI");
    EXPECT_EQ(AttachmentExtractor::safeFileName("lisezmoi", 6, taken), "lisezmoi (2)");
}

MessagePart attachment(const QString& type, const QString& name, int parent,
                       const QByteArray& data = "contenu") {
    MessagePart p;
    p.kind = MessagePartKind::Attachment;
    p.contentType = type;
    p.fileName = name;
    p.parentIndex = parent;
    p.data = data;
    return p;
}

// Leaves kind at its default and also serves for containers, which take up an index too.
MessagePart textPart(const QString& type, int parent) {
    MessagePart p;
    p.contentType = type;
    p.parentIndex = parent;
    return p;
}

QList<QPair<int, QString>> listed(const AttachmentExtractor::Result& result) {
    QList<QPair<int, QString>> entries;
    for (const auto& a : result.attachments) {
        entries.append({a.partIndex, a.fileName});
    }
    return entries;
}

TEST(AttachmentExtractor, ListsAttachmentsNotUnderARelatedContainer) {
    MailMessage message;
    message.contentType = "multipart/mixed";
    // Container types match whatever their case. Part 4 has no name and is called after its index;
    // part 6 clashes with part 3.
    message.parts = {
        textPart("multipart/RELATED", -1),                // 0
        textPart("text/html", 0),                         // 1
        attachment("image/gif", "logo.gif", 0),           // 2: inline picture
        attachment("application/pdf", "rapport.pdf", -1), // 3
        attachment("text/plain", "", -1),                 // 4
        textPart("multipart/mixed", -1),                  // 5
        attachment("image/png", "rapport.pdf", 5),        // 6
    };
    EXPECT_EQ(
        listed(AttachmentExtractor::listAttachments(message)),
        (QList<QPair<int, QString>>{{3, "rapport.pdf"}, {4, "att4.txt"}, {6, "rapport (2).pdf"}}));

    // A message that is itself multipart/related lists nothing directly under it.
    message.contentType = "multipart/related";
    // Parts 3 and 4 now drop out, but part 6 stays because its direct parent is part 5. It gets
    // the plain name, since the skipped part 3 does not claim it.
    EXPECT_EQ(listed(AttachmentExtractor::listAttachments(message)),
              (QList<QPair<int, QString>>{{6, "rapport.pdf"}}));
}

TEST(AttachmentExtractor, WritesEachFileAndFallsBackToAttIWhenTheNameIsRefused) {
    MailMessage message;
    message.contentType = "multipart/mixed";
    // 200 characters of three bytes each: more than a file name may hold.
    const QString tooLong = QString(190, QChar(0x20AC)) + ".txt";
    // The long name has 194 characters, within the 200 safeFileName allows, but 190 x 3 + 4 = 574
    // bytes in UTF-8, so the refusal comes only when the file is created.
    message.parts = {textPart("text/plain", -1), attachment("text/plain", "../a.txt", -1, "un"),
                     attachment("text/plain", tooLong, -1, "deux"),
                     attachment("text/plain", "a.txt", -1, "trois")};
    const QString folder = TestEnvironment::freshDir("extract");
    const auto result = AttachmentExtractor::extractAttachments(message, folder);
    EXPECT_EQ(listed(result),
              (QList<QPair<int, QString>>{{1, "a.txt"}, {2, "att2.txt"}, {3, "a (2).txt"}}));
    for (const auto& a : result.attachments) {
        EXPECT_TRUE(a.written) << a.fileName.toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({"a (2).txt", "a.txt", "att2.txt"}));
    QFile second(folder + "/att2.txt");
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), "deux");
    EXPECT_FALSE(QFile::exists(TestEnvironment::root() + "/work/a.txt"));
}

TEST(AttachmentExtractor, StopsPastTheLimitAndSaysSo) {
    MailMessage message;
    message.contentType = "multipart/mixed";
    for (int i = 0; i < AttachmentExtractor::PartLimit + 5; ++i) {
        message.parts.append(attachment("application/octet-stream", "", -1, ""));
    }
    const auto bounded = AttachmentExtractor::listAttachments(message);
    EXPECT_TRUE(bounded.stoppedAtLimit);
    EXPECT_EQ(bounded.attachments.size(), AttachmentExtractor::PartLimit);
    // Exactly PartLimit attachments do not raise the flag; something must be left over, as with
    // the limit of 3 passed below.
    message.parts.resize(AttachmentExtractor::PartLimit);
    EXPECT_FALSE(AttachmentExtractor::listAttachments(message).stoppedAtLimit);

    const auto written = AttachmentExtractor::extractAttachments(
        message, TestEnvironment::freshDir("extract-limit"), 3);
    EXPECT_TRUE(written.stoppedAtLimit);
    EXPECT_EQ(written.attachments.size(), 3);
}

} // namespace
