// The main window's side of "Indésirables": its place and icon in the folder
// pane, "Accepter l'expéditeur" in the list's menu, "Journal des rejets" in
// "Aide > Debug", and the settings dialog's word on where the messages go.

#include "MainWindowFixture.h"

#include "account/gui/TParam.h"
#include "console/gui/RejectionLogViewer.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>

namespace {

// Starts each test with the account "jean" open and the inbox shown. The helpers reach commands
// and menus through their object names, so renaming one of those in the window makes findChild
// return null here.
class JunkCommandsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        openAccount();
    }

    QAction* action(const char* name) const { return window->findChild<QAction*>(name); }

    // The list's menu as it is about to show over the folder shown.
    QAction* acceptItem() const {
        // The list's menu is never popped up. Emitting aboutToShow by hand gives the window its
        // chance to set the item's visibility for the folder shown, so the item must be fetched
        // through this helper again after a folder change.
        Q_EMIT window->findChild<QMenu*>("PopupMenuGrid")->aboutToShow();
        return action("AccepterExpediteur1");
    }

    // Selects by caption, so the tests do not depend on row numbers. With an unknown caption the
    // selection stays where it was and the assertion fails. An ASSERT in a helper leaves only the
    // helper: the test itself goes on.
    void showFolder(const QString& caption) {
        for (int i = 0; i < window->folderPane()->count(); ++i) {
            if (window->folderPane()->item(i)->text() == caption) {
                window->folderPane()->setCurrentRow(i);
            }
        }
        ASSERT_EQ(window->selectedFolder(), caption);
    }
};

TEST_F(JunkCommandsTest, TheFolderComesAfterTheTrashWithAnIconOfItsOwn) {
    QListWidget* pane = window->folderPane();
    ASSERT_EQ(pane->count(), 5);
    EXPECT_EQ(pane->item(3)->text(), "Corbeille");
    EXPECT_EQ(pane->item(4)->text(), "Indésirables");
    // Icons are compared as 16-pixel images, since two QIcon objects cannot be compared for
    // equality. The null check comes first: a missing icon would also differ from the other four
    // and let the loop pass.
    const QImage junk = pane->item(4)->icon().pixmap(16).toImage();
    EXPECT_FALSE(junk.isNull());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(pane->item(i)->icon().pixmap(16).toImage(), junk) << i;
    }
    window->RefreshFolderPane();
    EXPECT_EQ(folderCaptions().count("Indésirables"), 1) << "not listed again as a user folder";
}

TEST_F(JunkCommandsTest, AcceptingTheSenderOfAJunkMessageBringsItsMailBack) {
    // The first two messages share an address but write it differently, once with a display name
    // and once bare. The third has the same domain and another address, so it shows that the match
    // is on the whole address.
    addMessage("Indésirables", "p1", "Offre", "Vendeur <promo@spam.example>",
               QDateTime::currentDateTime());
    addMessage("Indésirables", "p2", "Relance", "promo@spam.example", QDateTime::currentDateTime());
    addMessage("Indésirables", "o1", "Autre", "autre@spam.example", QDateTime::currentDateTime());
    EXPECT_FALSE(acceptItem()->isVisible()) << "the inbox is shown";

    showFolder("Indésirables");
    ASSERT_EQ(grid().messageRowCount(), 3);
    EXPECT_TRUE(acceptItem()->isVisible());
    // The row is looked up by subject because the order of the list is not what is tested here.
    for (int r = 0; r < grid().messageRowCount(); ++r) {
        if (grid().message(r)->subject == "Offre") {
            grid().setSelectedRow(r);
        }
    }
    acceptItem()->trigger();

    // Of three junk messages two have gone back, which leaves "Autre" and the row without a
    // message, written "<vide>" by column().
    EXPECT_EQ(column(2), QStringList({"Autre", "<vide>"}));
    EXPECT_EQ(QDir(compte().InboxDir).entryList(QDir::Files), QStringList({"p1.eml", "p2.eml"}));
    // The address book is read from its file, which proves that the new entry was saved and not
    // just held in memory. The display name is the key and the bare address the value.
    IniFile carnet(storeRoot + "/carnet.ini");
    EXPECT_EQ(carnet.readString("Carnet", "Vendeur"), "promo@spam.example");
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(window->findChild<QStatusBar*>("StatusBar1")->currentMessage(),
              "promo@spam.example ajouté au carnet, 2 messages remis dans Réception");

    // The item is hidden again in the trash, so its visibility follows the folder and does not
    // stick once it has been shown.
    showFolder("Corbeille");
    EXPECT_FALSE(acceptItem()->isVisible());
}

TEST_F(JunkCommandsTest, TheRejectionLogOpensReadOnly) {
    // Written straight to the account's log path, so the viewer is tested without a real
    // rejection. The text ends with a newline and is later compared byte for byte.
    const QByteArray record = "2024-01-02 10:00:00:Rejet adresse promo@spam.example\n"
                              "adresse complete Vendeur <promo@spam.example>\nobjet Offre\n";
    QFile log(compte().RejectionLogPath());
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(record);
    log.close();

    action("menuRejets")->trigger();
    auto* viewer = window->findChild<RejectionLogViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), "Journal des rejets");
    EXPECT_TRUE(viewer->pane()->isReadOnly());
    EXPECT_EQ(viewer->pane()->toPlainText().toUtf8(), record);

    // Shown again, it reads what was written since.
    ASSERT_TRUE(log.open(QIODevice::Append));
    // The append happens while the viewer from the first trigger still exists. Exactly one viewer
    // must be found afterwards, so the second trigger has to reuse that window and load the file
    // again.
    log.write("objet Suite\n");
    log.close();
    action("menuRejets")->trigger();
    EXPECT_EQ(window->findChildren<RejectionLogViewer*>().size(), 1);
    EXPECT_TRUE(viewer->pane()->toPlainText().endsWith("objet Suite\n"));
}

TEST_F(JunkCommandsTest, TheSettingsDialogSaysWhereUnknownSendersGo) {
    // The save callback is empty because the dialog is neither shown nor confirmed: its labels are
    // read as soon as it is built.
    TParam dialog(
        compte(), *window->userInterface(), [] {}, window.get());
    const QLineEdit* redirection = dialog.findChild<QLineEdit*>("EditRedirection");
    ASSERT_NE(redirection, nullptr);
    QString text;
    // The label is found through its buddy, the field it belongs to, so the test needs no object
    // name for it. If no label has this buddy, text stays empty and the first expectation fails.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->buddy() == redirection) {
            text = label->text();
        }
    }
    EXPECT_TRUE(text.contains("Messages gardés dans Indésirables si vide")) << text.toStdString();
    EXPECT_FALSE(text.contains("supprimés"));
}

} // namespace
