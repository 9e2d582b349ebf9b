#include "MainWindowFixture.h"

#include "account/TLstConf.h"
#include "account/TParam.h"
#include "platform/Speller.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>

namespace {

class SettingsDialogTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        dialog = std::make_unique<TParam>(window.get(), window.get());
        Param = dialog.get();
    }

    void TearDown() override {
        Param = nullptr;
        dialog.reset();
        MainWindowFixture::TearDown();
    }

    QLineEdit* edit(const char* name) { return dialog->findChild<QLineEdit*>(name); }
    QComboBox* dictionaries() { return dialog->findChild<QComboBox*>("ComboBoxDictionnaire"); }
    QRadioButton* authentication(const QString& caption) {
        for (QRadioButton* item : dialog->findChildren<QRadioButton*>()) {
            if (item->text() == caption) {
                return item;
            }
        }
        return nullptr;
    }

    // Runs a command that shows the dialog modally, and acts on the dialog once shown.
    void whileShown(const std::function<void()>& command, const std::function<void()>& act) {
        QTimer::singleShot(0, dialog.get(), [&] {
            ASSERT_TRUE(dialog->isVisible());
            act();
        });
        command();
    }

    void fillAll(const QString& name) {
        edit("EditNom")->setText("Marie Curie");
        edit("EditAdresse")->setText("marie@example.org");
        edit("EditNomDuCompte")->setText(name);
        edit("EditPassword")->setText("radium");
        edit("EditServeurPop3")->setText("pop.local");
        edit("EditServeurSmtp")->setText("smtp.local");
        edit("EditRedirection")->setText("tri@example.org");
        dictionaries()->setCurrentText("fr_CH");
        authentication("SASL")->setChecked(true);
    }

    std::unique_ptr<TParam> dialog;
};

TEST_F(SettingsDialogTest, NewAccountConfirmedIsCreatedSavedAndRemembered) {
    whileShown([&] { window->FichierNouveauClick(); },
               [&] {
                   EXPECT_EQ(window->windowTitle(), "Tervane - Nouveau");
                   fillAll("marie");
                   dialog->findChild<QPushButton*>("BitBtnOk")->click();
               });
    EXPECT_EQ(compte().NomDuCompte, "marie");
    EXPECT_EQ(compte().NomPresente, "Marie Curie");
    EXPECT_EQ(compte().Password, "radium");
    EXPECT_EQ(compte().Redirection, "tri@example.org");
    EXPECT_EQ(compte().Dictionnaire, "fr_CH");
    EXPECT_EQ(compte().GetAuthentification(), 2);
    EXPECT_EQ(compte().Smtp->host, "smtp.local");
    EXPECT_EQ(window->accountRef(), "marie");
    EXPECT_EQ(window->history()->MostRecentEntry().value_or(""), "marie");
    EXPECT_EQ(window->windowTitle(), "Tervane - marie");
    EXPECT_TRUE(QFileInfo(storeRoot + "/marie/Réception").isDir());

    IniFile file(storeRoot + "/marie.tev");
    EXPECT_EQ(file.readString("General", "NomPresente"), "Marie Curie");
    EXPECT_EQ(file.readInteger("General", "Authentification", -1), 2);
    EXPECT_NE(file.readString("General", "Password"), "radium");
}

TEST_F(SettingsDialogTest, NewAccountCancelledLeavesNoAccountOpen) {
    openAccount("jean");
    addMessage("Réception", "m@x", "sujet", "a@b", QDateTime::currentDateTime());
    window->folderPane()->setCurrentRow(1);
    window->folderPane()->setCurrentRow(0);
    ASSERT_EQ(grid().messageRowCount(), 1);
    whileShown([&] { window->FichierNouveauClick(); },
               [&] {
                   EXPECT_EQ(edit("EditServeurPop3")->text(), compte().ServeurPop3)
                       << "the previous account's values are the starting point";
                   fillAll("autre");
                   dialog->findChild<QPushButton*>("BitBtnAnnuler")->click();
               });
    EXPECT_TRUE(compte().AccountDir.isEmpty());
    EXPECT_EQ(grid().messageRowCount(), 0);
    EXPECT_NE(compte().NomPresente, "Marie Curie");
    EXPECT_FALSE(QFileInfo::exists(storeRoot + "/autre.tev"));
}

TEST_F(SettingsDialogTest, ModifyShowsTheAccountAndCancelKeepsIt) {
    openAccount("jean");
    compte().Password = QStringLiteral("ancien");
    compte().SetAuthentification(0);
    whileShown([&] { window->Modifier1Click(); },
               [&] {
                   EXPECT_EQ(edit("EditNomDuCompte")->text(), "jean");
                   EXPECT_EQ(edit("EditPassword")->text(), "ancien");
                   EXPECT_EQ(edit("EditPassword")->echoMode(), QLineEdit::Password);
                   EXPECT_TRUE(authentication("Aucune")->isChecked());
                   fillAll("jean");
                   dialog->reject();
               });
    EXPECT_EQ(compte().Password, "ancien");
    EXPECT_EQ(compte().GetAuthentification(), 0);
    dialog->show();
    EXPECT_EQ(edit("EditPassword")->text(), "ancien");
    EXPECT_EQ(edit("EditNom")->text(), compte().NomPresente);
    dialog->hide();
}

TEST_F(SettingsDialogTest, RenamingMovesTheDirectoryAndTopsTheHistory) {
    openAccount("jean");
    whileShown([&] { window->Modifier1Click(); },
               [&] {
                   edit("EditNomDuCompte")->setText("jeanne");
                   dialog->ButtonOkClick();
               });
    EXPECT_TRUE(QFileInfo(storeRoot + "/jeanne/Réception").isDir());
    EXPECT_FALSE(QFileInfo::exists(storeRoot + "/jean"));
    EXPECT_TRUE(QFileInfo::exists(storeRoot + "/jeanne.tev"));
    EXPECT_EQ(window->history()->entries(), QStringList({"jeanne", "jean"}));
}

TEST_F(SettingsDialogTest, AnUnsafeNameIsRefusedAndTheDialogStaysOpen) {
    openAccount("jean");
    whileShown([&] { window->Modifier1Click(); },
               [&] {
                   edit("EditNom")->setText("Pirate");
                   edit("EditNomDuCompte")->setText("../dehors");
                   dialog->ButtonOkClick();
                   EXPECT_TRUE(dialog->isVisible());
                   EXPECT_EQ(ui.boxes.size(), 1);
                   dialog->reject();
               });
    EXPECT_EQ(compte().NomDuCompte, "jean");
    EXPECT_NE(compte().NomPresente, "Pirate");
}

TEST_F(SettingsDialogTest, AnEmptyDictionaryTakesTheFirstInstalledOne) {
    const QStringList installed = Speller().dictionaries();
    if (installed.isEmpty()) {
        GTEST_SKIP() << "no Aspell dictionary installed";
    }
    openAccount("jean");
    compte().Dictionnaire.clear();
    whileShown([&] { window->Modifier1Click(); },
               [&] {
                   EXPECT_EQ(dictionaries()->count(), installed.size());
                   EXPECT_EQ(dictionaries()->currentText(), installed.first());
                   dialog->ButtonOkClick();
               });
    EXPECT_EQ(compte().Dictionnaire, installed.first());
}

TEST_F(SettingsDialogTest, AccountCommandsWaitForARunningTransfer) {
    openAccount("jean");
    compte().Busy = true;
    window->FichierNouveauClick();
    window->Modifier1Click();
    compte().Busy = false;
    EXPECT_EQ(ui.boxes.size(), 2);
    EXPECT_EQ(compte().NomDuCompte, "jean");
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
