#include "platform/PrivateFiles.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The mode bits of the entry itself (a link's own, not its target's); -1
// when it is not there.
int modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0) {
        return -1;
    }
    return int(info.st_mode & 07777);
}

void makeDir(const QString& path, mode_t mode) {
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chmod(native(path).constData(), mode), 0);
}

void makeFile(const QString& path, mode_t mode) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    ASSERT_EQ(::chmod(native(path).constData(), mode), 0);
}

// The umask the program may run under, at its most open, for one test.
class OpenUmask {
public:
    OpenUmask() : saved(::umask(0)) {}
    ~OpenUmask() { ::umask(saved); }

private:
    mode_t saved;
};

TEST(PrivateFiles, MakesEachMissingDirectoryOwnerOnlyAndLeavesTheOthers) {
    const QString root = TestEnvironment::freshDir("private-mkdir");
    makeDir(root + "/there", 0750);
    {
        OpenUmask umask;
        EXPECT_TRUE(PrivateFiles::makeDirectory(root + "/there/a/b/c"));
        EXPECT_TRUE(PrivateFiles::makeDirectory(root + "/there"));
    }
    EXPECT_EQ(modeOf(root + "/there"), 0750);
    for (const char* made : {"/there/a", "/there/a/b", "/there/a/b/c"}) {
        EXPECT_EQ(modeOf(root + made), 0700) << made;
    }
    makeFile(root + "/plain", 0600);
    EXPECT_FALSE(PrivateFiles::makeDirectory(root + "/plain"));
    EXPECT_FALSE(PrivateFiles::makeDirectory(root + "/plain/below"));
}

TEST(PrivateFiles, MakesAMissingFileOwnerOnlyAndKeepsOneThatIsThere) {
    const QString root = TestEnvironment::freshDir("private-file");
    {
        OpenUmask umask;
        EXPECT_TRUE(PrivateFiles::makeFile(root + "/new"));
    }
    EXPECT_EQ(modeOf(root + "/new"), 0600);
    EXPECT_EQ(QFileInfo(root + "/new").size(), 0);

    makeFile(root + "/old", 0640);
    EXPECT_TRUE(PrivateFiles::makeFile(root + "/old"));
    EXPECT_EQ(modeOf(root + "/old"), 0640);
    EXPECT_EQ(QFileInfo(root + "/old").size(), 1);
    EXPECT_FALSE(PrivateFiles::makeFile(root + "/missing/new"));
}

// A tree as an earlier version left it, with a link to a file and one to a
// directory outside it, and a folder already private (by an earlier walk),
// which is not entered: what each entry is after tightening.
TEST(PrivateFiles, TightensFilesAndDirectoriesButNeverThroughALink) {
    const QString root = TestEnvironment::freshDir("private-tighten");
    const struct {
        const char* path;
        bool directory;
        mode_t before;
        int after;
    } entries[] = {
        {"/store", true, 0755, 0700},
        {"/store/carnet.ini", false, 0644, 0600},
        {"/store/script", false, 0755, 0700},
        {"/store/lu", false, 0444, 0400},
        {"/store/prive", false, 0600, 0600},
        {"/store/jean", true, 0777, 0700},
        {"/store/jean/m.eml", false, 0666, 0600},
        {"/store/jean/temp", true, 0755, 0700},
        {"/store/jean/temp/a.txt", false, 0644, 0600},
        {"/store/paul", true, 0700, 0700},
        {"/store/paul/hors.eml", false, 0644, 0644},
        {"/outside", true, 0755, 0755},
        {"/outside/f", false, 0644, 0644},
    };
    for (const auto& entry : entries) {
        if (entry.directory) {
            makeDir(root + entry.path, 0755);
        } else {
            makeFile(root + entry.path, entry.before);
        }
    }
    // Directories last: a closed one would not take its files.
    for (const auto& entry : entries) {
        if (entry.directory) {
            ASSERT_EQ(::chmod(native(root + entry.path).constData(), entry.before), 0);
        }
    }
    ASSERT_EQ(::symlink(native(root + "/outside/f").constData(),
                        native(root + "/store/lien").constData()),
              0);
    ASSERT_EQ(::symlink(native(root + "/outside").constData(),
                        native(root + "/store/jean/dossier").constData()),
              0);

    PrivateFiles::tighten(root + "/store");
    for (const auto& entry : entries) {
        EXPECT_EQ(modeOf(root + entry.path), entry.after) << entry.path;
    }
    EXPECT_EQ(modeOf(root + "/store/lien"), 0777) << "a link itself stays";

    // A file alone, and a link given as the path, which is not followed.
    makeFile(root + "/single", 0664);
    PrivateFiles::tighten(root + "/single");
    EXPECT_EQ(modeOf(root + "/single"), 0600);
    PrivateFiles::tighten(root + "/store/lien");
    EXPECT_EQ(modeOf(root + "/outside/f"), 0644);
    PrivateFiles::tighten(root + "/nothing-there");
}

} // namespace
