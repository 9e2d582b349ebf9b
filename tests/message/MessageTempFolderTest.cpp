/*
 * Checks the life of the temporary folder that belongs to one message window: created under a
 * common directory by the constructor, removed with its content by the destructor. A lock file
 * inside marks a folder as in use, and removeLeftFolders goes by it to clear what earlier runs
 * left behind.
 */
#include "message/MessageTempFolder.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void touch(const QString& path) {
    QFile file(path);
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

TEST(MessageTempFolder, EachWindowHasItsOwnFolderRemovedWithIt) {
    const QString temp = TestEnvironment::freshDir("temp-own") + "/temp";
    QString firstPath;
    {
        MessageTempFolder first(temp, "cle");
        MessageTempFolder second(temp, "cle");
        ASSERT_TRUE(first.isValid());
        ASSERT_TRUE(second.isValid());
        EXPECT_NE(first.path(), second.path());
        EXPECT_TRUE(first.name().startsWith("cle-"));
        EXPECT_EQ(first.path(), temp + '/' + first.name());
        EXPECT_EQ(first.exportDir(), first.path() + "/rtf");
        EXPECT_EQ(first.exportName(), first.name() + "/rtf");
        ASSERT_TRUE(QDir().mkpath(first.exportDir()));
        touch(first.exportDir() + "/index.html");
        touch(first.path() + "/piece.pdf");
        firstPath = first.path();
    }
    EXPECT_FALSE(QFileInfo::exists(firstPath));
    EXPECT_EQ(QDir(temp).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

TEST(MessageTempFolder, OpeningAnAccountRemovesOnlyFoldersNoLivingWindowHolds) {
    const QString temp = TestEnvironment::freshDir("temp-left");
    MessageTempFolder open(temp, "ouverte");
    ASSERT_TRUE(open.isValid());
    ASSERT_TRUE(QDir(temp).mkpath("ancienne/rtf"));
    touch(temp + "/ancienne/rtf/index.html");
    // The folder of a window of a run that ended without closing it: its
    // lock names a process that is gone.
    ASSERT_TRUE(QDir(temp).mkpath("morte-1/verrou"));
    // The lock has to name a process that has ended, hence a real child. It leaves through _exit,
    // which runs no destructors: QLockFile would otherwise remove its file on the way out.
    const pid_t child = fork();
    if (child == 0) {
        QLockFile lock(temp + "/morte-1/verrou/fenetre.lock");
        lock.tryLock(0);
        _exit(lock.isLocked() ? 0 : 1);
    }
    int status = 0;
    // Waiting also reaps the child; until then its process id would still exist and the lock could
    // pass for a live one.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFile::exists(temp + "/morte-1/verrou/fenetre.lock"));
    touch(temp + "/seul.txt");
    ASSERT_TRUE(QFile::link(open.path(), temp + "/lien"));

    // The two are "ancienne", which has no lock, and "morte-1", whose lock is stale. The link to
    // the open folder is neither counted nor followed.
    EXPECT_EQ(MessageTempFolder::removeLeftFolders(temp), 2);
    EXPECT_EQ(QDir(temp).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks),
              QStringList{open.name()});
    EXPECT_TRUE(QFile::exists(temp + "/seul.txt"));
    EXPECT_TRUE(QFileInfo(temp + "/lien").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(open.path() + "/verrou/fenetre.lock"));
}

TEST(MessageTempFolder, FailsWithoutAPlaceToCreateIt) {
    const QString temp = TestEnvironment::freshDir("temp-fail");
    touch(temp + "/fichier");
    // The parent is a plain file, so no directory can be made under it. The object then exists but
    // is invalid, and its paths are empty.
    MessageTempFolder folder(temp + "/fichier", "cle");
    EXPECT_FALSE(folder.isValid());
    EXPECT_TRUE(folder.path().isEmpty());
    EXPECT_TRUE(folder.exportDir().isEmpty());
}

} // namespace
