/*
 * Checks how MessageComposer turns an edited QTextDocument, the address fields and a list of files
 * into a MailMessage. The fixture owns the document, the address book, a recording user interface
 * and the message; a test changes some of these, calls build and looks at the parts, the files in
 * the export folder and the boxes shown. Several tests also write the message to bytes and read it
 * back, so that the composer and the mail layer are held to the same structure. AddFilePart is
 * tested by itself, without the fixture.
 */
#include "message/MessageComposer.h"
#include "RecordingUserInterface.h"
#include "TestEnvironment.h"
#include "addressbook/AddressBook.h"
#include "mime/MailMessage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextListFormat>
#include <gtest/gtest.h>

namespace {

// Encodes a tiny picture in memory, so that the tests need no image files on disk.
QByteArray pictureBytes(const char* format, QColor colour = Qt::red) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Stores only the source name in the document. The bytes are looked up later, during the build,
// through Input::pictureFor, so a test can insert a source that nothing can supply.
void insertPicture(QTextDocument& document, const QString& source) {
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextImageFormat format;
    format.setName(source);
    cursor.insertImage(format);
}

// Input holds a pointer to the document and a callback that captures the fixture, so both are
// valid only as long as the fixture lives. A test may still change pictures, document or input at
// will up to the moment it calls build.
class MessageComposerTest : public ::testing::Test {
protected:
    void SetUp() override {
        book.appendRow("Paul", "paul@example.org");
        book.appendRow("Marie", "marie@example.org");
        tempDir = TestEnvironment::freshDir(
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        input.document = &document;
        // The order is from, to, cc, bcc, subject. "Paul" is a bare name that has to be found in
        // the book.
        input.texts = {"Jean <jean@example.org>", "Paul", "", "", "Essai"};
        input.messageTempDir = tempDir;
        input.exportDir = tempDir + "/rtf";
        input.accountAddress = "jean@example.org";
        input.pictureFor = [this](const QString& source) -> std::optional<PictureData> {
            asked.append(source);
            if (pictures.contains(source)) {
                return pictures.value(source);
            }
            // An empty optional means the picture cannot be had, which is the case for each source
            // a test has not put in pictures.
            return std::nullopt;
        };
        QTextCursor(&document).insertText("Bonjour Paul,");
    }

    // Gives each file name a folder of its own, away from the message folder, so the returned path
    // is a full one. The file is flushed and closed when the QFile goes out of scope. EXPECT is
    // used because the ASSERT macros cannot be used in a function that returns a value.
    QString attachmentFile(const QString& name, const QByteArray& bytes = "pdf") {
        const QString path = TestEnvironment::freshDir("sources-" + name) + '/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Works on the same message at each call, so a second build in one test starts from the parts
    // of the first. A false result does not mean an empty message: with unknown recipients the
    // fields are filled in all the same.
    bool build(QString* error = nullptr) {
        return MessageComposer::BuildMessage(message, input, book, &ui, error);
    }

    // Returns the first match or null. The pointer leads into message.parts, so it must not be
    // kept across another build.
    const MessagePart* partOfType(const QString& type) const {
        for (const MessagePart& p : message.parts) {
            if (p.contentType == type) {
                return &p;
            }
        }
        return nullptr;
    }

    QTextDocument document;
    AddressBook book;
    RecordingUserInterface ui;
    QString tempDir;
    MessageComposer::Input input;
    QHash<QString, PictureData> pictures;
    QStringList asked;
    MailMessage message;
};

// ---- the four structures

struct StructurePart {
    QString contentType;
    int parent;
    QString contentId;
    QString encoding;
    QString fileName;
    bool operator==(const StructurePart&) const = default;
};

// Used by googletest to print a part when two lists differ. It has to be in the same namespace as
// StructurePart to be found.
std::ostream& operator<<(std::ostream& out, const StructurePart& p) {
    return out << p.contentType.toStdString() << " parent " << p.parent << " id "
               << p.contentId.toStdString() << " enc " << p.encoding.toStdString() << " name "
               << p.fileName.toStdString();
}

struct StructureCase {
    const char* name;
    bool picture;
    bool attachment;
    QString messageType;
    QList<StructurePart> parts;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class BuildStructureTest : public MessageComposerTest,
                           public ::testing::WithParamInterface<StructureCase> {};

TEST_P(BuildStructureTest, NestsTextsPicturesAndAttachmentsAsTheCaseWants) {
    if (GetParam().picture) {
        pictures.insert("cid:logo@x", {pictureBytes("PNG"), "image/png"});
        insertPicture(document, "cid:logo@x");
    }
    if (GetParam().attachment) {
        input.attachments = {attachmentFile("report.pdf")};
    }
    EXPECT_TRUE(build());
    EXPECT_EQ(message.contentType, GetParam().messageType);
    QList<StructurePart> parts;
    for (const MessagePart& p : message.parts) {
        parts.append({p.contentType, p.parentIndex, p.contentId, p.transferEncoding, p.fileName});
    }
    EXPECT_EQ(parts, GetParam().parts);
    if (GetParam().picture) {
        // The HTML names the picture without angle brackets, while the Content-ID of the part has
        // them. The original source, cid:logo@x, is replaced by the numbered file name.
        EXPECT_TRUE(partOfType("text/html")->lines.join('\n').contains("src=\"cid:img1.png\""));
        EXPECT_EQ(partOfType("image/png")->sourceFile, input.exportDir + "/img1.png");
    }

    // What the mail layer writes reads back as the same tree.
    QString error;
    const QByteArray bytes = message.toBytes(true, &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    MailMessage reread;
    ASSERT_TRUE(reread.loadFromBytes(bytes, false));
    EXPECT_EQ(reread.contentType, GetParam().messageType);
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(reread.parts.size(), message.parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(reread.parts[i].contentType, parts[i].contentType);
        EXPECT_EQ(reread.parts[i].parentIndex, parts[i].parent);
        EXPECT_EQ(reread.parts[i].contentId, parts[i].contentId);
    }
}

const StructurePart plainText{"text/plain", -1, "", "", ""};
const StructurePart htmlText{"text/html", -1, "", "", ""};

// Takes its part by value, so the shared constants keep their parent of -1.
StructurePart under(StructurePart p, int parent) {
    p.parent = parent;
    return p;
}

const StructurePart picture{"image/png", -1, "<img1.png>", "base64", "img1.png"};
const StructurePart report{"application/octet-stream", -1, "", "base64", "report.pdf"};
const StructurePart alternative{"multipart/alternative", -1, "", "", ""};
const StructurePart related{"multipart/related", -1, "", "", ""};

// The outermost container is not a part but the type of the message itself, which is why the texts
// of textOnly have parent -1. In pictureAndAttachment the message is the mixed container: related
// is part 0, alternative is part 1 inside it, the texts point to 1, the picture points to 0, and
// the report is back at the top level with -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildStructureTest,
    ::testing::Values(
        StructureCase{"textOnly", false, false, "multipart/alternative", {plainText, htmlText}},
        StructureCase{"picture",
                      true,
                      false,
                      "multipart/related",
                      {alternative, under(plainText, 0), under(htmlText, 0), picture}},
        StructureCase{"attachment",
                      false,
                      true,
                      "multipart/mixed",
                      {alternative, under(plainText, 0), under(htmlText, 0), report}},
        StructureCase{"pictureAndAttachment",
                      true,
                      true,
                      "multipart/mixed",
                      {related, under(alternative, 0), under(plainText, 1), under(htmlText, 1),
                       under(picture, 0), report}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- AddFilePart

struct ContentTypeCase {
    const char* name;
    QString path;
    QString contentType;
    QString fileName;
};

class AddFilePartTest : public ::testing::TestWithParam<ContentTypeCase> {};

// The same file is added in both ways. With false the part is an ordinary attachment: the parent 4
// is ignored, -1 is stored and there is no Content-ID. With true it is a picture of the text, so
// it keeps parent 4 and gets its file name in angle brackets as its id.
TEST_P(AddFilePartTest, NamesThePartAndTypesItByExtension) {
    MailMessage message;
    MessageComposer::AddFilePart(message, GetParam().path, 4, false);
    MessageComposer::AddFilePart(message, GetParam().path, 4, true);
    ASSERT_EQ(message.parts.size(), 2);
    const MessagePart& attached = message.parts[0];
    EXPECT_EQ(attached.contentType, GetParam().contentType);
    EXPECT_EQ(attached.fileName, GetParam().fileName);
    EXPECT_EQ(attached.kind, MessagePartKind::Attachment);
    EXPECT_EQ(attached.transferEncoding, "base64");
    EXPECT_EQ(attached.sourceFile, GetParam().path);
    EXPECT_EQ(attached.parentIndex, -1);
    EXPECT_TRUE(attached.contentId.isEmpty());
    EXPECT_EQ(message.parts[1].parentIndex, 4);
    EXPECT_EQ(message.parts[1].contentId, '<' + GetParam().fileName + '>');
}

// Only the last extension counts, in any case, so archive.gif.zip is not a GIF. Types other than
// these pictures are sent as application/octet-stream. Backslashes separate folders too, which
// reduces C:\docs\plan.pdf to plan.pdf.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddFilePartTest,
    ::testing::Values(
        ContentTypeCase{"jpeg", "/tmp/photo.JPEG", "image/jpeg", "photo.JPEG"},
        ContentTypeCase{"jpg", "/tmp/photo.jpg", "image/jpeg", "photo.jpg"},
        ContentTypeCase{"mixedCaseJpg", "/tmp/photo.Jpg", "image/jpeg", "photo.Jpg"},
        ContentTypeCase{"png", "/tmp/schema.png", "image/png", "schema.png"},
        ContentTypeCase{"gif", "/tmp/anim.GIF", "image/gif", "anim.GIF"},
        ContentTypeCase{"bmp", "/tmp/vieux.bmp", "image/bmp", "vieux.bmp"},
        ContentTypeCase{"byExtensionNotSubstring", "/tmp/archive.gif.zip",
                        "application/octet-stream", "archive.gif.zip"},
        ContentTypeCase{"text", "/tmp/notes.txt", "application/octet-stream", "notes.txt"},
        ContentTypeCase{"noExtension", "/tmp/LISEZMOI", "application/octet-stream", "LISEZMOI"},
        ContentTypeCase{"backslashes", "C:\\docs\\plan.pdf", "application/octet-stream",
                        "plan.pdf"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- pictures of the document

TEST_F(MessageComposerTest, PicturesBecomeNumberedFilesReferredToByCid) {
    pictures.insert("cid:a@x", {pictureBytes("PNG"), "image/png"});
    pictures.insert("https://example.net/b.jpg", {pictureBytes("JPEG"), "image/jpeg"});
    pictures.insert("cid:c@x", {pictureBytes("BMP"), "image/bmp"});
    insertPicture(document, "cid:a@x");
    insertPicture(document, "https://example.net/b.jpg");
    insertPicture(document, "cid:a@x");
    insertPicture(document, "cid:c@x");
    EXPECT_TRUE(build());

    EXPECT_EQ(QDir(input.exportDir).entryList(QDir::Files, QDir::Name),
              QStringList({"img1.png", "img2.jpg", "img3.jpg", "index.html", "index.txt"}));
    QStringList ids;
    for (const MessagePart& p : message.parts) {
        // No files are attached here, so the parts of this kind are just the pictures.
        if (p.kind == MessagePartKind::Attachment) {
            ids.append(p.contentId + ' ' + p.contentType);
        }
    }
    EXPECT_EQ(ids, QStringList(
                       {"<img1.png> image/png", "<img2.jpg> image/jpeg", "<img3.jpg> image/jpeg"}));
    // The bitmap was turned into a JPEG.
    QFile third(input.exportDir + "/img3.jpg");
    ASSERT_TRUE(third.open(QIODevice::ReadOnly));
    EXPECT_TRUE(third.readAll().startsWith("\xFF\xD8\xFF"));

    const QString html = partOfType("text/html")->lines.join('\n');
    EXPECT_EQ(html.count("src=\"cid:img1.png\""), 2);
    EXPECT_TRUE(html.contains("src=\"cid:img2.jpg\""));
    EXPECT_TRUE(html.contains("src=\"cid:img3.jpg\""));
    EXPECT_FALSE(html.contains("example.net"));
    EXPECT_TRUE(html.contains("<title>jean@example.org</title>"));
    QFile index(input.exportDir + "/index.html");
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    // The exported page and the HTML part must be the same text, cid references included.
    EXPECT_EQ(QString::fromUtf8(index.readAll()), html);
}

// The pictures table is empty, so the callback supplies none of the four sources. Only the http
// address may remain in the HTML; the local paths and the unknown cid must leave no trace. With no
// picture to carry, the message stays a plain alternative of two parts.
TEST_F(MessageComposerTest, ARemotePictureNotFetchedStaysItsUrlAndLocalSourcesAreNeverRead) {
    insertPicture(document, "http://example.net/suivi.gif");
    insertPicture(document, "file:///etc/passwd");
    insertPicture(document, "/etc/hostname");
    insertPicture(document, "cid:inconnu@x");
    EXPECT_TRUE(build());
    EXPECT_EQ(message.contentType, "multipart/alternative");
    EXPECT_EQ(message.parts.size(), 2);
    const QString html = partOfType("text/html")->lines.join('\n');
    EXPECT_TRUE(html.contains("src=\"http://example.net/suivi.gif\""));
    EXPECT_FALSE(html.contains("passwd"));
    EXPECT_FALSE(html.contains("hostname"));
    EXPECT_FALSE(html.contains("inconnu"));
    EXPECT_EQ(QDir(input.exportDir).entryList(QDir::Files, QDir::Name),
              QStringList({"index.html", "index.txt"}));
}

// ---- the plain-text alternative

TEST_F(MessageComposerTest, PlainTextIsWrappedAt132WithListMarkersAndNoObjectCharacters) {
    // Removes the greeting from SetUp, so that the first line of the result starts with mot0.
    document.clear();
    QTextCursor cursor(&document);
    QStringList words;
    for (int i = 0; i < 60; ++i) {
        words.append(QString("mot%1").arg(i));
    }
    cursor.insertText(words.join(' '));
    insertPicture(document, "cid:rien@x");
    // insertPicture worked with its own cursor, so this one is moved to the end before going on.
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    // A word with no blank to break at: it has to be split by force, into 132 and 8 characters.
    cursor.insertText(QString(140, 'x'));
    cursor.insertBlock();
    cursor.insertList(QTextListFormat::ListDisc);
    cursor.insertText("premier");
    // A new block inside a list belongs to that list, which is why "second" is expected to carry a
    // marker as well.
    cursor.insertBlock();
    cursor.insertText("second");
    cursor.insertBlock();
    cursor.insertList(QTextListFormat::ListDecimal);
    cursor.insertText("un");
    EXPECT_TRUE(build());

    const QStringList lines = partOfType("text/plain")->lines;
    for (const QString& line : lines) {
        EXPECT_LE(line.size(), 132) << line.toStdString();
        EXPECT_FALSE(line.contains(QChar::ObjectReplacementCharacter));
    }
    // The 60 words take 349 characters with their blanks and so span several lines. Joining the
    // lines with one blank must give the words back unchanged, which shows that wrapping falls
    // between words and neither drops nor doubles a blank.
    EXPECT_EQ(lines.join(' ').split(' ').mid(0, 60), words);
    EXPECT_TRUE(lines[0].endsWith(' ') == false);
    EXPECT_TRUE(lines.contains(QString(132, 'x')));
    EXPECT_TRUE(lines.contains(QString(8, 'x')));
    EXPECT_TRUE(lines.contains("- premier"));
    EXPECT_TRUE(lines.contains("- second"));
    EXPECT_TRUE(lines.contains("1. un"));
}

// ---- fields, recipients, charset, attachments

TEST_F(MessageComposerTest, FieldsComeFromTheTextsAndRecipientsFromTheBook) {
    message.messageId = "garde@x";
    message.body = {"ancien corps"};
    input.texts = {"jean@example.org", "Paul, inconnu", "Marie", "Personne", "Sujet changé"};
    // The message date has no milliseconds, so it can lie up to 999 ms before the real time. Built
    // at 12:00:05.700 it reads 12:00:05.000, and the second taken off here keeps the comparison
    // true.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_FALSE(build());
    EXPECT_EQ(message.from.address, "jean@example.org");
    EXPECT_TRUE(message.from.name.isEmpty());
    EXPECT_EQ(message.subject, "Sujet changé");
    EXPECT_EQ(message.to.items.size(), 2);
    EXPECT_EQ(message.to.items[0].address, "paul@example.org");
    EXPECT_EQ(message.cc.text(), "Marie <marie@example.org>");
    EXPECT_EQ(message.bcc.items.size(), 1);
    // Every unknown name is reported, in To and in Bcc alike.
    ASSERT_EQ(ui.boxes.size(), 2);
    EXPECT_EQ(ui.boxes[0].text, "inconnu introuvable");
    EXPECT_EQ(ui.boxes[1].text, "Personne introuvable");
    EXPECT_GE(message.date, before);
    EXPECT_EQ(message.date.time().msec(), 0);
    EXPECT_EQ(message.messageId, "garde@x");
    EXPECT_TRUE(message.body.isEmpty());
}

TEST_F(MessageComposerTest, TextPartsAreUtf8) {
    document.clear();
    QTextCursor(&document).insertText("Été à Noël ☺");
    ASSERT_TRUE(build());
    MailMessage reread;
    ASSERT_TRUE(reread.loadFromBytes(message.toBytes(), false));
    ASSERT_EQ(reread.parts.size(), 2);
    for (const MessagePart& p : reread.parts) {
        EXPECT_EQ(p.charset, "utf-8") << p.contentType.toStdString();
    }
    // Part 0 is the plain text and part 1 the HTML, as in the textOnly structure.
    EXPECT_EQ(reread.parts[0].lines, QStringList{"Été à Noël ☺"});
    EXPECT_TRUE(reread.parts[1].lines.join('\n').contains("Été à Noël ☺"));
}

TEST_F(MessageComposerTest, BareEntriesComeFromTheWindowsFolderAndBuildingAgainStartsAfresh) {
    // Placed directly in messageTempDir, which is where an attachment entry without a folder is
    // looked up.
    const QString extracted = tempDir + "/ancien.pdf";
    QFile file(extracted);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString picked = attachmentFile("choisi.odt");
    // One bare name and one full path given twice. The repeated entry is kept, so the file is
    // attached two times.
    input.attachments = {"ancien.pdf", picked, picked};
    pictures.insert("cid:a@x", {pictureBytes("GIF"), "image/gif"});
    insertPicture(document, "cid:a@x");
    ASSERT_TRUE(build());
    QStringList sources;
    for (const MessagePart& p : message.parts) {
        // With files attached, pictures sit inside the related container, so the top level holds
        // just the files.
        if (p.parentIndex == -1 && p.kind == MessagePartKind::Attachment) {
            sources.append(p.sourceFile);
        }
    }
    EXPECT_EQ(sources, QStringList({extracted, picked, picked}));

    const QList<MessagePart> first = message.parts;
    // A leftover from an earlier build, which the next build must remove from the export folder.
    // The parts must likewise be replaced and not added to, hence the comparison with the copy in
    // first.
    QFile stale(input.exportDir + "/img9.png");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(build());
    ASSERT_EQ(message.parts.size(), first.size());
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_EQ(message.parts[i].contentType, first[i].contentType);
        EXPECT_EQ(message.parts[i].sourceFile, first[i].sourceFile);
    }
    EXPECT_FALSE(QFile::exists(input.exportDir + "/img9.png"));
    QString error;
    EXPECT_FALSE(message.toBytes(true, &error).isEmpty()) << error.toStdString();
}

} // namespace
