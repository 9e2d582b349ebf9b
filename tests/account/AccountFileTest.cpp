#include "AccountFixture.h"

#include "account/AccountSettingNames.h"
#include "platform/IniFile.h"
#include "platform/SettingsStore.h"

#include <QFileInfo>

namespace {

class AccountFileTest : public AccountFixture {
protected:
    QString accountFile(const QString& name) const { return root + '/' + name + ".tev"; }

    void fillSettings() {
        compte->NomPresente = QStringLiteral("Jean Dupont");
        compte->Adresse = QStringLiteral("jean@example.org");
        compte->Password = QStringLiteral("s3cret-Pass");
        compte->ServeurPop3 = QStringLiteral("pop.local");
        compte->ServeurSmtp = QStringLiteral("smtp.local");
        compte->Redirection = QStringLiteral("autre@example.org");
        compte->Dictionnaire = QStringLiteral("fr");
        compte->SetAuthentification(2);
    }
};

TEST_F(AccountFileTest, SavedAccountLoadsBackWithEveryKeyAndIsPrivate) {
    fillSettings();
    ASSERT_TRUE(compte->SetNomDuCompte(QStringLiteral("jean")));
    ASSERT_TRUE(compte->SaveAccount());

    const QString path = accountFile("jean");
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & others, QFile::Permissions());
    EXPECT_TRUE(QFile::permissions(path) & QFile::ReadOwner);
    IniFile file(path);
    EXPECT_EQ(file.sectionKeys("General"),
              QStringList({"NomPresente", "Adresse", "NomDuCompte", "Password", "ServeurPop3",
                           "ServeurSmtp", "Redirection", "Dictionnaire", "Authentification"}));
    EXPECT_NE(file.readString("General", "Password"), "s3cret-Pass");

    TCompte other(&ui);
    other.SetStoreRoot(root);
    ASSERT_TRUE(other.LoadAccount("jean"));
    EXPECT_EQ(other.NomPresente, "Jean Dupont");
    EXPECT_EQ(other.Adresse, "jean@example.org");
    EXPECT_EQ(other.NomDuCompte, "jean");
    EXPECT_EQ(other.Password, "s3cret-Pass");
    EXPECT_EQ(other.ServeurPop3, "pop.local");
    EXPECT_EQ(other.ServeurSmtp, "smtp.local");
    EXPECT_EQ(other.Redirection, "autre@example.org");
    EXPECT_EQ(other.Dictionnaire, "fr");
    EXPECT_EQ(other.GetAuthentification(), 2);
    EXPECT_EQ(other.AccountDir, root + "/jean");
    EXPECT_EQ(other.Pop3->userName, "jean");
    EXPECT_EQ(other.Pop3->password, "s3cret-Pass");
    EXPECT_EQ(other.Smtp->host, "smtp.local");
    EXPECT_EQ(other.Smtp->mailAgent, "Tervane");
    EXPECT_EQ(other.Smtp->port, 25);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(AccountFileTest, SavingKeepsSectionsAndKeysItDoesNotKnow) {
    QFile raw(accountFile("jean"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("; notes de l'utilisateur\n[General]\nNomDuCompte=jean\nCouleur=bleu\n"
              "[Autre]\ncle=valeur\n");
    raw.close();
    ASSERT_TRUE(compte->LoadAccount("jean"));
    compte->NomPresente = QStringLiteral("Jean");
    ASSERT_TRUE(compte->SaveAccount());

    IniFile file(accountFile("jean"));
    EXPECT_EQ(file.readString("General", "Couleur"), "bleu");
    EXPECT_EQ(file.readString("Autre", "cle"), "valeur");
    EXPECT_EQ(file.readString("General", "NomPresente"), "Jean");
    QFile again(accountFile("jean"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll().startsWith("; notes de l'utilisateur"));
}

TEST_F(AccountFileTest, MissingKeysTakeDefaultsAndJunkAuthenticationReadsAsOne) {
    QFile raw(accountFile("min"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("[General]\nNomDuCompte=min\nAuthentification=beaucoup\n");
    raw.close();
    compte->Password = QStringLiteral("old");
    ASSERT_TRUE(compte->LoadAccount("min"));
    EXPECT_EQ(compte->NomPresente, "");
    EXPECT_FALSE(compte->Adresse.isEmpty());
    EXPECT_FALSE(compte->ServeurPop3.isEmpty());
    EXPECT_FALSE(compte->ServeurSmtp.isEmpty());
    EXPECT_EQ(compte->Password, "");
    EXPECT_EQ(compte->GetAuthentification(), 1);
}

TEST_F(AccountFileTest, MissingFileShowsTheBoxAndChangesNothing) {
    openAccount("jean");
    EXPECT_FALSE(compte->LoadAccount("absent"));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text,
              "Fichier " + QDir::toNativeSeparators(accountFile("absent")) + " introuvable");
    EXPECT_EQ(ui.boxes[0].caption, "Fichier configuration introuvable");
    EXPECT_EQ(ui.boxes[0].icon, UserInterface::Icon::Error);
    EXPECT_EQ(compte->NomDuCompte, "jean");
}

TEST_F(AccountFileTest, EmptyAccountNameLoadsButOpensNoAccount) {
    QFile raw(accountFile("vide"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("[General]\nNomPresente=Personne\n");
    raw.close();
    openAccount("jean");
    EXPECT_TRUE(compte->LoadAccount(accountFile("vide")));
    EXPECT_TRUE(compte->AccountDir.isEmpty());
    EXPECT_TRUE(compte->NomDuCompte.isEmpty());
    EXPECT_EQ(compte->NomPresente, "Personne");
}

TEST_F(AccountFileTest, AccountOpenedFromElsewhereIsSavedInTheStoreRoot) {
    const QString elsewhere = TestEnvironment::freshDir("elsewhere") + "/copie.tev";
    QFile raw(elsewhere);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("[General]\nNomDuCompte=voyage\nNomPresente=Avant\n");
    raw.close();
    ASSERT_TRUE(compte->LoadAccount(elsewhere));
    compte->NomPresente = QStringLiteral("Après");
    ASSERT_TRUE(compte->SaveAccount());
    EXPECT_EQ(IniFile(accountFile("voyage")).readString("General", "NomPresente"), "Après");
    EXPECT_EQ(IniFile(elsewhere).readString("General", "NomPresente"), "Avant");
}

TEST_F(AccountFileTest, OpeningAnAccountNeverRenamesTheDirectoryOfThePreviousOne) {
    openAccount("premier");
    QFile raw(accountFile("second"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("[General]\nNomDuCompte=second\n");
    raw.close();
    ASSERT_TRUE(compte->LoadAccount("second"));
    EXPECT_TRUE(QFileInfo::exists(root + "/premier/Réception"));
    EXPECT_TRUE(QFileInfo::exists(root + "/second/Réception"));
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(AccountFileTest, SetNomDuCompteCreatesTheStandardFolders) {
    openAccount("jean");
    for (const char* folder :
         {"Réception", "Envoyés", "Brouillons", "Corbeille", "Transit", "temp"}) {
        EXPECT_TRUE(QFileInfo(root + "/jean/" + QString::fromUtf8(folder)).isDir()) << folder;
    }
    EXPECT_EQ(compte->InboxDir, root + "/jean/Réception");
    EXPECT_EQ(compte->TempDir, root + "/jean/temp");
}

TEST_F(AccountFileTest, RenameMovesTheMailAlong) {
    openAccount("a");
    QFile mail(root + "/a/Réception/m.eml");
    ASSERT_TRUE(mail.open(QIODevice::WriteOnly));
    mail.close();
    ASSERT_TRUE(compte->SetNomDuCompte("b"));
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(root + "/b/Réception/m.eml"));
    EXPECT_FALSE(QFileInfo::exists(root + "/a"));
    EXPECT_EQ(compte->AccountDir, root + "/b");
}

TEST_F(AccountFileTest, RenameThatDiffersInLetterCaseKeepsTheMail) {
    openAccount("jean");
    QFile mail(root + "/jean/Réception/m.eml");
    ASSERT_TRUE(mail.open(QIODevice::WriteOnly));
    mail.close();
    ASSERT_TRUE(compte->SetNomDuCompte("Jean"));
    EXPECT_EQ(compte->AccountDir, root + "/Jean");
    EXPECT_TRUE(QFileInfo::exists(root + "/Jean/Réception/m.eml"));
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(AccountFileTest, RenameOntoAnExistingDirectoryWarnsAndGoesOnThere) {
    openAccount("a");
    QDir().mkpath(root + "/b");
    ASSERT_TRUE(compte->SetNomDuCompte("b"));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].caption, "Changement de nom de compte");
    EXPECT_EQ(ui.boxes[0].icon, UserInterface::Icon::Warning);
    EXPECT_TRUE(ui.boxes[0].text.startsWith("Vous messages n'ont pu être transférés de \n"));
    EXPECT_TRUE(ui.boxes[0].text.endsWith("\n Veuiller le faire manuellement par l'explorateur"));
    EXPECT_EQ(compte->AccountDir, root + "/b");
    EXPECT_TRUE(QFileInfo(root + "/b/Réception").isDir());
    EXPECT_TRUE(QFileInfo(root + "/a/Réception").isDir());
}

TEST_F(AccountFileTest, EmptyNameClosesTheAccountAndKeepsTheSettings) {
    openAccount("jean");
    compte->ServeurPop3 = QStringLiteral("pop.local");
    compte->CurrentFolder = QStringLiteral("Réception");
    ASSERT_TRUE(compte->SetNomDuCompte(QString()));
    EXPECT_TRUE(compte->AccountDir.isEmpty());
    EXPECT_TRUE(compte->InboxDir.isEmpty());
    EXPECT_TRUE(compte->TempDir.isEmpty());
    EXPECT_TRUE(compte->CurrentFolder.isEmpty());
    EXPECT_EQ(compte->ServeurPop3, "pop.local");
}

class UnsafeAccountNameTest : public AccountFileTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(UnsafeAccountNameTest, IsRefusedAndLeavesTheAccountAsItWas) {
    const QString name = QString::fromUtf8(GetParam());
    openAccount("jean");
    EXPECT_FALSE(compte->SetNomDuCompte(name));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].caption, "Changement de nom de compte");
    EXPECT_EQ(compte->NomDuCompte, "jean");
    EXPECT_EQ(compte->AccountDir, root + "/jean");

    QFile raw(accountFile("piege"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("[General]\nNomPresente=Pirate\nNomDuCompte=" + name.toUtf8() + "\n");
    raw.close();
    EXPECT_FALSE(compte->LoadAccount("piege"));
    EXPECT_EQ(ui.boxes.size(), 2);
    EXPECT_EQ(compte->NomDuCompte, "jean");
    EXPECT_NE(compte->NomPresente, "Pirate");
    EXPECT_FALSE(compte->LoadAccount(name));
}

INSTANTIATE_TEST_SUITE_P(Names, UnsafeAccountNameTest,
                         ::testing::Values("..", ".", "../evasion", "a/b", "a\\b", "/etc"));

TEST_F(AccountFileTest, FromAddressQuotesTheDisplayName) {
    compte->Adresse = QStringLiteral("jean@example.org");
    compte->NomPresente = QStringLiteral("Jean Dupont");
    EXPECT_EQ(compte->FromAddress(), "\"Jean Dupont\" <jean@example.org>");
    compte->NomPresente.clear();
    EXPECT_EQ(compte->FromAddress(), "<jean@example.org>");
}

// ---- scrambling

TEST_F(AccountFileTest, ScramblingIsItsOwnInverseAndWrapsTheKey) {
    const QByteArray key = AccountSettings::DefaultPasswordKey.toLatin1();
    QByteArray text(80, 'A');
    QByteArray scrambled = text;
    compte->ScramblePassword(scrambled);
    EXPECT_EQ(scrambled[0], char('A' ^ (key[0] & 0x0F)));
    EXPECT_EQ(scrambled[35], char('A' ^ (key[35] & 0x0F)));
    EXPECT_EQ(scrambled[36], 'A') << "the key's terminator leaves the byte alone";
    EXPECT_EQ(scrambled[37], char('A' ^ (key[1] & 0x0F))) << "the first key letter is not reused";
    EXPECT_EQ(scrambled[72], 'A');
    EXPECT_EQ(scrambled[73], char('A' ^ (key[1] & 0x0F)));
    compte->ScramblePassword(scrambled);
    EXPECT_EQ(scrambled, text);

    QByteArray empty;
    compte->ScramblePassword(empty);
    EXPECT_TRUE(empty.isEmpty());

    // A byte equal to its mask would become 0: it stays as it is.
    QByteArray mask(1, char(key[0] & 0x0F));
    compte->ScramblePassword(mask);
    EXPECT_EQ(mask[0], char(key[0] & 0x0F));
}

TEST_F(AccountFileTest, PasswordsSurviveTheFileWhateverTheirCharacters) {
    for (const QString& password :
         {QString(), QStringLiteral("mot de passe très long qui dépasse trente-sept caractères"),
          QStringLiteral("€uro=;[x]")}) {
        compte->Password = password;
        ASSERT_TRUE(compte->SetNomDuCompte("jean"));
        ASSERT_TRUE(compte->SaveAccount());
        TCompte other(&ui);
        other.SetStoreRoot(root);
        ASSERT_TRUE(other.LoadAccount("jean"));
        EXPECT_EQ(other.Password, password);
    }
    compte->Password.clear();
    ASSERT_TRUE(compte->SaveAccount());
    EXPECT_EQ(IniFile(accountFile("jean")).readString("General", "Password", "absent"), "");
}

TEST_F(AccountFileTest, TheScramblingKeyComesFromTheSettingsWhenSet) {
    SettingsStore settings;
    ASSERT_TRUE(settings.openKey(SettingsStore::ApplicationKey(), true));
    settings.writeString(AccountSettings::PasswordKey,
                         QStringLiteral("AbcdefghijklmnopqrstuvwxyzABCDEFGHIJ"));
    settings.flush();
    TCompte custom(&ui);
    custom.SetStoreRoot(root);
    QByteArray bytes("A");
    custom.ScramblePassword(bytes);
    EXPECT_EQ(bytes[0], char('A' ^ ('A' & 0x0F)));
    settings.deleteValue(AccountSettings::PasswordKey);
    settings.flush();
}

} // namespace
