/*
 * Runs Installer in a private home and judges it by the files it leaves, the settings it records
 * and the lines it writes to its French and English consoles. A test lays out a source folder,
 * which the base fixture has made the current directory, and install() then makes the three calls
 * of a real run in order. The cases cover a complete run, the choice of settings store, an earlier
 * installation, and runs that must fail, where what was done before the failure is checked as
 * closely as what was left undone.
 */
#include "install/Installer.h"

#include "tests/install/InstallFixture.h"
#include "tests/install/RecordingMemo.h"

#include <QSettings>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// gtest builds a new fixture, and with it a new Installer, for each test. Members are constructed
// before SetUp runs, so the test's own home is not yet set while the Installer is being built.
class InstallRunTest : public InstallFixture {
protected:
    // The consoles are attached here because the tests compare lines from the very first one
    // written.
    void SetUp() override {
        InstallFixture::SetUp();
        ConsoleAttachPlain(installer.MainConsole, &french);
        ConsoleAttachPlain(installer.EnglishConsole, &english);
        installer.VersionText = "Version=1.0.3.3";
    }

    // The window's building, then a press on its install button.
    bool install() {
        installer.loadPreviousInstallation();
        // The relative name is found because SetUp made the source folder the current directory.
        // No result is looked at here, so a run without install.ini still reaches RunInstall.
        installer.openInstallFile("install.ini");
        return installer.RunInstall();
    }

    Installer installer{true, "/usr/local/bin/tervane"};
    RecordingMemo french;
    RecordingMemo english;
};

// The standard source also holds lines the run must pass over: an empty file name, an empty menu
// line and "sans egal", which has no equals sign. They leave no file, no shortcut and no message,
// and the run still succeeds.
TEST_F(InstallRunTest, CopiesTheFilesMakesTheShortcutsAndRecordsTheInstallation) {
    writeStandardSource();
    ASSERT_TRUE(install());

    // The tree lists folders as well as files, so "aide" has an entry of its own.
    EXPECT_EQ(tree(installFolder()),
              (QStringList{"aide", "aide/tervane.html", "install.ini", "tervane", "tervane.svg"}));
    EXPECT_EQ(readFile(installFolder() + "/aide/tervane.html"),
              readFile(source + "/aide/tervane.html"));
    // The copy keeps the execute permission of the source file; the shortcuts need it to start the
    // program.
    EXPECT_TRUE(QFileInfo(installFolder() + "/tervane").isExecutable());
    EXPECT_EQ(tree(menuFolder()), (QStringList{"Aide de Tervane.desktop", "Tervane.desktop"}));
    EXPECT_EQ(tree(startupFolder()), QStringList{"Tervane au démarrage.desktop"});

    const QString folder = installFolder();
    // The entry is compared whole, so the order of its keys counts. The install.ini line is split
    // at its equals sign: the name comes before it, then the program, which is made absolute, then
    // the arguments. The two blanks before --aide become one, and the quotes around "mon
    // fichier.html" stay.
    EXPECT_EQ(QString::fromUtf8(readFile(menuFolder() + "/Aide de Tervane.desktop")),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Aide de Tervane\n"
              "Comment=Brenix\n"
              "Exec=" +
                  folder +
                  "/tervane --aide \"mon fichier.html\"\n"
                  "Path=" +
                  folder +
                  "\n"
                  "Icon=" +
                  folder +
                  "/tervane.svg\n"
                  "Terminal=false\n");
    for (const QString& entry :
         {menuFolder() + "/Aide de Tervane.desktop", menuFolder() + "/Tervane.desktop",
          startupFolder() + "/Tervane au démarrage.desktop"}) {
        expectValidEntry(entry);
    }

    // Run as root, the test may write the machine-wide store (a folder of the test's own).
    const QString machine = machineSettingsFile();
    EXPECT_EQ(rawValue(machine, "Program").toString(), folder);
    EXPECT_EQ(rawValue(machine, "Menu").toString(), menuFolder());
    EXPECT_EQ(rawValue(machine, "Version").toString(), "Version=1.0.3.3");
    // The key is written in lower case in the machine-wide store, while the user's own store has
    // it as "French"; a lookup has to use the spelling of its store.
    EXPECT_EQ(rawValue(machine, "french").toInt(), 1);
    EXPECT_EQ(rawValue(machine, uninstallGroup() + "DisplayName").toString(), "Tervane - Brenix");
    // The recorded command runs the installed copy, so it does not depend on the source folder
    // still being there.
    EXPECT_EQ(rawValue(machine, uninstallGroup() + "UninstallString").toString(),
              folder + "/tervane -uninstall");

    // The whole transcript, in order. A folder is announced when it is made: "aide" appears
    // between two copies, just before the first file that needs it. The menu folder comes before
    // the copies, the start-up folder only after the shortcuts' heading. Folders already present,
    // such as the data home itself, give no line.
    EXPECT_EQ(
        french.lines,
        (QStringList{"Bienvenue dans Tervane.", "", "Bonne lecture.",
                     "Repertoire " + home + "/.local créé",
                     "Repertoire " + home + "/.local/opt créé", "Repertoire " + folder + " créé",
                     "Repertoire " + dataHome() + "/applications créé",
                     "Repertoire " + menuFolder() + " créé", "Copie tervane ok",
                     "Copie install.ini ok", "Repertoire " + folder + "/aide créé",
                     "Copie aide/tervane.html ok", "Copie tervane.svg ok",
                     "Création des raccourcis", "Repertoire " + startupFolder() + " créé",
                     "Enregistrement de la desinstallation", "Installation terminée"}));
    EXPECT_EQ(english.lines.first(), "Welcome to Tervane.");
    EXPECT_EQ(english.lines.last(), "Installation finished");
    EXPECT_TRUE(english.lines.contains("Folder " + folder + "/aide created"));
}

TEST_F(InstallRunTest, WithoutAWritableMachineStoreTheUsersOwnRecordsIt) {
    // A file where the folder should be: not even root can write there.
    const QString blocked = TestEnvironment::freshDir("blocked") + "/etc-xdg";
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(blocked).open(QIODevice::WriteOnly);
    // The path holds for the whole process but only for QSettings objects made afterwards, so it
    // is set before the run; TearDown puts the usual one back.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, blocked);
    writeStandardSource();
    // Makes the recorded flag 0, where the first test expects 1.
    installer.French = false;
    ASSERT_TRUE(install());

    const QString user = userSettingsFile();
    EXPECT_EQ(rawValue(user, "Program").toString(), installFolder());
    EXPECT_EQ(rawValue(user, "Menu").toString(), menuFolder());
    EXPECT_EQ(rawValue(user, "French").toInt(), 0);
    EXPECT_FALSE(rawValue(user, "french").isValid());
    EXPECT_EQ(rawValue(user, uninstallGroup() + "UninstallString").toString(),
              installFolder() + "/tervane -uninstall");
    // Falling back to the user's store is not reported as a registry problem.
    EXPECT_FALSE(french.lines.contains("problème d'accès à la base de registre"));
}

TEST_F(InstallRunTest, AnEarlierInstallationGivesItsFoldersAndAnUpdateNotice) {
    writeStandardSource();
    {
        // The inner scope ends the QSettings object, which writes its values to the file before
        // the installer looks for them.
        QSettings machine(machineSettingsFile(), QSettings::IniFormat);
        machine.setValue("Program", home + "/ailleurs/Tervane");
        machine.setValue("Menu", home + "/menu/Tervane");
        machine.setValue("Version", "Version=1.0.2.0");
    }
    // RunInstall is left out: the folders and the notice must be there before the install button
    // is pressed.
    installer.loadPreviousInstallation();
    installer.openInstallFile("install.ini");
    EXPECT_EQ(installer.InstallFolder, home + "/ailleurs/Tervane");
    EXPECT_EQ(installer.MenuFolder, home + "/menu/Tervane");
    EXPECT_EQ(
        french.lines.last(),
        "Mise à jour depuis la version Version=1.0.2.0, Veillez à ce que Tervane soit arrêté.");
    EXPECT_EQ(english.lines.last(),
              "Update from the version Version=1.0.2.0, previous Tervane must be not running.");
}

// Earlier folders count only as a pair. With Program recorded and Menu absent, the recorded
// program folder is dropped as well and both defaults are used.
TEST_F(InstallRunTest, OneRecordedFolderAloneGivesTheDefaultsForBoth) {
    {
        QSettings machine(machineSettingsFile(), QSettings::IniFormat);
        machine.setValue("Program", home + "/ailleurs/Tervane");
    }
    installer.loadPreviousInstallation();
    EXPECT_EQ(installer.InstallFolder, installFolder());
    EXPECT_EQ(installer.MenuFolder, menuFolder());
}

// The run does not end at the missing file: it still reaches the uninstall registration, then
// returns false without the closing line.
TEST_F(InstallRunTest, WithoutInstallIniNothingIsCopiedAndTheRunFails) {
    EXPECT_FALSE(install());
    EXPECT_EQ(french.lines.first(), "Fichier d'installation introuvable");
    EXPECT_EQ(english.lines.first(), "Installation file not found");
    // A folder that does not exist also gives an empty tree, so this holds whether or not the
    // install folder was made.
    EXPECT_TRUE(tree(installFolder()).isEmpty());
    EXPECT_TRUE(french.lines.contains("Enregistrement de la desinstallation"));
    EXPECT_FALSE(french.lines.contains("Installation terminée"));
}

// Copying ends at the first failure without undoing anything: "tervane", listed before "absent",
// stays, while install.ini after it is not copied. The failure also holds back both shortcut
// blocks, though their lines are valid and their target was copied.
TEST_F(InstallRunTest, AMissingFileStopsTheCopyingAndSkipsEveryShortcut) {
    sourceFile("tervane", "programme");
    ASSERT_TRUE(InstallIni()
                    .block({})
                    .block({})
                    .block({"tervane", "absent", "install.ini"})
                    .block({"Tervane=tervane"})
                    .block({"Demarrage=tervane"})
                    .write("install.ini"));
    EXPECT_FALSE(install());
    EXPECT_EQ(tree(installFolder()), QStringList{"tervane"});
    EXPECT_TRUE(tree(menuFolder()).isEmpty());
    EXPECT_TRUE(tree(startupFolder()).isEmpty());
    EXPECT_TRUE(french.lines.contains("Copie absent impossible d'ouvrir absent en lecture"));
    // contains matches a whole line, so the hint is a line of its own here. For a refused path it
    // stands on the same line as "Copie" and the name.
    EXPECT_TRUE(french.lines.contains("erreur, protection ou programme actif?"));
    EXPECT_TRUE(english.lines.contains("error, protection or active program?"));
}

// A line that would reach outside its folder is refused with the error of
// its block, and nothing is written outside.
struct RefusalCase {
    // Used unchanged as the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    // The three lists fill the third, fourth and fifth blocks of the case's install.ini.
    QList<QByteArray> files;
    QList<QByteArray> menu;
    QList<QByteArray> startup;
    QString frenchError; // {menu} and {startup} stand for those folders
};

void PrintTo(const RefusalCase& value, std::ostream* os) {
    *os << value.name;
}

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test base beside the one from the fixture.
class InstallRefusal : public InstallRunTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(InstallRefusal, RefusesALineLeavingItsFolder) {
    sourceFile("tervane", "programme");
    // Makes a real file just above the source folder, so that "../dehors" fails because it is
    // refused and not because there is nothing to copy.
    sourceFile("../dehors", "hors du dossier");
    ASSERT_TRUE(InstallIni()
                    .block({})
                    .block({})
                    .block(GetParam().files)
                    .block(GetParam().menu)
                    .block(GetParam().startup)
                    .write("install.ini"));
    EXPECT_FALSE(install());
    // The folders are put in here because the table of cases is built before a test has its
    // environment set up.
    EXPECT_TRUE(french.lines.contains(QString(GetParam().frenchError)
                                          .replace("{menu}", menuFolder())
                                          .replace("{startup}", startupFolder())))
        << french.text().toStdString();
    // The places the lines would reach if they were followed: "../dehors" from the install folder
    // is .local/opt/dehors, and "../evil" from the menu folder is applications/evil.desktop.
    EXPECT_FALSE(QFileInfo::exists(home + "/.local/opt/dehors"));
    EXPECT_FALSE(QFileInfo::exists(dataHome() + "/applications/evil.desktop"));
    EXPECT_FALSE(QFileInfo::exists(configHome() + "/evil.desktop"));
    EXPECT_FALSE(QFileInfo::exists("/tmp/evil.desktop"));
}

// The shortcut cases first list "tervane" as a valid file, because a failed copy would skip the
// shortcuts and their error would never appear. Names and targets are tried separately, with a
// climbing path and with an absolute one. The message joins folder and name with a slash, so the
// absolute name "/tmp/evil" shows two in a row.
INSTANTIATE_TEST_SUITE_P(
    Lines, InstallRefusal,
    ::testing::Values(RefusalCase{"file_above",
                                  {"../dehors"},
                                  {},
                                  {},
                                  "Copie ../dehors erreur, protection ou programme actif?"},
                      RefusalCase{"absolute_file",
                                  {"/etc/hostname"},
                                  {},
                                  {},
                                  "Copie /etc/hostname erreur, protection ou programme actif?"},
                      RefusalCase{"menu_name_above",
                                  {"tervane"},
                                  {"../evil=tervane"},
                                  {},
                                  "impossible de créer le raccourcis {menu}/../evil.desktop"},
                      RefusalCase{"menu_target_above",
                                  {"tervane"},
                                  {"Tervane=../../bin/sh"},
                                  {},
                                  "impossible de créer le raccourcis {menu}/Tervane.desktop"},
                      RefusalCase{"startup_absolute_name",
                                  {"tervane"},
                                  {},
                                  {"/tmp/evil=tervane"},
                                  "impossible de créer le raccourcis {startup}//tmp/evil.desktop"},
                      RefusalCase{"startup_target_absolute",
                                  {"tervane"},
                                  {},
                                  {"Tervane=/bin/sh -c evil"},
                                  "impossible de créer le raccourcis {startup}/Tervane.desktop"}),
    [](const auto& test) { return test.param.name; });

// "Premier" is made, "../Second" is refused and "Troisième" is not tried. Unlike a failed copy,
// this does not hold back the start-up block, but the unread menu line has to be passed over first
// or it would be taken for that block's count.
TEST_F(InstallRunTest, AFailedShortcutStopsItsBlockAndTheStartupBlockIsReadFromItsStart) {
    sourceFile("tervane", "programme");
    ASSERT_TRUE(InstallIni()
                    .block({})
                    .block({})
                    .block({"tervane"})
                    .block({"Premier=tervane", "../Second=tervane", "Troisième=tervane"})
                    .block({"Demarrage=tervane"})
                    .write("install.ini"));
    EXPECT_FALSE(install());
    EXPECT_EQ(tree(menuFolder()), QStringList{"Premier.desktop"});
    EXPECT_EQ(tree(startupFolder()), QStringList{"Demarrage.desktop"});
}

// The third block gives the files to copy, so with a count of -5 nothing is copied and no shortcut
// is made.
TEST_F(InstallRunTest, AnInvalidCountStopsItsBlockWithAMessageInBothMemos) {
    sourceFile("tervane", "programme");
    ASSERT_TRUE(InstallIni().block({}).block({}).count(-5).line("tervane").write("install.ini"));
    EXPECT_FALSE(install());
    EXPECT_TRUE(french.lines.contains("Fichier d'installation invalide"));
    EXPECT_TRUE(english.lines.contains("Invalid installation file"));
    EXPECT_TRUE(tree(installFolder()).isEmpty());
    EXPECT_TRUE(tree(menuFolder()).isEmpty());
}

// With a count of -1 there is no telling where the menu block ends, so the start-up block after it
// is not looked for, although it is well formed. The file copied from the block before stays.
TEST_F(InstallRunTest, AnInvalidMenuCountIsReportedOnceAndNoStartupEntryIsGuessed) {
    sourceFile("tervane", "programme");
    ASSERT_TRUE(InstallIni()
                    .block({})
                    .block({})
                    .block({"tervane"})
                    .count(-1)
                    .block({"Demarrage=tervane"})
                    .write("install.ini"));
    EXPECT_FALSE(install());
    // Two blocks are affected, the menu's and the start-up's, yet the message must come once in
    // each console.
    EXPECT_EQ(french.lines.count("Fichier d'installation invalide"), 1);
    EXPECT_EQ(english.lines.count("Invalid installation file"), 1);
    EXPECT_EQ(tree(installFolder()), QStringList{"tervane"});
    EXPECT_TRUE(tree(startupFolder()).isEmpty());
}

// Calls the method directly, without install.ini. Folder "a" exists beforehand and gives no line,
// "b" and "c" give one each from the top down, and the second call finds all three and adds
// nothing.
TEST_F(InstallRunTest, CreateDirectoryPathReportsOnlyTheLevelsItMade) {
    QDir().mkpath(home + "/a");
    installer.CreateDirectoryPath(home + "/a/b/c");
    installer.CreateDirectoryPath(home + "/a/b/c");
    EXPECT_EQ(french.lines, (QStringList{"Repertoire " + home + "/a/b créé",
                                         "Repertoire " + home + "/a/b/c créé"}));
    EXPECT_EQ(english.lines, (QStringList{"Folder " + home + "/a/b created",
                                          "Folder " + home + "/a/b/c created"}));
}

} // namespace
