#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QGroupBox;
class Speller;
class TCompte;
class UserInterface;

// The "Configuration" dialog: edits the open account's settings. Each opening
// starts from the account's current values, with the focus on the first field;
// OK refuses an empty or unsafe account name and the name of another existing
// account, and otherwise writes every field through the account's setters, in
// a fixed order, and saves the account file; Cancel changes nothing. The list
// of installed dictionaries is read once per run.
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
