/*
 * Runs the send and receive button of the main window against a scripted POP3 server on the local
 * machine. The click does its work before it returns, so the tests can read the list, the status
 * bar and the button straight after it. To act in the middle of a reception they use the
 * duringEvents hook of the recording interface, which is called while the click is still running.
 * Two further tests set the account's Busy flag by hand to see what the window refuses during a
 * transfer.
 */
#include "MainWindowFixture.h"
#include "ScriptedServer.h"

#include "addressbook/AddressBook.h"

#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

namespace {

class ReceiveCommandTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        openAccount();
        // The sender of the test messages is put in the address book, so that the mail counts as
        // coming from a known sender. The account gets a pointer to the fixture's book, which
        // outlives it because TearDown destroys the window and the core before the members go.
        book.appendRow("Ami", "ami@example.net");
        compte().Carnet = &book;
    }

    QToolButton* button() const {
        return window->findChild<QToolButton*>(QStringLiteral("ButtonSendReceive"));
    }

    AddressBook book;
};

TEST_F(ReceiveCommandTest, ReceivesIntoTheInboxShownAndGivesTheButtonBack) {
    ScriptedServer::Pop3Mailbox box;
    box.user = "jean";
    box.password = "";
    box.messages = {
        "From: Ami <ami@example.net>\r\nSubject: Salut\r\nMessage-ID: <s@x>\r\n\r\nHey\r\n"};
    ScriptedServer pop3({ScriptedServer::pop3(box)});
    // The server chooses its port at run time, so the account can be given its address only after
    // the server has been built.
    compte().SetServeurPop3(QStringLiteral("127.0.0.1:%1").arg(pop3.port()));
    // Starts from another folder so that the return to the inbox, row 0, is the work of the
    // command.
    window->folderPane()->setCurrentRow(2);
    window->ButtonSendReceiveClick();
    EXPECT_EQ(window->folderPane()->currentRow(), 0);
    EXPECT_EQ(window->selectedFolder(), "Réception");
    ASSERT_EQ(grid().messageRowCount(), 1);
    EXPECT_EQ(grid().cell(0, 2), "Salut");
    EXPECT_EQ(grid().rowStyle(0).color, compte().NewMailFont.color);
    EXPECT_TRUE(button()->isEnabled());
    // A depth of 0 means that each start of the busy state was matched by an end.
    EXPECT_EQ(ui.busyDepth, 0);
    // The window says what the reception did, and its bars are empty again.
    EXPECT_EQ(window->findChild<QStatusBar*>(QStringLiteral("StatusBar1"))->currentMessage(),
              "1 message reçu");
    for (const char* name : {"ProgressBarStep", "ProgressBarFile"}) {
        EXPECT_EQ(window->findChild<QProgressBar*>(QString::fromLatin1(name))->value(), 0) << name;
    }

    // Leaving the folder and coming back replaces the row made by the reception with one read from
    // disk, which proves that the message was stored.
    window->folderPane()->setCurrentRow(1);
    window->folderPane()->setCurrentRow(0);
    ASSERT_EQ(grid().messageRowCount(), 1) << "listed again from its file";
    EXPECT_EQ(grid().cell(0, 2), "Salut");
}

// While a reception runs the button reads "Arrêter" and stops it after the
// message in hand.
TEST_F(ReceiveCommandTest, TheButtonStopsARunningReception) {
    ScriptedServer::Pop3Mailbox box;
    box.user = "jean";
    box.password = "";
    for (const char* id : {"un", "deux", "trois"}) {
        box.messages.append("From: Ami <ami@example.net>\r\nSubject: " + QByteArray(id) +
                            "\r\nMessage-ID: <" + id + "@x>\r\n\r\nHey\r\n");
    }
    ScriptedServer pop3({ScriptedServer::pop3(box)});
    compte().SetServeurPop3(QStringLiteral("127.0.0.1:%1").arg(pop3.port()));
    QStringList captions;
    ui.duringEvents = [&] {
        captions.append(button()->text());
        // Stopped once the first message is stored, whether or not its row
        // has reached the view yet.
        if (grid().messageRowCount() + grid().heldArrivals() == 1 && button()->isEnabled()) {
            // This click comes from inside the outer one, as when a user presses the button during
            // a reception, and asks it to stop. The check that the button is enabled keeps the
            // hook from clicking while it is disabled.
            window->ButtonSendReceiveClick();
        }
    };
    window->ButtonSendReceiveClick();
    // The hook captures local variables by reference, so it is removed before they go out of
    // scope.
    ui.duringEvents = nullptr;
    // The server's record is read once the session is over. "TOP 2 0" must be absent, so the
    // second message was not even looked at, and the session must still end with a proper QUIT.
    ASSERT_TRUE(pop3.waitUntilDone());
    EXPECT_EQ(grid().messageRowCount(), 1);
    EXPECT_EQ(pop3.lines().last(), "QUIT");
    EXPECT_FALSE(pop3.lines().contains("TOP 2 0"));
    EXPECT_TRUE(captions.contains("Arrêter"));
    EXPECT_EQ(button()->text(), "Recevoir");
    EXPECT_TRUE(button()->isEnabled());
    EXPECT_FALSE(compte().Busy);
}

TEST_F(ReceiveCommandTest, DoesNothingWhileATransferRuns) {
    // The flag is set by hand to imitate a running transfer. The click must return without a box
    // and without entering the busy state.
    compte().Busy = true;
    window->ButtonSendReceiveClick();
    compte().Busy = false;
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_TRUE(button()->isEnabled());
}

TEST_F(ReceiveCommandTest, TheWindowStaysOpenWhileATransferRuns) {
    compte().Busy = true;
    // Unlike the button, a refused close tells the user why: one box is recorded. The second
    // close, with the flag cleared, shows that the refusal does not last.
    EXPECT_FALSE(window->close());
    compte().Busy = false;
    EXPECT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(window->close());
}

} // namespace
