#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QSpinBox;
class Speller;
class TCompte;
class UserInterface;

// The "Configuration" dialog: edits the open account's settings. Each opening
// starts from the account's current values, with the focus on the first field;
// OK refuses an empty or unsafe account name and the name of another existing
// account, and otherwise writes every field through the account's setters, in
// a fixed order, and saves the account file; Cancel changes nothing. The list
// of installed dictionaries is read once per run.
//
// Each server has a protection ("Aucune", "STARTTLS", "SSL/TLS") and a port.
// The port follows the protection while it is that protection's usual one
// (POP3 110 or 995, SMTP 25, 587 or 465); one the user typed stays. A
// ":port" at the end of a server's name, as older account files have it,
// shows in the port field instead, and OK keeps it there.
class TParam : public QDialog {
    Q_OBJECT
public:
    // compte: the open account, whose values the dialog shows and sets; ui:
    // where refusals are shown; saveAccount: what OK calls to write the
    // account once its fields are set (the main window's "save the current
    // account"). The account and ui outlive the dialog.
    TParam(TCompte& compte, UserInterface& ui, std::function<void()> saveAccount,
           QWidget* parent = nullptr);
    ~TParam() override;

    void FormShow();
    void ButtonOkClick();
    void BitBtnAnnulerClick();
    void BitBtn1Click();
    void BitBtnHelpClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void wireControls();
    // The server field, protection and port of one server.
    struct ServerControls {
        QLineEdit* name = nullptr;
        QComboBox* security = nullptr;
        QSpinBox* port = nullptr;
        int (*usualPort)(int security) = nullptr;
        // The protection the port followed last.
        int shownSecurity = 0;
    };
    void buildServerControls(ServerControls& server, const QString& protocol,
                             int (*usualPort)(int security));
    void showServer(ServerControls& server, const QString& text, int security, int port);
    void followSecurity(ServerControls& server);
    // The name without ":port", and the port it had or the field's (0 for
    // the usual one of the protection).
    static QString serverName(const ServerControls& server, int* port);

    TCompte& compte;
    UserInterface& ui;
    std::function<void()> saveAccount;
    std::unique_ptr<Speller> spell;

    QLineEdit* EditNom = nullptr;
    QLineEdit* EditAdresse = nullptr;
    QLineEdit* EditNomDuCompte = nullptr;
    QLineEdit* EditPassword = nullptr;
    QLineEdit* EditServeurPop3 = nullptr;
    QLineEdit* EditServeurSmtp = nullptr;
    ServerControls pop3;
    ServerControls smtp;
    QLineEdit* EditRedirection = nullptr;
    QComboBox* ComboBoxDictionnaire = nullptr;
    QGroupBox* SMTPauthentification = nullptr;
    QButtonGroup* authenticationItems = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtnOk = nullptr;
    QPushButton* BitBtnAnnuler = nullptr;
    QPushButton* BitBtnHelp = nullptr;
    // Set once the fields hold the account's values for this opening.
    bool filled = false;
};

// The settings dialog of the running program; null until it is built.
extern TParam* Param;
