// What a user without a mouse meets: Tab leaves the message list for the
// next control, and every control a screen reader lands on has a name.

#include "MainWindowFixture.h"
#include "UnnamedControls.h"

#include "account/gui/TParam.h"
#include "addressbook/gui/TAdresseDial.h"
#include "console/gui/RejectionLogViewer.h"
#include "console/gui/TconsoleDial.h"
#include "desktop/gui/TAboutBox.h"

#include <QApplication>
#include <QComboBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

namespace {

// Has no SetUp of its own: the tests that need an open account call openAccount() themselves.
class ScreenReaderAndKeyboardTest : public MainWindowFixture {};

TEST_F(ScreenReaderAndKeyboardTest, TheMainWindowNamesItsPartsAndEveryControl) {
    openAccount();
    // Object name beside the expected accessible name, for parts that carry no caption of their
    // own to be read aloud.
    const struct {
        const char* objectName;
        const char* name;
    } parts[] = {
        {"ListView1", "Dossiers"},
        {"MessageGrid", "Messages"},
        {"ProgressBarFile", "Progression du message en cours"},
        {"ProgressBarStep", "Progression de la réception"},
        {"StatusBar1", "Ligne d'état"},
    };
    for (const auto& part : parts) {
        QWidget* widget = window->findChild<QWidget*>(part.objectName);
        // ASSERT stops at a missing widget, since the next line would dereference a null pointer.
        // The object name is streamed so that a failure tells which of the five parts it was.
        ASSERT_NE(widget, nullptr) << part.objectName;
        EXPECT_EQ(widget->accessibleName(), QString::fromUtf8(part.name)) << part.objectName;
    }
    // The names are joined and compared with an empty string rather than counted, so a failure
    // prints which controls lack a name.
    EXPECT_EQ(unnamedControls(window.get()).join(", ").toStdString(), "");
}

TEST_F(ScreenReaderAndKeyboardTest, EveryFieldOfTheSettingsAndTheBookIsNamed) {
    // The dialog is built but never shown: accessible names can be read from hidden widgets, and
    // the save callback has nothing to do.
    TParam settings(
        compte(), ui, [] {}, window.get());
    EXPECT_EQ(unnamedControls(&settings).join(", ").toStdString(), "");
    AddressBookLayoutRecord layout;
    TAdresseDial book(&ui, window->core().Carnet, layout, window.get());
    EXPECT_EQ(unnamedControls(&book).join(", ").toStdString(), "");
}

// The test program has no help page: each F1 is answered by the box that
// says so, where nothing at all would happen without the key.
TEST_F(ScreenReaderAndKeyboardTest, F1InTheSettingsAndTheBookAsksForTheirHelp) {
    TParam settings(
        compte(), ui, [] {}, window.get());
    AddressBookLayoutRecord layout;
    TAdresseDial book(&ui, window->core().Carnet, layout, window.get());
    // Counts the boxes expected so far. It is raised before each comparison, so the first dialog
    // must bring the total to 1 and the second to 2: one box for each key press, neither none nor
    // two.
    int boxes = 0;
    for (QWidget* dialog : std::initializer_list<QWidget*>{&settings, &book}) {
        dialog->show();
        // The key is sent once the window is really on screen, since showing it is not finished
        // when show() returns.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QTest::keyClick(dialog, Qt::Key_F1);
        ASSERT_EQ(ui.boxes.size(), ++boxes) << dialog->metaObject()->className();
        EXPECT_EQ(ui.boxes.last().caption, "Aide");
        // Hidden before the next dialog is shown, so that the two are not open together when the
        // key is pressed.
        dialog->hide();
    }
}

TEST_F(ScreenReaderAndKeyboardTest, TheSmallerWindowsNameEveryControl) {
    TconsoleDial console(window->core().MainConsole, window.get());
    TAboutBox about(window.get());
    RejectionLogViewer rejections(window.get());
    // These windows share no class but QWidget, which is enough for the check. The class name is
    // streamed because a missing name alone would not tell which window it came from.
    for (QWidget* dialog : std::initializer_list<QWidget*>{&console, &about, &rejections}) {
        EXPECT_EQ(unnamedControls(dialog).join(", ").toStdString(), "")
            << dialog->metaObject()->className();
    }
}

TEST_F(ScreenReaderAndKeyboardTest, TabLeavesTheMessageListForTheNextControl) {
    openAccount();
    // Two messages are needed: with a single row, a Tab that moved down the list would have no
    // next message to go to and the test would show less.
    for (const char* id : {"a@x", "b@x"}) {
        addMessage("Réception", id, id, "ami@example.net", QDateTime({2020, 1, 2}, {10, 0}));
    }
    // The inbox was listed before the files were written, so it has to be left and selected again.
    window->folderPane()->setCurrentRow(1);
    window->folderPane()->setCurrentRow(0);
    QTableView* list = window->messageGrid();
    ASSERT_EQ(grid().messageRowCount(), 2);
    window->activateWindow();
    // A widget has the keyboard focus only while its window is the active one. Without this wait
    // the hasFocus() check below could fail for reasons that have nothing to do with Tab.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    list->setFocus();
    // Starts on the first cell, from which a table's usual Tab handling would step to the next
    // cell and keep the focus in the list.
    list->setCurrentIndex(grid().index(0, 0));
    ASSERT_TRUE(list->hasFocus());

    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(list->currentIndex(), grid().index(0, 0)) << "the current cell stays";
    EXPECT_FALSE(list->hasFocus());
    // Losing the focus is not enough: it must have gone to another widget, or the keyboard user
    // would be left nowhere.
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

} // namespace
