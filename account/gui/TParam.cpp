/*
 * Shows an account's settings in a modifiable form and writes them back when the user confirms.
 * The controls are built and connected once, in the constructor; FormShow copies the account into
 * them at each opening, and ButtonOkClick checks the account name, copies everything back through
 * the setters and then calls the save function. Nothing reaches the account before that, so
 * cancelling has nothing to undo. The POP3 and SMTP servers share one set of helpers working on a
 * ServerControls each, which keep the port in step with the chosen protection.
 */
#include "account/gui/TParam.h"

#include "account/TCompte.h"
#include "platform/HelpViewer.h"
#include "platform/Speller.h"
#include "platform/UserInterface.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

TParam* Param = nullptr;

namespace {

constexpr int HelpContext = 100;

// The combo's rows, in the order of ServerEndpoint::Security's numbers.
const QString securityCaptions[] = {QStringLiteral("Aucune"), QStringLiteral("STARTTLS"),
                                    QStringLiteral("SSL/TLS")};

// Takes a plain int so that this function and its SMTP counterpart have the same signature and
// either can be stored as ServerControls::usualPort.
int usualPop3Port(int security) {
    return MailboxTransport::usualPortFor(ServerEndpoint::Security(security));
}

int usualSmtpPort(int security) {
    return SubmissionSettings::usualPortFor(ServerEndpoint::Security(security));
}

// True when the name is that of an account other than the open one (named
// current, empty for a new account): its file or its directory is in the
// store root, and taking the name would overwrite its settings.
bool takenByAnotherAccount(const QString& storeRoot, const QString& name, const QString& current) {
    if (name == current) {
        return false;
    }
    // An account may show up as a .tev file, as a directory or as both; one of them is enough to
    // make the name count as used.
    const QString base = storeRoot + QLatin1Char('/') + name;
    if (!QFileInfo::exists(base + QStringLiteral(".tev")) && !QFileInfo::exists(base)) {
        return false;
    }
    // With no open account, or a name that differs by more than letter case, whatever was found
    // belongs to another account. With "Perso" open, "Travail" is decided here, while "perso" goes
    // on to the exact listing below.
    if (current.isEmpty() || name.compare(current, Qt::CaseInsensitive) != 0) {
        return true;
    }
    // A change of letter case only renames the open account. Where file names
    // ignore case its own file and directory answer to the new name; another
    // account is there only when listed under exactly that name.
    const QStringList entries =
        QDir(storeRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    return entries.contains(name + QStringLiteral(".tev")) || entries.contains(name);
}

} // namespace

// The controls must exist before wireControls connects them. They hold no account values yet:
// those come with the first showing.
TParam::TParam(TCompte& account, UserInterface& userInterface, std::function<void()> save,
               QWidget* parent)
    : QDialog(parent), compte(account), ui(userInterface), saveAccount(std::move(save)) {
    setObjectName(QStringLiteral("Param"));
    setWindowTitle(QStringLiteral("Configuration"));
    buildControls();
    wireControls();
    resize(564, 347);
    move(80, 144);
}

TParam::~TParam() {
    // The global pointer is cleared only while it still designates this dialog; if it has been set
    // to another one meanwhile, it is left as it is.
    if (Param == this) {
        Param = nullptr;
    }
}

// Creates the controls first, then the layouts, then the tab order, since each stage uses the
// pointers set by the one before. All controls have a Qt parent in this dialog, which deletes them
// with itself.
void TParam::buildControls() {
    auto makeEdit = [this](const QString& name, const QString& accessibleName) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setAccessibleName(accessibleName);
        return edit;
    };
    EditNom =
        makeEdit(QStringLiteral("EditNom"), QStringLiteral("Le nom indiqué à vos destinataires"));
    EditAdresse = makeEdit(QStringLiteral("EditAdresse"), QStringLiteral("Adresse email"));
    EditNomDuCompte = makeEdit(QStringLiteral("EditNomDuCompte"), QStringLiteral("Nom du compte"));
    EditPassword = makeEdit(QStringLiteral("EditPassword"), QStringLiteral("Mot de passe"));
    EditPassword->setEchoMode(QLineEdit::Password);
    EditServeurPop3 = makeEdit(QStringLiteral("EditServeurPop3"), QStringLiteral("Serveur POP3"));
    EditServeurSmtp = makeEdit(QStringLiteral("EditServeurSmtp"), QStringLiteral("Serveur SMTP"));
    // The server edits are also reachable through their ServerControls, which the shared helpers
    // use; both pointers designate the same widget.
    pop3.name = EditServeurPop3;
    smtp.name = EditServeurSmtp;
    buildServerControls(pop3, QStringLiteral("Pop3"), &usualPop3Port);
    buildServerControls(smtp, QStringLiteral("Smtp"), &usualSmtpPort);
    EditRedirection = makeEdit(QStringLiteral("EditRedirection"),
                               QStringLiteral("Adresse de redirection des messages de source "
                                              "inconnue"));

    ComboBoxDictionnaire = new QComboBox(this);
    ComboBoxDictionnaire->setObjectName(QStringLiteral("ComboBoxDictionnaire"));
    ComboBoxDictionnaire->setAccessibleName(QStringLiteral("Dictionnaire"));
    // Free text is accepted, so a dictionary that is not in the list can be named; NoInsert keeps
    // what is typed from becoming a new row.
    ComboBoxDictionnaire->setEditable(true);
    ComboBoxDictionnaire->setInsertPolicy(QComboBox::NoInsert);
    BitBtn1 = new QPushButton(QStringLiteral("Télécharger"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAccessibleName(QStringLiteral("Télécharger un dictionnaire"));

    SMTPauthentification = new QGroupBox(QStringLiteral("SMNTP authentification"), this);
    SMTPauthentification->setObjectName(QStringLiteral("SMTPauthentification"));
    SMTPauthentification->setAccessibleName(SMTPauthentification->title());
    authenticationItems = new QButtonGroup(this);
    auto* items = new QVBoxLayout(SMTPauthentification);
    const QString captions[] = {QStringLiteral("Aucune"), QStringLiteral("Auto"),
                                QStringLiteral("SASL")};
    for (int i = 0; i < 3; ++i) {
        auto* item = new QRadioButton(captions[i], SMTPauthentification);
        item->setAccessibleName(captions[i]);
        // The button ids 0, 1 and 2 are the numbers exchanged with the account: FormShow looks a
        // button up by id and ButtonOkClick stores the checked id. Reordering the captions would
        // change the meaning of stored settings.
        authenticationItems->addButton(item, i);
        items->addWidget(item);
    }
    // Stays checked if the account holds a number for which there is no button.
    authenticationItems->button(1)->setChecked(true);

    BitBtnOk = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOk->setObjectName(QStringLiteral("BitBtnOk"));
    BitBtnOk->setDefault(true);
    BitBtnAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
    BitBtnAnnuler->setObjectName(QStringLiteral("BitBtnAnnuler"));
    BitBtnHelp = new QPushButton(QStringLiteral("Aide"), this);
    BitBtnHelp->setObjectName(QStringLiteral("BitBtnHelp"));
    for (QPushButton* button : {BitBtnOk, BitBtnAnnuler, BitBtnHelp}) {
        button->setAccessibleName(button->text());
    }

    auto* form = new QGridLayout;
    int row = 0;
    // Captures row by reference, as addServerRow does, so that calls to either one continue down
    // the same grid without overwriting each other's cells.
    auto addRow = [&](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        form->addWidget(label, row, 0);
        form->addWidget(field, row, 1);
        ++row;
    };
    addRow(QStringLiteral("Le nom indiqué à vos destinataires :"), EditNom);
    addRow(QStringLiteral("Adresse email :"), EditAdresse);
    addRow(QStringLiteral("Nom du compte :"), EditNomDuCompte);
    addRow(QStringLiteral("Mot de passe :"), EditPassword);
    // Puts name, protection and port side by side in the single field column of the grid. It needs
    // the security and port controls, so buildServerControls must have run for that server.
    auto addServerRow = [&](const QString& text, const ServerControls& server) {
        auto* label = new QLabel(text, this);
        label->setBuddy(server.name);
        auto* fields = new QHBoxLayout;
        // Room for a provider's host name ("pop.fournisseur.example"): the
        // protection and port beside it would otherwise squeeze it to nothing.
        server.name->setMinimumWidth(server.name->fontMetrics().averageCharWidth() * 24);
        fields->addWidget(server.name, 1);
        auto* securityLabel = new QLabel(QStringLiteral("Sécurité :"), this);
        securityLabel->setBuddy(server.security);
        fields->addWidget(securityLabel);
        fields->addWidget(server.security);
        auto* portLabel = new QLabel(QStringLiteral("Port :"), this);
        portLabel->setBuddy(server.port);
        fields->addWidget(portLabel);
        fields->addWidget(server.port);
        form->addWidget(label, row, 0);
        form->addLayout(fields, row, 1);
        ++row;
    };
    addServerRow(QStringLiteral("Serveur POP3 :"), pop3);
    addServerRow(QStringLiteral("Serveur SMTP :"), smtp);
    addRow(QStringLiteral("Adresse de redirection  :\ndes messages de source inconnue\n"
                          "(Messages gardés dans Indésirables si vide)"),
           EditRedirection);
    auto* dictionary = new QHBoxLayout;
    dictionary->addWidget(ComboBoxDictionnaire, 1);
    dictionary->addWidget(BitBtn1);
    auto* dictionaryLabel = new QLabel(QStringLiteral("Dictionnaire :"), this);
    dictionaryLabel->setBuddy(ComboBoxDictionnaire);
    form->addWidget(dictionaryLabel, row, 0);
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

    // Tab order follows this list and not the places on screen: OK and Annuler come before the
    // redirection address. A new control has to be added here to get a defined place in the chain.
    QWidget* order[] = {EditNom,
                        EditAdresse,
                        EditNomDuCompte,
                        EditPassword,
                        EditServeurPop3,
                        pop3.security,
                        pop3.port,
                        EditServeurSmtp,
                        smtp.security,
                        smtp.port,
                        BitBtnOk,
                        BitBtnAnnuler,
                        EditRedirection,
                        BitBtnHelp,
                        ComboBoxDictionnaire,
                        BitBtn1,
                        authenticationItems->button(0)};
    // setTabOrder links two widgets at a time, so the chain is made pair by pair, each call
    // starting from the widget the previous one ended on.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

// Fills in everything in the ServerControls except the name edit, which the caller sets. It runs
// before wireControls, so the index change caused by adding the first row does not yet reach
// followSecurity.
void TParam::buildServerControls(ServerControls& server, const QString& protocol,
                                 int (*usualPort)(int security)) {
    const QString upper = protocol.toUpper();
    server.usualPort = usualPort;
    server.security = new QComboBox(this);
    server.security->setObjectName(QStringLiteral("ComboBoxSecurite") + protocol);
    server.security->setAccessibleName(QStringLiteral("Sécurité du serveur ") + upper);
    // The row index is used directly as the security number, both when showing the account and
    // when reading the choice back.
    for (const QString& caption : securityCaptions) {
        server.security->addItem(caption);
    }
    server.port = new QSpinBox(this);
    server.port->setObjectName(QStringLiteral("EditPort") + protocol);
    server.port->setAccessibleName(QStringLiteral("Port du serveur ") + upper);
    // Zero cannot be entered: in the account it stands for the usual port of the protection, a
    // conversion made by showServer and serverName.
    server.port->setRange(1, 65535);
    server.port->setValue(usualPort(0));
}

void TParam::wireControls() {
    // The lambda keeps a pointer to the member pop3 or smtp, not to the loop variable, so it stays
    // valid as long as the dialog.
    for (ServerControls* server : {&pop3, &smtp}) {
        connect(server->security, &QComboBox::currentIndexChanged, this,
                [this, server] { followSecurity(*server); });
    }
    connect(BitBtnOk, &QPushButton::clicked, this, &TParam::ButtonOkClick);
    connect(BitBtnAnnuler, &QPushButton::clicked, this, &TParam::BitBtnAnnulerClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TParam::BitBtn1Click);
    connect(BitBtnHelp, &QPushButton::clicked, this, &TParam::BitBtnHelpClick);
    // F1 asks for the dialog's help, as its button does.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &TParam::BitBtnHelpClick);
}

// Minimising and restoring the dialog hides and shows it again (spontaneous
// events): the fields are filled once per opening, so that what was typed
// survives; closing it, which hides it for good, makes the next showing fill
// them afresh.
void TParam::showEvent(QShowEvent* event) {
    // The base class is called after the fields are filled. Reopening the dialog after OK or
    // Annuler therefore starts from the account's current values, not from the text left in the
    // controls.
    if (!filled) {
        filled = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

void TParam::hideEvent(QHideEvent* event) {
    // A spontaneous hide comes from the window system, such as minimising; accept and reject hide
    // the dialog from within the program and so reset the flag.
    if (!event->spontaneous()) {
        filled = false;
    }
    QDialog::hideEvent(event);
}

// Splits a port out of the stored server text, if there is one, so that the name edit shows the
// name alone and the port has its own field.
void TParam::showServer(ServerControls& server, const QString& text, int security, int port) {
    QString name;
    const int given = TCompte::PortInServerName(text, &name);
    server.name->setText(name);
    // Records the protection the port will belong to; followSecurity compares against it at the
    // user's next change.
    server.shownSecurity = security;
    {
        // Filling the field is not a user's choice, so followSecurity must not run for it. The
        // block ends with this scope, and later changes are heard again.
        const QSignalBlocker quiet(server.security);
        server.security->setCurrentIndex(security);
    }
    // A port in the server text comes first, then the stored one, then the usual one. With 2110 in
    // the text and 995 stored, 2110 is shown; with neither, the protection decides.
    server.port->setValue(given > 0 ? given : port > 0 ? port : server.usualPort(security));
}

// The port stays the user's unless it was the usual one of the protection
// left.
void TParam::followSecurity(ServerControls& server) {
    const int security = server.security->currentIndex();
    // Compared with the protection shown before, not the new one. If the usual ports are 110 and
    // 995, a field at 110 moves to 995, while 2110 stays.
    if (server.port->value() == server.usualPort(server.shownSecurity)) {
        server.port->setValue(server.usualPort(security));
    }
    // Updated only after the comparison, which needs the old value; the next change then starts
    // from this protection.
    server.shownSecurity = security;
}

// The reverse of showServer: returns the name without its port and gives the port apart, as 0 when
// it is the usual one for the chosen protection. A stored 0 shown and confirmed unchanged thus
// comes back as 0. A port typed into the name edit wins over the port field.
QString TParam::serverName(const ServerControls& server, int* port) {
    QString name;
    const int given = TCompte::PortInServerName(server.name->text(), &name);
    const int chosen = given > 0 ? given : server.port->value();
    *port = chosen == server.usualPort(server.security->currentIndex()) ? 0 : chosen;
    return name;
}

void TParam::FormShow() {
    EditNom->setText(compte.NomPresente);
    EditNomDuCompte->setText(compte.NomDuCompte);
    EditPassword->setText(compte.Password);
    showServer(pop3, compte.ServeurPop3, int(compte.SecuritePop3), compte.PortPop3);
    showServer(smtp, compte.ServeurSmtp, int(compte.SecuriteSmtp), compte.PortSmtp);
    EditAdresse->setText(compte.Adresse);
    EditRedirection->setText(compte.Redirection);
    // button() returns null for an id it does not know; the current choice is then left alone.
    if (QAbstractButton* item = authenticationItems->button(compte.GetAuthentification())) {
        item->setChecked(true);
    }
    // The speller is created at the first opening and kept, so the dictionary rows are added once
    // and do not pile up at each showing.
    if (!spell) {
        spell = std::make_unique<Speller>();
        ComboBoxDictionnaire->addItems(spell->dictionaries());
    }
    // As the combo is editable, the account's dictionary is shown even when it is not among the
    // rows.
    ComboBoxDictionnaire->setCurrentText(compte.Dictionnaire);
    const QStringList dictionaries = spell->dictionaries();
    // An account without a dictionary gets the speller's current one proposed; value() gives an
    // empty text if the index is out of range. The proposal is stored only if the user confirms.
    if (compte.Dictionnaire.isEmpty() && !dictionaries.isEmpty()) {
        ComboBoxDictionnaire->setCurrentText(dictionaries.value(spell->dictIndex()));
    }
    EditNom->setFocus(Qt::OtherFocusReason);
}

void TParam::ButtonOkClick() {
    const QString name = EditNomDuCompte->text();
    // Refused before anything is applied, so that a bad name changes nothing
    // and the user can correct it.
    const QString caption = QStringLiteral("Changement de nom de compte");
    if (name.isEmpty()) {
        ui.showMessage(QStringLiteral("Le nom du compte est obligatoire"),
                       QStringLiteral("Configuration"), UserInterface::Icon::Warning);
        EditNomDuCompte->setFocus();
        return;
    }
    // Must come before the next check, which joins the name to the store root to look for files.
    if (!TCompte::IsValidAccountName(name)) {
        ui.showMessage(QStringLiteral("Nom de compte invalide : ") + name, caption,
                       UserInterface::Icon::Error);
        EditNomDuCompte->setFocus();
        return;
    }
    // Uses the account's present name to recognise the open account, so it has to run before
    // SetNomDuCompte replaces that name.
    if (takenByAnotherAccount(compte.StoreRoot, name, compte.NomDuCompte)) {
        ui.showMessage(QStringLiteral("Le compte « ") + name + QStringLiteral(" » existe déjà"),
                       caption, UserInterface::Icon::Error);
        EditNomDuCompte->setFocus();
        return;
    }
    compte.SetNomPresente(EditNom->text());
    compte.SetAdresse(EditAdresse->text());
    compte.SetNomDuCompte(name);
    compte.SetPassword(EditPassword->text());
    // One variable serves both servers: each serverName call overwrites it, so the POP3 port has
    // to be stored before the SMTP name is read.
    int port = 0;
    compte.SetServeurPop3(serverName(pop3, &port));
    compte.SetSecuritePop3(ServerEndpoint::Security(pop3.security->currentIndex()));
    compte.SetPortPop3(port);
    compte.SetServeurSmtp(serverName(smtp, &port));
    compte.SetSecuriteSmtp(ServerEndpoint::Security(smtp.security->currentIndex()));
    compte.SetPortSmtp(port);
    compte.SetRedirection(EditRedirection->text());
    compte.SetDictionnaire(ComboBoxDictionnaire->currentText());
    // checkedId() is -1 when no button is checked; this turns it into 0, the "Aucune" choice.
    compte.SetAuthentification(std::max(0, authenticationItems->checkedId()));
    // Saved once all setters have run, and before accept closes the dialog, so code that reacts to
    // the acceptance runs after the save call.
    saveAccount();
    accept();
}

// The account has not been touched, so closing is enough; the typed text is replaced at the next
// showing.
void TParam::BitBtnAnnulerClick() {
    reject();
}

void TParam::BitBtn1Click() {
    HelpViewer::showKeyword(QStringLiteral("orthographe"), &ui);
}

void TParam::BitBtnHelpClick() {
    HelpViewer::showContext(HelpContext, &ui);
}
