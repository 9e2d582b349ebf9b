#include "platform/DesktopApplications.h"
#include "FakePrograms.h"
#include "RecordingUserInterface.h"
#include "TestEnvironment.h"
#include "platform/HelpViewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

TEST(DesktopApplicationsTest, TheEditorIsTheSettingElseTheFirstUsualOneOnPath) {
    FakePrograms programs;
    // This editor lies outside the PATH directory, with a space and an accent in its path, so it
    // can be found only through the setting.
    const QString own = TestEnvironment::freshDir(QStringLiteral("own editor")) + "/mon éditeur";
    programs.addRecorder(own);
    const QString kate = programs.bin() + "/kate";
    const QString xed = programs.bin() + "/xed";

    // Nothing on PATH yet, and a setting that names no program.
    EXPECT_EQ(DesktopApplications::plainTextEditor(QString()), QString());
    EXPECT_EQ(DesktopApplications::plainTextEditor("/no/such/editor"), QString());
    // Added in another order than the preferred one, so choosing kate cannot come from the order
    // of creation.
    programs.addRecorder("xed");
    programs.addRecorder("kate");
    programs.addRecorder("leafpad");
    // A setting counts if it is a path to a program or a name on PATH, as "leafpad" shows by
    // winning over kate. A blank one or one that leads nowhere is treated as not set.
    const struct {
        QString setting;
        QString editor;
    } cases[] = {
        {QString(), kate}, // kate comes before xed in the usual order
        {"   ", kate},
        {own, own},
        {"leafpad", programs.bin() + "/leafpad"},
        {"/no/such/editor", kate},
        {"xed", xed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopApplications::plainTextEditor(c.setting), c.editor)
            << c.setting.toStdString();
    }
}

TEST(DesktopApplicationsTest, AFileReachesTheProgramAsOneArgumentAndNothingInItRuns) {
    FakePrograms programs;
    const QString record = programs.addRecorder("editor");
    const QString dir = TestEnvironment::freshDir(QStringLiteral("Mes messages \"2024\""));
    const QString witness = dir + "/ran";
    // A shell would split this name at its spaces and run the touch command inside it, creating
    // the witness file.
    const QString file = dir + "/a b $(touch " + witness + ") ; 'c'.eml";
    ASSERT_TRUE(DesktopApplications::openWith(programs.bin() + "/editor", file));
    // The wait comes before the witness check, since the program runs on its own after openWith
    // returns. A list of exactly one entry shows that the name was neither split nor altered.
    EXPECT_EQ(FakePrograms::waitForRecord(record), QStringList{file});
    EXPECT_FALSE(QFile::exists(witness));
    EXPECT_FALSE(DesktopApplications::openWith(QString(), file));
}

TEST(DesktopApplicationsTest, TheDefaultApplicationIsWhatXdgMimeNamesFirst) {
    FakePrograms programs;
    EXPECT_FALSE(DesktopApplications::canQueryDefaults());
    EXPECT_EQ(DesktopApplications::defaultApplication("text/html"), QString());
    // Without xdg-mime nobody can say there is no browser.
    EXPECT_TRUE(HelpViewer::browserAvailable());

    // Only the first entry of a list counts, and an answer that comes with a failing exit code is
    // ignored, so "chromium.desktop" with code 3 gives nothing.
    const struct {
        const char* answer;
        int exitCode;
        const char* entry;
    } cases[] = {
        {"firefox-esr.desktop", 0, "firefox-esr.desktop"},
        {"a.desktop;b.desktop", 0, "a.desktop"},
        {"", 0, ""},
        {"chromium.desktop", 3, ""},
    };
    for (const auto& c : cases) {
        programs.addAnswer("xdg-mime", c.answer, c.exitCode);
        EXPECT_TRUE(DesktopApplications::canQueryDefaults());
        EXPECT_EQ(DesktopApplications::defaultApplication("text/html"), c.entry) << c.answer;
        // Once xdg-mime can be asked, its answer decides: an empty entry means no browser, unlike
        // above where the question could not be put.
        EXPECT_EQ(HelpViewer::browserAvailable(), *c.entry != '\0') << c.answer;
    }
}

// Case is ignored but the whole name has to match, so "tervane-old.desktop" belongs to something
// else.
TEST(DesktopApplicationsTest, OnlyTheProgramsOwnEntryIsItsOwn) {
    EXPECT_TRUE(DesktopApplications::isOwnEntry("tervane.desktop"));
    EXPECT_TRUE(DesktopApplications::isOwnEntry("Tervane.desktop"));
    EXPECT_FALSE(DesktopApplications::isOwnEntry("thunderbird.desktop"));
    EXPECT_FALSE(DesktopApplications::isOwnEntry("tervane-old.desktop"));
    EXPECT_FALSE(DesktopApplications::isOwnEntry(QString()));
}

// The test program has no page beside it: the data directories' copy, where
// an installation under a prefix on XDG_DATA_DIRS puts it, is the one found.
TEST(HelpViewerTest, FindsThePageInTheDataDirectories) {
    // A page beside the test program would be found as well and would spoil the checks for a
    // missing page.
    ASSERT_FALSE(QFile::exists(QCoreApplication::applicationDirPath() + "/aide/tervane.html"));
    const QString dir = TestEnvironment::dataHome() + "/tervane/aide";
    // Clears what an interrupted earlier run may have left, so that the page is really absent at
    // first.
    QDir(dir).removeRecursively();
    EXPECT_TRUE(HelpViewer::helpFile().isEmpty());
    EXPECT_TRUE(HelpViewer::keywordUrl("index").isEmpty());
    RecordingUserInterface ui;
    EXPECT_FALSE(HelpViewer::showContext(100, &ui));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text, "La page d'aide est introuvable.");

    ASSERT_TRUE(QDir().mkpath(dir));
    QFile page(dir + "/tervane.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><a name=\"index\"></a></html>");
    page.close();
    EXPECT_EQ(HelpViewer::helpFile(), page.fileName());
    // The context number is turned into an anchor in the page: 100 leads to "Configurer".
    const QUrl url = HelpViewer::contextUrl(100);
    EXPECT_EQ(url.toLocalFile(), page.fileName());
    EXPECT_EQ(url.fragment(), "Configurer");

    // A desktop that names no browser: the user is told where the page is.
    FakePrograms programs;
    // An xdg-mime that answers with nothing is what makes the browser count as missing. With no
    // xdg-mime at all one would be assumed to exist, and this message would not appear.
    programs.addAnswer("xdg-mime", "", 0);
    EXPECT_FALSE(HelpViewer::showKeyword("Ecrire", &ui));
    // The boxes add up over the test: the first is the one about the missing page.
    ASSERT_EQ(ui.boxes.size(), 2);
    EXPECT_EQ(ui.boxes[1].text, "Aucun navigateur web n'est installé pour afficher l'aide.\n"
                                "La page d'aide est le fichier " +
                                    page.fileName());
    QDir(dir).removeRecursively();
}
