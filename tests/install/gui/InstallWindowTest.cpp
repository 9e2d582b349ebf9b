/*
 * Drives the install window with mouse clicks and checks its texts, its colours and what the run
 * leaves on disk. open() builds an Installer and a TFormInstall that works on it, and replaces the
 * folder dialog and the opening of links by recording lambdas. A test sets chosenFolder before a
 * click and reads browsed or opened after it. The starting language comes from LC_ALL, which
 * open() sets before it builds the window; the radio buttons change it later.
 */
#include "install/gui/TFormInstall.h"

#include "desktop/gui/TAboutBox.h"
#include "install/Installer.h"
#include "tests/install/InstallFixture.h"
#include "tests/support/UnnamedControls.h"
#include "tests/support/VersionBlockFile.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

namespace {

// The memos' background after a run: green when it succeeded, red when it failed.
const QColor Green(0, 0xFF, 0);
const QColor Red(0xFF, 0, 0);

// Walks the document's blocks, one for each line. A document has at least one block, so an empty
// memo gives a list with one empty string, not an empty list.
QStringList lines(const QPlainTextEdit* memo) {
    QStringList all;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        all.append(block.text());
    }
    return all;
}

// Base is the palette role that text fields paint their background with.
QColor background(const QPlainTextEdit* memo) {
    return memo->palette().color(QPalette::Base);
}

// What the window asked of the folder dialog: its title and the folder it should start from.
struct BrowseCall {
    QString title;
    QString root;
};

class InstallWindowTest : public InstallFixture {
protected:
    // The form holds on to the installer, so it is destroyed first. Both go here, not with the
    // fixture object, so that they are gone before the base class tears down.
    void TearDown() override {
        form.reset();
        installer.reset();
        qunsetenv("LC_ALL");
        InstallFixture::TearDown();
    }

    // The window as the program entry builds it for a switch, in a
    // language given by the locale; its version values are those of
    // programPath, or of the running program when empty.
    void open(bool installMode, const char* locale = "fr_FR.UTF-8",
              const QString& programPath = QString()) {
        // Set before the window is built, since the window reads the language while it is being
        // made. LC_ALL outranks the other locale variables, so those of the machine do not matter.
        qputenv("LC_ALL", locale);
        // A window opened before goes first: it works on its installer.
        form.reset();
        installer = std::make_unique<Installer>(installMode, "/usr/local/bin/tervane");
        form = std::make_unique<TFormInstall>(*installer, programPath);
        // Set after construction and before the first click. The lambda reads chosenFolder at the
        // moment of the click, so a test can change the answer between two clicks.
        form->browseForFolder = [this](const QString& title, const QString& root) {
            browsed.append({title, root});
            return chosenFolder;
        };
        form->openUrl = [this](const QUrl& url) { opened.append(url); };
        form->show();
    }

    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    std::unique_ptr<Installer> installer;
    // Declared after the installer, so that it is also destroyed before it if TearDown does not
    // run.
    std::unique_ptr<TFormInstall> form;
    QList<BrowseCall> browsed;
    // Empty stands for a dialog closed without a choice.
    std::optional<QString> chosenFolder;
    QList<QUrl> opened;
};

TEST_F(InstallWindowTest, ShowsTheVersionValuesThePresentationAndTheProposedFolders) {
    writeStandardSource();
    // Every value differs from the others, so that two labels swapped show.
    const QString program = VersionBlockFile::programFile(
        "tervane", VersionBlockFile::block({"ProductVersion=1.0.0.0", "FileVersion=1.0.3.3",
                                            "FileDescription=Client email", "ProductName=Tervane",
                                            "CompanyName=Brenix", "LegalCopyright=© 2026 Brenix",
                                            "LegalTrademarks=Marque déposée"}));
    // The program path is given so that the labels show this block's values and not those of the
    // test program.
    open(true, "fr_FR.UTF-8", program);
    EXPECT_EQ(form->windowTitle(), "Installation");
    EXPECT_EQ(form->size(), QSize(TFormInstall::ClientWidth, TFormInstall::ClientHeight));
    EXPECT_EQ(form->Version->text(), "Version=1.0.3.3");
    EXPECT_EQ(form->ProductName->text(), "Tervane");
    EXPECT_EQ(form->Description->text(), "Client email");
    EXPECT_EQ(form->Societe->text(), "Brenix");
    EXPECT_EQ(form->Copyright->text(), QStringLiteral("© 2026 Brenix"));
    EXPECT_EQ(form->TradeMark->text(), QStringLiteral("Marque déposée"));
    // The window fills in VersionText itself; the uninstall tests, which have no window, assign it
    // by hand.
    EXPECT_EQ(installer->VersionText, form->Version->text());
    EXPECT_EQ(lines(form->MemoFrench),
              (QStringList{"Bienvenue dans Tervane.", "", "Bonne lecture."}));
    EXPECT_EQ(lines(form->MemoEnglish), QStringList{"Welcome to Tervane."});
    EXPECT_TRUE(form->MemoFrench->textCursor().atEnd());
    EXPECT_EQ(form->Repertoire->text(), installFolder());
    EXPECT_TRUE(form->Repertoire->isReadOnly());
    EXPECT_EQ(form->Menu->text(), menuFolder());
    EXPECT_FALSE(form->Menu->isReadOnly());
    EXPECT_EQ(form->ButtonParcourirMenu->toolTip(), "Parcourir/Browser");
    EXPECT_TRUE(form->ButtonInstaller->isDefault());

    // The signal is emitted directly in place of a click on the link's text, whose position
    // depends on the font. The recording lambda keeps a browser from opening.
    form->Label2->linkActivated(TAboutBox::WebAddress);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(TAboutBox::WebAddress)});
}

// A locale with the texts the window must show in its language. The same values serve as
// parameters and as the state expected after a switch.
struct LanguageCase {
    const char* locale;
    bool french;
    QString folderLabel;
    QString cancel;
    QString group;
    QString button;
};

void PrintTo(const LanguageCase& value, std::ostream* os) {
    *os << value.locale;
}

// InstallWindowTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class InstallWindowLanguage : public InstallWindowTest,
                              public ::testing::WithParamInterface<LanguageCase> {
protected:
    // Both memos exist at the same time and the language only decides which is visible. isVisible
    // needs a shown window, so this must follow open().
    void expectLanguage(const LanguageCase& c) {
        EXPECT_EQ(form->RadioFrench->isChecked(), c.french);
        EXPECT_EQ(form->RadioEnglish->isChecked(), !c.french);
        EXPECT_EQ(form->MemoFrench->isVisible(), c.french);
        EXPECT_EQ(form->MemoEnglish->isVisible(), !c.french);
        EXPECT_EQ(form->LabelRepertoire->text(), c.folderLabel);
        EXPECT_EQ(form->ButtonCancel->text(), c.cancel);
        EXPECT_EQ(form->GroupBox1->title(), c.group);
        EXPECT_EQ(form->ButtonInstaller->text(), c.button);
    }
};

const LanguageCase French{
    "fr_FR.UTF-8", true, "Répertoire d'installation :", "Annuler", "Répertoires", "Installer"};
const LanguageCase English{"en_GB.UTF-8", false,     "Installation folder",
                           "Cancel",      "Folders", "Install"};

TEST_P(InstallWindowLanguage, StartsInTheSystemsLanguageAndSwitches) {
    writeStandardSource();
    open(true, GetParam().locale);
    expectLanguage(GetParam());
    // The test clicks the radio button of the language it did not start in, so French is checked
    // switching to English and English switching to French.
    const bool other = !GetParam().french;
    click(other ? form->RadioFrench : form->RadioEnglish);
    expectLanguage(other ? French : English);
}

// The last argument names the tests by language; without it gtest would number them.
INSTANTIATE_TEST_SUITE_P(Locales, InstallWindowLanguage, ::testing::Values(French, English),
                         [](const auto& test) {
                             return std::string(test.param.french ? "French" : "English");
                         });

TEST_F(InstallWindowTest, EveryControlHasANameForAScreenReaderInBothModes) {
    writeStandardSource();
    // The second open() replaces the first window, so one test covers both modes.
    for (const bool installMode : {true, false}) {
        open(installMode);
        // The names are joined into one string so that a failure shows which controls lack one,
        // and the streamed flag tells in which mode.
        EXPECT_EQ(unnamedControls(form.get()).join(", ").toStdString(), "") << installMode;
    }
}

TEST_F(InstallWindowTest, TheButtonInstallsTurnsTheMemosGreenAndThenQuits) {
    writeStandardSource();
    open(true);
    // The whole install is done when the click returns, so the checks below need no waiting.
    click(form->ButtonInstaller);
    EXPECT_TRUE(QFileInfo(installFolder() + "/tervane").isExecutable());
    EXPECT_TRUE(QFileInfo::exists(menuFolder() + "/Tervane.desktop"));
    EXPECT_EQ(lines(form->MemoFrench).last(), "Installation terminée");
    EXPECT_EQ(lines(form->MemoEnglish).last(), "Installation finished");
    EXPECT_EQ(background(form->MemoFrench), Green);
    EXPECT_EQ(background(form->MemoEnglish), Green);
    EXPECT_EQ(form->ButtonInstaller->text(), "Quitter");
    // The install stores the language the window was in; French is written as 1.
    EXPECT_EQ(rawValue(machineSettingsFile(), "french").toInt(), 1);
    // After a run the language switch must translate "Quitter" to "Quit" and not bring back the
    // install text.
    click(form->RadioEnglish);
    EXPECT_EQ(form->ButtonInstaller->text(), "Quit");
    // The same button now closes the window in place of installing again.
    click(form->ButtonInstaller);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(InstallWindowTest, WithoutInstallIniTheRunEndsRed) {
    open(true, "en_US.UTF-8");
    // The missing file is reported when the window opens, before a click, and in both languages
    // although only one memo is visible.
    EXPECT_EQ(lines(form->MemoEnglish), QStringList{"Installation file not found"});
    EXPECT_EQ(lines(form->MemoFrench), QStringList{"Fichier d'installation introuvable"});
    // The button still starts a run without the file; the failure then shows as red, and the
    // button turns into the quit button as after a success.
    click(form->ButtonInstaller);
    EXPECT_EQ(background(form->MemoEnglish), Red);
    EXPECT_EQ(form->ButtonInstaller->text(), "Quit");
    EXPECT_EQ(rawValue(machineSettingsFile(), "french").toInt(), 0);
}

TEST_F(InstallWindowTest, BrowsingPlacesTheProductsSubfolderInTheChosenOne) {
    writeStandardSource();
    open(true);
    chosenFolder = home + "/Programmes";
    click(form->ButtonParcourirRepertoire);
    chosenFolder = home + "/menus";
    click(form->ButtonParcourirMenu);
    // Only the title of the next dialog depends on this switch; the folders chosen before must
    // stay.
    click(form->RadioEnglish);
    // From here on the dialog answers as if it were cancelled.
    chosenFolder.reset();
    click(form->ButtonParcourirRepertoire);
    // The cancelled dialog counts too, so there are three calls.
    ASSERT_EQ(browsed.size(), 3);
    EXPECT_EQ(browsed[0].title, "Choisir où placer le sous-répertoire Tervane");
    // The installation folder is looked for without a starting point, while the menu dialog starts
    // in the applications folder.
    EXPECT_EQ(browsed[0].root, "");
    EXPECT_EQ(browsed[1].title, "Choisir où placer le sous-menu Tervane");
    EXPECT_EQ(browsed[1].root, dataHome() + "/applications");
    EXPECT_EQ(browsed[2].title, "Choose the folder for Tervane");
    // A dialog closed without a choice changes nothing.
    EXPECT_EQ(form->Repertoire->text(), home + "/Programmes/Tervane");
    // The product's name is added to the choice: "menus" becomes "menus/Tervane".
    EXPECT_EQ(form->Menu->text(), home + "/menus/Tervane");

    // The run must use the chosen folders, not the ones proposed at the start.
    click(form->ButtonInstaller);
    EXPECT_TRUE(QFileInfo::exists(home + "/Programmes/Tervane/tervane"));
    EXPECT_TRUE(QFileInfo::exists(home + "/menus/Tervane/Tervane.desktop"));
}

TEST_F(InstallWindowTest, TheUninstallWindowAnnouncesWhatGoesAndRemovesIt) {
    writeStandardSource();
    open(true);
    click(form->ButtonInstaller);
    form.reset();
    installer.reset();
    // The second stage runs from a folder holding the copies.
    const QString copies = TestEnvironment::freshDir("copies");
    // Only install.ini is needed here: the uninstall runs inside the test process, so no copied
    // program is started.
    QFile::copy(installFolder() + "/install.ini", copies + "/install.ini");
    QDir::setCurrent(copies);

    open(false, "en_US.UTF-8");
    EXPECT_EQ(form->windowTitle(), "Desinstallation");
    EXPECT_EQ(form->ButtonInstaller->text(), "Uninstall");
    // isHidden tells that the button itself was hidden, whereas isVisible would also be false
    // under a parent that is not shown.
    EXPECT_TRUE(form->ButtonParcourirRepertoire->isHidden());
    EXPECT_TRUE(form->ButtonParcourirMenu->isHidden());
    // Written on opening: the window says what will go before the button is pressed.
    EXPECT_EQ(lines(form->MemoEnglish),
              (QStringList{"You are uninstalling Tervane", "Every files in the installation folder",
                           "menus and registry entry will be deleted"}));
    EXPECT_EQ(form->Repertoire->text(), installFolder());
    click(form->RadioFrench);
    EXPECT_EQ(form->ButtonInstaller->text(), "Desinstaller");

    click(form->ButtonInstaller);
    EXPECT_TRUE(form->Menu->isReadOnly());
    // The folders are looked for after the click has returned, so their removal is part of the run
    // and not of closing the window.
    EXPECT_FALSE(QFileInfo::exists(installFolder()));
    EXPECT_FALSE(QFileInfo::exists(menuFolder()));
    EXPECT_EQ(lines(form->MemoFrench).last(), "Desinstallation Terminée");
    EXPECT_EQ(background(form->MemoFrench), Green);
    EXPECT_EQ(form->ButtonInstaller->text(), "Quitter");
}

TEST_F(InstallWindowTest, CancelClosesTheWindowWithoutInstalling) {
    writeStandardSource();
    open(true);
    click(form->ButtonCancel);
    // Closing hides the window but does not delete it; the fixture still owns the form, so it can
    // be asked.
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(QFileInfo::exists(installFolder()));
}

} // namespace
