/*
 * Checks that RejectionLogViewer shows a log file's text without changing the file: a missing log
 * gives an empty pane with a placeholder and is not created, and a log beyond MaxBytes gives its
 * last records under a notice.
 */
#include "console/gui/RejectionLogViewer.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

QString writeLog(const QString& name, const QByteArray& bytes) {
    const QString path = TestEnvironment::freshDir(name) + "/rejets.log";
    QFile file(path);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The QFile destructor closes and flushes the file on return, so the viewer finds all the
    // bytes.
    return path;
}

TEST(RejectionLogViewerTest, AMissingLogShowsAnEmptyPane) {
    const QString path = TestEnvironment::freshDir("no-log") + "/rejets.log";
    RejectionLogViewer viewer;
    viewer.showLog(path);
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_TRUE(viewer.pane()->toPlainText().isEmpty());
    EXPECT_EQ(viewer.pane()->placeholderText(), "Aucun message rejeté");
    EXPECT_FALSE(QFile::exists(path)) << "the viewer makes no log";
}

// A log of years shows its end, from the start of a record line, and says
// that the beginning was left out.
TEST(RejectionLogViewerTest, ALongLogShowsItsLastRecords) {
    const QByteArray line = "objet " + QByteArray(100, 'x') + "\n";
    QByteArray bytes;
    // Each line is 107 bytes, so the loop stops less than one line beyond MaxBytes.
    while (bytes.size() <= RejectionLogViewer::MaxBytes) {
        bytes += line;
    }
    bytes += "objet dernier é\n";
    const QString path = writeLog("long-log", bytes);
    RejectionLogViewer viewer;
    viewer.showLog(path);
    const QString text = viewer.pane()->toPlainText();
    EXPECT_TRUE(text.startsWith("[… début du journal omis]\nobjet xxx"));
    EXPECT_TRUE(text.endsWith("objet dernier é\n"));
    EXPECT_LE(text.size(), RejectionLogViewer::MaxBytes);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes) << "the log is only read";
}

} // namespace
