/*
 * Drives the address book's grid model and dialog through edits, clicks and key presses, then
 * checks the grid, the three recipient lists, the recipient texts, the file and the layout record.
 * The dialog fixture holds the root directory, book, layout and recording user interface; whatever
 * the dialog should find at creation must be in place before make(). showIn() sets the mode and
 * shows the dialog, which tests then operate by the object names of its widgets. Layout tests
 * destroy the dialog before they read the record, as the destructor stores it.
 */
#include "RecordingUserInterface.h"
#include "TestEnvironment.h"
#include "addressbook/AddressBook.h"
#include "addressbook/gui/CarnetModel.h"
#include "addressbook/gui/TAdresseDial.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> result;
    for (const QString& entry : list) {
        result.push_back(entry.toStdString());
    }
    return result;
}

// ---------------------------------------------------------------- the grid's model

class CarnetModelTest : public ::testing::Test {
protected:
    // Reads through the model and not the book, so the blank row shown for an empty book is
    // included.
    QStringList column(int c) const {
        QStringList texts;
        for (int r = 0; r < model.rowCount(); ++r) {
            texts.append(model.index(r, c).data().toString());
        }
        return texts;
    }

    AddressBook book;
    RecordingUserInterface ui;
    // The model is built from the book and the user interface, so both must be declared before it.
    CarnetModel model{book, &ui};
    // Watches the model's signals during each test and aborts the program at the first breach of
    // the item model rules, such as a row count that changes unannounced.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(CarnetModelTest, EmptyBookShowsOneBlankRowThatTypingMakesReal) {
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Nom");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Adresse email");
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    // Writing an empty text into the blank row succeeds but creates nothing: the book stays at 0
    // rows and unmodified.
    EXPECT_TRUE(model.setData(model.index(0, 0), QString()));
    EXPECT_EQ(book.count(), 0);
    EXPECT_FALSE(book.CarnetModified);

    // The first real text turns the blank row into a book row. The book goes from 0 to 1 row while
    // the model still reports 1, so no row may be announced as added to the views.
    EXPECT_TRUE(model.setData(model.index(0, 1), "j@x"));
    EXPECT_EQ(book.count(), 1);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(book.CarnetModified);
    EXPECT_EQ(book.address(0), "j@x");
}

TEST_F(CarnetModelTest, RowsGoAndComeAroundTheBlankRow) {
    // The three new rows take the place of the blank one: the model shows 3 rows, not 4.
    EXPECT_TRUE(model.insertRows(0, 3));
    EXPECT_EQ(book.count(), 3);
    EXPECT_EQ(model.rowCount(), 3);
    model.setData(model.index(0, 0), "a");
    model.setData(model.index(1, 0), "b");
    model.setData(model.index(2, 0), "c");
    EXPECT_TRUE(model.insertRows(1, 1));
    EXPECT_EQ(toStd(column(0)), (std::vector<std::string>{"a", "", "b", "c"}));
    // Removes two rows from row 2 on, here b and c, and leaves a and the unnamed row.
    EXPECT_TRUE(model.removeRows(2, 2));
    EXPECT_EQ(toStd(column(0)), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(model.removeRows(0, 2));
    EXPECT_EQ(book.count(), 0);
    EXPECT_EQ(toStd(column(0)), std::vector<std::string>{""});
    // The book is empty again, and the blank row on show cannot be removed. Position 2 lies past
    // the end of the one row shown and is refused. Position 1 is just after it and is accepted,
    // giving one book row.
    EXPECT_FALSE(model.removeRows(0, 1));
    EXPECT_FALSE(model.insertRows(2, 1));
    EXPECT_TRUE(model.insertRows(1, 1));
    EXPECT_EQ(book.count(), 1);
}

TEST_F(CarnetModelTest, NameOfAnotherRowIsRefused) {
    book.appendRow("Jean", "j@x");
    book.appendRow("Marie", "m@x");
    book.appendRow("", "");
    book.CarnetModified = false;
    // The rows above went into the book directly, past the model. Replacing the rows with a
    // function that does nothing makes the model present them before it is used.
    model.replaceRows([] {});

    // Names are compared without regard to case, so JEAN clashes with Jean in row 0. The refusal
    // leaves the row and the flag as they were and shows one message.
    EXPECT_FALSE(model.setData(model.index(1, 0), "JEAN"));
    EXPECT_EQ(book.name(1), "Marie");
    EXPECT_FALSE(book.CarnetModified);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes.at(0).text, "Ce nom existe déjà dans le carnet");
    EXPECT_EQ(ui.boxes.at(0).caption, "Carnet d'adresse");

    // Its own name in other letters, and blank names, are no duplicates.
    EXPECT_TRUE(model.setData(model.index(0, 0), "JEAN"));
    // Row 2 has no name already, yet a second blank name is accepted.
    EXPECT_TRUE(model.setData(model.index(1, 0), ""));
    EXPECT_EQ(book.name(0), "JEAN");
    EXPECT_EQ(ui.boxes.size(), 1);
}

// ---------------------------------------------------------------- the dialog

class AddressBookDialogTest : public ::testing::Test {
protected:
    // The dialog's destructor writes into the layout record, so the dialog goes first, while the
    // other members still exist.
    void TearDown() override { dialog.reset(); }

    // Built from root at each call, so it follows a test that changes root.
    QString bookPath() const { return root + "/carnet.ini"; }

    void writeBook(const QByteArray& text) {
        QFile file(bookPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QByteArray bookFile() const {
        QFile file(bookPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
    }

    // Kept apart from SetUp so that a test can first write the file, move root or fill in the
    // layout.
    void make() { dialog = std::make_unique<TAdresseDial>(&ui, book, layout); }

    void showIn(bool recipients) {
        // The mode is set before show(), as each showing reads it to decide on the lists and the
        // title. The wait lets the window get its final geometry and take key presses.
        dialog->SelectRecipients = recipients;
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    template <class T> T* child(const char* name) const {
        T* found = dialog->findChild<T*>(name);
        // A missing widget is reported by name here; ASSERT is ruled out because the function
        // returns a value.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QListWidget* list(const char* name) const { return child<QListWidget>(name); }
    QTableView* grid() const { return child<QTableView>("Carnet"); }
    CarnetModel& model() const { return *dialog->carnetModel(); }
    void click(const char* button) const { child<QPushButton>(button)->click(); }

    static std::vector<std::string> entries(const QListWidget* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) {
            texts.append(list->item(i)->text());
        }
        return toStd(texts);
    }

    std::vector<std::string> names() const {
        QStringList texts;
        for (int r = 0; r < model().rowCount(); ++r) {
            texts.append(model().index(r, 0).data().toString());
        }
        return toStd(texts);
    }

    // Makes the address cell current, not the name cell. What works on the current row must
    // therefore go by the row alone.
    void setCurrentRow(int row) { grid()->setCurrentIndex(model().index(row, 1)); }

    QString root = TestEnvironment::freshDir("carnet-dialog");
    // The book asks for its directory through this lambda, which reads root at the time of the
    // call. A later change of root therefore redirects loads and saves.
    AddressBook book{[this] { return root; }};
    AddressBookLayoutRecord layout;
    RecordingUserInterface ui;
    // Declared last, since it is given the user interface, the book and the layout above.
    std::unique_ptr<TAdresseDial> dialog;
};

// The name becomes the last part of the generated test's name, so it may hold only characters
// gtest accepts there.
struct ModeCase {
    const char* name;
    bool recipients;
    const char* title;
};

class AddressBookDialogModes : public AddressBookDialogTest,
                               public ::testing::WithParamInterface<ModeCase> {};

TEST_P(AddressBookDialogModes, ListsShowOnlyWhenChoosingRecipients) {
    make();
    // A showing in the other mode first: each showing decides afresh.
    showIn(!GetParam().recipients);
    dialog->hide();
    showIn(GetParam().recipients);
    EXPECT_EQ(child<QWidget>("PanelTR")->isVisible(), GetParam().recipients);
    EXPECT_EQ(dialog->windowTitle(), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Modes, AddressBookDialogModes,
                         ::testing::Values(ModeCase{"Recipients", true,
                                                    "Sélectionner les destinataires"},
                                           ModeCase{"Book", false, "Carnet d'adresse"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(AddressBookDialogTest, OkSavesTheSortedBookAndClearsTheFlag) {
    writeBook("[Carnet]\nZoé=z@x\n");
    make();
    showIn(false);
    model().setData(model().index(0, 1), "zoe@x");
    // The book has one row, so position 1 is the end and the new row comes after Zoé. The save
    // then has something to sort.
    model().insertRows(1, 1);
    model().setData(model().index(1, 0), "alain");
    model().setData(model().index(1, 1), "a@x");
    ASSERT_TRUE(dialog->book().CarnetModified);

    click("BitBtnOk");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(bookFile(), "[Carnet]\nalain=a@x\nZoé=zoe@x\n");
    EXPECT_FALSE(dialog->book().CarnetModified);
    // The grid must show the order that was saved, since the save sorts the book beneath it.
    EXPECT_EQ(names(), (std::vector<std::string>{"alain", "Zoé"}));
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// The file is unsorted and has blanks around an equal sign. A save would have rewritten both, so
// identical bytes show that nothing was written.
TEST_F(AddressBookDialogTest, OkWithoutChangesLeavesTheFileAsItIs) {
    writeBook("[Carnet]\nZoé = z@x\nalain=a@x\n");
    make();
    showIn(false);
    click("BitBtnOk");
    EXPECT_EQ(bookFile(), "[Carnet]\nZoé = z@x\nalain=a@x\n");
}

TEST_F(AddressBookDialogTest, FailedSaveIsShownAndKeepsTheEdits) {
    // Nothing creates this directory, so the load finds no file and the later save cannot open
    // one.
    root += "/absent";
    make();
    showIn(true);
    model().setData(model().index(0, 0), "Jean");
    model().setData(model().index(0, 1), "j@x");
    click("ButtonTo");

    click("BitBtnOk");
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes.at(0).text.section('\n', 0, 0), "Impossible d'écrire dans " + bookPath());
    EXPECT_FALSE(ui.boxes.at(0).text.section('\n', 1).isEmpty()) << "the cause is under the file";
    EXPECT_EQ(ui.boxes.at(0).caption, "Carnet d'adresse");
    EXPECT_EQ(ui.boxes.at(0).icon, UserInterface::Icon::Error);
    EXPECT_TRUE(dialog->book().CarnetModified);
    // After the failed save the edits stay in memory and still serve the lookups. The recipient
    // texts are stored and the dialog is accepted all the same, so the caller gets the chosen
    // recipients.
    EXPECT_TRUE(dialog->IsKnownSender("j@x"));
    EXPECT_EQ(dialog->RecipientsTo, "Jean");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(AddressBookDialogTest, CancelKeepsTheFileAndTheTexts) {
    writeBook("[Carnet]\nJean=j@x\n");
    make();
    dialog->RecipientsTo = "a@x";
    showIn(true);
    model().setData(model().index(0, 0), "Paul");
    // Adds an entry to the list only. The text is rewritten on OK, so after the cancel it must
    // still be a@x.
    click("ButtonTo");
    click("BitBtn1");
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(bookFile(), "[Carnet]\nJean=j@x\n");
    EXPECT_EQ(dialog->RecipientsTo, "a@x");
    // Cancel does not undo the edits to the book: they stay in memory with the flag raised.
    EXPECT_TRUE(dialog->book().CarnetModified);
}

TEST_F(AddressBookDialogTest, CancelledEditServesTheLookupsUntilTheNextShowing) {
    writeBook("[Carnet]\nJean=j@x\n");
    make();
    showIn(false);
    model().setData(model().index(0, 1), "*@ami.org");
    click("BitBtn1");

    EXPECT_TRUE(dialog->IsKnownSender("Paul <paul@ami.org>"));
    QString output;
    EXPECT_TRUE(dialog->ResolveRecipients("jean", output));
    // The name is found without regard to case, but the output keeps it as typed, "jean", and puts
    // the book's address after it.
    EXPECT_EQ(output, "jean <*@ami.org>");

    // Showing the dialog again reads the file anew, which drops the cancelled edit and its flag.
    showIn(false);
    EXPECT_FALSE(dialog->book().CarnetModified);
    EXPECT_EQ(model().index(0, 1).data().toString(), "j@x");
    EXPECT_FALSE(dialog->IsKnownSender("paul@ami.org"));
    EXPECT_TRUE(dialog->IsKnownSender("j@x"));
}

TEST_F(AddressBookDialogTest, RecipientListsRoundTripThroughTheTexts) {
    make();
    dialog->SelectRecipients = true;
    // The comma inside the quotes belongs to the name, so this text makes two entries, not three.
    dialog->RecipientsTo = "\"Dupont, Jean\" <jd@x>, b@y";
    dialog->RecipientsCopy = " c@z ,";
    dialog->RecipientsCopyCachee = "";
    // exec() returns only when the dialog closes, so the checks are queued to run inside its event
    // loop. The click on OK at their end is what lets exec() return.
    QTimer::singleShot(0, dialog.get(), [this] {
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(entries(list("ListBoxTo")),
                  (std::vector<std::string>{"\"Dupont, Jean\" <jd@x>", "b@y"}));
        EXPECT_EQ(entries(list("ListBoxCopy")), std::vector<std::string>{"c@z"});
        EXPECT_TRUE(entries(list("ListBoxCopyCachee")).empty());
        list("ListBoxCopyCachee")->addItem("d@w");
        click("BitBtnOk");
    });
    EXPECT_EQ(dialog->exec(), QDialog::Accepted);
    // Entries are joined by a bare comma: the blank after the original comma is gone, as are the
    // blanks and the trailing comma of the copy text.
    EXPECT_EQ(dialog->RecipientsTo, "\"Dupont, Jean\" <jd@x>,b@y");
    EXPECT_EQ(dialog->RecipientsCopy, "c@z");
    EXPECT_EQ(dialog->RecipientsCopyCachee, "d@w");
}

// The lists are hidden in this mode but still filled from the texts and read back on OK. That
// trims the entries and drops the empty one: " a@x , ,b@y" becomes "a@x,b@y".
TEST_F(AddressBookDialogTest, OkInBookModeRewritesTheTextsToo) {
    make();
    dialog->RecipientsTo = " a@x , ,b@y";
    showIn(false);
    click("BitBtnOk");
    EXPECT_EQ(dialog->RecipientsTo, "a@x,b@y");
}

// Ties each button to the list it should fill, both by object name.
struct AddCase {
    const char* name;
    const char* button;
    const char* list;
};

class AddressBookDialogAdd : public AddressBookDialogTest,
                             public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddressBookDialogAdd, ButtonAppendsTheCurrentRowsName) {
    writeBook("[Carnet]\nJean=j@x\nMarie=m@x\n");
    make();
    showIn(true);
    setCurrentRow(1);
    click(GetParam().button);
    // A second click adds the name again; the lists do not filter duplicates.
    click(GetParam().button);
    for (const char* name : {"ListBoxTo", "ListBoxCopy", "ListBoxCopyCachee"}) {
        // One side is made a std::string so that the texts are compared and not the two pointers.
        const std::vector<std::string> expected = name == std::string(GetParam().list)
                                                      ? std::vector<std::string>{"Marie", "Marie"}
                                                      : std::vector<std::string>{};
        EXPECT_EQ(entries(list(name)), expected) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, AddressBookDialogAdd,
                         ::testing::Values(AddCase{"To", "ButtonTo", "ListBoxTo"},
                                           AddCase{"Copy", "ButtonCopie", "ListBoxCopy"},
                                           AddCase{"BlindCopy", "ButtonCopieCachee",
                                                   "ListBoxCopyCachee"}),
                         [](const auto& test) { return std::string(test.param.name); });

// With no row in the book the current row is the blank one, whose empty name is added like any
// other.
TEST_F(AddressBookDialogTest, EmptyBookAddsAnEmptyEntry) {
    make();
    showIn(true);
    click("ButtonTo");
    EXPECT_EQ(entries(list("ListBoxTo")), std::vector<std::string>{""});
}

class AddressBookDialogDelete : public AddressBookDialogTest,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(AddressBookDialogDelete, DeleteKeyRemovesTheSelectedEntry) {
    make();
    // All three lists start with the same entries, so a key that reached the wrong list would show
    // in its count.
    dialog->RecipientsTo = dialog->RecipientsCopy = dialog->RecipientsCopyCachee = "a@x,b@y,c@z";
    showIn(true);
    QListWidget* target = list(GetParam());
    target->setCurrentRow(1);
    QTest::keyClick(target, Qt::Key_Delete);
    EXPECT_EQ(entries(target), (std::vector<std::string>{"a@x", "c@z"}));
    for (const char* name : {"ListBoxTo", "ListBoxCopy", "ListBoxCopyCachee"}) {
        if (name != std::string(GetParam())) {
            EXPECT_EQ(list(name)->count(), 3) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, AddressBookDialogDelete,
                         ::testing::Values("ListBoxTo", "ListBoxCopy", "ListBoxCopyCachee"),
                         [](const auto& test) { return std::string(test.param); });

TEST_F(AddressBookDialogTest, MenuRemovesTheEntryPressedOnInItsOwnList) {
    make();
    dialog->RecipientsTo = "a@x,b@y";
    dialog->RecipientsCopy = "c@z,d@w";
    showIn(true);
    // An entry is made current in the other list first, to show that the menu does not act on it.
    list("ListBoxTo")->setCurrentRow(1);
    QListWidget* copy = list("ListBoxCopy");
    // The rectangle is in viewport coordinates, which is why the mouse events go to the viewport
    // and not to the list.
    const QPoint onFirst = copy->visualItemRect(copy->item(0)).center();
    QTest::mousePress(copy->viewport(), Qt::RightButton, {}, onFirst);
    QTest::mouseRelease(copy->viewport(), Qt::RightButton, {}, onFirst);
    EXPECT_EQ(copy->currentRow(), 0);
    // Opens the menu directly for this list. It is closed before its action fires, so the dialog
    // must still know by then which list it was opened on.
    dialog->ListBoxContextPopup(copy, onFirst);
    child<QMenu>("PopupMenuListe")->hide();
    child<QAction>("Supprimer1")->trigger();
    EXPECT_EQ(entries(copy), std::vector<std::string>{"d@w"});
    EXPECT_EQ(entries(list("ListBoxTo")), (std::vector<std::string>{"a@x", "b@y"}));
}

TEST_F(AddressBookDialogTest, GridKeysAddAndRemoveRows) {
    writeBook("[Carnet]\nA=a\nB=b\n");
    make();
    showIn(false);
    QTableView* view = grid();
    setCurrentRow(0);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(view->currentIndex().row(), 1);

    // Down on the last row adds an empty row and moves to it; Escape takes that row back and
    // leaves the dialog open.
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", ""}));
    EXPECT_EQ(view->currentIndex().row(), 2);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(dialog->isVisible());

    setCurrentRow(1);
    // The new row goes before the current one and becomes current itself, so B moves from row 1 to
    // row 2.
    QTest::keyClick(view, Qt::Key_Insert);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "", "B"}));
    EXPECT_EQ(view->currentIndex().row(), 1);
    // Filling the row in makes it permanent, so the Escape at the end of the test has no row to
    // take back.
    model().setData(model().index(1, 0), "C");

    setCurrentRow(0);
    QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "B"}));
    EXPECT_TRUE(dialog->book().CarnetModified);

    // Nothing left to take back: Escape cancels the dialog as usual.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(AddressBookDialogTest, EscapeKeepsAnInsertedRowOnceFilledIn) {
    writeBook("[Carnet]\nA=a\n");
    make();
    showIn(false);
    setCurrentRow(0);
    QTest::keyClick(grid(), Qt::Key_Insert);
    // An address alone is enough to count as filled in; the name stays empty.
    model().setData(model().index(0, 1), "x@y");
    QTest::keyClick(grid(), Qt::Key_Escape);
    EXPECT_EQ(model().rowCount(), 2);
}

TEST_F(AddressBookDialogTest, ImportAppendsTheChosenFile) {
    writeBook("[Carnet]\nJean=j@x\n");
    const QString contacts = TestEnvironment::freshDir("carnet-import") + "/contacts.csv";
    {
        // The inner block closes the file, so its bytes are on disk before the import reads it.
        QFile file(contacts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Nom;Adresse\nalain;a@x\n");
    }
    make();
    showIn(false);
    QString chosen;
    // Replaces the file chooser. The lambda holds chosen by reference: while that is empty the
    // import changes nothing, and once it is set the same button imports the file.
    dialog->chooseImportFile = [&chosen] { return chosen; };
    click("BitBtn2");
    EXPECT_EQ(names(), std::vector<std::string>{"Jean"});
    EXPECT_FALSE(dialog->book().CarnetModified);

    chosen = contacts;
    click("BitBtn2");
    // The heading line of the file makes no row. The new row goes to the end; it is the save on OK
    // that puts alain before Jean.
    EXPECT_EQ(names(), (std::vector<std::string>{"Jean", "alain"}));
    click("BitBtnOk");
    EXPECT_EQ(bookFile(), "[Carnet]\nalain=a@x\nJean=j@x\n");
}

TEST_F(AddressBookDialogTest, LoadCarnetFollowsTheStoreRoot) {
    writeBook("[Carnet]\nJean=j@x\n");
    make();
    // Creating the dialog already loads the book, without any showing.
    EXPECT_EQ(names(), std::vector<std::string>{"Jean"});
    root = TestEnvironment::freshDir("carnet-dialog-autre");
    writeBook("[Carnet]\nMarie=m@x\n");
    dialog->LoadCarnet();
    EXPECT_EQ(names(), std::vector<std::string>{"Marie"});
    EXPECT_TRUE(dialog->IsKnownSender("m@x"));
}

// Compares field by field, so a failure names the field that differs.
void expectLayout(const AddressBookLayoutRecord& actual, const AddressBookLayoutRecord& expected) {
    EXPECT_EQ(actual.Top, expected.Top);
    EXPECT_EQ(actual.Left, expected.Left);
    EXPECT_EQ(actual.Height, expected.Height);
    EXPECT_EQ(actual.Width, expected.Width);
    EXPECT_EQ(actual.CarnetWidth, expected.CarnetWidth);
    EXPECT_EQ(actual.Col0, expected.Col0);
    EXPECT_EQ(actual.Panel1Height, expected.Panel1Height);
    EXPECT_EQ(actual.Panel2Height, expected.Panel2Height);
    EXPECT_EQ(actual.Known, expected.Known);
}

TEST_F(AddressBookDialogTest, KnownLayoutIsAppliedAtCreationAndStoredAtDestruction) {
    // The order is top, left, height, width, then grid width, first column and the two panel
    // heights. Hence the expected position is (30, 40) and the size 800 by 520, each pair turned
    // round.
    const AddressBookLayoutRecord known{40, 30, 520, 800, 300, 120, 100, 110, true};
    layout = known;
    make();
    EXPECT_EQ(dialog->pos(), QPoint(30, 40));
    EXPECT_EQ(dialog->size(), QSize(800, 520));
    EXPECT_EQ(grid()->columnWidth(0), 120);
    // The widths and heights inside the splitters are settled only once the window is laid out,
    // and the two panels need the recipient mode.
    showIn(true);
    EXPECT_EQ(grid()->width(), 300);
    EXPECT_EQ(child<QWidget>("PanelTRT")->height(), 100);
    EXPECT_EQ(child<QWidget>("PanelTRM")->height(), 110);

    // The record is emptied so that the comparison can succeed only if the destructor writes every
    // field again.
    layout = {};
    dialog.reset();
    expectLayout(layout, known);
}

TEST_F(AddressBookDialogTest, LayoutChangedWhileShownIsStored) {
    make();
    showIn(true);
    QSplitter* across = child<QSplitter>("Splitter1");
    const QList<int> sizes = across->sizes();
    // The two parts must keep their sum, or the splitter would share out the difference and 250
    // would not hold. With parts of 420 and 330, the second becomes 500.
    across->setSizes({250, sizes.at(0) + sizes.at(1) - 250});
    grid()->setColumnWidth(0, 90);
    // The dialog is closed before it is destroyed, so the sizes must be stored correctly even when
    // it is no longer visible.
    dialog->close();
    dialog.reset();
    EXPECT_EQ(layout.CarnetWidth, 250);
    EXPECT_EQ(layout.Col0, 90);
    EXPECT_EQ(layout.Panel1Height, 136);
    EXPECT_EQ(layout.Panel2Height, 157);
    EXPECT_TRUE(layout.Known);
}

TEST_F(AddressBookDialogTest, UnknownLayoutStoresTheDesignOne) {
    make();
    const QPoint position = dialog->pos();
    dialog.reset();
    // The dialog was never shown, so the sizes are the design values. The position is taken from
    // the window itself, as the record gave none. The record counts as known from then on.
    expectLayout(layout, {position.y(), position.x(), 488, 757, 420, 197, 136, 157, true});
}

TEST_F(AddressBookDialogTest, TypedDuplicateNameIsRefused) {
    writeBook("[Carnet]\nJean=j@x\nMarie=m@x\n");
    make();
    showIn(false);
    const QModelIndex marie = model().index(1, 0);
    grid()->setCurrentIndex(marie);
    grid()->edit(marie);
    // Opening the editor gives it the focus, which is how the test gets hold of it.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // With the old name selected, the typed letters replace it instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, "jean");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits a Return through the event queue.
    QApplication::processEvents();
    EXPECT_EQ(names(), (std::vector<std::string>{"Jean", "Marie"}));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes.at(0).text, "Ce nom existe déjà dans le carnet");
    EXPECT_FALSE(dialog->book().CarnetModified);
}

} // namespace
