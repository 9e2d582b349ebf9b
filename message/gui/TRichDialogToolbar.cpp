// The message window's toolbar ToolBar1: the formatting buttons, the font,
// size and dictionary combos, the commands beside them and their wiring, and
// the formatting those buttons apply to the text.

#include "message/gui/TRichDialog.h"

#include "message/gui/MessageEditor.h"

#include <QAction>
#include <QComboBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>

// Creates the toolbar's actions and combos, names and connects them, and applies the formatting
// they ask for. buildToolBar has to come first, and wireToolBar also needs the editor to exist.
// Formatting runs both ways: a style button sends a small format through mergeFormat into the
// text, and the editor's currentCharFormatChanged comes back through updateFormatActions to set
// the buttons. ShowEditTools shows or hides the editing tools as a group, and fitToolBar then
// widens a first window to suit what is left visible.
void TRichDialog::buildToolBar() {
    ToolBar1 = new QToolBar(QStringLiteral("Mise en forme"), this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // Each button shows the theme's icon when there is one, else a short
    // text; its hint is its tool tip and its accessible name.
    const auto action = [this](const QString& name, const QString& hint, const QString& shortText,
                               const QString& themeIcon, bool checkable = false) {
        auto* a = new QAction(QIcon::fromTheme(themeIcon), shortText, this);
        a->setObjectName(name);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        a->setCheckable(checkable);
        // Each call appends, so the order of the calls below, combos included, is the order on the
        // toolbar.
        ToolBar1->addAction(a);
        return a;
    };
    ActionBold = action(QStringLiteral("ActionBold"), QStringLiteral("Texte en gras"),
                        QStringLiteral("G"), QStringLiteral("format-text-bold"), true);
    ActionItalic = action(QStringLiteral("ActionItalic"), QStringLiteral("Texte en italic"),
                          QStringLiteral("I"), QStringLiteral("format-text-italic"), true);
    ActionUnderline = action(QStringLiteral("ActionUnderline"), QStringLiteral("Texte souligné"),
                             QStringLiteral("S"), QStringLiteral("format-text-underline"), true);
    ActionStrikeOut =
        action(QStringLiteral("ActionStrikeOut"), QStringLiteral("Texte barré"),
               QStringLiteral("B"), QStringLiteral("format-text-strikethrough"), true);
    ActionTextColour =
        action(QStringLiteral("ActionTextColour"), QStringLiteral("Couleur du texte"),
               QStringLiteral("Couleur"), QStringLiteral("format-text-color"));
    ActionBackColour = action(QStringLiteral("ActionBackColour"), QStringLiteral("Couleur du fond"),
                              QStringLiteral("Fond"), QStringLiteral("format-fill-color"));
    ActionBackColour->setVisible(false);

    cmbFont = new QComboBox(ToolBar1);
    cmbFont->setObjectName(QStringLiteral("cmbFont"));
    cmbFont->setToolTip(QStringLiteral("Police"));
    cmbFont->setMinimumContentsLength(12);
    // The action returned by addWidget is kept because a widget inside a toolbar is shown and
    // hidden through its action; calling setVisible on the combo itself would not work.
    // ShowEditTools relies on this for all three combos.
    cmbFontAction = ToolBar1->addWidget(cmbFont);
    cmbFontSize = new QComboBox(ToolBar1);
    cmbFontSize->setObjectName(QStringLiteral("cmbFontSize"));
    cmbFontSize->setToolTip(QStringLiteral("Taille du texte"));
    cmbFontSize->setMinimumContentsLength(3);
    cmbFontSizeAction = ToolBar1->addWidget(cmbFontSize);
    ComboBoxDictionnaire = new QComboBox(ToolBar1);
    ComboBoxDictionnaire->setObjectName(QStringLiteral("ComboBoxDictionnaire"));
    ComboBoxDictionnaire->setToolTip(QStringLiteral("Dictionnaire"));
    ComboBoxDictionnaireAction = ToolBar1->addWidget(ComboBoxDictionnaire);

    ActionUndo = action(QStringLiteral("ActionUndo"), QStringLiteral("Annuler la dernière action"),
                        QStringLiteral("Annuler"), QStringLiteral("edit-undo"));
    // undoAvailable reports only changes of state, so the button has to start out disabled, to
    // match an editor with nothing to undo yet.
    ActionUndo->setEnabled(false);
    ActionBullets = action(QStringLiteral("ActionBullets"), QStringLiteral("Liste"),
                           QStringLiteral("Liste"), QStringLiteral("format-list-unordered"));
    ActionNumbering = action(QStringLiteral("ActionNumbering"), QStringLiteral("Liste numérotée"),
                             QStringLiteral("1."), QStringLiteral("format-list-ordered"));
    ActionInsertPicture =
        action(QStringLiteral("ActionInsertPicture"), QStringLiteral("Insérer une image"),
               QStringLiteral("Image"), QStringLiteral("insert-image"));
    ToolButtonJoindre = action(QStringLiteral("ToolButtonJoindre"), QStringLiteral("Joindre"),
                               QStringLiteral("Joindre"), QStringLiteral("mail-attachment"));
    ActionInsertLink = action(QStringLiteral("ActionInsertLink"), QStringLiteral("Lien vers"),
                              QStringLiteral("Lien"), QStringLiteral("insert-link"));
    ToolButtonEnregistrer =
        action(QStringLiteral("ToolButtonEnregistrer"), QStringLiteral("Enregistrer"),
               QStringLiteral("Enregistrer"), QStringLiteral("document-save"));
    ActionPrint = action(QStringLiteral("ActionPrint"), QStringLiteral("Imprimer"),
                         QStringLiteral("Imprimer"), QStringLiteral("document-print"));
    ToolButtonEnvoyer = action(QStringLiteral("ToolButtonEnvoyer"), QStringLiteral("Envoyer"),
                               QStringLiteral("Envoyer"), QStringLiteral("mail-send"));
    ToolButtonRepondre = action(QStringLiteral("ToolButtonRepondre"), QStringLiteral("Répondre"),
                                QStringLiteral("Répondre"), QStringLiteral("mail-reply-sender"));
    ToolButtonTransferer =
        action(QStringLiteral("ToolButtonTransferer"), QStringLiteral("Transférer"),
               QStringLiteral("Transférer"), QStringLiteral("mail-forward"));
    ToolButtonStop =
        action(QStringLiteral("ToolButtonStop"), QStringLiteral("Arrêter l'envoi en cours"),
               QStringLiteral("Arrêter"), QStringLiteral("process-stop"));
    // BitBtnEnvoyerClick shows this button for the length of a send and hides it again afterwards.
    ToolButtonStop->setVisible(false);
}

void TRichDialog::nameToolBar() {
    ToolBar1->setAccessibleName(ToolBar1->windowTitle());
    cmbFont->setAccessibleName(QStringLiteral("Police"));
    cmbFontSize->setAccessibleName(QStringLiteral("Taille du texte"));
    ComboBoxDictionnaire->setAccessibleName(QStringLiteral("Dictionnaire"));
    // Screen readers meet the toolbar's buttons, not the actions, so the names have to go onto the
    // widgets the toolbar made for them. The cast leaves out the combos, which were named above.
    // The bold button, for example, becomes "ActionBoldButton" and is read as "Texte en gras"
    // rather than by its short text "G".
    for (QAction* a : ToolBar1->actions()) {
        if (QWidget* w = ToolBar1->widgetForAction(a);
            w && !a->toolTip().isEmpty() && qobject_cast<QToolButton*>(w)) {
            w->setObjectName(a->objectName() + QStringLiteral("Button"));
            w->setAccessibleName(a->toolTip());
        }
    }
}

void TRichDialog::wireToolBar() {
    // For a checkable action, triggered carries the state after the click, so "on" is what the
    // text should become. Each of these four formats sets a single property, which lets the merge
    // leave the font, the colour and the other styles alone.
    connect(ActionBold, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        mergeFormat(format);
    });
    connect(ActionItalic, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontItalic(on);
        mergeFormat(format);
    });
    connect(ActionUnderline, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontUnderline(on);
        mergeFormat(format);
    });
    connect(ActionStrikeOut, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontStrikeOut(on);
        mergeFormat(format);
    });
    connect(ActionTextColour, &QAction::triggered, this, &TRichDialog::textColourClick);
    connect(ActionUndo, &QAction::triggered, RichViewEdit1, &QTextEdit::undo);
    // Together with the disabled start in buildToolBar, this keeps the button in step with the
    // editor's undo stack.
    connect(RichViewEdit1, &QTextEdit::undoAvailable, ActionUndo, &QAction::setEnabled);
    connect(ActionBullets, &QAction::triggered, this, [this] { toggleList(false); });
    connect(ActionNumbering, &QAction::triggered, this, [this] { toggleList(true); });
    connect(ActionInsertPicture, &QAction::triggered, this, &TRichDialog::insertPictureClick);
    connect(ToolButtonJoindre, &QAction::triggered, this, &TRichDialog::ToolButtonJoindreClick);
    connect(ActionInsertLink, &QAction::triggered, this, &TRichDialog::insertLinkClick);
    connect(ToolButtonEnregistrer, &QAction::triggered, this,
            [this] { ToolButtonEnregistrerClick(); });
    connect(ActionPrint, &QAction::triggered, this, &TRichDialog::printClick);
    connect(ToolButtonEnvoyer, &QAction::triggered, this, &TRichDialog::BitBtnEnvoyerClick);
    connect(ToolButtonRepondre, &QAction::triggered, this, [this] { ToolButtonRepondreClick(); });
    connect(ToolButtonTransferer, &QAction::triggered, this,
            [this] { ToolButtonTransfererClick(); });
    // This can arrive while BitBtnEnvoyerClick is still running, since the account waits for the
    // server in an event loop; the slot only asks the account to stop, and the send then ends in
    // its own code.
    connect(ToolButtonStop, &QAction::triggered, this, &TRichDialog::ToolButtonStopClick);
    // The four style buttons follow the text at the caret.
    connect(RichViewEdit1, &QTextEdit::currentCharFormatChanged, this,
            &TRichDialog::updateFormatActions);
}

// The design width leaves the full toolbar too little room in most fonts,
// and its overflow would hide "Envoyer" behind a chevron: a first window,
// with no size of the user's yet, is widened until every button shows.
void TRichDialog::fitToolBar() {
    if (geometry.Known) {
        return;
    }
    // The second term is the width the window has beyond its toolbar, which must be kept on top of
    // what the toolbar wants. With a window of 700, a toolbar of 690 and a size hint of 900, the
    // result is 900 + 10 = 910. Hidden actions take no room in the hint, so OpenMessage calls this
    // after applyModeStates; and the window has to be shown by then for the current widths to be
    // the laid-out ones.
    const int wanted = ToolBar1->sizeHint().width() + (width() - ToolBar1->width());
    if (wanted > width()) {
        resize(wanted, height());
    }
}

void TRichDialog::ShowEditTools(bool visible) {
    // Printing, replying, forwarding and stopping are not in this list: their visibility is set
    // elsewhere and stays untouched here.
    for (QAction* a : {ActionBold, ActionItalic, ActionUnderline, ActionStrikeOut, ActionTextColour,
                       cmbFontAction, cmbFontSizeAction, ActionBullets, ActionNumbering,
                       ActionInsertPicture, ToolButtonJoindre, ActionInsertLink, ToolButtonEnvoyer,
                       ToolButtonEnregistrer, ActionUndo, ComboBoxDictionnaireAction}) {
        a->setVisible(visible);
    }
    // The background colour has no use in a mail: always hidden.
    ActionBackColour->setVisible(false);
}

// ---------------------------------------------------------------- formatting

void TRichDialog::mergeFormat(const QTextCharFormat& format) {
    QTextCursor cursor = RichViewEdit1->textCursor();
    // With no selection the whole word at the caret is formatted. The cursor is a copy, so
    // selecting the word in it does not change the selection the user sees.
    if (!cursor.hasSelection()) {
        cursor.select(QTextCursor::WordUnderCursor);
    }
    cursor.mergeCharFormat(format);
    // Sets the format for what is typed next as well; with the caret on no word, this is the part
    // that makes the button take effect.
    RichViewEdit1->mergeCurrentCharFormat(format);
    RichViewEdit1->setFocus();
}

void TRichDialog::updateFormatActions(const QTextCharFormat& format) {
    // Any weight from Bold up shows the button pressed, so Black text counts as bold and a click
    // then makes it Normal, while DemiBold shows it released. setChecked emits toggled but not
    // triggered, so following the caret never runs the formatting handlers of wireToolBar.
    ActionBold->setChecked(format.fontWeight() >= QFont::Bold);
    ActionItalic->setChecked(format.fontItalic());
    ActionUnderline->setChecked(format.fontUnderline());
    ActionStrikeOut->setChecked(format.fontStrikeOut());
}

void TRichDialog::textColourClick() {
    // The chooser starts from the colour at the caret, or from black when the editor gives no
    // valid one.
    const std::optional<QColor> colour = chooseTextColour(
        RichViewEdit1->textColor().isValid() ? RichViewEdit1->textColor() : QColor(Qt::black));
    // No colour means no choice was made: the text keeps the one it has.
    if (!colour) {
        return;
    }
    QTextCharFormat format;
    format.setForeground(*colour);
    mergeFormat(format);
}

void TRichDialog::toggleList(bool numbered) {
    QTextCursor cursor = RichViewEdit1->textCursor();
    const QTextListFormat::Style style =
        numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
    // Groups the changes to all the paragraphs into one undo step. Both branches reach the
    // endEditBlock below, as every begin must be matched by an end.
    cursor.beginEditBlock();
    // The paragraph at the cursor's position decides for the whole selection. If it is already in
    // a list of the wanted style, the list is taken off; if it is in no list or in one of the
    // other style, a new list is made. So the numbering button on a bulleted paragraph turns it
    // into a numbered one.
    if (QTextList* list = cursor.currentList(); list && list->format().style() == style) {
        // The same button again takes the paragraphs out of the list.
        const int first = cursor.selectionStart();
        const int last = cursor.selectionEnd();
        // Goes through each paragraph the selection touches, including one that begins exactly at
        // its end. With paragraphs starting at 0, 12, 30 and 45 and a selection from 5 to 30,
        // those at 0, 12 and 30 are handled. Without a selection both ends are equal and only the
        // caret's paragraph is.
        for (QTextBlock block = RichViewEdit1->document()->findBlock(first);
             block.isValid() && block.position() <= last; block = block.next()) {
            if (QTextList* own = block.textList()) {
                own->remove(block);
                // Read after the removal, not before: the block format also carries the list
                // membership, and writing back an earlier copy would put the paragraph into the
                // list again. The removal leaves the list's indent on the paragraph, hence the
                // reset to 0.
                QTextBlockFormat plain = block.blockFormat();
                plain.setIndent(0);
                QTextCursor(block).setBlockFormat(plain);
            }
        }
    } else {
        QTextListFormat format;
        format.setStyle(style);
        format.setIndent(1);
        // Applies to all the selected paragraphs, taking them out of any list they were in.
        cursor.createList(format);
    }
    cursor.endEditBlock();
    RichViewEdit1->setFocus();
}

void TRichDialog::insertLinkClick() {
    QTextCursor cursor = RichViewEdit1->textCursor();
    const QString current = cursor.charFormat().anchorHref();
    const std::optional<QString> target =
        askLinkTarget(current.isEmpty() ? QStringLiteral("http://") : current);
    // A cancelled question and a blank answer both leave the text unchanged.
    if (!target || target->trimmed().isEmpty()) {
        return;
    }
    const QString href = target->trimmed();
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(href);
    link.setForeground(QColor(Qt::blue));
    link.setFontUnderline(true);
    cursor.beginEditBlock();
    if (cursor.hasSelection()) {
        // The selected words stay as the visible text and only gain the address and the link's
        // look; merging keeps their font and size.
        cursor.mergeCharFormat(link);
    } else {
        // With nothing selected, the address itself becomes the visible text.
        cursor.insertText(href, link);
        // What is typed after the link is not part of it.
        QTextCharFormat after = cursor.charFormat();
        after.setAnchor(false);
        after.setAnchorHref(QString());
        after.clearForeground();
        after.setFontUnderline(false);
        cursor.setCharFormat(after);
        // The cursor is a copy, so the caret position and the reset format reach the editor only
        // when it is handed back.
        RichViewEdit1->setTextCursor(cursor);
    }
    cursor.endEditBlock();
    RichViewEdit1->setFocus();
}

void TRichDialog::printClick() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimer"));
    // The dialog writes the user's choices into the printer object, which is why the same object
    // is then printed to; a cancelled dialog prints nothing.
    if (dialog.exec() == QDialog::Accepted) {
        RichViewEdit1->print(&printer);
    }
}
