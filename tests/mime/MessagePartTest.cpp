/*
 * Saves a MessagePart from each of its three sources, bytes in memory, a file on disk and text
 * lines, and reads the result back, then checks that failures are reported through the return
 * value.
 */
#include "mime/MessagePart.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
// The marker keeps a file that cannot be opened from passing for an empty one.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(MessagePart, SavesItsData) {
    const QString dir = TestEnvironment::freshDir("part-save");
    MessagePart part;
    part.kind = MessagePartKind::Attachment;
    // The size is given because the leading NUL would otherwise end the array at once.
    part.data = QByteArray("\0\x01\xff data", 8);
    ASSERT_TRUE(part.saveToFile(dir + "/a.bin"));
    EXPECT_EQ(contentOf(dir + "/a.bin"), part.data);
}

TEST(MessagePart, CopiesItsSourceFileOverAnExistingFile) {
    const QString dir = TestEnvironment::freshDir("part-copy");
    {
        // Both files close at the end of this block, which flushes their contents before
        // saveToFile() reads one and replaces the other.
        QFile source(dir + "/source.bin");
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        source.write(QByteArray(300000, 'z'));
        QFile existing(dir + "/target.bin");
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("old");
    }
    MessagePart part;
    part.kind = MessagePartKind::Attachment;
    part.sourceFile = dir + "/source.bin";
    ASSERT_TRUE(part.saveToFile(dir + "/target.bin"));
    EXPECT_EQ(contentOf(dir + "/target.bin"), QByteArray(300000, 'z'));
}

TEST(MessagePart, SavesTextLinesAsUtf8) {
    const QString dir = TestEnvironment::freshDir("part-text");
    MessagePart part;
    // Each line gets its own LF, the last included, and the accented letter takes two bytes in
    // UTF-8.
    part.lines = {QStringLiteral("é"), "b"};
    ASSERT_TRUE(part.saveToFile(dir + "/t.txt"));
    EXPECT_EQ(contentOf(dir + "/t.txt"), "\xc3\xa9\nb\n");
}

TEST(MessagePart, FailsWhenSourceOrTargetIsMissing) {
    const QString dir = TestEnvironment::freshDir("part-fail");
    MessagePart part;
    part.kind = MessagePartKind::Attachment;
    part.sourceFile = dir + "/absent.bin";
    EXPECT_FALSE(part.saveToFile(dir + "/out.bin"));
    EXPECT_FALSE(QFile::exists(dir + "/out.bin"));
    // With the absent source cleared and data in its place, the missing directory is the one
    // reason left to fail.
    part.sourceFile.clear();
    part.data = "x";
    EXPECT_FALSE(part.saveToFile(dir + "/no/such/dir/out.bin"));
}
} // namespace
