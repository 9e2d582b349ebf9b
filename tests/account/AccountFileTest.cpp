/*
 * Tests how an account is kept in a .tev profile under the store root and how its name maps to a
 * directory beside that file. A test either fills the fixture's account and saves it, or writes a
 * profile by hand and loads it. Results are read back through IniFile, through a second core on
 * the same root, or from the boxes that the recording interface collects. The later tests turn to
 * the password, which is scrambled with a key and sometimes quoted so that the profile reader
 * gives it back unchanged.
 */
#include "AccountFixture.h"

#include "account/AccountSettingNames.h"
#include "platform/IniFile.h"
#include "platform/SettingsStore.h"

#include <QFileInfo>

namespace {

class AccountFileTest : public AccountFixture {
protected:
    // The name "jean" gives root/jean.tev, which is also where LoadAccount looks when it is handed
    // a bare name instead of a path.
    QString accountFile(const QString& name) const { return root + '/' + name + ".tev"; }

    // The values differ from what a missing key would give (mode 2 against 1, 12 days against 30),
    // so a setting lost on the way shows up. The account name is left out because it goes through
    // SetNomDuCompte, which also makes the directories.
    void fillSettings() {
        compte->NomPresente = QStringLiteral("Jean Dupont");
        compte->Adresse = QStringLiteral("jean@example.org");
        compte->Password = QStringLiteral("s3cret-Pass");
        compte->ServeurPop3 = QStringLiteral("pop.local");
        compte->ServeurSmtp = QStringLiteral("smtp.local");
        compte->Redirection = QStringLiteral("autre@example.org");
        compte->Dictionnaire = QStringLiteral("fr");
        compte->SetAuthentification(2);
        compte->junkDays = 12;
    }
};

TEST_F(AccountFileTest, SavedAccountLoadsBackWithEveryKeyAndIsPrivate) {
    fillSettings();
    ASSERT_TRUE(compte->SetNomDuCompte(QStringLiteral("jean")));
    ASSERT_TRUE(compte->SaveAccount());

    const QString path = accountFile("jean");
    // QFile::permissions also reports the bits of the owner and of the current user, so the result
    // is masked to the group's and the others' bits before it is compared with none.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & others, QFile::Permissions());
    EXPECT_TRUE(QFile::permissions(path) & QFile::ReadOwner);
    IniFile file(path);
    // Comparing lists compares their order too: the keys must stand in the file in this sequence.
    // The security and port keys are written although the test set none of them.
    EXPECT_EQ(file.sectionKeys("General"),
              QStringList({"NomPresente", "Adresse", "NomDuCompte", "Password", "ServeurPop3",
                           "ServeurSmtp", "Redirection", "Dictionnaire", "Authentification",
                           "SecuritePop3", "PortPop3", "SecuriteSmtp", "PortSmtp",
                           "JoursIndesirables"}));
    EXPECT_NE(file.readString("General", "Password"), "s3cret-Pass");

    // A second core has an account object of its own, so what it shows can only have come from the
    // file and not from what compte still holds in memory. The last checks see that loading also
    // passes the settings on to the POP3 and SMTP objects.
    TervaneCore otherCore(&ui, root);
    TCompte& other = otherCore.Compte;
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
    EXPECT_EQ(other.junkDays, 12);
    EXPECT_EQ(other.AccountDir, root + "/jean");
    EXPECT_EQ(other.Pop3->userName, "jean");
    EXPECT_EQ(other.Pop3->password, "s3cret-Pass");
    EXPECT_EQ(other.Smtp->endpoint.host, "smtp.local");
    EXPECT_EQ(other.Smtp->mailAgent, "Tervane");
    EXPECT_EQ(other.Smtp->endpoint.port, 25);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(AccountFileTest, SavingKeepsSectionsAndKeysItDoesNotKnow) {
    // The profile holds three things the account does not know: a comment line, a key in its own
    // section and a whole other section. Saving has to update the file in place, since writing it
    // anew from the known keys would lose all three.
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
    // The comment line is looked for in the raw bytes, as it is neither a key nor a section that
    // could be asked for by name.
    QFile again(accountFile("jean"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll().startsWith("; notes de l'utilisateur"));
}

TEST_F(AccountFileTest, MissingKeysTakeDefaults) {
    QFile raw(accountFile("min"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("[General]\nNomDuCompte=min\n");
    raw.close();
    // These leftovers differ from the defaults expected below, so the test fails if loading merely
    // skips a missing key: "old" must become empty, mode 2 must become 1 and 5 days must become
    // 30.
    compte->Password = QStringLiteral("old");
    compte->SetAuthentification(2);
    compte->junkDays = 5;
    ASSERT_TRUE(compte->LoadAccount("min"));
    EXPECT_EQ(compte->NomPresente, "");
    EXPECT_FALSE(compte->Adresse.isEmpty());
    EXPECT_FALSE(compte->ServeurPop3.isEmpty());
    EXPECT_FALSE(compte->ServeurSmtp.isEmpty());
    EXPECT_EQ(compte->Password, "");
    EXPECT_EQ(compte->GetAuthentification(), 1);
    EXPECT_EQ(compte->junkDays, 30);
}

// One line of a profile and its outcome: the text stored for Authentification and the mode that
// must be read from it.
struct AuthenticationCase {
    const char* stored;
    int read;
};

// WithParamInterface only adds the parameter; the test base class already comes in through the
// fixture, and inheriting TestWithParam as well would bring in a second one.
class StoredAuthenticationTest : public AccountFileTest,
                                 public ::testing::WithParamInterface<AuthenticationCase> {};

TEST_P(StoredAuthenticationTest, ReadsAsAKnownMode) {
    QFile raw(accountFile("auth"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    // The first literal is wrapped in a QByteArray because two plain char pointers cannot be
    // added.
    raw.write(QByteArray("[General]\nNomDuCompte=auth\nAuthentification=") + GetParam().stored +
              "\n");
    raw.close();
    ASSERT_TRUE(compte->LoadAccount("auth"));
    EXPECT_EQ(compte->GetAuthentification(), GetParam().read);
}

// Modes 0 and 2 are kept as stored. Text that is no number, the neighbours just outside that range
// (-1 and 3) and the largest 32-bit integer all fall back to the default mode 1.
INSTANTIATE_TEST_SUITE_P(Values, StoredAuthenticationTest,
                         ::testing::Values(AuthenticationCase{"0", 0}, AuthenticationCase{"2", 2},
                                           AuthenticationCase{"beaucoup", 1},
                                           AuthenticationCase{"3", 1}, AuthenticationCase{"-1", 1},
                                           AuthenticationCase{"2147483647", 1}));

TEST_F(AccountFileTest, MissingFileShowsTheBoxAndChangesNothing) {
    openAccount("jean");
    EXPECT_FALSE(compte->LoadAccount("absent"));
    // An assertion and not an expectation, since the lines below index the first box. It also
    // shows that opening "jean" beforehand raised none.
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text,
              "Fichier " + QDir::toNativeSeparators(accountFile("absent")) + " introuvable");
    EXPECT_EQ(ui.boxes[0].caption, "Fichier configuration introuvable");
    EXPECT_EQ(ui.boxes[0].icon, UserInterface::Icon::Error);
    EXPECT_EQ(compte->NomDuCompte, "jean");
}

// A profile without NomDuCompte is no error: its other settings are taken over, but the account
// open before is closed and no directory takes its place. The load is given a full path here, not
// a bare name.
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

// The place of the saved file follows from the account name inside the profile, not from the path
// it was loaded from: copie.tev names the account "voyage", so saving writes root/voyage.tev and
// leaves copie.tev as it was.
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
    // SetNomDuCompte on an open account moves its directory, as the rename tests show. Had loading
    // gone the same way, "premier" would have become "second" and its mail would now belong to the
    // wrong account.
    EXPECT_TRUE(QFileInfo::exists(root + "/premier/Réception"));
    EXPECT_TRUE(QFileInfo::exists(root + "/second/Réception"));
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(AccountFileTest, SetNomDuCompteCreatesTheStandardFolders) {
    openAccount("jean");
    // The folder names carry accents and are converted from UTF-8 explicitly; streaming the name
    // tells which folder is missing when one fails.
    for (const char* folder :
         {"Réception", "Envoyés", "Brouillons", "Corbeille", "Transit", "temp", "Indésirables"}) {
        EXPECT_TRUE(QFileInfo(root + "/jean/" + QString::fromUtf8(folder)).isDir()) << folder;
    }
    EXPECT_EQ(compte->InboxDir, root + "/jean/Réception");
    EXPECT_EQ(compte->TempDir, root + "/jean/temp");
}

TEST_F(AccountFileTest, RenameMovesTheMailAlong) {
    openAccount("a");
    // The standard folders are made for any new name, so finding root/b/Réception alone would
    // prove nothing. Only a file put there beforehand shows that the directory was moved and not
    // created afresh.
    QFile mail(root + "/a/Réception/m.eml");
    ASSERT_TRUE(mail.open(QIODevice::WriteOnly));
    mail.close();
    ASSERT_TRUE(compte->SetNomDuCompte("b"));
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(root + "/b/Réception/m.eml"));
    EXPECT_FALSE(QFileInfo::exists(root + "/a"));
    EXPECT_EQ(compte->AccountDir, root + "/b");
}

// Where file names ignore case, root/Jean seems to exist before the rename because it is root/jean
// itself. That must not count as a clash with another account: the mail has to follow and no
// warning may appear.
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

// When the target directory is already there, nothing is merged or moved. The rename still
// succeeds after a warning: the account goes on in root/b, which gets its standard folders, while
// root/a keeps its mail for the user to move by hand.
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

// An empty name is a valid request to close the account. The paths and the current folder are
// cleared, so nothing points into the old directory any more, but settings such as the server
// stay.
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

// A name becomes a directory under the root, so one that could lead elsewhere is refused on both
// ways in: set directly, and read from a profile.
TEST_P(UnsafeAccountNameTest, IsRefusedAndLeavesTheAccountAsItWas) {
    const QString name = QString::fromUtf8(GetParam());
    openAccount("jean");
    EXPECT_FALSE(compte->SetNomDuCompte(name));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].caption, "Changement de nom de compte");
    EXPECT_EQ(compte->NomDuCompte, "jean");
    EXPECT_EQ(compte->AccountDir, root + "/jean");

    // The profile's own file name is harmless; only the account name inside it is bad. That name
    // must be checked before any setting is taken over, or the refused load would leave "Pirate"
    // in the account that is still open.
    QFile raw(accountFile("piege"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("[General]\nNomPresente=Pirate\nNomDuCompte=" + name.toUtf8() + "\n");
    raw.close();
    EXPECT_FALSE(compte->LoadAccount("piege"));
    EXPECT_EQ(ui.boxes.size(), 2);
    EXPECT_EQ(compte->NomDuCompte, "jean");
    EXPECT_NE(compte->NomPresente, "Pirate");
    // Given as the argument, the same name must fail too. Only the result is checked here, not
    // which box appears.
    EXPECT_FALSE(compte->LoadAccount(name));
}

// The names cover the two dot entries, a climb out of the root, both kinds of path separator
// inside a name, and an absolute path.
INSTANTIATE_TEST_SUITE_P(Names, UnsafeAccountNameTest,
                         ::testing::Values("..", ".", "../evasion", "a/b", "a\\b", "/etc"));

// The profile reader trims values, so such a name would read back without its
// blank and name another directory than the one made for it.
class BlankEndedAccountNameTest : public AccountFileTest,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(BlankEndedAccountNameTest, IsRefusedEverywhere) {
    const QString name = QString::fromUtf8(GetParam());
    EXPECT_FALSE(TCompte::IsValidAccountName(name));
    openAccount("jean");
    EXPECT_FALSE(compte->SetNomDuCompte(name));
    EXPECT_FALSE(compte->LoadAccount(name));
    // Two boxes for three calls: IsValidAccountName only answers, while SetNomDuCompte and
    // LoadAccount each report the refusal.
    ASSERT_EQ(ui.boxes.size(), 2);
    for (const auto& box : ui.boxes) {
        EXPECT_EQ(box.text, "Nom de compte invalide : " + name);
        EXPECT_EQ(box.icon, UserInterface::Icon::Error);
    }
    EXPECT_EQ(compte->AccountDir, root + "/jean");
    // The root still holds the one directory of the open account, so no refused name got as far as
    // having a directory made.
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"jean"}));
}

// Blanks at either end count, as does a name that is nothing else. The last two use the no-break
// space and the ideographic space, so a check for ASCII blanks alone would not do.
INSTANTIATE_TEST_SUITE_P(Names, BlankEndedAccountNameTest,
                         ::testing::Values("jean ", " jean", "jean\t", " ", "jean\u00a0",
                                           "\u3000jean"));

TEST_F(AccountFileTest, FromAddressQuotesTheDisplayName) {
    compte->Adresse = QStringLiteral("jean@example.org");
    compte->NomPresente = QStringLiteral("Jean Dupont");
    EXPECT_EQ(compte->FromAddress(), "\"Jean Dupont\" <jean@example.org>");
    // Without a display name the quotes go as well, leaving the bare address in angle brackets.
    compte->NomPresente.clear();
    EXPECT_EQ(compte->FromAddress(), "<jean@example.org>");
}

// ---- scrambling

TEST_F(AccountFileTest, ScramblingIsItsOwnInverseAndWrapsTheKey) {
    const QByteArray key = AccountSettings::DefaultPasswordKey.toLatin1();
    // Each byte is XORed with the low four bits of a key letter. The key has 36 letters and its
    // terminator takes part as a 37th, with mask 0; after it the count resumes at letter 1, not 0.
    // So byte 36 is unchanged, 37 uses letter 1, 72 meets the terminator again and 73 uses letter
    // 1. Eighty bytes are enough to see two wraps.
    QByteArray text(80, 'A');
    QByteArray scrambled = text;
    compte->ScramblePassword(scrambled);
    EXPECT_EQ(scrambled[0], char('A' ^ (key[0] & 0x0F)));
    EXPECT_EQ(scrambled[35], char('A' ^ (key[35] & 0x0F)));
    EXPECT_EQ(scrambled[36], 'A') << "the key's terminator leaves the byte alone";
    EXPECT_EQ(scrambled[37], char('A' ^ (key[1] & 0x0F))) << "the first key letter is not reused";
    EXPECT_EQ(scrambled[72], 'A');
    EXPECT_EQ(scrambled[73], char('A' ^ (key[1] & 0x0F)));
    // The same masks applied twice cancel out, which is why one method serves for both directions.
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
    // An empty password, one longer than the 36-letter key, and one with a multi-byte character
    // and the signs that mean something in a profile. From the second round on SetNomDuCompte gets
    // the name already in use, which must succeed as well.
    for (const QString& password :
         {QString(), QStringLiteral("mot de passe très long qui dépasse trente-sept caractères"),
          QStringLiteral("€uro=;[x]")}) {
        compte->Password = password;
        ASSERT_TRUE(compte->SetNomDuCompte("jean"));
        ASSERT_TRUE(compte->SaveAccount());
        TervaneCore otherCore(&ui, root);
        TCompte& other = otherCore.Compte;
        ASSERT_TRUE(other.LoadAccount("jean"));
        EXPECT_EQ(other.Password, password);
    }
    compte->Password.clear();
    ASSERT_TRUE(compte->SaveAccount());
    // The fallback "absent" differs from the expected text, so this tells a key stored with an
    // empty value from a key that is not there.
    EXPECT_EQ(IniFile(accountFile("jean")).readString("General", "Password", "absent"), "");
}

// Scrambling maps some characters onto blanks or a double quote, which the
// profile reader would trim or take for quoting at either end of the value.
TEST_F(AccountFileTest, EveryPrintablePasswordReadsBackExactly) {
    QStringList passwords;
    // Up to 40 characters, so that the first or last character under test also meets the key's
    // terminator (byte 36) and the letters after the wrap.
    for (int length = 1; length <= 40; ++length) {
        QString filler;
        for (int i = 0; i < length - 1; ++i) {
            // The filler stays between 0x21 and 0x7E, printable and never blank. For length 3 the
            // offsets are 3 and 10, giving "$+"; with the letter a the passwords are then "a$+"
            // and "$+a".
            filler += QChar(0x21 + (i * 7 + length) % 94);
        }
        // All 95 printable ASCII characters take a turn at each end, as the ends are where the
        // reader trims or sees quotes. For length 1 the two passwords are the same, which does no
        // harm.
        for (char16_t c = 0x20; c < 0x7f; ++c) {
            passwords.append(QChar(c) + filler);
            passwords.append(filler + QChar(c));
        }
    }
    passwords += {QStringLiteral("paris$"),
                  QStringLiteral("Motdepasse."),
                  QStringLiteral("+secret"),
                  QStringLiteral("\"\""),
                  QStringLiteral("\"entre guillemets\""),
                  QStringLiteral("  "),
                  QStringLiteral("été à Noël"),
                  QStringLiteral("пароль"),
                  QStringLiteral("密码"),
                  QStringLiteral("🔑clé🔑"),
                  QStringLiteral("\u00a0insécable\u00a0"),
                  QStringLiteral("…")};
    // Characters whose second UTF-8 byte scrambles to 0x85 or 0xA0 with the
    // first key letters, at both ends.
    const QByteArray key = AccountSettings::DefaultPasswordKey.toLatin1();
    // XOR undoes itself, so the byte wanted after scrambling is XORed with its mask first: with a
    // mask of 0x05, 0xA5 is put in and comes out as 0xA0. The key index is the byte's position, 1
    // here and 3 after "ab". Qt counts U+0085 and U+00A0 as blanks, hence the risk of trimming.
    passwords.append(QString::fromUtf8(QByteArray("\xc3") + char(0xa0 ^ (key[1] & 0x0f))));
    passwords.append(QString::fromUtf8(QByteArray("\xc2") + char(0x85 ^ (key[1] & 0x0f))));
    passwords.append("ab" + QString::fromUtf8(QByteArray("\xc3") + char(0xa0 ^ (key[3] & 0x0f))));

    ASSERT_TRUE(compte->SetNomDuCompte("jean"));
    TervaneCore otherCore(&ui, root);
    TCompte& other = otherCore.Compte;
    // Failures are gathered and reported together, since the pattern among thousands of passwords
    // says more than the first one lost.
    QStringList lost;
    for (const QString& password : std::as_const(passwords)) {
        compte->Password = password;
        ASSERT_TRUE(compte->SaveAccount());
        // The same second account is loaded again each round, so a load must also replace the
        // password left from the round before.
        ASSERT_TRUE(other.LoadAccount("jean"));
        if (other.Password != password) {
            lost.append(QLatin1Char('[') + password + QStringLiteral("] -> [") + other.Password +
                        QLatin1Char(']'));
        }
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.size() << " lost: " << lost.join(' ').toStdString();
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(AccountFileTest, OnlyAPasswordThatNeedsItIsQuoted) {
    ASSERT_TRUE(compte->SetNomDuCompte("jean"));
    const QString plain = compte->scrambledText("s3cret-Pass");
    // A precondition of the test: if the scrambled sample had a quote at either end, it would not
    // stand for a password that needs no quoting.
    ASSERT_FALSE(plain.startsWith('"') || plain.endsWith('"'));
    compte->Password = QStringLiteral("s3cret-Pass");
    // Quotes in another setting are stored and returned as they are; the quoting is for the
    // password alone.
    compte->NomPresente = QStringLiteral("\"Jean\"");
    ASSERT_TRUE(compte->SaveAccount());
    IniFile file(accountFile("jean"));
    EXPECT_EQ(file.readString("General", "Password"), plain);
    EXPECT_EQ(file.readString("General", "NomPresente"), "\"Jean\"");

    compte->Password = QStringLiteral("paris$");
    ASSERT_TRUE(compte->SaveAccount());
    const QString stored = IniFile(accountFile("jean")).readString("General", "Password");
    // IniFile hands the quotes back as part of the value. Taking them off is left to LoadAccount,
    // so both sides of the convention lie in the account code.
    EXPECT_EQ(stored, '"' + compte->scrambledText("paris$") + '"');
}

// Old files hold the scrambled text as it was, trimmed by the reader.
TEST_F(AccountFileTest, PasswordsWrittenWithoutQuotesReadAsBefore) {
    ASSERT_TRUE(compte->SetNomDuCompte("jean"));
    // After three scrambled passwords come raw texts with a quote at one end only, inside, or
    // after a blank. The lone quote both begins and ends its value but is no pair, so it must not
    // be stripped.
    const QString stored[] = {compte->scrambledText("s3cret-Pass"),
                              compte->scrambledText("€uro=;[x]"),
                              compte->scrambledText("paris$"),
                              QStringLiteral("\"abc"),
                              QStringLiteral("abc\""),
                              QStringLiteral("a\"b\"c"),
                              QStringLiteral("\""),
                              QStringLiteral(" \"abc"),
                              QString()};
    for (const QString& old : stored) {
        // Opening for writing alone truncates the file, so each round starts from a profile with
        // just these keys.
        QFile raw(accountFile("jean"));
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.write("[General]\nNomDuCompte=jean\nPassword=" + old.toUtf8() + "\n");
        raw.close();
        ASSERT_TRUE(compte->LoadAccount("jean"));
        EXPECT_EQ(compte->Password, compte->unscrambledText(old.trimmed())) << old.toStdString();
    }
}

// The one old value that reads differently: one that begins and ends with a
// double quote loses that pair, as a quoted value does.
TEST_F(AccountFileTest, AnOldPasswordBetweenQuotesLosesThem) {
    ASSERT_TRUE(compte->SetNomDuCompte("jean"));
    const QString inner = compte->scrambledText("abcd");
    // Built by hand in the form that saving now uses for quoted passwords, so the two cannot be
    // told apart when read.
    const QString old = '"' + inner + '"';
    QFile raw(accountFile("jean"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("[General]\nNomDuCompte=jean\nPassword=" + old.toUtf8() + "\n");
    raw.close();
    ASSERT_TRUE(compte->LoadAccount("jean"));
    EXPECT_EQ(compte->Password, "abcd");
    // Kept in place, the leading quote would also push each scrambled byte one key letter further,
    // so the rest would not come out as "abcd" either.
    EXPECT_NE(compte->Password, compte->unscrambledText(old));
}

TEST_F(AccountFileTest, TheScramblingKeyComesFromTheSettingsWhenSet) {
    SettingsStore settings;
    ASSERT_TRUE(settings.openKey(SettingsStore::ApplicationKey(), true));
    // Written and flushed before the core below is created, so the key is in the settings whenever
    // the core reads it. It has 36 letters, as many as the default key.
    settings.writeString(AccountSettings::PasswordKey,
                         QStringLiteral("AbcdefghijklmnopqrstuvwxyzABCDEFGHIJ"));
    settings.flush();
    TervaneCore customCore(&ui, root);
    TCompte& custom = customCore.Compte;
    QByteArray bytes("A");
    custom.ScramblePassword(bytes);
    // The key begins with 'A' (0x41), whose low four bits are 1, so the byte 0x41 becomes 0x40,
    // the sign @.
    EXPECT_EQ(bytes[0], char('A' ^ ('A' & 0x0F)));
    // The settings outlive this test, and a key left there would change the scrambling in later
    // ones. The check above is an expectation, so this clean-up runs even when it fails.
    settings.deleteValue(AccountSettings::PasswordKey);
    settings.flush();
}

} // namespace
