/*
 * Triggers the tools of the Aide menu through their actions and checks what leaves the program: a
 * URL to open, a file given to an editor, a folder question or a message box. The fixture swaps
 * the window's openUrl and chooseFolder for lambdas that record into its members, and FakePrograms
 * stands in for xdg-mime and the editors. A test therefore sets the answers first, triggers the
 * action, then reads the records. The lambdas have run by the time trigger() returns, while a
 * started editor leaves its record later and has to be waited for. HelpIndexTest adds a help page
 * on disk to this setup.
 */
#include "FakePrograms.h"
#include "MainWindowFixture.h"

#include "addressbook/gui/TAdresseDial.h"
#include "app/LayoutSettingNames.h"
#include "desktop/gui/TAboutBox.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QUrl>

namespace {

// Serves both as directory name and as caption in the folder pane. A command line split at blanks
// would break the path of a message in it into several arguments.
const QString UserFolder = QStringLiteral("Mes archives 2024");

// The main window with a message selected in a user folder whose name holds
// blanks, the desktop's programs replaced by the test's own.
class ToolCommandsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        // Has to come first: the lines below already use the window it provides.
        MainWindowFixture::SetUp();
        window->openUrl = [this](const QUrl& url) {
            opened.append(url);
            // Tells the window that the desktop took the URL. A test for the opposite case
            // replaces the lambda with one returning false.
            return true;
        };
        window->chooseFolder = [this](const QString& caption) {
            folderCaptions.append(caption);
            // An empty string, the initial value, stands for a cancelled dialog.
            return chosenFolder;
        };
        openAccount();
        ASSERT_TRUE(QDir().mkpath(compte().FolderPath(UserFolder)));
        addMessage(UserFolder, "m1@x", "bonjour", "Zoé <z@x>", QDateTime({2024, 5, 6}, {7, 8}));
        // The directory was made after the account was opened, so the pane learns of it through
        // this refresh; without it the search below would find no item.
        window->RefreshFolderPane();
        const QList<QListWidgetItem*> items =
            window->folderPane()->findItems(UserFolder, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        window->folderPane()->setCurrentItem(items[0]);
        ASSERT_EQ(window->selectedFolder(), UserFolder);
        ASSERT_EQ(grid().messageRowCount(), 1);
    }

    // Left out of SetUp() so that tests can also run with a folder shown but no message selected.
    void selectMessage() { window->messageGrid()->setCurrentIndex(grid().index(0, 0)); }

    QString messageFile() { return compte().FolderPath(UserFolder) + "/m1@x.eml"; }

    // The search goes through all descendants, so entries of submenus are found too. A name that
    // matches nothing gives a null pointer.
    QAction* action(const char* name) {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    }

    FakePrograms programs;
    QList<QUrl> opened;
    QStringList folderCaptions;
    QString chosenFolder;
};

TEST_F(ToolCommandsTest, TheHelpMenuHoldsTheToolsInOrder) {
    QMenu* help = window->menuBar()->findChild<QMenu*>("Aide");
    ASSERT_NE(help, nullptr);
    QStringList items;
    for (QAction* a : help->actions()) {
        items.append(a->objectName() + '=' + a->text());
    }
    // At least three, not exactly three: entries may follow these, but their order at the top is
    // fixed.
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0], "AideIndex=&Index");
    EXPECT_EQ(items[1], "SOS1=Debug");
    EXPECT_EQ(items[2], "AideAPropos=&A propos...");
    QStringList debug;
    // The second entry, SOS1, is a submenu, and its entries are reached through the action that
    // carries it.
    for (QAction* a : help->actions()[1]->menu()->actions()) {
        debug.append(a->objectName() + '=' + a->text());
    }
    ASSERT_GE(debug.size(), 4);
    EXPECT_EQ(
        debug.mid(0, 4),
        QStringList({"Ouvrirlemessageavecunditeurexterne1=Ouvrir le message avec un "
                     "éditeur externe",
                     "Ouvrirlemessagesouswordpad1=Ouvrir le message sous wordpad",
                     "menuMessages=Console", "Choisirunrpertoire1=Changer le répertoire outil"}));
    // F1 opens the help page as the index does.
    EXPECT_EQ(action("AideIndex")->shortcut(), QKeySequence(QKeySequence::HelpContents));
}

TEST_F(ToolCommandsTest, WithoutASelectedMessageTheOpenToolsDoNothing) {
    const QString record = programs.addRecorder("gedit");
    // An editor and a desktop program are both available, so the missing selection is the sole
    // reason for nothing to be opened.
    programs.addAnswer("xdg-mime", "thunderbird.desktop");
    EXPECT_TRUE(window->selectedMessageFile().isEmpty());
    action("Ouvrirlemessageavecunditeurexterne1")->trigger();
    action("Ouvrirlemessagesouswordpad1")->trigger();
    EXPECT_TRUE(opened.isEmpty());
    // A program started by mistake would write its record a moment after trigger() returns, so its
    // absence means something only after a wait.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(record));
}

TEST_F(ToolCommandsTest, TheExternalEditorIsTheDesktopsProgramForMessages) {
    // The answer is the desktop entry of another program, which lets the message go out through
    // openUrl.
    programs.addAnswer("xdg-mime", "thunderbird.desktop");
    selectMessage();
    EXPECT_EQ(window->selectedMessageFile(), messageFile());
    action("Ouvrirlemessageavecunditeurexterne1")->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(messageFile()));
}

// The program's own entry declares messages: it must not get them back.
TEST_F(ToolCommandsTest, TheExternalEditorNeverHandsTheMessageToThisProgram) {
    // Here the answer is the program's own entry. Opening the URL would bring the message straight
    // back, so the file goes to a text editor instead and openUrl is not called.
    programs.addAnswer("xdg-mime", "tervane.desktop");
    const QString record = programs.addRecorder("mousepad");
    selectMessage();
    action("Ouvrirlemessageavecunditeurexterne1")->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(FakePrograms::waitForRecord(record), QStringList{messageFile()});
}

TEST_F(ToolCommandsTest, TheWordpadToolGivesTheFileToTheEditorAsOneArgument) {
    const QString record = programs.addRecorder("pluma");
    // A second editor is present as well, but the record awaited is that of the first, which is
    // the one the tool has to prefer.
    programs.addRecorder("gnome-text-editor");
    selectMessage();
    action("Ouvrirlemessagesouswordpad1")->trigger();
    // A list of exactly one element shows that the path, blanks included, arrived as a single
    // argument.
    EXPECT_EQ(FakePrograms::waitForRecord(record), QStringList{messageFile()});
}

TEST_F(ToolCommandsTest, TheWordpadToolTakesTheEditorOfTheSetting) {
    // Blanks and an accent in the program's own path check that the setting is taken as one path
    // and not as a command with arguments.
    const QString chosen = TestEnvironment::freshDir("Mes outils") + "/éditeur à moi";
    const QString record = programs.addRecorder(chosen);
    const QString usual = programs.addRecorder("gedit");
    SettingsStore settings;
    ASSERT_TRUE(settings.openKey(SettingsStore::ApplicationKey(), true));
    settings.writeString(LayoutSettings::EditeurTexte, chosen);
    // Written out before the key is closed, so the value is in place when the action looks it up.
    settings.flush();
    settings.closeKey();
    selectMessage();
    action("Ouvrirlemessagesouswordpad1")->trigger();
    EXPECT_EQ(FakePrograms::waitForRecord(record), QStringList{messageFile()});
    EXPECT_FALSE(QFile::exists(usual));
}

TEST_F(ToolCommandsTest, ChangingTheStoreRootClosesTheAccountAndReloadsTheBook) {
    TAdresseDial addresses(&ui, core->Carnet, AddressBookLayout, window.get());
    window->setMessageWindowParts(&addresses, MessageWindowGeometry);
    chosenFolder = TestEnvironment::freshDir("autre racine");
    IniFile carnet(chosenFolder + "/carnet.ini");
    carnet.writeString("Carnet", "Zoé", "z@x");
    ASSERT_TRUE(carnet.save());
    // Checked beforehand so that finding the sender later can be put down to the carnet.ini of the
    // new root.
    ASSERT_FALSE(core->Carnet.IsKnownSender("z@x"));
    // With a message selected at the start, the empty selectedMessageFile() at the end proves that
    // the change cleared it.
    selectMessage();

    action("Choisirunrpertoire1")->trigger();
    EXPECT_EQ(folderCaptions, QStringList{"Repertoire temporaire de l'outil"});
    EXPECT_EQ(compte().StoreRoot, chosenFolder);
    EXPECT_TRUE(compte().NomDuCompte.isEmpty());
    EXPECT_TRUE(compte().AccountDir.isEmpty());
    EXPECT_TRUE(window->accountRef().isEmpty());
    EXPECT_TRUE(window->windowTitle().endsWith("- Nouveau")) << window->windowTitle().toStdString();
    EXPECT_EQ(grid().messageRowCount(), 0);
    EXPECT_TRUE(window->selectedMessageFile().isEmpty());
    EXPECT_TRUE(core->Carnet.IsKnownSender("z@x"));
    // Not created, not stored: the directory is taken as it is.
    EXPECT_FALSE(QFile::exists(chosenFolder + "/jean.tev"));
}

TEST_F(ToolCommandsTest, ACancelledFolderChoiceChangesNothing) {
    const QString root = compte().StoreRoot;
    chosenFolder.clear();
    action("Choisirunrpertoire1")->trigger();
    // The question was asked once; it is the empty answer that leaves root, account and grid as
    // they were.
    EXPECT_EQ(folderCaptions.size(), 1);
    EXPECT_EQ(compte().StoreRoot, root);
    EXPECT_EQ(compte().NomDuCompte, "jean");
    EXPECT_EQ(grid().messageRowCount(), 1);
}

TEST_F(ToolCommandsTest, TheStoreRootIsNotChangedUnderARunningTransfer) {
    const QString root = compte().StoreRoot;
    chosenFolder = TestEnvironment::freshDir("pendant");
    // Stands in for a transfer under way. The refusal comes before the folder question, hence no
    // caption recorded and one box shown. The flag is cleared before the checks, so a fatal one
    // cannot leave it set.
    compte().Busy = true;
    action("Choisirunrpertoire1")->trigger();
    compte().Busy = false;
    EXPECT_TRUE(folderCaptions.isEmpty());
    EXPECT_EQ(compte().StoreRoot, root);
    ASSERT_EQ(ui.boxes.size(), 1);
}

class HelpIndexTest : public ToolCommandsTest {
protected:
    void SetUp() override {
        ToolCommandsTest::SetUp();
        const QString dir = TestEnvironment::dataHome() + "/tervane/aide";
        ASSERT_TRUE(QDir().mkpath(dir));
        page = dir + "/tervane.html";
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><a name=\"index\"></a></html>");
    }
    void TearDown() override {
        // The page lies in the data directory, outside the account store, so it is removed here to
        // keep it from tests that do not expect one.
        QDir(TestEnvironment::dataHome() + "/tervane").removeRecursively();
        ToolCommandsTest::TearDown();
    }
    QString page;
};

TEST_F(HelpIndexTest, TheIndexOpensThePageInTheBrowser) {
    programs.addAnswer("xdg-mime", "firefox-esr.desktop");
    action("AideIndex")->trigger();
    ASSERT_EQ(opened.size(), 1);
    // toLocalFile() drops the fragment, so the path and the anchor are compared separately.
    EXPECT_EQ(opened[0].toLocalFile(), page);
    EXPECT_EQ(opened[0].fragment(), "index");
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(HelpIndexTest, WithoutABrowserTheIndexSaysSo) {
    // An empty answer means that no program is registered for the page. The box then gives its
    // path, so the user can still find it.
    programs.addAnswer("xdg-mime", "");
    action("AideIndex")->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.startsWith("Aucun navigateur web"))
        << ui.boxes[0].text.toStdString();
    EXPECT_TRUE(ui.boxes[0].text.contains(page));
    EXPECT_EQ(ui.boxes[0].caption, "Aide");

    // Nobody to ask, and the page taken by no one: the same box.
    ui.boxes.clear();
    // Without xdg-mime there is no answer at all, which differs from an empty one: the URL is then
    // tried, and its refusal leads to the box.
    QFile::remove(programs.bin() + "/xdg-mime");
    window->openUrl = [](const QUrl&) { return false; };
    action("AideIndex")->trigger();
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.startsWith("Aucun navigateur web"));
}

TEST_F(HelpIndexTest, AMissingPageIsSaid) {
    // A browser is available, so the missing file alone explains the box, and openUrl must not be
    // reached.
    programs.addAnswer("xdg-mime", "firefox-esr.desktop");
    QFile::remove(page);
    action("AideIndex")->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text, "La page d'aide est introuvable.");
}

TEST_F(ToolCommandsTest, AProposShowsTheAboutBoxWithoutHoldingTheWindow) {
    action("AideAPropos")->trigger(); // no box built: nothing happens
    TAboutBox box(window.get());
    AboutBox = &box;
    action("AideAPropos")->trigger();
    EXPECT_TRUE(box.isVisible());
    // Not modal, so the main window can still be used while the box is open.
    EXPECT_FALSE(box.isModal());
    box.OKButton->click();
    EXPECT_FALSE(box.isVisible());
}

} // namespace
