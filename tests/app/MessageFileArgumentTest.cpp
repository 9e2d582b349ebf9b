/*
 * Checks what the main window does with a message file that lies outside the mail store. The
 * sample message is written to a fresh folder, OpenMessageFile is called on it, and the window
 * that results is found among the main window's children. A failure shows up as a false return and
 * a box recorded by the fixture's interface object.
 */
#include "MainWindowFixture.h"
#include "TestEnvironment.h"

#include "message/gui/MessageEditor.h"
#include "message/gui/TRichDialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>

namespace {

const QByteArray OutsideMessage = TestEnvironment::sample("multipart-text-and-attachment.eml");

// `tervane FILE.eml` on the main window of a first start: no account open.
class MessageFileArgumentTest : public MainWindowFixture {
protected:
    QString writeOutsideMessage() {
        const QString path =
            TestEnvironment::freshDir("Téléchargements de Zoé") + "/lettre du dehors.eml";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(OutsideMessage);
        return path;
    }

    // Gives null for no window and also for several, so a non-null result proves there is exactly
    // one.
    TRichDialog* onlyMessageWindow() {
        const QList<TRichDialog*> windows = window->findChildren<TRichDialog*>();
        return windows.size() == 1 ? windows[0] : nullptr;
    }
};

TEST_F(MessageFileArgumentTest, AFileOutsideTheStoreOpensInViewMode) {
    ASSERT_TRUE(compte().AccountDir.isEmpty());
    ASSERT_TRUE(window->OpenMessageFile(writeOutsideMessage()));
    // QPointer turns null when the dialog is deleted, which the end of the test relies on.
    QPointer<TRichDialog> shown = onlyMessageWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->mode(), TRichDialog::ModeView);
    EXPECT_FALSE(shown->editable());
    EXPECT_EQ(shown->findChild<QLineEdit*>("EditObjet")->text(), "Lettre du dehors");
    EXPECT_TRUE(shown->editor()->toPlainText().contains("Bonjour du dehors"));
    EXPECT_EQ(shown->attachmentEntries(), QStringList{"note.txt"});
    // In no folder of an account: no reply or forward from it.
    EXPECT_FALSE(shown->findChild<QAction*>("ToolButtonRepondre")->isVisible());
    EXPECT_FALSE(shown->findChild<QAction*>("ToolButtonTransferer")->isVisible());
    // No account, so no account's "temp": the user's private runtime folder.
    const QString tempDir = shown->messageTempDir();
    EXPECT_TRUE(tempDir.startsWith(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/tervane/"))
        << tempDir.toStdString();
    // The attachment is already a real file on disk while the window is open.
    EXPECT_TRUE(QFile::exists(shown->attachmentPath("note.txt")));
    EXPECT_TRUE(ui.boxes.isEmpty());

    shown->close();
    // Closing only schedules the deletion, and no event loop runs here to carry it out, so the
    // pending deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    EXPECT_FALSE(QFile::exists(tempDir));
}

TEST_F(MessageFileArgumentTest, WithAnAccountOpenItsTempFolderIsUsed) {
    openAccount();
    ASSERT_TRUE(window->OpenMessageFile(writeOutsideMessage()));
    TRichDialog* shown = onlyMessageWindow();
    ASSERT_NE(shown, nullptr);
    // The trailing slash makes sure the folder lies inside TempDir and does not merely begin with
    // the same letters.
    EXPECT_TRUE(shown->messageTempDir().startsWith(compte().TempDir + '/'));
    EXPECT_EQ(shown->findChild<QLineEdit*>("EditObjet")->text(), "Lettre du dehors");
}

TEST_F(MessageFileArgumentTest, AMissingOrUnreadableFileIsSaidInABox) {
    EXPECT_FALSE(window->OpenMessageFile("/nulle/part/lettre.eml"));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.contains("/nulle/part/lettre.eml"));
    EXPECT_EQ(ui.boxes[0].caption, "Lecture du message");
    EXPECT_EQ(onlyMessageWindow(), nullptr);

    // A folder exists but is no readable message. Its box adds to the earlier one, hence a count
    // of 2.
    const QString dir = TestEnvironment::freshDir("dossier");
    EXPECT_FALSE(window->OpenMessageFile(dir));
    EXPECT_EQ(ui.boxes.size(), 2);
}

} // namespace
