/*
 * Runs the uninstall on real files: a standard source is installed, the first stage copies the
 * program and install.ini into a private folder, and the second stage removes the installation
 * from there. The launch that links the two stages is only recorded, so a test can change the
 * installation or the copied install.ini before it calls secondStage itself. The folder returned
 * by firstStage is what secondStage needs. Results are read from the folder trees that remain and
 * from two memos, one for each language.
 */
#include "install/InstallSwitches.h"
#include "install/Installer.h"

#include "tests/install/InstallFixture.h"
#include "tests/install/RecordingMemo.h"
#include "tests/support/RecordingUserInterface.h"

#include <QSettings>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The arguments of one program start; firstStage fills it by a braced list, so the order of the
// fields matters.
struct Launch {
    QString program;
    QStringList arguments;
    QString workingFolder;
};

// gtest builds a new fixture object for each test, so the boxes, launches and memo lines start
// empty; within one test they add up over repeated calls.
class UninstallTest : public InstallFixture {
protected:
    // What a press on the install button left: the standard source installed.
    void installStandardSource() {
        writeStandardSource();
        Installer installer(true, "/usr/local/bin/tervane");
        installer.VersionText = "Version=1.0.3.3";
        installer.loadPreviousInstallation();
        installer.openInstallFile("install.ini");
        // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not
        // the calling test.
        ASSERT_TRUE(installer.RunInstall());
    }

    // The first stage as the installed program runs it; the start of the
    // copy is recorded instead of made.
    QString firstStage() {
        return InstallSwitches::FirstUninstallStage(
            installFolder() + "/tervane", ui,
            [this](const QString& program, const QStringList& arguments, const QString& folder) {
                launches.append({program, arguments, folder});
                // Tells the stage that the start succeeded, so that it goes on as after a real
                // launch.
                return true;
            });
    }

    // The second stage: the window's building in uninstall mode from the
    // private folder, then a press on its button.
    void secondStage(const QString& folder) {
        // The name "install.ini" below is relative, so this step makes the installer read the copy
        // in the private folder, not the file it is about to delete.
        QDir::setCurrent(folder);
        Installer installer(false, folder + "/tervane");
        // The consoles are attached before the steps that write, so the memos hold the run from
        // its announcement on. The memos are members of the fixture and outlive this local
        // installer.
        ConsoleAttachPlain(installer.MainConsole, &french);
        ConsoleAttachPlain(installer.EnglishConsole, &english);
        installer.loadPreviousInstallation();
        installer.openInstallFile("install.ini");
        installer.RunUninstall();
    }

    RecordingUserInterface ui;
    QList<Launch> launches;
    RecordingMemo french;
    RecordingMemo english;
};

TEST_F(UninstallTest, RemovesEverythingTheInstallMadeButTheMailStore) {
    installStandardSource();
    QDir().mkpath(mailStore() + "/Moi/Réception");
    QFile(mailStore() + "/Moi.tev").open(QIODevice::WriteOnly);
    {
        // QSettings writes its file at the latest when it is destroyed, so this scope must close
        // before the file is looked for.
        QSettings user(userSettingsFile(), QSettings::IniFormat);
        user.setValue("Width", 640);
    }
    // Without this proof that both files were there, their absence after the uninstall would say
    // nothing.
    ASSERT_TRUE(QFileInfo::exists(userSettingsFile()));
    ASSERT_TRUE(QFileInfo::exists(machineSettingsFile()));

    const QString folder = firstStage();
    // Fatal, because launches[0] is read below.
    ASSERT_EQ(launches.size(), 1);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(launches[0].program, folder + "/tervane");
    EXPECT_EQ(launches[0].arguments, QStringList{"-uninstall2"});
    EXPECT_EQ(launches[0].workingFolder, folder);
    secondStage(folder);

    EXPECT_FALSE(QFileInfo::exists(installFolder()));
    EXPECT_FALSE(QFileInfo::exists(menuFolder()));
    EXPECT_TRUE(tree(startupFolder()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(userSettingsFile()));
    // The folder that held the settings must go as well, not just the file in it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(userSettingsFile()).path()));
    EXPECT_FALSE(QFileInfo::exists(machineSettingsFile()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(machineSettingsFile()).path()));
    // Mail is the user's own data: the folder with the accented name and the file beside it must
    // both survive.
    EXPECT_EQ(tree(mailStore()), (QStringList{"Moi", "Moi.tev", "Moi/Réception"}));
    // The two copies stay in their private folder.
    EXPECT_EQ(tree(folder), (QStringList{"install.ini", "tervane"}));

    const QString installed = installFolder();
    // The whole French account in order: the announcement, the files, the shortcuts with the
    // startup one last, then the settings. Reordering the removal steps breaks this list even when
    // the same things are deleted. The settings line has no blank after its dash.
    EXPECT_EQ(
        french.lines,
        (QStringList{"Vous allez desinstaller Tervane",
                     "Tous les fichiers du répertoire d'installation",
                     "et les menus seront supprimés", "ainsi que toute trace dans le registre",
                     "élimination des fichiers :", "- " + installed + "/install.ini",
                     "- " + installed + "/tervane", "- " + installed + "/tervane.svg",
                     "- " + installed + "/aide/tervane.html",
                     "élimination des menus :", "- " + menuFolder() + "/Tervane.desktop",
                     "- " + menuFolder() + "/Aide de Tervane.desktop",
                     "- " + startupFolder() + "/Tervane au démarrage.desktop",
                     "élimination des entrées dans les registres",
                     "-préférences " + userSettingsFile(), "Desinstallation Terminée"}));
    EXPECT_EQ(english.lines.first(), "You are uninstalling Tervane");
    EXPECT_EQ(english.lines.last(), "Uninstall finished");
}

TEST_F(UninstallTest, TheFirstStageCopiesIntoAPrivateFolderOfItsOwn) {
    installStandardSource();
    const QString first = firstStage();
    // A second run with the same TEMP must make a new folder; a fixed folder name would give the
    // same path twice.
    const QString second = firstStage();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(QFileInfo(first).path(), temp);
    // The keyword struct is needed here, since a function named stat hides the type's name.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &status), 0);
    // The mask drops the file type bits that st_mode also carries. What remains must be 0700: only
    // the owner may list, change or enter the folder.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(readFile(first + "/tervane"), readFile(installFolder() + "/tervane"));
    // The copy is what the first stage launches, so the execute permission must be carried over
    // with the contents.
    EXPECT_TRUE(QFileInfo(first + "/tervane").isExecutable());
    EXPECT_EQ(readFile(first + "/install.ini"), readFile(installFolder() + "/install.ini"));
}

TEST_F(UninstallTest, TheFirstStageTakesTmpWhenTempIsNotSet) {
    installStandardSource();
    const QString other = TestEnvironment::freshDir("tmp");
    // TEMP must be gone, not just different, for TMP to be used.
    qunsetenv("TEMP");
    qputenv("TMP", other.toUtf8());
    const QString folder = firstStage();
    // Cleared before the check, so that the variable does not stay behind for later tests.
    qunsetenv("TMP");
    EXPECT_EQ(QFileInfo(folder).path(), other);
}

TEST_F(UninstallTest, AFailedCopyInTheFirstStageSaysSoAndStartsNothing) {
    // An installation folder without install.ini.
    QDir().mkpath(installFolder());
    QFile(installFolder() + "/tervane").open(QIODevice::WriteOnly);
    // The expected box text is built from this returned folder, so even a failing stage must
    // return the path it shows to the user.
    const QString folder = firstStage();
    EXPECT_TRUE(launches.isEmpty());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].caption, "Erreur Pré-desinstallation");
    EXPECT_EQ(ui.boxes[0].text, "Unable to copy/Impossible de copier " + installFolder() +
                                    "/tervane\n vers/to " + folder + "/tervane\n");
    EXPECT_EQ(ui.boxes[0].icon, UserInterface::Icon::Error);
}

TEST_F(UninstallTest, KeepsWhatTheInstallDidNotMakeAndFollowsNoLink) {
    installStandardSource();
    // A folder of the user's inside the installation folder, and a link
    // where the help folder was, to a folder of the user's elsewhere.
    QDir().mkpath(installFolder() + "/mes notes");
    QFile(installFolder() + "/mes notes/note.txt").open(QIODevice::WriteOnly);
    // The real help folder makes way for a link of the same name. Deleting by the path
    // "aide/tervane.html" would now lead into the user's folder elsewhere.
    QDir(installFolder() + "/aide").removeRecursively();
    const QString elsewhere = TestEnvironment::freshDir("elsewhere");
    QFile(elsewhere + "/precieux.txt").open(QIODevice::WriteOnly);
    QFile::link(elsewhere, installFolder() + "/aide");
    // A shortcut the user deleted already.
    QFile::remove(menuFolder() + "/Tervane.desktop");

    secondStage(firstStage());

    // The "aide" left here is the link itself. The installation folder stays because it still
    // holds things the install did not make.
    EXPECT_EQ(tree(installFolder()), (QStringList{"aide", "mes notes", "mes notes/note.txt"}));
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/precieux.txt"));
    EXPECT_TRUE(
        french.lines.contains("impossible de détruire " + menuFolder() + "/Tervane.desktop"));
    EXPECT_TRUE(english.lines.contains("unable to delete " + menuFolder() + "/Tervane.desktop"));
    // One shortcut that cannot be deleted does not stop the loop: the next one is still removed,
    // and then the emptied menu folder.
    EXPECT_TRUE(french.lines.contains("- " + menuFolder() + "/Aide de Tervane.desktop"));
    EXPECT_FALSE(QFileInfo::exists(menuFolder()));
    EXPECT_EQ(french.lines.last(), "Desinstallation Terminée");
}

TEST_F(UninstallTest, AShortcutLineLeavingItsFolderDeletesNothing) {
    installStandardSource();
    // The file that "../Precieux" would reach from the menu folder once ".desktop" is added.
    const QString outside = dataHome() + "/applications/Precieux.desktop";
    QFile(outside).open(QIODevice::WriteOnly);
    const QString folder = firstStage();
    // Written after the first stage, which would otherwise replace it with the installed file. The
    // fourth block holds the shortcut lines.
    ASSERT_TRUE(InstallIni()
                    .block({})
                    .block({})
                    .block({"tervane"})
                    .block({"../Precieux=tervane"})
                    .block({})
                    .write(folder + "/install.ini"));
    secondStage(folder);
    EXPECT_TRUE(QFileInfo::exists(outside));
    // The refused line is reported like a failed deletion, with the path as the line gave it.
    EXPECT_TRUE(
        french.lines.contains("impossible de détruire " + menuFolder() + "/../Precieux.desktop"));
}

TEST_F(UninstallTest, WithoutInstallIniTheMenusStayAndTheRunStillEnds) {
    installStandardSource();
    const QString folder = firstStage();
    // The copy is removed, not the installed file, because the second stage reads from its own
    // folder.
    QFile::remove(folder + "/install.ini");
    secondStage(folder);
    // The program's file goes even so, which shows that deleting files does not depend on
    // install.ini. The shortcuts are known only from that file, so they stay.
    EXPECT_FALSE(QFileInfo::exists(installFolder() + "/tervane"));
    EXPECT_EQ(tree(menuFolder()), (QStringList{"Aide de Tervane.desktop", "Tervane.desktop"}));
    EXPECT_EQ(french.lines.last(), "Desinstallation Terminée");
}

TEST_F(UninstallTest, AnInvalidCountStopsTheReadingOfTheShortcuts) {
    installStandardSource();
    const QString folder = firstStage();
    // The third block announces 1000 lines but is followed by one. Reading ends there, before the
    // shortcut block is reached.
    ASSERT_TRUE(InstallIni().block({}).block({}).count(1000).line("tervane").write(folder +
                                                                                   "/install.ini"));
    secondStage(folder);
    EXPECT_TRUE(french.lines.contains("Fichier d'installation invalide"));
    EXPECT_TRUE(english.lines.contains("Invalid installation file"));
    EXPECT_EQ(tree(menuFolder()), (QStringList{"Aide de Tervane.desktop", "Tervane.desktop"}));
    // The invalid file is reported on the way, yet the run still reaches its usual last line.
    EXPECT_EQ(french.lines.last(), "Desinstallation Terminée");
}

} // namespace
