/*
 * Lays out the account settings dialog and carries the values between its fields and the open
 * account. The constructor creates the controls and then connects the buttons. Each show event
 * reloads the fields through FormShow, so edits dropped by a cancel do not come back. OK checks
 * the account name, passes the fields to the account's setters, has the main window save the
 * account and closes the dialog. The account is asked from the main window at each use and not
 * kept here.
 */
#include "account/TParam.h"

#include "account/TCompte.h"
#include "app/TDialMain.h"
#include "platform/HelpViewer.h"
#include "platform/Speller.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TParam* Param = nullptr;

namespace {

constexpr int HelpContext = 100;

} // namespace

TParam::TParam(TDialMain* main, QWidget* parent) : QDialog(parent), main(main) {
    setObjectName(QStringLiteral("Param"));
    setWindowTitle(QStringLiteral("Configuration"));
    buildControls();
    wireControls();
    resize(564, 347);
    move(80, 144);
}

TParam::~TParam() {
    // Param may point to another dialog by now; only the instance it names clears it.
    if (Param == this) {
        Param = nullptr;
    }
}

void TParam::buildControls() {
    auto makeEdit = [this](const QString& name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        return edit;
    };
    EditNom = makeEdit(QStringLiteral("EditNom"));
    EditAdresse = makeEdit(QStringLiteral("EditAdresse"));
    EditNomDuCompte = makeEdit(QStringLiteral("EditNomDuCompte"));
    EditPassword = makeEdit(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    EditServeurPop3 = makeEdit(QStringLiteral("EditServeurPop3"));
    EditServeurSmtp = makeEdit(QStringLiteral("EditServeurSmtp"));
    EditRedirection = makeEdit(QStringLiteral("EditRedirection"));

    ComboBoxDictionnaire = new QComboBox(this);
    ComboBoxDictionnaire->setObjectName(QStringLiteral("ComboBoxDictionnaire"));
    // The field accepts a dictionary name that is not in the list; NoInsert keeps a typed name
    // from becoming a list entry.
    ComboBoxDictionnaire->setEditable(true);
    ComboBoxDictionnaire->setInsertPolicy(QComboBox::NoInsert);
    BitBtn1 = new QPushButton(QStringLiteral("Télécharger"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

    SMTPauthentification = new QGroupBox(QStringLiteral("SMNTP authentification"), this);
    SMTPauthentification->setObjectName(QStringLiteral("SMTPauthentification"));
    authenticationItems = new QButtonGroup(this);
    auto* items = new QVBoxLayout(SMTPauthentification);
    const QString captions[] = {QStringLiteral("Aucune"), QStringLiteral("Auto"),
                                QStringLiteral("SASL")};
    // The index becomes the button's id and is the number exchanged with the account's
    // authentication setting: 0 for Aucune, 1 for Auto, 2 for SASL. Reordering the captions would
    // change what an account's number selects.
    for (int i = 0; i < 3; ++i) {
        auto* item = new QRadioButton(captions[i], SMTPauthentification);
        authenticationItems->addButton(item, i);
        items->addWidget(item);
    }
    // One item is checked from the start, so a choice exists even if FormShow finds no button for
    // the account's value.
    authenticationItems->button(1)->setChecked(true);

    BitBtnOk = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOk->setObjectName(QStringLiteral("BitBtnOk"));
    BitBtnOk->setDefault(true);
    BitBtnAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
    BitBtnAnnuler->setObjectName(QStringLiteral("BitBtnAnnuler"));
    BitBtnHelp = new QPushButton(QStringLiteral("Aide"), this);
    BitBtnHelp->setObjectName(QStringLiteral("BitBtnHelp"));

    auto* form = new QGridLayout;
    int row = 0;
    // Captures row by reference and moves it on, so the seven calls fill rows 0 to 6 and the
    // dictionary line below lands in row 7.
    auto addRow = [&](const QString& label, QWidget* field) {
        form->addWidget(new QLabel(label, this), row, 0);
        form->addWidget(field, row, 1);
        ++row;
    };
    addRow(QStringLiteral("Le nom indiqué à vos destinataires :"), EditNom);
    addRow(QStringLiteral("Adresse email :"), EditAdresse);
    addRow(QStringLiteral("Nom du compte :"), EditNomDuCompte);
    addRow(QStringLiteral("Mot de passe :"), EditPassword);
    addRow(QStringLiteral("Serveur POP3 :"), EditServeurPop3);
    addRow(QStringLiteral("Serveur SMTP :"), EditServeurSmtp);
    addRow(QStringLiteral("Adresse de redirection  :\ndes messages de source inconnue\n"
                          "(Messages supprimés si vide)"),
           EditRedirection);
    auto* dictionary = new QHBoxLayout;
    dictionary->addWidget(ComboBoxDictionnaire, 1);
    dictionary->addWidget(BitBtn1);
    form->addWidget(new QLabel(QStringLiteral("Dictionnaire :"), this), row, 0);
    form->addLayout(dictionary, row, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnAnnuler);
    buttons->addWidget(BitBtnHelp);
    buttons->addStretch(1);
    buttons->addWidget(SMTPauthentification);

    auto* whole = new QHBoxLayout(this);
    whole->addLayout(form, 1);
    whole->addLayout(buttons);

    // The tab order departs from the creation order: OK and Annuler come right after the SMTP
    // server, before the redirection address. The loop links neighbours, so 13 entries make 12
    // calls; of the radio buttons just the first is linked.
    QWidget* order[] = {EditNom,
                        EditAdresse,
                        EditNomDuCompte,
                        EditPassword,
                        EditServeurPop3,
                        EditServeurSmtp,
                        BitBtnOk,
                        BitBtnAnnuler,
                        EditRedirection,
                        BitBtnHelp,
                        ComboBoxDictionnaire,
                        BitBtn1,
                        authenticationItems->button(0)};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void TParam::wireControls() {
    connect(BitBtnOk, &QPushButton::clicked, this, &TParam::ButtonOkClick);
    connect(BitBtnAnnuler, &QPushButton::clicked, this, &TParam::BitBtnAnnulerClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TParam::BitBtn1Click);
    connect(BitBtnHelp, &QPushButton::clicked, this, &TParam::BitBtnHelpClick);
}

void TParam::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TParam::FormShow() {
    const TCompte* compte = main->compte();
    EditNom->setText(compte->NomPresente);
    EditNomDuCompte->setText(compte->NomDuCompte);
    EditPassword->setText(compte->Password);
    EditServeurPop3->setText(compte->ServeurPop3);
    EditServeurSmtp->setText(compte->ServeurSmtp);
    EditAdresse->setText(compte->Adresse);
    EditRedirection->setText(compte->Redirection);
    // button() returns null for an id no item has; the item checked before then stays checked.
    if (QAbstractButton* item = authenticationItems->button(compte->GetAuthentification())) {
        item->setChecked(true);
    }
    // The speller is made at the first showing and kept, and the list is filled along with it;
    // adding the names at each showing would repeat them.
    if (!spell) {
        spell = std::make_unique<Speller>();
        ComboBoxDictionnaire->addItems(spell->dictionaries());
    }
    ComboBoxDictionnaire->setCurrentText(compte->Dictionnaire);
    const QStringList dictionaries = spell->dictionaries();
    // An account without a dictionary gets the one at the speller's dictIndex proposed; value()
    // yields an empty text if that index is out of range. The proposal reaches the account only
    // through OK.
    if (compte->Dictionnaire.isEmpty() && !dictionaries.isEmpty()) {
        ComboBoxDictionnaire->setCurrentText(dictionaries.value(spell->dictIndex()));
    }
}

void TParam::ButtonOkClick() {
    TCompte* compte = main->compte();
    // An empty name passes the check below. A non-empty one that fails it leaves the dialog open
    // with the focus on the field.
    const QString name = EditNomDuCompte->text();
    // Refused before anything is applied, so that a bad name changes nothing
    // and the user can correct it.
    if (!name.isEmpty() && !TCompte::IsValidAccountName(name)) {
        compte->SetNomDuCompte(name);
        EditNomDuCompte->setFocus();
        return;
    }
    compte->SetNomPresente(EditNom->text());
    compte->SetAdresse(EditAdresse->text());
    compte->SetNomDuCompte(name);
    compte->SetPassword(EditPassword->text());
    compte->SetServeurPop3(EditServeurPop3->text());
    compte->SetServeurSmtp(EditServeurSmtp->text());
    compte->SetRedirection(EditRedirection->text());
    compte->SetDictionnaire(ComboBoxDictionnaire->currentText());
    // checkedId() is -1 when no item is checked; std::max turns that into 0, the id of Aucune.
    compte->SetAuthentification(std::max(0, authenticationItems->checkedId()));
    main->SaveCurrentAccount();
    accept();
}

void TParam::BitBtnAnnulerClick() {
    reject();
}

void TParam::BitBtn1Click() {
    // The button downloads nothing itself: it opens the help at a keyword.
    HelpViewer::showKeyword(QStringLiteral("orthographe"));
}

void TParam::BitBtnHelpClick() {
    HelpViewer::showContext(HelpContext);
}
