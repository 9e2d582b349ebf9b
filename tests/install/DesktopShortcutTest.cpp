#include "install/DesktopShortcut.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A program is started itself; a document or a folder is opened with the
// desktop's program for it, as a shortcut to it would on the desktop.
TEST(DesktopShortcutTest, ADocumentOrAFolderIsOpenedAndAProgramStarted) {
    const QString folder = TestEnvironment::freshDir("shortcut-targets");
    QFile program(folder + "/prog");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    QFile page(folder + "/mon aide.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));

    EXPECT_EQ(DesktopShortcut::execValue(folder + "/prog", {"--aide"}), folder + "/prog --aide");
    EXPECT_EQ(DesktopShortcut::execValue(folder + "/mon aide.html", {}),
              "xdg-open \"" + folder + "/mon aide.html\"");
    EXPECT_EQ(DesktopShortcut::execValue(folder + "/", {}), "xdg-open " + folder + "/");
}

} // namespace
