/*
 * Exercises the message list of the main window: sorting by title clicks, keeping the sort across
 * folders and restarts, deletion by key, selection by mouse, column widths and the address book
 * button. Three inbox messages are written to disk and listed by switching folders, and the tests
 * then read the titles and cells back from the grid model. The chosen sort lives in the settings
 * store, which is why it survives the destruction of a window. Subjects and dates run in different
 * orders, so a sort on the wrong column shows up.
 */
#include "MainWindowFixture.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "addressbook/gui/TAdresseDial.h"

namespace {

class MessageListTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        openAccount();
        // By date the order is banane (2020), cerise (2021), Abricot (2022); by subject it is
        // Abricot, banane, cerise. The third sender is the address that openAccount gives the
        // account itself.
        addMessage("Réception", "b@x", "banane", "Zoé <z@x>", QDateTime({2020, 1, 2}, {10, 0}));
        addMessage("Réception", "a@x", "Abricot", "alice@x", QDateTime({2022, 6, 1}, {8, 0}));
        addMessage("Réception", "c@x", "cerise", "jean@example.org",
                   QDateTime({2021, 3, 4}, {9, 0}));
        // openAccount already listed the inbox while it was empty. Setting the same row again
        // would change nothing, so the selection goes to another folder and back to have the new
        // files read.
        window->folderPane()->setCurrentRow(1);
        window->folderPane()->setCurrentRow(0);
        ASSERT_EQ(grid().messageRowCount(), 3);
    }

    QStringList titles() { return {grid().title(0), grid().title(1), grid().title(2)}; }
};

TEST_F(MessageListTest, TitleClicksMarkAndSort) {
    // The first click on the date sorts newest first and a second click reverses it, whereas the
    // subject column starts ascending. The row without a message takes part in the sort: last in
    // descending order and first in ascending.
    window->SortMessageList(1);
    EXPECT_EQ(titles(), QStringList({"De/à", "- Date", "Objet"}));
    EXPECT_EQ(column(2), QStringList({"Abricot", "cerise", "banane", "<vide>"}));
    window->SortMessageList(1);
    EXPECT_EQ(titles(), QStringList({"De/à", "+ Date", "Objet"}));
    EXPECT_EQ(column(2), QStringList({"<vide>", "banane", "cerise", "Abricot"}));

    window->SortMessageList(2);
    EXPECT_EQ(titles(), QStringList({"De/à", "Date", "+ Objet"}));
    EXPECT_EQ(column(2), QStringList({"<vide>", "Abricot", "banane", "cerise"}));
    window->SortMessageList(2);
    EXPECT_EQ(titles(), QStringList({"De/à", "Date", "- Objet"}));
    EXPECT_EQ(column(2), QStringList({"cerise", "banane", "Abricot", "<vide>"}));

    // Code unit order: "de ..." before "à ...", and the empty row first.
    window->SortMessageList(0);
    EXPECT_EQ(titles(), QStringList({"+ De/à", "Date", "Objet"}));
    EXPECT_EQ(column(0).first(), "<vide>");
    EXPECT_TRUE(column(0)[1].startsWith("de "));
    EXPECT_TRUE(column(0).last().startsWith("à "));

    // Column -1 stands for no sort: the marks disappear from the titles and sortColumn() reports
    // -1.
    window->SortMessageList(-1);
    EXPECT_EQ(titles(), QStringList({"De/à", "Date", "Objet"}));
    EXPECT_EQ(window->sortColumn(), -1);
}

// Where the list used to come unsorted with each folder, the last chosen
// sort stays: another folder is listed in it, and so is the inbox again.
TEST_F(MessageListTest, SelectingAFolderKeepsTheSort) {
    addMessage("Envoyés", "e1@x", "moins", "jean@example.org", QDateTime({2021, 1, 1}, {8, 0}));
    addMessage("Envoyés", "e2@x", "plus", "jean@example.org", QDateTime({2023, 1, 1}, {8, 0}));
    addMessage("Envoyés", "e3@x", "milieu", "jean@example.org", QDateTime({2022, 1, 1}, {8, 0}));
    // Two clicks on the date give descending, then ascending. The sent messages were added in the
    // order 2021, 2023, 2022, so that the file order cannot pass for the sorted one.
    window->SortMessageList(1);
    window->SortMessageList(1);
    window->folderPane()->setCurrentRow(1);
    EXPECT_EQ(titles(), QStringList({"De/à", "+ Date", "Objet"}));
    EXPECT_EQ(column(2), QStringList({"<vide>", "moins", "milieu", "plus"}));

    // The same check in the other direction: the sort is changed while the sent folder is shown,
    // and the inbox must come back in it.
    window->SortMessageList(2);
    window->SortMessageList(2);
    window->folderPane()->setCurrentRow(0);
    EXPECT_EQ(titles(), QStringList({"De/à", "Date", "- Objet"}));
    EXPECT_EQ(column(2), QStringList({"cerise", "banane", "Abricot", "<vide>"}));
}

// The sort is a setting: the next start lists the inbox in it. A stored
// column that is not one of the list's leaves the list unsorted.
TEST_F(MessageListTest, TheNextStartKeepsTheSort) {
    window->SortMessageList(2);
    // The old window is destroyed before the new one is built, as in a real restart, so the sort
    // can reach the second window through the settings alone. The core stays, and with it the open
    // account.
    window.reset();
    window = std::make_unique<TDialMain>(*core, &ui);
    window->show();
    EXPECT_EQ(window->sortColumn(), 2);
    EXPECT_TRUE(window->sortAscending());
    EXPECT_EQ(titles(), QStringList({"De/à", "Date", "+ Objet"}));
    EXPECT_EQ(column(2), QStringList({"<vide>", "Abricot", "banane", "cerise"}));

    window.reset();
    // The list has columns 0 to 2, so 7 is out of range. It is written while no window exists, so
    // that no window can overwrite it before the next one reads it.
    QSettings(QStringLiteral("Brenix"), QStringLiteral("Tervane"))
        .setValue(QStringLiteral("ListSortColumn"), 7);
    window = std::make_unique<TDialMain>(*core, &ui);
    window->show();
    EXPECT_EQ(window->sortColumn(), -1);
    EXPECT_EQ(titles(), QStringList({"De/à", "Date", "Objet"}));
}

TEST_F(MessageListTest, TheDeleteKeyMovesToTheTrashAndDeletesThere) {
    QTableView* view = window->messageGrid();
    view->setCurrentIndex(grid().index(0, 0));
    // The key names the message's file. It has to be taken before the deletion, since afterwards
    // row 0 holds another message.
    const QString key = TCompte::MessageKey(*grid().message(0));
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(grid().messageRowCount(), 2);
    EXPECT_TRUE(QFileInfo::exists(compte().FolderPath("Corbeille") + '/' + key + ".eml"));

    // Row 3 is the trash. A deletion there removes the file for good instead of moving it.
    window->folderPane()->setCurrentRow(3);
    ASSERT_EQ(grid().messageRowCount(), 1);
    view->setCurrentIndex(grid().index(0, 0));
    // A letter key must leave the list as it is, so that Delete alone is shown to act here. The
    // deletion that follows goes through the command's own handler.
    QTest::keyClick(view, Qt::Key_A);
    EXPECT_EQ(grid().messageRowCount(), 1);
    window->messageSupprimerClick();
    EXPECT_EQ(grid().messageRowCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(compte().FolderPath("Corbeille") + '/' + key + ".eml"));
}

TEST_F(MessageListTest, AMousePressSelectsTheRowUnderIt) {
    QTableView* view = window->messageGrid();
    const QPoint onSecond = view->visualRect(grid().index(1, 0)).center();
    // The handler is called directly with a position to check the right button, and the left
    // button is then pressed through the viewport, as a real mouse would do it. Each press aims at
    // a different row, so a selection left over from the first cannot satisfy the second.
    window->StringGrid1MouseDown(Qt::RightButton, onSecond);
    EXPECT_EQ(grid().selectedRow(), 1);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(grid().index(2, 1)).center());
    EXPECT_EQ(grid().selectedRow(), 2);
}

TEST_F(MessageListTest, TheLastColumnFillsTheWidth) {
    QTableView* view = window->messageGrid();
    view->setColumnWidth(0, 120);
    view->setColumnWidth(1, 110);
    window->resize(900, 500);
    // The resize is delivered through events, so they have to be processed before the widths are
    // read.
    QCoreApplication::processEvents();
    QWidget* panel = window->findChild<QWidget*>("PanelRight");
    // The first two columns keep the widths set above, and the last takes the panel's inner width
    // less 120 + 110 + 8 = 238 pixels.
    EXPECT_EQ(view->columnWidth(2), panel->contentsRect().width() - (120 + 110 + 8));
}

TEST_F(MessageListTest, AdressesOpensTheBookInBookMode) {
    AddressBookLayoutRecord layout;
    TAdresseDial book(&ui, window->core().Carnet, layout, window.get());
    // The button reaches the book through this global pointer, so it must point at the local
    // dialog before the click and be cleared before that dialog goes out of scope.
    AdresseDial = &book;
    // Set to the opposite of what the button needs, so that the check after the click proves the
    // button resets it.
    book.SelectRecipients = true;
    bool shown = false;
    // The click does not return until the book is closed. The timer fires inside the dialog's own
    // event loop, notes what is shown and rejects the dialog; without it the test would hang.
    QTimer::singleShot(0, &book, [&] {
        shown = book.isVisible();
        EXPECT_EQ(book.windowTitle(), "Carnet d'adresse");
        book.reject();
    });
    window->BitBtn1Click();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(book.SelectRecipients);

    compte().SetNomDuCompte(QString());
    shown = false;
    QTimer::singleShot(0, &book, [&] {
        shown = book.isVisible();
        book.reject();
    });
    window->BitBtn1Click();
    // If the click opens nothing, no event loop has run and the timer is still pending. Processing
    // events here lets it fire while the book is hidden, and shown stays false.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown) << "no account: the button does nothing";
    AdresseDial = nullptr;
}

} // namespace
