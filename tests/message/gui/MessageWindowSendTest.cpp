/*
 * Drives the compose window through saving, sending, closing and picking recipients, and judges
 * the outcome by the message files left in the Brouillons and Envoyés folders. The tests start
 * from composed() or a new window, call the button handlers directly, and let a recording
 * transport and a recording user interface stand in for the mail server and the message boxes. A
 * window that closes deletes itself later, so the tests hold it in a QPointer and run
 * flushDeletes() before asking whether it is gone. Two parameterised classes derive from the plain
 * one, one for how a send ends and one for how the closing question is answered.
 */
#include "MessageWindowFixture.h"

#include "addressbook/gui/TAdresseDial.h"

#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>

namespace {

class MessageWindowSendTest : public MessageWindowFixture {
protected:
    // A new message to bob with a subject and a line of text.
    TRichDialog* composed(const QString& to = QStringLiteral("bob@example.org")) {
        // The window is left unsaved and with its editor focused, so a test can go on typing at
        // the end of the text. The accents in the subject and the body are deliberate: the charset
        // and encoded subject checks depend on them.
        TRichDialog* window = newWindow();
        EXPECT_TRUE(window->OpenNew());
        field(window, "EditTo")->setText(to);
        type(field(window, "EditObjet"), "Café");
        window->editor()->setFocus();
        type(window->editor(), "Bonjour été");
        return window;
    }

    // The cast is not checked at run time, so it holds only while the account's Smtp really is a
    // RecordingSubmission.
    RecordingSubmission* transport() {
        return static_cast<RecordingSubmission*>(compte().Smtp.get());
    }

    QByteArray draftBytes() {
        const QStringList drafts = filesIn("Brouillons");
        EXPECT_EQ(drafts.size(), 1);
        // With no draft at all, value(0) is an empty string and the path names the folder itself;
        // opening that fails and the caller gets an empty array rather than a crash.
        QFile file(compte().FolderPath("Brouillons") + '/' + drafts.value(0));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(MessageWindowSendTest, SavingTwiceLeavesOneDraftInUtf8) {
    TRichDialog* window = composed();
    EXPECT_TRUE(window->changedSinceSave());
    ASSERT_TRUE(window->ToolButtonEnregistrerClick());
    EXPECT_FALSE(window->changedSinceSave());
    // savedKey() is the draft's file name without its extension, which is how the window and the
    // stored file are tied together.
    ASSERT_EQ(filesIn("Brouillons"), QStringList{window->savedKey() + ".eml"});
    QTest::keyClicks(window->editor(), " encore");
    ASSERT_TRUE(window->ToolButtonEnregistrerClick());
    // The key is read again after the second save. The check therefore asks for a single file
    // under the window's current key, and does not require the key to have stayed the same.
    EXPECT_EQ(filesIn("Brouillons"), QStringList{window->savedKey() + ".eml"});
    EXPECT_TRUE(draftBytes().toLower().contains("charset=utf-8"));

    // Modified again in a window of its own, it is still one draft.
    MailMessage row;
    ASSERT_TRUE(row.loadFromFile(
        compte().FolderPath("Brouillons") + '/' + filesIn("Brouillons").value(0), true));
    // The message was read straight from its file, so its key is filled in from the first window.
    // OpenModify gets it this way and can tell which stored draft the new window is editing.
    row.storeKey = window->savedKey();
    TRichDialog* again = newWindow();
    ASSERT_TRUE(again->OpenModify("Brouillons", row));
    EXPECT_EQ(field(again, "EditObjet")->text(), "Café");
    EXPECT_TRUE(again->editor()->toPlainText().contains("Bonjour été encore"));
    field(again, "EditObjet")->setText("Thé");
    ASSERT_TRUE(again->ToolButtonEnregistrerClick());
    // The count comes first because the next load takes whichever file is at index 0; with two
    // drafts the subject check could read the wrong one.
    ASSERT_EQ(filesIn("Brouillons").size(), 1);
    MailMessage stored;
    ASSERT_TRUE(stored.loadFromFile(
        compte().FolderPath("Brouillons") + '/' + filesIn("Brouillons").value(0), true));
    EXPECT_EQ(stored.subject, "Thé");
}

struct SendCase {
    const char* name;
    // What the transport replies, in order. The delivered case leaves the list empty, so an
    // unscripted send counts as accepted.
    QList<RecordingSubmission::Answer> answers;
    bool closes;
    int drafts;
    int sent;
    // Compared only when the window stays open, so the empty text of the delivered case is never
    // looked at.
    const char* status;
};

class MessageWindowSendOutcomeTest : public MessageWindowSendTest,
                                     public ::testing::WithParamInterface<SendCase> {};

TEST_P(MessageWindowSendOutcomeTest, TheMessageIsStoredFirstAndTheOutcomeDecidesTheRest) {
    const SendCase& c = GetParam();
    smtp->sendAnswers = c.answers;
    // A raw pointer would dangle in the case where the window closes; the QPointer turns null
    // instead, and isNull() becomes the test for a closed window.
    QPointer<TRichDialog> window = composed();
    window->BitBtnEnvoyerClick();
    flushDeletes();

    ASSERT_EQ(smtp->sends().size(), 1);
    EXPECT_EQ(smtp->sends()[0].recipients, QStringList{"bob@example.org"});
    // "Café" is not ASCII, so the subject header has to go out as a MIME encoded word, which
    // begins with "=?".
    EXPECT_TRUE(smtp->sends()[0].message.contains("Subject: =?"));
    EXPECT_EQ(filesIn("Brouillons").size(), c.drafts);
    EXPECT_EQ(filesIn("Envoyés").size(), c.sent);
    EXPECT_EQ(window.isNull(), c.closes);
    // The progress bar belongs to the window and dies with it, so a pointer kept in the account
    // would outlive its target.
    EXPECT_EQ(compte().FileProgress, nullptr) << "the bar is the window's: the account lets go";
    // The window may be touched only in this branch; in the other it has been deleted.
    if (!c.closes) {
        EXPECT_EQ(status(window), QString::fromUtf8(c.status));
        EXPECT_TRUE(child<QProgressBar>(window, "ProgressBar1")->isVisible());
        EXPECT_TRUE(action(window, "ToolButtonEnvoyer")->isEnabled());
        EXPECT_FALSE(action(window, "ToolButtonStop")->isVisible());
        // The draft left by the failed send is the one the window still knows by its key, so a
        // later save concerns that same message.
        EXPECT_EQ(filesIn("Brouillons"), QStringList{window->savedKey() + ".eml"});
    }
}

// Delivered: the stored message ends up as 0 drafts and 1 sent copy, and the window closes.
// Refused: the 550 reply leaves 1 draft and 0 sent copies, and the window stays open showing
// "Envoi echec".
INSTANTIATE_TEST_SUITE_P(Outcomes, MessageWindowSendOutcomeTest,
                         ::testing::Values(SendCase{"Delivered", {}, true, 0, 1, ""},
                                           SendCase{"Refused",
                                                    {{QStringLiteral("550 boîte inconnue"), false}},
                                                    false,
                                                    1,
                                                    0,
                                                    "Envoi echec"}),
                         [](const ::testing::TestParamInfo<SendCase>& row) {
                             // GoogleTest builds the test's name from this, so each row needs a
                             // distinct name made of letters, digits or underscores.
                             return std::string(row.param.name);
                         });

TEST_F(MessageWindowSendTest, AnEmptyToIsRefusedAndNothingIsStored) {
    TRichDialog* window = composed(QString());
    // A copy recipient is present, so the refusal can only come from the empty To field and not
    // from a message without any recipient.
    field(window, "EditCopie")->setText("paul@example.org");
    window->BitBtnEnvoyerClick();
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text, "Vous devez indiquez un destinataire");
    EXPECT_EQ(ui.boxes[0].caption, "Envoi impossible");
    EXPECT_EQ(ui.boxes[0].icon, UserInterface::Icon::Warning);
    // No draft and no transport call: the recipient check comes before both storing and sending.
    EXPECT_TRUE(filesIn("Brouillons").isEmpty());
    EXPECT_TRUE(smtp->calls.isEmpty());
}

TEST_F(MessageWindowSendTest, WhileAnotherTransferRunsTheClickDoesNothing) {
    TRichDialog* window = composed();
    // The flag is raised by hand in place of a real transfer, and lowered again as soon as the
    // click has returned.
    compte().Busy = true;
    window->BitBtnEnvoyerClick();
    compte().Busy = false;
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_TRUE(filesIn("Brouillons").isEmpty());
    EXPECT_TRUE(smtp->calls.isEmpty());
}

TEST_F(MessageWindowSendTest, AnUnknownRecipientNameStoresTheMessageWithoutSendingIt) {
    // This is a bare name without an "@", so it has to be looked up before there is an address to
    // send to.
    QPointer<TRichDialog> window = composed(QStringLiteral("Personne"));
    window->BitBtnEnvoyerClick();
    flushDeletes();
    ASSERT_FALSE(window.isNull());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].text.contains("Personne introuvable"))
        << ui.boxes[0].text.toStdString();
    // The lookup fails after the message was stored but before the transport is used: one draft,
    // no calls.
    EXPECT_EQ(filesIn("Brouillons").size(), 1);
    EXPECT_TRUE(smtp->calls.isEmpty());
}

TEST_F(MessageWindowSendTest, ASentMessageThatCouldNotBeFiledKeepsItsDraft) {
    const QString sent = compte().FolderPath("Envoyés");
    // The folder must go first, since a file cannot take the name of an existing directory. With a
    // plain file there, the copy for Envoyés cannot be written although the send itself succeeds.
    ASSERT_TRUE(QDir(sent).removeRecursively());
    QFile blocker(sent);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder was
    blocker.close();
    QPointer<TRichDialog> window = composed();
    window->BitBtnEnvoyerClick();
    flushDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(smtp->sends().size(), 1);
    EXPECT_EQ(filesIn("Brouillons").size(), 1);
    ASSERT_FALSE(ui.boxes.isEmpty());
    // Only the last box is compared, so other boxes may come before this one.
    EXPECT_EQ(ui.boxes.last().text, "Le message est envoyé ; sa copie reste dans Brouillons.");
}

TEST_F(MessageWindowSendTest, ClosingDuringASendIsRefusedAndStopIsTheWayOut) {
    // The true makes the transport hold the send open instead of answering, which gives the timer
    // below a send to interrupt.
    smtp->sendAnswers = {{QString(), true}};
    QPointer<TRichDialog> window = composed();
    // Both flags start at the value that fails the checks below, so a callback that never got to
    // act cannot pass unnoticed.
    bool closed = true;
    bool stopShown = false;
    QTimer during;
    during.setInterval(5);
    QObject::connect(&during, &QTimer::timeout, [&] {
        // The click blocks the test but keeps events running, so this polls every 5 ms until the
        // window is sending and the transport is really holding. Acting earlier would test a send
        // that has not begun.
        if (!window->sending() || !transport()->holding()) {
            return;
        }
        // Stopped before anything else, so that the events run by the calls below cannot start the
        // sequence a second time.
        during.stop();
        stopShown = action(window, "ToolButtonStop")->isVisible();
        closed = window->close();
        // The held send ends only through this stop; without it the click that started the send
        // would not return.
        window->ToolButtonStopClick();
    });
    during.start();
    window->BitBtnEnvoyerClick(); // returns once the stop ended the send
    flushDeletes();

    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(closed);
    EXPECT_TRUE(stopShown);
    EXPECT_FALSE(window->sending());
    EXPECT_EQ(status(window), "Envoi echec");
    EXPECT_EQ(filesIn("Brouillons").size(), 1);
    EXPECT_TRUE(window->close()) << "stored at the send: nothing to ask";
}

struct CloseCase {
    const char* name;
    bool edited;
    // What the replaced question returns. The unchanged window uses Cancel, which would keep it
    // open if the question were asked by mistake.
    TRichDialog::DraftAnswer answer;
    bool closes;
    int drafts;
};

class MessageWindowCloseTest : public MessageWindowSendTest,
                               public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MessageWindowCloseTest, AChangedWindowAsksWhetherToSaveTheDraft) {
    const CloseCase& c = GetParam();
    QPointer<TRichDialog> window = newWindow();
    ASSERT_TRUE(window->OpenNew());
    if (c.edited) {
        QTest::keyClicks(field(window, "EditObjet"), "Brouillon");
    }
    int asked = 0;
    // Replaces the real question, which would wait for a user, and counts how often it is put.
    window->askSaveDraft = [&] {
        ++asked;
        return c.answer;
    };
    EXPECT_EQ(window->close(), c.closes);
    flushDeletes();
    EXPECT_EQ(asked, c.edited ? 1 : 0);
    EXPECT_EQ(window.isNull(), c.closes);
    EXPECT_EQ(filesIn("Brouillons").size(), c.drafts);
}

// Only an edited window asks. Save closes it and leaves 1 draft, Discard closes it and leaves 0,
// and Cancel keeps it open with nothing stored.
INSTANTIATE_TEST_SUITE_P(
    Answers, MessageWindowCloseTest,
    ::testing::Values(CloseCase{"Unchanged", false, TRichDialog::DraftAnswer::Cancel, true, 0},
                      CloseCase{"Oui", true, TRichDialog::DraftAnswer::Save, true, 1},
                      CloseCase{"Non", true, TRichDialog::DraftAnswer::Discard, true, 0},
                      CloseCase{"Annuler", true, TRichDialog::DraftAnswer::Cancel, false, 0}),
    [](const ::testing::TestParamInfo<CloseCase>& row) { return std::string(row.param.name); });

TEST_F(MessageWindowSendTest, RecipientsComeBackFromTheAddressBookOnlyOnOk) {
    AddressBookLayoutRecord layout;
    // The test needs to reach into the address dialog, so it makes its own and builds the window
    // by hand around it instead of using newWindow().
    TAdresseDial dial(&ui, core->Carnet, layout);
    auto* window = new TRichDialog(*core, &ui, geometry, &dial);
    // A path with no library behind it keeps the spelling checker out of this test, whether or not
    // Aspell is installed.
    window->aspellLibrary = storeRoot + "/no-aspell/libaspell.so.15";
    windows.append(window);
    ASSERT_TRUE(window->OpenNew());
    field(window, "EditTo")->setText("a@example.org");
    field(window, "EditCopieCachee")->setText("c@example.org");

    const auto pickThen = [&](bool ok) {
        // Queued before the dialog opens, because the click below does not return until the dialog
        // is closed. The timer fires inside the dialog's own event loop, adds a name and ends it.
        QTimer::singleShot(0, &dial, [&dial, ok] {
            dial.findChild<QListWidget*>("ListBoxTo")->addItem("Zoé");
            if (ok) {
                dial.BitBtnOkClick();
            } else {
                dial.reject();
            }
        });
        window->BitBtnAdresseClick();
    };
    pickThen(false);
    EXPECT_EQ(field(window, "EditTo")->text(), "a@example.org");
    pickThen(true);
    // One "Zoé", not two: the name added in the cancelled round is gone when the dialog opens
    // again, and the address typed by hand is kept in front of the new one.
    EXPECT_EQ(field(window, "EditTo")->text(), "a@example.org,Zoé");
    EXPECT_EQ(field(window, "EditCopieCachee")->text(), "c@example.org");
    EXPECT_TRUE(window->changedSinceSave());
}

} // namespace
