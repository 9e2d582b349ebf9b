#include "mime/MailMessage.h"
#include "mime/MessageFileFormat.h"
#include "platform/DateText.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {
MessagePart container(const QString& type, int parent) {
    MessagePart part;
    part.contentType = type;
    part.parentIndex = parent;
    return part;
}

MessagePart text(const QString& type, int parent, const QStringList& lines) {
    MessagePart part = container(type, parent);
    part.lines = lines;
    return part;
}

MessagePart attachment(const QString& type, int parent, const QByteArray& data) {
    MessagePart part = container(type, parent);
    part.kind = MessagePartKind::Attachment;
    part.data = data;
    return part;
}

QByteArray binary(int size) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i) {
        bytes.append(char((i * 7 + i / 256) & 0xff));
    }
    return bytes;
}

// The header block of some RFC 822 bytes, one entry per (unfolded) line start.
QList<QByteArray> headerLines(const QByteArray& mime) {
    QList<QByteArray> lines;
    for (const QByteArray& line : mime.left(mime.indexOf("\r\n\r\n")).split('\n')) {
        lines.append(line);
    }
    return lines;
}

// A related HTML mail with a plain alternative, an inline picture and a file.
MailMessage richMessage() {
    MailMessage message;
    message.from = {QStringLiteral("Crépin, Élodie"), "elodie@exemple.fr"};
    message.to.setText("Jean <jean@exemple.fr>, paul@exemple.fr");
    message.cc.setText(QStringLiteral("\"Zoé (RH)\" <zoe@exemple.fr>"));
    message.bcc.setText("cache@exemple.fr");
    message.replyTo.setText("reponses@exemple.fr");
    message.subject = QStringLiteral("Réunion de lundi — ordre du jour");
    message.date = QDateTime(QDate(2024, 3, 12), QTime(10, 11, 12));
    message.messageId = "unique.42@exemple.fr";
    message.setExtraHeader("X-Mailer", "Tervane");
    message.setExtraHeader("In-Reply-To", "<avant@exemple.fr>");
    message.contentType = "multipart/mixed";
    message.parts = {
        container("multipart/related", -1),
        container("multipart/alternative", 0),
        text("text/plain", 1, {"Bonjour,", ".", "..deux points", QStringLiteral("à lundi"), ""}),
        text("text/html", 1,
             {"<p>Bonjour,</p>", QStringLiteral("<p>à lundi <img src=\"cid:img1.jpg\"></p>")}),
        attachment("image/jpeg", 0, binary(5000)),
        attachment("application/pdf", -1, binary(20000)),
    };
    message.parts[4].contentId = "<img1.jpg>";
    message.parts[4].fileName = "img1.jpg";
    message.parts[5].fileName = QStringLiteral("compte rendu é.pdf");
    return message;
}

TEST(MailMessageRoundTrip, RichMessageComesBackWhole) {
    const MailMessage original = richMessage();
    const QString path = TestEnvironment::freshDir("round-trip") + "/rich.msg";
    QString error;
    ASSERT_TRUE(original.saveToFile(path, &error)) << error.toStdString();

    MailMessage loaded;
    ASSERT_TRUE(loaded.loadFromFile(path, false, &error)) << error.toStdString();
    EXPECT_EQ(loaded.from, original.from);
    EXPECT_EQ(loaded.to, original.to);
    EXPECT_EQ(loaded.cc, original.cc);
    EXPECT_EQ(loaded.bcc, original.bcc);
    EXPECT_EQ(loaded.replyTo, original.replyTo);
    EXPECT_EQ(loaded.subject, original.subject);
    EXPECT_EQ(loaded.date, original.date);
    EXPECT_EQ(loaded.messageId, original.messageId);
    EXPECT_EQ(loaded.extraHeader("X-Mailer"), "Tervane");
    EXPECT_EQ(loaded.extraHeader("In-Reply-To"), "<avant@exemple.fr>");
    EXPECT_EQ(loaded.contentType, "multipart/mixed");
    EXPECT_TRUE(loaded.body.isEmpty());

    ASSERT_EQ(loaded.parts.size(), original.parts.size());
    for (qsizetype i = 0; i < original.parts.size(); ++i) {
        SCOPED_TRACE(i);
        const MessagePart& want = original.parts[i];
        const MessagePart& got = loaded.parts[i];
        EXPECT_EQ(got.contentType, want.contentType);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.parentIndex, want.parentIndex);
        EXPECT_EQ(got.lines, want.lines);
        EXPECT_EQ(got.data, want.data);
        EXPECT_EQ(got.contentId, want.contentId);
        EXPECT_EQ(got.fileName, want.fileName);
    }
    EXPECT_EQ(loaded.parts[4].disposition, "inline");
    EXPECT_EQ(loaded.parts[5].disposition, "attachment");
    EXPECT_EQ(loaded.parts[5].transferEncoding, "base64");
}

TEST(MailMessageRoundTrip, HeaderOnlyLoadOfASavedFileMatches) {
    const MailMessage original = richMessage();
    const QString path = TestEnvironment::freshDir("round-trip") + "/rich.msg";
    ASSERT_TRUE(original.saveToFile(path));
    MailMessage listed;
    ASSERT_TRUE(listed.loadFromFile(path, true));
    EXPECT_EQ(listed.from, original.from);
    EXPECT_EQ(listed.to, original.to);
    EXPECT_EQ(listed.subject, original.subject);
    EXPECT_EQ(listed.date, original.date);
    EXPECT_EQ(listed.messageId, original.messageId);
    EXPECT_EQ(listed.contentType, "multipart/mixed");
    EXPECT_TRUE(listed.parts.isEmpty());
}

TEST(MailMessageRoundTrip, FileIsCrlfDotStuffedAndTerminated) {
    const QString path = TestEnvironment::freshDir("round-trip") + "/rich.msg";
    ASSERT_TRUE(richMessage().saveToFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.endsWith("\r\n.\r\n"));
    EXPECT_THAT(stored.toStdString(), HasSubstr("\r\n..\r\n...deux points\r\n"));
    for (qsizetype i = stored.indexOf('\n'); i >= 0; i = stored.indexOf('\n', i + 1)) {
        ASSERT_EQ(stored[i - 1], '\r') << "bare LF at " << i;
    }
}

TEST(MailMessageRoundTrip, SinglePartTextBody) {
    MailMessage original;
    original.from = {"", "a@exemple.fr"};
    original.subject = "simple";
    original.body = {"Première ligne", ".", "",
                     QString(200, QLatin1Char('x')) + QStringLiteral("é"), ""};
    MailMessage loaded;
    ASSERT_TRUE(loaded.loadFromBytes(
        MessageFileFormat::decode(MessageFileFormat::encode(original.toBytes())), false));
    EXPECT_EQ(loaded.contentType, "text/plain");
    EXPECT_EQ(loaded.charset, "utf-8");
    EXPECT_EQ(loaded.body, original.body);
    EXPECT_TRUE(loaded.parts.isEmpty());
}

TEST(MailMessageRoundTrip, TextPartKeepsItsCharset) {
    MailMessage original;
    original.parts = {text("text/plain", -1, {QStringLiteral("déjà")}),
                      text("text/plain", -1, {QStringLiteral("€ en latin-1 ? non")})};
    original.parts[0].charset = "iso-8859-1";
    original.parts[1].charset = "iso-8859-1";
    const QByteArray mime = original.toBytes();
    EXPECT_THAT(mime.toStdString(), HasSubstr("charset=iso-8859-1"));
    EXPECT_THAT(mime.toStdString(), HasSubstr("charset=utf-8"));
    MailMessage loaded;
    ASSERT_TRUE(loaded.loadFromBytes(mime, false));
    ASSERT_EQ(loaded.parts.size(), 2);
    EXPECT_EQ(loaded.parts[0].lines, original.parts[0].lines);
    EXPECT_EQ(loaded.parts[0].charset, "iso-8859-1");
    EXPECT_EQ(loaded.parts[1].lines, original.parts[1].lines);
    EXPECT_EQ(loaded.parts[1].charset, "utf-8");
}

TEST(MailMessageRoundTrip, AttachedMessageStaysAMessage) {
    MailMessage inner;
    inner.from = {"", "inner@exemple.fr"};
    inner.subject = "dedans";
    inner.body = {"texte"};
    MailMessage outer;
    outer.parts = {text("text/plain", -1, {"voir la pièce jointe"}),
                   attachment("message/rfc822", -1, inner.toBytes())};
    const QByteArray mime = outer.toBytes();
    EXPECT_THAT(mime.toStdString(), Not(HasSubstr("Content-Transfer-Encoding: base64")));
    MailMessage loaded;
    ASSERT_TRUE(loaded.loadFromBytes(mime, false));
    ASSERT_EQ(loaded.parts.size(), 2);
    EXPECT_EQ(loaded.parts[1].kind, MessagePartKind::Attachment);
    MailMessage reread;
    ASSERT_TRUE(reread.loadFromBytes(loaded.parts[1].data, false));
    EXPECT_EQ(reread.subject, "dedans");
    EXPECT_EQ(reread.body, QStringList{"texte"});
}

TEST(MailMessageRoundTrip, NonMultipartPictureBecomesTheOnlyPart) {
    const QByteArray mime = TestEnvironment::sample("gif-picture-as-whole-message.eml");
    MailMessage loaded;
    ASSERT_TRUE(loaded.loadFromBytes(mime, false));
    EXPECT_EQ(loaded.contentType, "image/gif");
    ASSERT_EQ(loaded.parts.size(), 1);
    EXPECT_EQ(loaded.parts[0].kind, MessagePartKind::Attachment);
    EXPECT_EQ(loaded.parts[0].data, "GIF89a");
}

TEST(MailMessageWrite, WithoutBccHasNoBccHeader) {
    const MailMessage message = richMessage();
    EXPECT_THAT(message.toBytes(true).toStdString(), HasSubstr("Bcc: cache@exemple.fr\r\n"));
    const QByteArray sent = message.toBytes(false);
    EXPECT_THAT(sent.toStdString(), Not(HasSubstr("Bcc")));
    EXPECT_THAT(sent.toStdString(), Not(HasSubstr("cache@exemple.fr")));
}

TEST(MailMessageWrite, LineBreaksInFieldsCannotAddHeaders) {
    MailMessage message;
    message.subject = "Bonjour\r\nBcc: espion@exemple.fr";
    message.from = {"Jean\r\nX-Injected: 1", "jean@exemple.fr"};
    message.to.append({"Paul\n", "paul@exemple.fr\r\nCc: autre@exemple.fr"});
    message.setExtraHeader("X-Note", "a\r\nX-Other: b");
    message.body = {"texte"};
    for (const QByteArray& line : headerLines(message.toBytes())) {
        EXPECT_FALSE(line.startsWith("Bcc") || line.startsWith("X-Injected") ||
                     line.startsWith("Cc") || line.startsWith("X-Other"))
            << line.toStdString();
    }
    MailMessage loaded;
    ASSERT_TRUE(loaded.loadFromBytes(message.toBytes(), false));
    EXPECT_EQ(loaded.subject, "Bonjour  Bcc: espion@exemple.fr");
    EXPECT_TRUE(loaded.bcc.isEmpty());
    EXPECT_TRUE(loaded.cc.isEmpty());
}

TEST(MailMessageWrite, MessageIdGetsAngleBracketsOnce) {
    MailMessage message;
    message.messageId = "<deja@exemple.fr>";
    EXPECT_THAT(message.toBytes().toStdString(), HasSubstr("Message-Id: <deja@exemple.fr>\r\n"));
    message.messageId.clear();
    EXPECT_THAT(message.toBytes().toStdString(), Not(HasSubstr("Message-Id")));
}

TEST(MailMessageWrite, AttachmentFromSourceFile) {
    const QString dir = TestEnvironment::freshDir("source-file");
    const QString source = dir + "/piece.bin";
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(binary(3000));
    }
    MailMessage message;
    MessagePart part = attachment("application/octet-stream", -1, QByteArray());
    part.sourceFile = source;
    part.fileName = "piece.bin";
    message.parts = {part};
    MailMessage loaded;
    ASSERT_TRUE(loaded.loadFromBytes(message.toBytes(), false));
    ASSERT_EQ(loaded.parts.size(), 1);
    EXPECT_EQ(loaded.parts[0].data, binary(3000));
    EXPECT_EQ(loaded.contentType, "multipart/mixed");

    message.parts[0].sourceFile = dir + "/absente.bin";
    QString error;
    EXPECT_TRUE(message.toBytes(true, &error).isEmpty());
    EXPECT_THAT(error.toStdString(), HasSubstr("absente.bin"));
    EXPECT_FALSE(message.saveToFile(dir + "/message.msg", &error));
    EXPECT_FALSE(QFile::exists(dir + "/message.msg"));
}

TEST(MailMessageWrite, SaveToAnUnwritablePlaceFails) {
    MailMessage message;
    message.body = {"x"};
    QString error;
    EXPECT_FALSE(
        message.saveToFile(TestEnvironment::freshDir("save") + "/absent/dir/m.msg", &error));
    EXPECT_FALSE(error.isEmpty());
}

// Dates are written with the local offset and read back as local time. The
// zone is a POSIX rule, so that no zone file is read.
class MailMessageDateTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = getenv("TZ");
        m_hadZone = previous != nullptr;
        m_previousZone = previous ? previous : "";
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        if (m_hadZone) {
            setenv("TZ", m_previousZone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool m_hadZone = false;
    std::string m_previousZone;
};

TEST_F(MailMessageDateTest, WrittenWithLocalOffsetAndReadBackLocal) {
    MailMessage message;
    message.date = QDateTime(QDate(2024, 3, 12), QTime(10, 11, 12));
    EXPECT_THAT(message.toBytes().toStdString(),
                HasSubstr("Date: Tue, 12 Mar 2024 10:11:12 +0100\r\n"));
    message.date = QDateTime(QDate(2024, 7, 1), QTime(23, 59, 58));
    const QByteArray summer = message.toBytes();
    EXPECT_THAT(summer.toStdString(), HasSubstr("Date: Mon, 01 Jul 2024 23:59:58 +0200\r\n"));
    MailMessage loaded;
    ASSERT_TRUE(loaded.loadFromBytes(summer, true));
    EXPECT_EQ(loaded.date.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(loaded.date.date(), QDate(2024, 7, 1));
    EXPECT_EQ(loaded.date.time(), QTime(23, 59, 58));
}

TEST_F(MailMessageDateTest, ForeignOffsetIsConvertedToLocalTime) {
    MailMessage loaded;
    ASSERT_TRUE(loaded.loadFromBytes("Date: Tue, 12 Mar 2024 10:11:12 -0500\r\n\r\n", true));
    EXPECT_EQ(loaded.date.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(loaded.date.time(), QTime(16, 11, 12));
}

TEST_F(MailMessageDateTest, ZeroDateWritesNoDateAndReadsBackAsZero) {
    MailMessage message;
    message.body = {"x"};
    EXPECT_EQ(message.date, DateText::zeroDate());
    const QByteArray mime = message.toBytes();
    EXPECT_THAT(mime.toStdString(), Not(HasSubstr("Date:")));
    MailMessage loaded;
    ASSERT_TRUE(loaded.loadFromBytes(mime, false));
    EXPECT_EQ(loaded.date, DateText::zeroDate());
    message.date = QDateTime();
    EXPECT_THAT(message.toBytes().toStdString(), Not(HasSubstr("Date:")));
}

TEST(MailMessageLoad, FullLoadOfNoMessageFails) {
    const QString dir = TestEnvironment::freshDir("full-load");
    const QString path = dir + "/vide.msg";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    MailMessage message;
    QString error;
    EXPECT_FALSE(message.loadFromFile(path, false, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(message.loadFromFile(path, true));
}

TEST(MailMessageLoad, UndeclaredLatin1BodyIsReadAsLatin1) {
    MailMessage message;
    ASSERT_TRUE(
        message.loadFromBytes(TestEnvironment::sample("undeclared-latin1-body.eml"), false));
    EXPECT_EQ(message.body, QStringList{QStringLiteral("déjà")});
}

TEST(MailMessage, SetExtraHeaderReplacesIgnoringCase) {
    MailMessage message;
    message.setExtraHeader("X-A", "1");
    message.setExtraHeader("X-B", "2");
    message.setExtraHeader("x-a", "3");
    EXPECT_THAT(message.extraHeaders, ElementsAre(QPair<QString, QString>("X-A", "3"),
                                                  QPair<QString, QString>("X-B", "2")));
    message.setExtraHeader("X-A", QString());
    EXPECT_THAT(message.extraHeaders, ElementsAre(QPair<QString, QString>("X-B", "2")));
    EXPECT_EQ(message.extraHeader("X-A"), QString());
}
} // namespace
