#include "mime/HeaderScanner.h"
#include "mime/MailMessage.h"
#include "platform/DateText.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = TestEnvironment::freshDir(QStringLiteral("header-only")) + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QDateTime at(qint64 secondsSinceEpoch) {
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch);
}

struct HeaderCase {
    const char* name;
    QByteArray file;
    QString subject;
    MailAddress from;
    QDateTime date; // invalid: the zero date is expected
    QString messageId;
};

void PrintTo(const HeaderCase& value, std::ostream* os) {
    *os << value.name;
}

class HeaderOnlyLoadTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderOnlyLoadTest, ReadsTheFields) {
    const HeaderCase& expected = GetParam();
    MailMessage message;
    ASSERT_TRUE(message.loadFromFile(writeFile("case.eml", expected.file), true));
    EXPECT_EQ(message.subject, expected.subject);
    EXPECT_EQ(message.from, expected.from);
    EXPECT_EQ(message.date, expected.date.isValid() ? expected.date : DateText::zeroDate());
    EXPECT_EQ(message.date.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(message.messageId, expected.messageId);
    EXPECT_TRUE(message.body.isEmpty());
    EXPECT_TRUE(message.parts.isEmpty());
}

// The list shows what the opened message shows: a full load decodes the same
// fields the same way (when GMime finds a message in the file at all).
TEST_P(HeaderOnlyLoadTest, FullLoadAgrees) {
    const HeaderCase& expected = GetParam();
    MailMessage header;
    MailMessage full;
    const QString path = writeFile("case.eml", expected.file);
    ASSERT_TRUE(header.loadFromFile(path, true));
    if (!full.loadFromFile(path, false)) {
        EXPECT_TRUE(expected.subject.isEmpty() && expected.from.isEmpty());
        return;
    }
    EXPECT_EQ(full.subject, header.subject);
    EXPECT_EQ(full.from, header.from);
    EXPECT_EQ(full.to, header.to);
    EXPECT_EQ(full.date, header.date);
    EXPECT_EQ(full.messageId, header.messageId);
}

const QByteArray plainTail = "\r\nbody\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderOnlyLoadTest,
    ::testing::Values(
        HeaderCase{"CrlfMessage",
                   "From: Jean Dupont <jean@exemple.fr>\r\n"
                   "Subject: Bonjour\r\n"
                   "Date: Tue, 12 Mar 2024 10:11:12 +0100\r\n"
                   "Message-ID: <abc.123@exemple.fr>\r\n" +
                       plainTail,
                   "Bonjour",
                   {"Jean Dupont", "jean@exemple.fr"},
                   at(1710234672),
                   "abc.123@exemple.fr"},
        HeaderCase{"LfOnlyMessage",
                   "from: <a@x.fr>\nSUBJECT : lf\nDate: 12 Mar 2024 09:11:12 GMT\n\nbody\n",
                   "lf",
                   {"", "a@x.fr"},
                   at(1710234672),
                   ""},
        HeaderCase{"Utf8QuotedPrintableSubject",
                   "Subject: =?utf-8?q?R=C3=A9union_d=C3=A9cal=C3=A9e?=\r\n" + plainTail,
                   QStringLiteral("Réunion décalée"),
                   {},
                   {},
                   ""},
        HeaderCase{"Latin1QuotedPrintableSubject",
                   "Subject: =?ISO-8859-1?Q?Caf=E9?=\r\n" + plainTail,
                   QStringLiteral("Café"),
                   {},
                   {},
                   ""},
        HeaderCase{"Latin1Base64Subject",
                   "Subject: =?iso-8859-1?b?Q2Fm6Q==?= noir\r\n" + plainTail,
                   QStringLiteral("Café noir"),
                   {},
                   {},
                   ""},
        HeaderCase{"FoldedEncodedWordsJoin",
                   "Subject: =?utf-8?q?pr=C3=A9?=\r\n =?utf-8?q?nom?=\r\n" + plainTail,
                   QStringLiteral("prénom"),
                   {},
                   {},
                   ""},
        HeaderCase{
            "FoldedPlainSubjectAndFrom",
            "Subject: une\r\n\tligne\r\n pliée\r\nFrom: \"Dupont,\r\n Jean\"\r\n <j@x.fr>\r\n" +
                plainTail,
            QStringLiteral("une\tligne pliée"),
            {"Dupont, Jean", "j@x.fr"},
            {},
            ""},
        HeaderCase{"RawLatin1IsTakenAsLatin1",
                   "Subject: Caf\xe9 cr\xe8me\r\nFrom: Ren\xe9 <r@x.fr>\r\n" + plainTail,
                   QStringLiteral("Café crème"),
                   {QStringLiteral("René"), "r@x.fr"},
                   {},
                   ""},
        HeaderCase{"NoDateNoFrom", "Subject: seul\r\n" + plainTail, "seul", {}, {}, ""},
        HeaderCase{"UnparsableDate",
                   "Date: le jour d'avant\r\nSubject: x\r\n" + plainTail,
                   "x",
                   {},
                   {},
                   ""},
        HeaderCase{"MessageIdWithComment",
                   "Message-ID: (commentaire) <id@x.fr>\r\n" + plainTail,
                   "",
                   {},
                   {},
                   "id@x.fr"},
        HeaderCase{"HeaderWithoutEmptyLine",
                   "Subject: fin\r\nFrom: a@x.fr",
                   "fin",
                   {"", "a@x.fr"},
                   {},
                   ""},
        HeaderCase{"StoredFileWithoutBody", "Subject: seul\r\n\r\n.\r\n", "seul", {}, {}, ""},
        HeaderCase{"NulBytes",
                   QByteArray("Subject: a\0b\r\nFrom: a@x.fr\r\n\r\n\0\0", 33),
                   "a",
                   {"", "a@x.fr"},
                   {},
                   ""},
        HeaderCase{"EmptyFile", "", "", {}, {}, ""},
        HeaderCase{"BinaryJunk",
                   QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR:\xff\xfe", 19),
                   "",
                   {},
                   {},
                   ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(HeaderOnlyLoad, KeepsTheListedFieldsAndContentTypeButNoOtherHeaders) {
    MailMessage message;
    ASSERT_TRUE(message.loadFromFile(
        writeFile("extra.eml",
                  TestEnvironment::sample("header-of-multipart-with-address-lists.eml")),
        true));
    EXPECT_EQ(message.to.text(), "a@x.fr, \"B, b\" <b@x.fr>");
    EXPECT_EQ(message.cc.text(), "c@x.fr");
    EXPECT_EQ(message.bcc.text(), "d@x.fr");
    EXPECT_EQ(message.replyTo.text(), "r@x.fr");
    EXPECT_EQ(message.contentType, "multipart/mixed");
    EXPECT_EQ(message.charset, "utf-8");
    EXPECT_TRUE(message.extraHeaders.isEmpty());
}

TEST(HeaderOnlyLoad, SurvivesAOneMegabyteHeaderLine) {
    const QByteArray subject(1000 * 1000, 'a');
    MailMessage message;
    ASSERT_TRUE(message.loadFromFile(
        writeFile("long.eml", "From: a@x.fr\r\nSubject: " + subject + "\r\n\r\nbody\r\n"), true));
    EXPECT_EQ(message.subject.size(), subject.size());
    EXPECT_EQ(message.from.address, "a@x.fr");
}

TEST(HeaderOnlyLoad, MissingFileFails) {
    MailMessage message;
    message.subject = "avant";
    QString error;
    EXPECT_FALSE(
        message.loadFromFile(TestEnvironment::freshDir("missing") + "/none.eml", true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(message.subject.isEmpty());
}

TEST(HeaderScanner, ReadsNoMoreThanTheHeader) {
    const QByteArray header = "Subject: " + QByteArray(6000, 's') + "\r\nFrom: a@x.fr\r\n";
    const QString path = writeFile("big.eml", header + "\r\n" + QByteArray(100000, 'b'));
    QByteArray read;
    ASSERT_TRUE(HeaderScanner::readHeader(path, &read));
    EXPECT_EQ(read, header);
}

// The empty line that ends the header falls just before, across and just
// after the end of the first 4 KB chunk.
class HeaderScannerChunkTest : public ::testing::TestWithParam<int> {};

TEST_P(HeaderScannerChunkTest, FindsTheEndAcrossChunks) {
    const QByteArray lineEnd = GetParam() % 2 ? "\n" : "\r\n";
    QByteArray header = "From: a@x.fr" + lineEnd + "Subject: ";
    header += QByteArray(GetParam() - header.size() - lineEnd.size(), 'x') + lineEnd;
    ASSERT_EQ(header.size(), GetParam());
    const QString path = writeFile("chunk.eml", header + lineEnd + "body" + lineEnd);
    QByteArray read;
    ASSERT_TRUE(HeaderScanner::readHeader(path, &read));
    EXPECT_EQ(read, header);
    MailMessage message;
    ASSERT_TRUE(message.loadFromFile(path, true));
    EXPECT_EQ(message.subject.size(), GetParam() - 9 - 12 - 2 * lineEnd.size());
}

INSTANTIATE_TEST_SUITE_P(Sizes, HeaderScannerChunkTest,
                         ::testing::Values(4092, 4093, 4094, 4095, 4096, 4097, 8191, 8192));

TEST(HeaderScanner, UnfoldsAndSkipsWhatStartsNoField) {
    HeaderScanner scanner("A: 1\r\n 2\r\n\tB: 3\r\nC:\r\nnot a field\r\n E: 5\r\nD : 4\r\n"
                          "\r\nF: 6\r\n");
    QByteArrayView name;
    QByteArrayView value;
    ASSERT_TRUE(scanner.next(&name, &value));
    EXPECT_EQ(name, "A");
    EXPECT_EQ(value, "1 2\tB: 3");
    ASSERT_TRUE(scanner.next(&name, &value));
    EXPECT_EQ(name, "C");
    EXPECT_EQ(value, "");
    ASSERT_TRUE(scanner.next(&name, &value));
    EXPECT_EQ(name, "D");
    EXPECT_EQ(value, "4");
    EXPECT_FALSE(scanner.next(&name, &value));
}
} // namespace
