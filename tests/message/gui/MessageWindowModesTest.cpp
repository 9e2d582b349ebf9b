/*
 * Checks how a message window looks and where it stands right after opening. A parameterised test
 * opens one window per mode and compares caption, folder, visible tools and writable fields with a
 * row of a table; most expectations derive from the single question whether the mode lets the user
 * write. The remaining tests cover the header fields, the place and size handed from one window to
 * the next through the fixture's shared record, and the accessible names of the controls.
 */
#include "MessageWindowFixture.h"

#include "desktop/gui/TFilesDrop.h"
#include "platform/DateText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

namespace {

// One row per mode. The strings are UTF-8 and are decoded before they are compared, since captions
// and folder names hold accents.
struct ModeCase {
    const char* name;
    TRichDialog::Mode mode;
    const char* sourceFolder; // null: no source
    const char* caption;
    // The folder the window must report: that of the source when viewing or modifying, and
    // "Brouillons" for a message that is new, a reply or a forward.
    const char* messageFolder;
};

class MessageWindowModesTest : public MessageWindowFixture,
                               public ::testing::WithParamInterface<ModeCase> {};

TEST_P(MessageWindowModesTest, CaptionFolderAndControlStatesFollowTheMode) {
    const ModeCase& c = GetParam();
    TRichDialog* window = newWindow();
    MailMessage source;
    // Stays false if a row pairs a source with ModeNew, so such a contradictory row fails at the
    // assertion below.
    bool done = false;
    if (c.sourceFolder) {
        source = store(c.sourceFolder, plainMessage("m1@example.net", "Alice <alice@example.net>",
                                                    "Sujet", "Bonjour"));
        switch (c.mode) {
        case TRichDialog::ModeView:
            done = window->OpenView(c.sourceFolder, source);
            break;
        case TRichDialog::ModeModify:
            done = window->OpenModify(c.sourceFolder, source);
            break;
        case TRichDialog::ModeForward:
            done = window->OpenForward(c.sourceFolder, source);
            break;
        case TRichDialog::ModeReply:
            done = window->OpenReply(c.sourceFolder, source);
            break;
        // Listed to make the switch complete; a new message has no source and is opened in the
        // else branch.
        case TRichDialog::ModeNew:
            break;
        }
    } else {
        done = window->OpenNew();
    }
    ASSERT_TRUE(done);
    ASSERT_TRUE(window->isVisible());
    QCoreApplication::processEvents(); // the toolbar lays its widgets out
    EXPECT_EQ(window->mode(), c.mode);
    EXPECT_EQ(window->messageFolder(), QString::fromUtf8(c.messageFolder));

    // The caption shows the loaded message's date, also for a reply or a
    // forward, which are dated now.
    const QString prefix = QString::fromUtf8(c.caption) + " / ";
    EXPECT_TRUE(window->windowTitle().startsWith(prefix)) << window->windowTitle().toStdString();
    if (c.sourceFolder) {
        // Without a source only the prefix can be checked, because a new message carries the time
        // at which it was opened.
        EXPECT_EQ(window->windowTitle(), prefix + DateText::format(source.date));
    }
    // Viewing and modifying work on a message that already has a file, so its key is known. A
    // reply, a forward or a new message has no file until it is saved.
    const bool sourceKept = c.mode == TRichDialog::ModeView || c.mode == TRichDialog::ModeModify;
    EXPECT_EQ(window->savedKey().isEmpty(), !sourceKept);

    // Just ModeView is read-only; the checks that follow use this flag or its opposite.
    const bool editable = c.mode != TRichDialog::ModeView;
    EXPECT_EQ(window->editable(), editable);
    for (const char* tool :
         {"ActionBold", "ActionItalic", "ActionUnderline", "ActionStrikeOut", "ActionTextColour",
          "ActionUndo", "ActionBullets", "ActionNumbering", "ActionInsertPicture",
          "ToolButtonJoindre", "ActionInsertLink", "ToolButtonEnregistrer", "ToolButtonEnvoyer"}) {
        EXPECT_EQ(action(window, tool)->isVisible(), editable) << tool;
    }
    EXPECT_TRUE(action(window, "ActionPrint")->isVisible());
    EXPECT_FALSE(action(window, "ActionBackColour")->isVisible());
    EXPECT_FALSE(action(window, "ToolButtonStop")->isVisible());
    // Replying and forwarding start from a message being read, so these two are shown exactly
    // where the writing tools are hidden.
    EXPECT_EQ(action(window, "ToolButtonRepondre")->isVisible(), !editable);
    EXPECT_EQ(action(window, "ToolButtonTransferer")->isVisible(), !editable);
    EXPECT_EQ(child<QComboBox>(window, "cmbFont")->isVisible(), editable);
    for (const char* name : {"EditFrom", "EditTo", "EditCopie", "EditCopieCachee", "EditObjet"}) {
        EXPECT_EQ(field(window, name)->isReadOnly(), !editable) << name;
    }
    for (const char* name : {"BitBtnAdresse", "BitBtnCopy", "BitBtnCopieCachee"}) {
        EXPECT_EQ(child<QPushButton>(window, name)->isEnabled(), editable) << name;
    }
    EXPECT_EQ(window->editor()->isReadOnly(), !editable);
    EXPECT_FALSE(child<QProgressBar>(window, "ProgressBar1")->isVisible());
    // The source is plain text without attachments, so the band for attached files stays hidden in
    // each mode.
    EXPECT_FALSE(child<QToolBar>(window, "ToolBarJointes")->isVisible());

    // Files are dropped only where a message is being written.
    int attached = 0;
    for (TFilesDrop* drop : window->findChildren<TFilesDrop*>()) {
        // Counts a drop target only if it is both tied to a control and enabled; the bool adds 0
        // or 1.
        attached += drop->DropControl() != nullptr && drop->EnableDrop();
    }
    EXPECT_EQ(attached, editable ? 3 : 0);
    // Filling the fields while opening must not count as a change, or closing an untouched window
    // would ask about saving it.
    EXPECT_FALSE(window->changedSinceSave());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MessageWindowModesTest,
    ::testing::Values(
        ModeCase{"View", TRichDialog::ModeView, "Réception", "Affichage de message", "Réception"},
        ModeCase{"New", TRichDialog::ModeNew, nullptr, "Nouveau message", "Brouillons"},
        ModeCase{"Modify", TRichDialog::ModeModify, "Brouillons", "Modification de message",
                 "Brouillons"},
        ModeCase{"Forward", TRichDialog::ModeForward, "Réception", "Transfert de message",
                 "Brouillons"},
        ModeCase{"Reply", TRichDialog::ModeReply, "Réception", "Répondre au message",
                 "Brouillons"}),
    [](const ::testing::TestParamInfo<ModeCase>& row) { return std::string(row.param.name); });

class MessageWindowTest : public MessageWindowFixture {};

TEST_F(MessageWindowTest, HeaderFieldsShowTheMessageOrTheAccountsSender) {
    MailMessage m =
        plainMessage("m2@example.net", "Alice Martin <alice@example.net>", "Sujet", "Bonjour");
    // Set apart because plainMessage() fills in only the sender, one recipient, the subject and
    // the text.
    m.cc = MailAddressList::fromText("paul@example.net");
    const MailMessage source = store("Réception", m);
    TRichDialog* view = newWindow();
    ASSERT_TRUE(view->OpenView("Réception", source));
    EXPECT_EQ(field(view, "EditFrom")->text(), "Alice Martin <alice@example.net>");
    EXPECT_EQ(field(view, "EditTo")->text(), "Jean Dupont <jean@example.org>");
    EXPECT_EQ(field(view, "EditCopie")->text(), "paul@example.net");
    EXPECT_EQ(field(view, "EditObjet")->text(), "Sujet");
    EXPECT_EQ(view->editor()->toPlainText(), "Bonjour");

    TRichDialog* fresh = newWindow();
    ASSERT_TRUE(fresh->OpenNew());
    // Compared with the account's own text, so the check follows the account's settings and not a
    // copy of them.
    EXPECT_EQ(field(fresh, "EditFrom")->text(), compte().FromAddress());
    EXPECT_EQ(field(fresh, "EditTo")->text(), "");
    EXPECT_EQ(field(fresh, "EditObjet")->text(), "");
    EXPECT_TRUE(fresh->editor()->toPlainText().isEmpty());
}

TEST_F(MessageWindowTest, OpensWhereTheLastOneClosedAndLeavesItsPlaceInTheRecord) {
    TRichDialog* first = newWindow();
    ASSERT_TRUE(first->OpenNew());
    // The design size while the record is unknown, widened until the whole
    // toolbar shows.
    EXPECT_EQ(first->height(), 444);
    // A lower bound only: the width the toolbar needs depends on the font and style of the
    // platform.
    EXPECT_GE(first->width(), 745);
    auto* toolBar = first->findChild<QToolBar*>("ToolBar1");
    ASSERT_NE(toolBar, nullptr);
    // An action has no place on screen; the button made for it in the toolbar does, and that
    // button is hidden when it falls into the overflow.
    QWidget* send = toolBar->widgetForAction(first->findChild<QAction*>("ToolButtonEnvoyer"));
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->isVisible()) << "not in the toolbar's overflow";
    first->setGeometry(40, 30, 500, 350);
    // setGeometry() places the area inside the frame, while pos() includes the frame. The record
    // is compared with pos(), which has to be read before closing, because the window deletes
    // itself.
    const QPoint framePosition = first->pos();
    ASSERT_TRUE(first->close());
    flushDeletes();
    ASSERT_TRUE(geometry.Known);
    EXPECT_EQ(geometry.Width, 500);
    EXPECT_EQ(geometry.Height, 350);
    EXPECT_EQ(geometry.Left, framePosition.x());
    EXPECT_EQ(geometry.Top, framePosition.y());

    // The order is top, left, height, width, known. Four different numbers make a swap visible: 34
    // must come out as x, 12 as y, 420 as width and 300 as height.
    geometry = {12, 34, 300, 420, true};
    TRichDialog* second = newWindow();
    ASSERT_TRUE(second->OpenNew());
    EXPECT_EQ(second->pos(), QPoint(34, 12));
    EXPECT_EQ(second->size(), QSize(420, 300));
}

TEST_F(MessageWindowTest, EveryControlHasAFrenchAccessibleName) {
    TRichDialog* window = newWindow();
    ASSERT_TRUE(window->OpenNew());
    // Pairs of object name and expected accessible name. Buttons made for toolbar actions are
    // found under the action's name followed by "Button".
    const std::pair<const char*, const char*> named[] = {
        {"EditFrom", "De :"},
        {"EditTo", "A:"},
        {"EditCopie", "Copie:"},
        {"EditCopieCachee", "Cachée :"},
        {"EditObjet", "Objet :"},
        {"RichViewEdit1", "Texte du message"},
        {"ListView1", "Documents attachées"},
        {"ButtonAfficher", "Afficher"},
        {"ActionBoldButton", "Texte en gras"},
        {"ActionItalicButton", "Texte en italic"},
        {"ActionUndoButton", "Annuler la dernière action"},
        {"ToolButtonJoindreButton", "Joindre"},
        {"ToolButtonEnvoyerButton", "Envoyer"},
        {"ToolButtonStopButton", "Arrêter l'envoi en cours"},
    };
    for (const auto& [name, accessible] : named) {
        // Finds hidden controls too, so the name of the stop button is checked although no sending
        // is under way.
        QWidget* control = child<QWidget>(window, name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->accessibleName(), QString::fromUtf8(accessible)) << name;
    }
    // And nothing the user can reach is left without one.
    for (QWidget* control : window->findChildren<QWidget*>()) {
        // A button counts even without a focus policy, since the mouse and assistive tools can
        // still reach it.
        const bool reachable = control->focusPolicy() != Qt::NoFocus ||
                               qobject_cast<QAbstractButton*>(control) != nullptr;
        // Controls hidden inside the window are skipped, and so are the helper widgets that Qt
        // creates itself and names with the prefix "qt_".
        if (!reachable || !control->isVisibleTo(window) ||
            control->objectName().startsWith("qt_")) {
            continue;
        }
        // An editable combo box contains a line edit of its own. That edit may be nameless as long
        // as the combo box around it has a name; a nameless edit in a nameless combo box still
        // fails.
        const bool innerEdit = qobject_cast<QComboBox*>(control->parentWidget()) != nullptr;
        EXPECT_FALSE(control->accessibleName().isEmpty() &&
                     !(innerEdit && !control->parentWidget()->accessibleName().isEmpty()))
            << control->metaObject()->className() << " " << control->objectName().toStdString();
    }
}

} // namespace
