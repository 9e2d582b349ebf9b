/*
 * Exercises the main window's folder pane: adding, removing and emptying folders, dropping
 * messages on them, icon sizes and switching accounts. A user folder is a directory inside the
 * account's directory, so the tests often create one on disk, call RefreshFolderPane to have it
 * listed, select its row and then run a command's handler directly. Results are checked in the
 * pane, in the message grid and on disk. Answers to questions are queued before a command runs,
 * and the message boxes it raises are recorded for the checks.
 */
#include "MainWindowFixture.h"

#include <QAction>
#include <QFileInfo>
#include <QMimeData>

namespace {

class FolderPaneTest : public MainWindowFixture {
protected:
    // GoogleTest calls just the most derived SetUp, so the base one must be called by hand, and
    // before the account is opened on what it prepares.
    void SetUp() override {
        MainWindowFixture::SetUp();
        openAccount();
    }

    // Gives -1 for a caption that is not listed, which the removal test uses as its sign that a
    // folder is gone. The comparison is exact, including case.
    int row(const QString& caption) const {
        for (int i = 0; i < window->folderPane()->count(); ++i) {
            if (window->folderPane()->item(i)->text() == caption) {
                return i;
            }
        }
        return -1;
    }

    QAction* emptyTrash() const {
        return window->findChild<QAction*>(QStringLiteral("Viderlacorbeille1"));
    }
};

TEST_F(FolderPaneTest, AddingAFolderCreatesItAndShowsItAtTheEnd) {
    ui.answers = {QStringLiteral("Factures")};
    window->Ajouter1Click();
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_EQ(ui.questions[0].caption, "Création de dossier");
    EXPECT_EQ(ui.questions[0].text, "Nom du nouveau dossier");
    EXPECT_TRUE(QFileInfo(compte().AccountDir + "/Factures").isDir());
    EXPECT_EQ(folderCaptions().last(), "Factures");
    // Refreshing reads the directories again; a count of 1 shows that the entry added by the
    // command is not listed a second time.
    window->RefreshFolderPane();
    EXPECT_EQ(folderCaptions().count("Factures"), 1);
}

TEST_F(FolderPaneTest, AddingAnExistingOrUnsafeNameIsRefused) {
    struct Case {
        const char* name;
        const char* text;
    };
    // The comparison with existing folders ignores case, so "corbeille" is taken for "Corbeille".
    // Names with a separator or ".." could lead outside the account's directory: "../dehors" would
    // end up directly under the store root.
    const Case cases[] = {{"Corbeille", "Ce dossier existe déjà"},
                          {"corbeille", "Ce dossier existe déjà"},
                          {"../dehors", "Nom de dossier invalide : ../dehors"},
                          {"a/b", "Nom de dossier invalide : a/b"},
                          {"..", "Nom de dossier invalide : .."}};
    for (const Case& c : cases) {
        // Cleared on each pass so that the count below covers this case's message alone.
        ui.boxes.clear();
        ui.answers = {QString::fromUtf8(c.name)};
        window->Ajouter1Click();
        ASSERT_EQ(ui.boxes.size(), 1) << c.name;
        EXPECT_EQ(ui.boxes[0].caption, "Création de dossier");
        EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(ui.boxes[0].icon, UserInterface::Icon::Error);
    }
    EXPECT_FALSE(QFileInfo::exists(storeRoot + "/dehors"));
    // Five is the number of standard folders, so none of the refused names reached the pane.
    EXPECT_EQ(folderCaptions().size(), 5);
    ui.answers.clear();
    window->Ajouter1Click(); // cancelled
    EXPECT_EQ(folderCaptions().size(), 5);
}

TEST_F(FolderPaneTest, RemovingAFolderNeedsItEmpty) {
    QDir(compte().AccountDir).mkdir("Vieux");
    window->RefreshFolderPane();
    addMessage("Vieux", "m@x", "garde", "a@b", QDateTime::currentDateTime());
    window->folderPane()->setCurrentRow(row("Vieux"));
    window->Supprimer1Click();
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].caption, "Suppression de dossier");
    EXPECT_EQ(ui.boxes[0].text, "Le dossier doit être vide");
    EXPECT_NE(row("Vieux"), -1);

    // The message file is deleted without telling the window. The second attempt succeeds, so
    // emptiness is judged from the disk at the time of the command.
    QFile::remove(compte().FolderPath("Vieux") + "/m@x.eml");
    window->Supprimer1Click();
    EXPECT_EQ(row("Vieux"), -1);
    EXPECT_FALSE(QFileInfo::exists(compte().AccountDir + "/Vieux"));
    // Once the selected folder is gone, the selection goes to the first row, the inbox.
    EXPECT_EQ(window->folderPane()->currentRow(), 0);
    EXPECT_EQ(window->selectedFolder(), "Réception");
}

TEST_F(FolderPaneTest, NothingIsRemovedWhileATransferRuns) {
    QDir(compte().AccountDir).mkdir("Vide");
    window->RefreshFolderPane();
    window->folderPane()->setCurrentRow(row("Vide"));
    // The folder is empty, so the running transfer is the one reason left to refuse. The flag is
    // cleared before the checks so that the window is torn down with an idle account.
    compte().Busy = true;
    window->Supprimer1Click();
    compte().Busy = false;
    EXPECT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(compte().AccountDir + "/Vide"));
}

TEST_F(FolderPaneTest, EmptyingTheTrashRelistsItOnlyWhenShown) {
    addMessage("Corbeille", "t@x", "jeté", "a@b", QDateTime::currentDateTime());
    // A subdirectory in the trash lets the end of the test show that emptying deletes files but
    // leaves directories.
    QDir(compte().FolderPath("Corbeille")).mkdir("sous");
    addMessage("Réception", "r@x", "reçu", "a@b", QDateTime::currentDateTime());
    // Row 0 has to be left and selected again: setting the row that is already current emits no
    // change, so the new message would not be listed.
    window->folderPane()->setCurrentRow(1);
    window->folderPane()->setCurrentRow(0);
    EXPECT_FALSE(emptyTrash()->isEnabled());
    window->Viderlacorbeille1Click();
    EXPECT_EQ(grid().messageRowCount(), 1) << "the inbox list is left alone";

    addMessage("Corbeille", "u@x", "jeté", "a@b", QDateTime::currentDateTime());
    window->folderPane()->setCurrentRow(row("Corbeille"));
    EXPECT_TRUE(emptyTrash()->isEnabled());
    // One row, for u@x alone: the earlier call had already deleted t@x although the trash was not
    // being shown.
    EXPECT_EQ(grid().messageRowCount(), 1);
    window->Viderlacorbeille1Click();
    EXPECT_EQ(grid().messageRowCount(), 0);
    EXPECT_TRUE(QDir(compte().FolderPath("Corbeille")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QFileInfo(compte().FolderPath("Corbeille") + "/sous").isDir());
}

TEST_F(FolderPaneTest, DroppingAMessageMovesItIntoTheFolder) {
    addMessage("Réception", "r@x", "reçu", "a@b", QDateTime::currentDateTime());
    window->folderPane()->setCurrentRow(1);
    window->folderPane()->setCurrentRow(0);
    ASSERT_EQ(grid().messageRowCount(), 1);
    grid().setSelectedRow(0);

    // Plain text lacks the message drag type, so it is refused before any folder is considered.
    QMimeData other;
    other.setText("texte");
    EXPECT_FALSE(window->ListView1DragOver(&other));
    QMimeData dragged;
    dragged.setData(TDialMain::MessageDragType, "r@x");
    EXPECT_TRUE(window->ListView1DragOver(&dragged));

    QListWidget* pane = window->folderPane();
    // Item 2 is Brouillons, after Réception and Envoyés. The point is in the coordinates of the
    // pane's viewport.
    const QPoint onDrafts = pane->visualItemRect(pane->item(2)).center();
    window->ListView1DragDrop(QPoint(-50, -50), &dragged); // nowhere: nothing
    EXPECT_EQ(grid().messageRowCount(), 1);
    window->ListView1DragDrop(onDrafts, &dragged);
    EXPECT_EQ(grid().messageRowCount(), 0);
    EXPECT_TRUE(QFileInfo::exists(compte().FolderPath("Brouillons") + "/r@x.eml"));
}

TEST_F(FolderPaneTest, IconSizesSwitchAndAreKept) {
    window->Petites1Click();
    EXPECT_EQ(window->folderPane()->iconSize(), QSize(16, 16));
    window->Grandes1Click();
    EXPECT_EQ(window->folderPane()->iconSize(), QSize(32, 32));
    window->Petites1Click();
    // The setting is read once the window is gone, so it reflects the last choice made, small
    // icons, stored as 1.
    window.reset();
    EXPECT_EQ(QSettings("Brenix", "Tervane").value("ListViewStyle").toInt(), 1);
}

TEST_F(FolderPaneTest, WithoutAccountOnlyTheStandardFoldersShow) {
    QDir(compte().AccountDir).mkdir("Perso");
    window->RefreshFolderPane();
    // The five standard folders plus Perso. With the account's name emptied below, Perso leaves
    // the pane although its directory is still on disk.
    EXPECT_EQ(folderCaptions().size(), 6);
    compte().SetNomDuCompte(QString());
    window->RefreshFolderPane();
    EXPECT_EQ(folderCaptions(),
              QStringList({"Réception", "Envoyés", "Brouillons", "Corbeille", "Indésirables"}));
    ui.answers = {QStringLiteral("X")};
    window->Ajouter1Click();
    // Without an account the command stops before asking, so the queued answer is never used.
    EXPECT_TRUE(ui.questions.isEmpty());
}

// Account A's user folders are gone from the pane once B is open; the one
// that was selected must not be listed in B, which would create it there.
class SwitchingAccountsTest : public FolderPaneTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SwitchingAccountsTest, LeavesTheOtherAccountWithoutTheSelectedFolder) {
    const bool fromRecentMenu = GetParam();
    for (const char* folder : {"Archives", "Perso"}) {
        QDir(compte().AccountDir).mkdir(folder);
    }
    window->RefreshFolderPane();
    // The second account starts as a file holding its name alone, and its directory is the one of
    // that name under the store root.
    IniFile other(storeRoot + "/marc.tev");
    other.writeString("General", "NomDuCompte", "marc");
    ASSERT_TRUE(other.save());
    window->folderPane()->setCurrentRow(row("Perso"));
    ASSERT_EQ(window->selectedFolder(), "Perso");

    // There are two ways to switch: the recent menu identifies the account by the action's text,
    // the other by the file's path.
    if (fromRecentMenu) {
        QAction item(QStringLiteral("marc"));
        window->FichierSeparateurClick(&item);
    } else {
        window->OpenChosenAccountFile(other.path());
    }
    ASSERT_EQ(compte().NomDuCompte, "marc");
    const QString marc = storeRoot + "/marc";
    EXPECT_FALSE(QFileInfo::exists(marc + "/Perso"));
    EXPECT_FALSE(QFileInfo::exists(marc + "/Archives"));
    EXPECT_EQ(folderCaptions(),
              QStringList({"Réception", "Envoyés", "Brouillons", "Corbeille", "Indésirables"}));
    // The two ways end differently. The recent menu selects the inbox of the new account, while
    // opening a chosen file leaves no row selected and no current folder. In neither case may the
    // old selection carry over.
    if (fromRecentMenu) {
        EXPECT_EQ(window->folderPane()->currentRow(), 0);
        EXPECT_EQ(window->selectedFolder(), "Réception");
        EXPECT_EQ(compte().CurrentFolder, "Réception");
    } else {
        EXPECT_EQ(window->folderPane()->currentItem(), nullptr);
        EXPECT_TRUE(window->folderPane()->selectedItems().isEmpty());
        EXPECT_TRUE(window->selectedFolder().isEmpty());
        EXPECT_TRUE(compte().CurrentFolder.isEmpty());
    }
    EXPECT_EQ(grid().messageRowCount(), 0);
    // Switching leaves the first account's own folder where it was.
    EXPECT_TRUE(QFileInfo(storeRoot + "/jean/Perso").isDir());
}

INSTANTIATE_TEST_SUITE_P(Commands, SwitchingAccountsTest, ::testing::Bool());

TEST_F(FolderPaneTest, AUserFolderRemovedFromDiskIsNotMadeAgainByListingIt) {
    QDir(compte().AccountDir).mkdir("Perso");
    window->RefreshFolderPane();
    ASSERT_TRUE(QDir(compte().AccountDir).rmdir("Perso"));
    // The pane has not been refreshed, so it still lists Perso. Selecting that stale row must give
    // an empty message list without creating the directory again.
    window->folderPane()->setCurrentRow(row("Perso"));
    EXPECT_FALSE(QFileInfo::exists(compte().AccountDir + "/Perso"));
    EXPECT_EQ(grid().messageRowCount(), 0);
}

} // namespace
