/*
 * Drives the account settings dialog through the commands of the main window that open it: new
 * account and modify account. Each command shows the dialog modally, so the tests queue their
 * typing and clicking with whileShown and check the account, its files and the history once the
 * command has returned. Confirming saves the account through a callback into the window, and
 * cancelling must leave the stored account as it was. The dialog is also published through the
 * global Param, which SetUp sets and TearDown clears. Refusals are read from the boxes kept by the
 * recording interface.
 */
#include "MainWindowFixture.h"

#include "account/gui/TLstConf.h"
#include "account/gui/TParam.h"
#include "platform/Speller.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>

namespace {

class SettingsDialogTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Built after the base SetUp, because the dialog needs the account, the window's user
        // interface and the window as its parent. The callback is the window's own save, so
        // confirming here writes real files.
        dialog = std::make_unique<TParam>(
            compte(), *window->userInterface(), [this] { window->SaveCurrentAccount(); },
            window.get());
        Param = dialog.get();
    }

    // The order matters. Param is cleared before its dialog goes, and the dialog is deleted before
    // the window: the window is its parent and would otherwise delete it first, leaving the
    // unique_ptr to delete it a second time.
    void TearDown() override {
        Param = nullptr;
        dialog.reset();
        MainWindowFixture::TearDown();
    }

    QLineEdit* edit(const char* name) { return dialog->findChild<QLineEdit*>(name); }
    QComboBox* dictionaries() { return dialog->findChild<QComboBox*>("ComboBoxDictionnaire"); }
    // The radio buttons are told apart by their visible captions. Null comes back for an unknown
    // caption, so a changed caption breaks the callers at once.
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
        // The command blocks until the dialog is closed, so the action is queued first and runs
        // inside the dialog's event loop. It must close the dialog itself, by confirming or
        // rejecting, or the command never returns. The captures by reference hold because this
        // function is still waiting in command() when the timer fires.
        QTimer::singleShot(0, dialog.get(), [&] {
            // If the dialog is not visible the lambda returns here and act() is not run.
            ASSERT_TRUE(dialog->isVisible());
            act();
        });
        command();
    }

    // Puts recognisable values in the fields, different from those of the account opened by the
    // fixture. Later checks look for "Marie Curie" or "radium" to tell whether typed values
    // reached the account.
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
                   // The title is checked while the dialog is open, since it changes to the
                   // account's name after confirmation.
                   EXPECT_EQ(window->windowTitle(), "Tervane - Nouveau");
                   fillAll("marie");
                   dialog->findChild<QPushButton*>("BitBtnOk")->click();
               });
    EXPECT_EQ(compte().NomDuCompte, "marie");
    EXPECT_EQ(compte().NomPresente, "Marie Curie");
    EXPECT_EQ(compte().Password, "radium");
    EXPECT_EQ(compte().Redirection, "tri@example.org");
    EXPECT_EQ(compte().Dictionnaire, "fr_CH");
    // The "SASL" button chosen in fillAll corresponds to the stored value 2, which is read back
    // from the file further down as well.
    EXPECT_EQ(compte().GetAuthentification(), 2);
    EXPECT_EQ(compte().Smtp->endpoint.host, "smtp.local");
    EXPECT_EQ(window->accountRef(), "marie");
    EXPECT_EQ(window->history()->MostRecentEntry().value_or(""), "marie");
    EXPECT_EQ(window->windowTitle(), "Tervane - marie");
    // Creating the account must also lay out its folders on disk, not just write its settings
    // file.
    EXPECT_TRUE(QFileInfo(storeRoot + "/marie/Réception").isDir());

    IniFile file(storeRoot + "/marie.tev");
    EXPECT_EQ(file.readString("General", "NomPresente"), "Marie Curie");
    EXPECT_EQ(file.readInteger("General", "Authentification", -1), 2);
    // The file must not hold the password as typed. The name above is read back in clear, so the
    // difference concerns this field alone.
    EXPECT_NE(file.readString("General", "Password"), "radium");
}

TEST_F(SettingsDialogTest, NewAccountCancelledLeavesNoAccountOpen) {
    openAccount("jean");
    // A message is listed first, so that the empty list after the cancel shows that it was cleared
    // rather than never filled.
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
    // Cancelling does not go back to "jean": no account is open afterwards. The typed values must
    // be in neither the account nor a file, even though the fields had all been filled.
    EXPECT_TRUE(compte().AccountDir.isEmpty());
    EXPECT_EQ(grid().messageRowCount(), 0);
    EXPECT_NE(compte().NomPresente, "Marie Curie");
    EXPECT_FALSE(QFileInfo::exists(storeRoot + "/autre.tev"));
}

TEST_F(SettingsDialogTest, ModifyShowsTheAccountAndCancelKeepsIt) {
    openAccount("jean");
    // Set directly on the open account, so that the dialog has known values to show and the cancel
    // has something to preserve.
    compte().Password = QStringLiteral("ancien");
    compte().SetAuthentification(0);
    whileShown([&] { window->Modifier1Click(); },
               [&] {
                   EXPECT_EQ(edit("EditNomDuCompte")->text(), "jean");
                   EXPECT_EQ(edit("EditPassword")->text(), "ancien");
                   // The field holds the real password but must display it masked.
                   EXPECT_EQ(edit("EditPassword")->echoMode(), QLineEdit::Password);
                   EXPECT_TRUE(authentication("Aucune")->isChecked());
                   fillAll("jean");
                   dialog->reject();
               });
    EXPECT_EQ(compte().Password, "ancien");
    EXPECT_EQ(compte().GetAuthentification(), 0);
    // The dialog object is kept between openings. Showing it again must reload the fields from the
    // account, or the rejected "radium" would still be there.
    dialog->show();
    EXPECT_EQ(edit("EditPassword")->text(), "ancien");
    EXPECT_EQ(edit("EditNom")->text(), compte().NomPresente);
    dialog->hide();
}

TEST_F(SettingsDialogTest, RenamingMovesTheDirectoryAndTopsTheHistory) {
    openAccount("jean");
    whileShown([&] { window->Modifier1Click(); },
               [&] {
                   // Only the account name is changed, so what happens to the directory and the
                   // files comes from the renaming.
                   edit("EditNomDuCompte")->setText("jeanne");
                   dialog->ButtonOkClick();
               });
    EXPECT_TRUE(QFileInfo(storeRoot + "/jeanne/Réception").isDir());
    EXPECT_FALSE(QFileInfo::exists(storeRoot + "/jean"));
    EXPECT_TRUE(QFileInfo::exists(storeRoot + "/jeanne.tev"));
    // The newest entry comes first. The old name stays in the list below the new one.
    EXPECT_EQ(window->history()->entries(), QStringList({"jeanne", "jean"}));
}

// Gives an empty array for a file that cannot be opened, so a comparison of before and after also
// works for a file that does not exist and shows that none was created.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One case: the name typed, then the text and the caption expected in the box.
struct RefusedName {
    const char* name;
    const char* text;
    const char* caption;
};

class RefusedNameTest : public SettingsDialogTest,
                        public ::testing::WithParamInterface<RefusedName> {};

TEST_P(RefusedNameTest, ShowsWhyAndChangesNothing) {
    openAccount("jean");
    // The file's bytes and the listing of the store are taken before the attempt. Together they
    // reveal both a changed account and a stray file or directory made for the refused name.
    const QByteArray before = fileBytes(storeRoot + "/jean.tev");
    const QStringList entries = QDir(storeRoot).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    const QString name = QString::fromUtf8(GetParam().name);
    whileShown([&] { window->Modifier1Click(); },
               [&] {
                   // A valid change is typed beside the bad name, to show that a refused
                   // confirmation applies nothing at all and not just everything but the name.
                   edit("EditNom")->setText("Pirate");
                   edit("EditNomDuCompte")->setText(name);
                   dialog->ButtonOkClick();
                   // The dialog must stay open after the refusal with the cursor in the name
                   // field, so that the user can correct it. It is then rejected here, or the
                   // command would not return.
                   EXPECT_TRUE(dialog->isVisible());
                   EXPECT_EQ(dialog->focusWidget(), edit("EditNomDuCompte"));
                   dialog->reject();
               });
    // Exactly one box: cancelling after the refusal must add none.
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(ui.boxes[0].caption, QString::fromUtf8(GetParam().caption));
    EXPECT_EQ(compte().NomDuCompte, "jean");
    EXPECT_NE(compte().NomPresente, "Pirate");
    EXPECT_EQ(fileBytes(storeRoot + "/jean.tev"), before);
    EXPECT_EQ(QDir(storeRoot).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), entries);
}

// Covers a path out of the store, a trailing space, a leading space and an empty name. The box
// quotes the name untrimmed, so " jean" gives two spaces after the colon. The empty name has its
// own text and caption.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNameTest,
    ::testing::Values(
        RefusedName{"../dehors", "Nom de compte invalide : ../dehors",
                    "Changement de nom de compte"},
        RefusedName{"jean ", "Nom de compte invalide : jean ", "Changement de nom de compte"},
        RefusedName{" jean", "Nom de compte invalide :  jean", "Changement de nom de compte"},
        RefusedName{"", "Le nom du compte est obligatoire", "Configuration"}));

// How the other account is there: its file, its directory, or both.
enum class Existing { File, Directory, Both };

// Each case pairs what exists of the other account with a flag: true takes the new account
// command, false the modify command.
class ExistingAccountNameTest : public SettingsDialogTest,
                                public ::testing::WithParamInterface<std::tuple<Existing, bool>> {};

TEST_P(ExistingAccountNameTest, IsRefusedAndTheOtherAccountIsKept) {
    const auto [existing, viaNew] = GetParam();
    openAccount("jean");
    // Existing::Both takes this branch and the next one, while File and Directory take one each.
    if (existing != Existing::Directory) {
        IniFile other(storeRoot + "/paul.tev");
        other.writeString("General", "NomDuCompte", "paul");
        other.writeString("General", "ServeurPop3", "pop.paul");
        ASSERT_TRUE(other.save());
    }
    if (existing != Existing::File) {
        ASSERT_TRUE(QDir().mkpath(storeRoot + "/paul/Réception"));
    }
    const QByteArray jean = fileBytes(storeRoot + "/jean.tev");
    // In the Directory case there is no paul.tev, so this is empty and must still be empty at the
    // end.
    const QByteArray paul = fileBytes(storeRoot + "/paul.tev");
    const QString accountDir = compte().AccountDir;
    // Noted inside the dialog's loop and checked after the command, since by then the dialog has
    // been closed either way.
    bool refusedOpen = false;
    whileShown([&] { viaNew ? window->FichierNouveauClick() : window->Modifier1Click(); },
               [&] {
                   fillAll("paul");
                   dialog->ButtonOkClick();
                   refusedOpen = dialog->isVisible();
                   dialog->reject();
               });
    EXPECT_TRUE(refusedOpen);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text, "Le compte « paul » existe déjà");
    EXPECT_EQ(ui.boxes[0].caption, "Changement de nom de compte");
    // The refusal must not look like a plain piece of information. The test leaves open which
    // other icon is used.
    EXPECT_NE(ui.boxes[0].icon, UserInterface::Icon::Information);
    EXPECT_NE(compte().NomPresente, "Marie Curie");
    EXPECT_NE(compte().Password, "radium");
    EXPECT_EQ(fileBytes(storeRoot + "/paul.tev"), paul);
    EXPECT_EQ(fileBytes(storeRoot + "/jean.tev"), jean);
    EXPECT_TRUE(QFileInfo(storeRoot + "/jean/Réception").isDir());
    // After the new account command a cancel leaves no account open, so the name and directory can
    // be compared for the modify command alone. The files of "jean" are checked in both cases.
    if (!viaNew) {
        EXPECT_EQ(compte().NomDuCompte, "jean");
        EXPECT_EQ(compte().AccountDir, accountDir);
    }
}

// Three states of the other account times two commands make six runs.
INSTANTIATE_TEST_SUITE_P(Ways, ExistingAccountNameTest,
                         ::testing::Combine(::testing::Values(Existing::File, Existing::Directory,
                                                              Existing::Both),
                                            ::testing::Bool()));

// The check for an existing account must not take the account for its own rival. The first opening
// keeps the name and changes another field; the second changes "jean" to "Jean", which differs in
// case alone.
TEST_F(SettingsDialogTest, KeepingTheNameOrChangingItsCaseIsNoClash) {
    openAccount("jean");
    whileShown([&] { window->Modifier1Click(); },
               [&] {
                   edit("EditNom")->setText("Jean D.");
                   dialog->ButtonOkClick();
               });
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(IniFile(storeRoot + "/jean.tev").readString("General", "NomPresente"), "Jean D.");
    whileShown([&] { window->Modifier1Click(); },
               [&] {
                   edit("EditNomDuCompte")->setText("Jean");
                   dialog->ButtonOkClick();
               });
    EXPECT_TRUE(ui.boxes.isEmpty());
    // The dialog has closed, so the confirmation was accepted and not quietly ignored.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(compte().NomDuCompte, "Jean");
    EXPECT_TRUE(QFileInfo(storeRoot + "/Jean/Réception").isDir());
}

TEST_F(SettingsDialogTest, MinimisingAndRestoringKeepsWhatWasTyped) {
    openAccount("jean");
    whileShown([&] { window->Modifier1Click(); },
               [&] {
                   edit("EditNom")->setText("Tapé");
                   edit("EditPassword")->setText("pas encore enregistré");
                   // Minimising and restoring can bring the dialog a new show event. If each of
                   // them reloaded the fields from the account, what the user had typed would be
                   // lost.
                   dialog->setWindowState(Qt::WindowMinimized);
                   dialog->setWindowState(Qt::WindowNoState);
                   EXPECT_EQ(edit("EditNom")->text(), "Tapé");
                   EXPECT_EQ(edit("EditPassword")->text(), "pas encore enregistré");
                   dialog->reject();
               });
    // The counterpart: once the dialog has been rejected, a new opening must reload, so "Tapé" is
    // gone.
    whileShown([&] { window->Modifier1Click(); },
               [&] {
                   EXPECT_EQ(edit("EditNom")->text(), compte().NomPresente)
                       << "a new opening starts again from the account";
                   dialog->reject();
               });
}

TEST_F(SettingsDialogTest, EachOpeningStartsOnTheFirstField) {
    openAccount("jean");
    // Two openings are needed, because a dialog that is kept also keeps its focus. The first one
    // moves the focus to another field before closing, and the second must start on the name
    // again.
    for (int opening = 0; opening < 2; ++opening) {
        whileShown([&] { window->Modifier1Click(); },
                   [&] {
                       EXPECT_EQ(dialog->focusWidget(), edit("EditNom")) << opening;
                       edit("EditServeurSmtp")->setFocus();
                       dialog->reject();
                   });
    }
}

TEST_F(SettingsDialogTest, EveryControlHasAnAccessibleName) {
    QStringList names;
    for (QWidget* control : dialog->findChildren<QWidget*>()) {
        // True for the kinds of widget a user operates. Labels and plain containers are left out;
        // group boxes are counted.
        const bool worked =
            qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
            qobject_cast<QComboBox*>(control) || qobject_cast<QGroupBox*>(control) ||
            qobject_cast<QAbstractSpinBox*>(control);
        if (!worked || qobject_cast<QComboBox*>(control->parentWidget()) ||
            qobject_cast<QAbstractSpinBox*>(control->parentWidget())) {
            continue; // the line edit of an editable combo box or a spin box goes by the box's name
        }
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        names.append(control->accessibleName());
    }
    // The exact count guards the filter above: if it matched too few widgets, the loop would pass
    // without having checked much. A control added to the dialog means changing this number.
    EXPECT_EQ(names.size(), 20);
    // removeDuplicates() returns how many entries it removed, so 0 means that no two controls
    // share a name.
    EXPECT_EQ(names.removeDuplicates(), 0);
    EXPECT_EQ(edit("EditNomDuCompte")->accessibleName(), "Nom du compte");
}

TEST_F(SettingsDialogTest, AnEmptyDictionaryTakesTheFirstInstalledOne) {
    // The expected values come from the machine the test runs on. Without a dictionary there is no
    // first one to choose, so the test is skipped rather than failed.
    const QStringList installed = Speller().dictionaries();
    if (installed.isEmpty()) {
        GTEST_SKIP() << "no Aspell dictionary installed";
    }
    openAccount("jean");
    // An account without a dictionary is the case under test. The dialog must show the first
    // installed one, and confirming must store it in the account.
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
    // With the flag set both commands must return at once. No whileShown is used: if one of them
    // opened the dialog, the test would block here.
    compte().Busy = true;
    window->FichierNouveauClick();
    window->Modifier1Click();
    compte().Busy = false;
    // One box for each of the two refused commands.
    EXPECT_EQ(ui.boxes.size(), 2);
    EXPECT_EQ(compte().NomDuCompte, "jean");
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
