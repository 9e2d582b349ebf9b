// The message window's header fields (De, A, Copie, Cachée, Objet), the
// address-book buttons in front of the three recipient fields, and what they
// do in each mode.

#include "message/gui/TRichDialog.h"

#include "addressbook/gui/TAdresseDial.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Lays out the header fields in a grid, names them for screen readers, connects them and can lock
// them against editing. buildHeaderPanel has to run first: the other methods use its widgets, and
// nameHeaderFields copies the tool tips and captions set there. The fields themselves hold the
// header texts, which the address-book dialog takes and gives back and which BuildMessage reads
// for a save or a send. A change by the user is noted in headerOrListChanged, which
// changedSinceSave combines with the editor's own modified state.
const QString RecipientHint = QStringLiteral("Choisir dans le carnet d'adresses");

} // namespace

void TRichDialog::buildHeaderPanel() {
    PanelHigh = new QWidget(this);
    PanelHigh->setObjectName(QStringLiteral("PanelHigh"));
    auto* grid = new QGridLayout(PanelHigh);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    const auto edit = [this](const QString& name, const QString& hint) {
        auto* field = new QLineEdit(PanelHigh);
        field->setObjectName(name);
        field->setToolTip(hint);
        return field;
    };
    const auto button = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, PanelHigh);
        b->setObjectName(name);
        b->setToolTip(RecipientHint);
        // Keeps the button from acting as a dialog's default button, which Enter in a text field
        // would press.
        b->setAutoDefault(false);
        return b;
    };
    LabelFrom = new QLabel(QStringLiteral("De :"), PanelHigh);
    LabelFrom->setObjectName(QStringLiteral("LabelFrom"));
    EditFrom = edit(QStringLiteral("EditFrom"), QStringLiteral("Expéditeur du message"));
    LabelFrom->setBuddy(EditFrom);
    BitBtnAdresse = button(QStringLiteral("BitBtnAdresse"), QStringLiteral("A:"));
    EditTo = edit(QStringLiteral("EditTo"),
                  QStringLiteral("Marie Dupont <marie@exemple.fr>, Paul Martin <paul@exemple.fr>"));
    BitBtnCopy = button(QStringLiteral("BitBtnCopy"), QStringLiteral("Copie:"));
    EditCopie = edit(QStringLiteral("EditCopie"), QStringLiteral("Personnes en copie"));
    BitBtnCopieCachee = button(QStringLiteral("BitBtnCopieCachee"), QStringLiteral("Cachée :"));
    EditCopieCachee =
        edit(QStringLiteral("EditCopieCachee"), QStringLiteral("Personnes en copie cachée"));
    LabelObjet = new QLabel(QStringLiteral("Objet :"), PanelHigh);
    LabelObjet->setObjectName(QStringLiteral("LabelObjet"));
    EditObjet = edit(QStringLiteral("EditObjet"), QString());
    LabelObjet->setBuddy(EditObjet);

    grid->addWidget(LabelFrom, 0, 0);
    grid->addWidget(EditFrom, 0, 1);
    grid->addWidget(BitBtnAdresse, 1, 0);
    grid->addWidget(EditTo, 1, 1);
    grid->addWidget(BitBtnCopy, 2, 0);
    grid->addWidget(EditCopie, 2, 1);
    grid->addWidget(BitBtnCopieCachee, 3, 0);
    grid->addWidget(EditCopieCachee, 3, 1);
    grid->addWidget(LabelObjet, 4, 0);
    grid->addWidget(EditObjet, 4, 1);
    // Extra width goes to the fields alone; the labels and buttons keep their natural width.
    grid->setColumnStretch(1, 1);
}

void TRichDialog::nameHeaderFields() {
    EditFrom->setAccessibleName(QStringLiteral("De :"));
    EditFrom->setAccessibleDescription(EditFrom->toolTip());
    EditTo->setAccessibleName(QStringLiteral("A:"));
    EditTo->setAccessibleDescription(EditTo->toolTip());
    EditCopie->setAccessibleName(QStringLiteral("Copie:"));
    EditCopie->setAccessibleDescription(EditCopie->toolTip());
    EditCopieCachee->setAccessibleName(QStringLiteral("Cachée :"));
    EditCopieCachee->setAccessibleDescription(EditCopieCachee->toolTip());
    EditObjet->setAccessibleName(QStringLiteral("Objet :"));
    for (QPushButton* b : {BitBtnAdresse, BitBtnCopy, BitBtnCopieCachee}) {
        // The hint is the same for all three buttons, so the caption in front tells them apart:
        // the first one reads "A: choisir dans le carnet d'adresses".
        b->setAccessibleName(b->text() + QStringLiteral(" ") + RecipientHint.toLower());
        b->setAccessibleDescription(RecipientHint);
    }
    LabelFrom->setAccessibleName(LabelFrom->text());
    LabelObjet->setAccessibleName(LabelObjet->text());
}

void TRichDialog::wireHeaderFields() {
    for (QPushButton* b : {BitBtnAdresse, BitBtnCopy, BitBtnCopieCachee}) {
        connect(b, &QPushButton::clicked, this, &TRichDialog::BitBtnAdresseClick);
    }
    for (QLineEdit* field : {EditFrom, EditTo, EditCopie, EditCopieCachee, EditObjet}) {
        // textEdited comes only from the user's typing, not from setText, so filling the fields in
        // fillHeaderTexts does not count as a change.
        connect(field, &QLineEdit::textEdited, this, [this] { headerOrListChanged = true; });
    }
}

void TRichDialog::lockHeaderFields() {
    for (QPushButton* b : {BitBtnAdresse, BitBtnCopy, BitBtnCopieCachee}) {
        b->setEnabled(false);
    }
    // Read-only rather than disabled: the sender's address and the subject
    // can still be selected and copied, and a screen reader still reads them.
    for (QLineEdit* field : {EditFrom, EditTo, EditCopie, EditCopieCachee, EditObjet}) {
        // This stops the user's input only: setText still works on a locked field.
        field->setReadOnly(true);
    }
}

void TRichDialog::BitBtnAdresseClick() {
    if (!adresseDial || !editable()) {
        return;
    }
    // Whichever button was clicked, the dialog gets all three lists as they stand, so addresses
    // typed by hand go in with the rest.
    adresseDial->RecipientsTo = EditTo->text();
    adresseDial->RecipientsCopy = EditCopie->text();
    adresseDial->RecipientsCopyCachee = EditCopieCachee->text();
    adresseDial->SelectRecipients = true;
    // A cancelled dialog leaves the fields and the change flag as they were.
    if (adresseDial->exec() != QDialog::Accepted) {
        return;
    }
    EditTo->setText(adresseDial->RecipientsTo);
    EditCopie->setText(adresseDial->RecipientsCopy);
    EditCopieCachee->setText(adresseDial->RecipientsCopyCachee);
    // Set by hand because the setText calls above do not emit textEdited.
    headerOrListChanged = true;
}
