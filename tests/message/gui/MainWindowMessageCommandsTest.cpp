/*
 * Drives the main window's message commands and checks which message windows they open, in which
 * mode, and what stays on disk afterwards. A test opens the account, puts messages into a folder,
 * selects a row and calls a command's handler directly; the window that results is then looked up
 * among the children of the main window. Closing has to be followed by a flush of deferred
 * deletions, since a closed window is still found as a child until it is really deleted.
 */
#include "../../app/MainWindowFixture.h"

#include "message/gui/TRichDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace {

class MainWindowMessageCommandsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        window->setMessageWindowParts(nullptr, MessageWindowGeometry);
    }

    QList<TRichDialog*> messageWindows() const { return window->findChildren<TRichDialog*>(); }

    // Shows a folder and selects the row of the message with that id.
    void selectMessage(int folderRow, const QString& id) {
        // Another folder first: the folder shown is listed again.
        window->folderPane()->setCurrentRow(folderRow == 1 ? 0 : 1);
        // With folderRow 2 the pane goes to 1 and then to 2, with folderRow 1 to 0 and then to 1,
        // so the row set here differs from the one just shown.
        window->folderPane()->setCurrentRow(folderRow);
        // A row may have no message, hence the null test before its id is read.
        for (int r = 0; r < grid().rowCount(); ++r) {
            if (grid().message(r) && grid().message(r)->messageId == id) {
                window->messageGrid()->setCurrentIndex(grid().index(r, 0));
                return;
            }
        }
        // FAIL returns from this helper only; the calling test is marked as failed but runs on
        // with whatever row was current.
        FAIL() << "no row for " << id.toStdString();
    }

    // The count is an EXPECT because an ASSERT cannot return a value. With no window open,
    // value(0) gives null, so callers assert the pointer before using it.
    TRichDialog* onlyWindow() {
        const QList<TRichDialog*> open = messageWindows();
        EXPECT_EQ(open.size(), 1);
        return open.value(0);
    }

    void closeAll() {
        for (TRichDialog* w : messageWindows()) {
            w->close();
        }
        // WA_DeleteOnClose only posts the deletion. Sending the DeferredDelete events here carries
        // it out at once, without waiting for an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(MainWindowMessageCommandsTest, EcrireOpensANewMessageOnlyWithAnOpenAccount) {
    window->BitBtnEcrireClick();
    EXPECT_TRUE(messageWindows().isEmpty());

    openAccount();
    window->BitBtnEcrireClick();
    TRichDialog* message = onlyWindow();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->mode(), TRichDialog::ModeNew);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->isWindow()) << "non-modal, a window of its own";
    EXPECT_FALSE(message->isModal());
    EXPECT_TRUE(message->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(message->findChild<QLineEdit*>("EditFrom")->text(), "<jean@example.org>");
    closeAll();
    EXPECT_TRUE(messageWindows().isEmpty());
}

struct RowCase {
    const char* name;
    int folderRow; // 0 "Réception", 2 "Brouillons"
    // A pointer to member, so that one test body can call different handlers on the main window.
    void (TDialMain::*command)();
    TRichDialog::Mode mode;
};

class MainWindowRowCommandTest : public MainWindowMessageCommandsTest,
                                 public ::testing::WithParamInterface<RowCase> {};

TEST_P(MainWindowRowCommandTest, TheSelectedRowOpensInTheCommandsMode) {
    const RowCase& c = GetParam();
    openAccount();
    // The name comes from the pane itself, so the message is stored in the very folder whose row
    // is selected next, for row 0 as for row 2.
    const QString folder = window->folderPane()->item(c.folderRow)->text();
    addMessage(folder, "ligne@example.net", "Sujet", "Alice <alice@example.net>",
               QDateTime({2024, 2, 3}, {10, 0}));
    selectMessage(c.folderRow, "ligne@example.net");
    (window.get()->*c.command)();
    TRichDialog* message = onlyWindow();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->mode(), c.mode);
    EXPECT_EQ(message->workMessage()->subject, "Sujet") << "the whole file was read";
    closeAll();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MainWindowRowCommandTest,
    ::testing::Values(
        RowCase{"VoirInReception", 0, &TDialMain::StringGrid1DblClick, TRichDialog::ModeView},
        RowCase{"VoirInBrouillons", 2, &TDialMain::StringGrid1DblClick, TRichDialog::ModeModify},
        RowCase{"Repondre", 0, &TDialMain::Rpondre1Click, TRichDialog::ModeReply},
        RowCase{"Transferer", 0, &TDialMain::Transfrer1Click, TRichDialog::ModeForward}),
    [](const ::testing::TestParamInfo<RowCase>& row) { return std::string(row.param.name); });

// The end of the session (SIGTERM): nobody is there to answer "save the
// draft?", so a message being written that changed is saved without asking;
// one that did not change, or that is only read, writes nothing.
TEST_F(MainWindowMessageCommandsTest, AnEndingProgramKeepsTheChangedMessagesAsDrafts) {
    openAccount();
    addMessage("Réception", "lu@example.net", "Lu", "ami@example.net",
               QDateTime::currentDateTime());
    window->BitBtnEcrireClick();
    TRichDialog* written = onlyWindow();
    ASSERT_NE(written, nullptr);
    // Typing through key events makes this the one window whose content changed.
    QTest::keyClicks(written->findChild<QLineEdit*>("EditObjet"), "Pas fini");
    window->BitBtnEcrireClick(); // left untouched
    selectMessage(0, "lu@example.net");
    window->StringGrid1DblClick(); // only read
    ASSERT_EQ(messageWindows().size(), 3);

    window->SaveMessagesBeforeExit();
    const QStringList drafts = QDir(compte().FolderPath("Brouillons")).entryList(QDir::Files);
    // Three windows are open but one draft is expected: neither the untouched new message nor the
    // one being read may leave a file.
    ASSERT_EQ(drafts.size(), 1);
    MailMessage draft;
    ASSERT_TRUE(draft.loadFromFile(compte().FolderPath("Brouillons") + '/' + drafts[0], true));
    EXPECT_EQ(draft.subject, "Pas fini");
    EXPECT_TRUE(ui.questions.isEmpty()) << "nothing asked";
}

TEST_F(MainWindowMessageCommandsTest, OpeningTheAccountRemovesTemporaryFoldersLeftByAnEarlierRun) {
    openAccount();
    const QString left = compte().TempDir + "/2020_01_01_00_00_00-abandonné";
    ASSERT_TRUE(QDir().mkpath(left));
    // With a file inside, the folder goes only if its content is removed too.
    QFile(left + "/piece.txt").open(QIODevice::WriteOnly);
    window->BitBtnEcrireClick();
    TRichDialog* message = onlyWindow();
    ASSERT_NE(message, nullptr);
    const QString living = message->messageTempDir();
    ASSERT_TRUE(QFileInfo::exists(living));

    // Two temporary folders exist now: one that no window uses, and one that belongs to the open
    // message. Opening the account file has to tell them apart.
    window->OpenChosenAccountFile(storeRoot + "/jean.tev");
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(living)) << "an open window's folder stays";
    closeAll();
    EXPECT_FALSE(QFileInfo::exists(living));
}

} // namespace
