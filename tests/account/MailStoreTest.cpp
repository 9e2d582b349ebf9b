/*
 * Checks that the mail folders on disk and the rows of the message list stay in step while
 * messages are listed, saved, moved and deleted. A test lays files with writeFile or SaveMessage,
 * lets ShowFolder read them into the grid, then compares rows and file names. What ties a row to
 * its file is the key: the file is named after it with ".eml" added, and listing renames files
 * that have another name. The account remembers which folder is shown and does not read it again,
 * so files must be laid before ShowFolder, or another folder shown in between.
 */
#include "AccountFixture.h"

#include "RecordingConsole.h"
#include "account/FolderKeys.h"
#include "console/TConsole.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

class MailStoreTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        openAccount();
    }
};

TEST_F(MailStoreTest, ListingShowsTheFolderNewestFirstAndRenamesFilesToTheirKey) {
    writeFile("Réception", "a.eml", message("<un@x>", "premier"));
    writeFile("Réception", "b.eml", message("<deux@x>", "second"));
    // This ID has a dot, so its key is cut there and ends in a hash; the expected name below is
    // therefore computed with MessageKey instead of written out.
    writeFile("Réception", "copy.eml", message("<A1B2.77@host>", "copie"));
    writeFile("Réception", "AUTRE.EML", message("<cinq@x>", "autre"));
    // A complete message, left out of the list because of its extension alone, whereas "AUTRE.EML"
    // above counts in spite of its capitals.
    writeFile("Réception", "notes.txt", message("<trois@x>", "pas un message"));

    ASSERT_TRUE(compte->ShowFolder("Réception"));
    // Each file goes on top in the directory's order, so the empty row ends last.
    QStringList listed = subjects();
    // The empty row is taken off before sorting, which would otherwise hide where it stood. The
    // others are sorted because the directory's order is not fixed.
    EXPECT_EQ(listed.takeLast(), "<empty>");
    listed.sort();
    EXPECT_EQ(listed, QStringList({"autre", "copie", "premier", "second"}));
    EXPECT_TRUE(filesIn("Réception").contains("cinq@x.eml"));
    EXPECT_TRUE(filesIn("Réception").contains("un@x.eml"));
    EXPECT_TRUE(filesIn("Réception").contains("deux@x.eml"));
    EXPECT_TRUE(
        filesIn("Réception").contains(TCompte::MessageKey(message("<A1B2.77@host>", "")) + ".eml"));
    EXPECT_FALSE(filesIn("Réception").contains("copy.eml"));
    const int first = grid.findKey("un@x");
    EXPECT_EQ(grid.cell(first, 0), "de Ami <ami@example.net>");
    EXPECT_EQ(grid.cell(first, 1), "08/05/2010 07:39:59");
    EXPECT_EQ(grid.rowStyle(0), compte->ListFont);
}

TEST_F(MailStoreTest, MessagesTheUserSentShowTheirRecipients) {
    // The sender is the address openAccount gave the account, which is what turns the first column
    // from "de" and the sender into "à" and the recipients. The second message has the bare
    // address without a display name and must be recognised as well.
    MailMessage mine = message("<moi@x>", "envoi", "Jean <jean@example.org>");
    mine.to.setText("Paul <paul@example.net>, marie@example.net");
    writeFile("Envoyés", "m.eml", mine);
    MailMessage bare = message("<nu@x>", "nu", "jean@example.org");
    bare.to.setText("paul@example.net");
    writeFile("Envoyés", "n.eml", bare);
    ASSERT_TRUE(compte->ShowFolder("Envoyés"));
    EXPECT_EQ(grid.cell(grid.findKey("moi@x"), 0), "à Paul <paul@example.net>, marie@example.net");
    EXPECT_EQ(grid.cell(grid.findKey("nu@x"), 0), "à paul@example.net");
}

TEST_F(MailStoreTest, ShowingTheShownFolderDoesNotReadItAgain) {
    writeFile("Réception", "a.eml", message("<un@x>", "premier"));
    ASSERT_TRUE(compte->ShowFolder("Réception"));
    writeFile("Réception", "b.eml", message("<deux@x>", "second"));
    // The name differs only in case and still counts as the folder shown, so b.eml stays unlisted
    // and the count remains 1. Going to "Envoyés" and back forces a new reading, which finds both.
    ASSERT_TRUE(compte->ShowFolder("réception"));
    EXPECT_EQ(grid.messageRowCount(), 1);
    ASSERT_TRUE(compte->ShowFolder("Envoyés"));
    EXPECT_EQ(grid.messageRowCount(), 0);
    ASSERT_TRUE(compte->ShowFolder("Réception"));
    EXPECT_EQ(grid.messageRowCount(), 2);
}

TEST_F(MailStoreTest, WithoutAccountNothingIsListed) {
    writeFile("Réception", "a.eml", message("<un@x>", "premier"));
    ASSERT_TRUE(compte->ShowFolder("Réception"));
    // An empty name leaves no account open. ShowFolder then returns false before it touches the
    // grid, so the old row is still there.
    compte->SetNomDuCompte(QString());
    EXPECT_FALSE(compte->ShowFolder("Envoyés"));
    EXPECT_EQ(grid.messageRowCount(), 1);
}

TEST_F(MailStoreTest, AnUnreadableFileIsReportedOnceAndTheListingGoesOn) {
    RecordingConsole console;
    core->MainConsole.attach(&console);
    writeFile("Réception", "a.eml", message("<un@x>", "premier"));
    // A link to a file that does not exist: the name is in the folder, but opening it fails. The
    // valid names sort on both sides of it, so a listing that gave up at the failure would lose a
    // row in either name order.
    ASSERT_TRUE(QFile::link(compte->FolderPath("Réception") + "/nulle-part",
                            compte->FolderPath("Réception") + "/casse.eml"));
    writeFile("Réception", "z.eml", message("<deux@x>", "second"));
    ASSERT_TRUE(compte->ShowFolder("Réception"));
    // The console is local to this test and the core outlives it, so it is detached before it goes
    // out of scope.
    core->MainConsole.detach();
    EXPECT_EQ(grid.messageRowCount(), 2);
    ASSERT_EQ(console.entries.size(), 1);
    EXPECT_TRUE(console.entries[0].text.contains("casse.eml"));
    EXPECT_TRUE(console.entries[0].text.endsWith('\n'));
    EXPECT_EQ(console.entries[0].colour, ConsoleRed);
}

// Keys compare ignoring letter case, as a row's key and a file name on some
// systems do: two files whose keys differ only in case keep apart names and
// show as two rows.
TEST_F(MailStoreTest, KeysDifferingOnlyInCaseShowAsTwoRows) {
    writeFile("Réception", "a.eml", message("<meme@x>", "premier"));
    writeFile("Réception", "b.eml", message("<MEME@x>", "second"));
    writeFile("Réception", "MeMe@x.eml", message("<Meme@x>", "troisième"));
    // The first listing renames the files to their keys; the second reads the renamed ones and
    // must neither merge nor lose any. Showing "Envoyés" at the end of the round is what makes the
    // second one read the folder again.
    for (int listing = 0; listing < 2; ++listing) {
        ASSERT_TRUE(compte->ShowFolder("Réception"));
        QStringList listed = subjects();
        listed.sort();
        EXPECT_EQ(listed, QStringList({"<empty>", "premier", "second", "troisième"}));
        QStringList lower;
        for (const QString& name : filesIn("Réception")) {
            // Compared in lower case, since names that differ only in case would be one file on a
            // system that ignores it. Three names must remain out of three.
            lower.append(name.toLower());
        }
        lower.removeDuplicates();
        EXPECT_EQ(lower.size(), 3) << filesIn("Réception").join(" ").toStdString();
        // Each row must lead to its own file: a key that matched ignoring case could open a
        // neighbour's, which the subject would show.
        for (int row = 0; row < 3; ++row) {
            MailMessage opened = *grid.message(row);
            ASSERT_TRUE(compte->LoadMessage("Réception", opened));
            EXPECT_EQ(opened.subject, grid.message(row)->subject);
        }
        compte->ShowFolder("Envoyés");
    }
}

// A message without Message-ID is named after its date and the header it is
// first written with; the name stays with it through listing and loading.
TEST_F(MailStoreTest, AMessageWithoutIdKeepsTheKeyItWasFirstSavedUnder) {
    // Both messages have the same date to the second, so only the part of the key taken from the
    // header can keep them apart.
    MailMessage one = message("", "un");
    MailMessage two = message("", "deux");
    ASSERT_GT(compte->SaveMessage("Brouillons", one), 0);
    ASSERT_GT(compte->SaveMessage("Brouillons", two), 0);
    EXPECT_TRUE(one.storeKey.startsWith("2010_05_08_07_39_59_")) << one.storeKey.toStdString();
    EXPECT_NE(one.storeKey, two.storeKey);
    // The subject is part of the header, so a key worked out again would differ. The first save
    // put the key into storeKey, and the second save uses that, so there are still two files and
    // not three.
    one.subject = "un, corrigé";
    ASSERT_GT(compte->SaveMessage("Brouillons", one), 0) << "a new header, the same file";
    QStringList expected{one.storeKey + ".eml", two.storeKey + ".eml"};
    expected.sort();
    EXPECT_EQ(filesIn("Brouillons"), expected);

    ASSERT_TRUE(compte->ShowFolder("Brouillons"));
    EXPECT_EQ(filesIn("Brouillons").size(), 2);
    const int row = grid.findKey(two.storeKey);
    ASSERT_GE(row, 0);
    MailMessage opened = *grid.message(row);
    ASSERT_TRUE(compte->LoadMessage("Brouillons", opened));
    EXPECT_EQ(opened.subject, "deux");
    EXPECT_EQ(opened.storeKey, two.storeKey);
}

TEST_F(MailStoreTest, ListingGivesOldDateNamesTheirHeaderDigest) {
    // The first name is a bare date without a digest and the second is no key at all. Both
    // messages have the same date, so without the 16 hex digits of the digest they would claim the
    // same name.
    writeFile("Réception", "2010_05_08_07_39_59.eml", message("", "un"));
    writeFile("Réception", "x.eml", message("", "deux"));
    ASSERT_TRUE(compte->ShowFolder("Réception"));
    EXPECT_EQ(grid.messageRowCount(), 2);
    const QStringList files = filesIn("Réception");
    ASSERT_EQ(files.size(), 2);
    for (const QString& name : files) {
        EXPECT_TRUE(
            QRegularExpression("^2010_05_08_07_39_59_[0-9a-f]{16}\\.eml$").match(name).hasMatch())
            << name.toStdString();
    }
}

TEST_F(MailStoreTest, SavingIntoTheShownFolderReplacesTheRowOfTheSameKey) {
    ASSERT_TRUE(compte->ShowFolder("Brouillons"));
    MailMessage v1 = message("<brouillon@x>", "v1");
    MailMessage other = message("<autre@x>", "autre");
    MailMessage v2 = message("<brouillon@x>", "v2");
    EXPECT_GT(compte->SaveMessage("Brouillons", v1), 0);
    EXPECT_GT(compte->SaveMessage("Brouillons", other), 0);
    // v2 has the key of v1 and takes over its row in place: the rows go from v1 to autre, v1 and
    // then to autre, v2, with no second row for the draft. The return value is the size of the
    // file written, in bytes.
    const qint64 size = compte->SaveMessage("Brouillons", v2);
    EXPECT_EQ(size, QFileInfo(compte->MessagePath("Brouillons", "brouillon@x")).size());
    EXPECT_EQ(subjects(), QStringList({"autre", "v2", "<empty>"}));
    EXPECT_EQ(filesIn("Brouillons"), QStringList({"autre@x.eml", "brouillon@x.eml"}));

    MailMessage loaded;
    // Only the ID is set, without brackets and without storeKey: LoadMessage works out the key,
    // and so the file, from that.
    loaded.messageId = "brouillon@x";
    ASSERT_TRUE(compte->LoadMessage("Brouillons", loaded));
    EXPECT_EQ(loaded.subject, "v2");
    EXPECT_EQ(loaded.body, QStringList({"Bonjour"}));
}

TEST_F(MailStoreTest, SavingElsewhereLeavesTheListAlone) {
    ASSERT_TRUE(compte->ShowFolder("Réception"));
    MailMessage elsewhere = message("<x@y>", "ailleurs");
    EXPECT_GT(compte->SaveMessage("Envoyés", elsewhere), 0);
    EXPECT_EQ(grid.messageRowCount(), 0);
}

TEST_F(MailStoreTest, DeletingGoesToTheTrashThenForGood) {
    writeFile("Réception", "m.eml", message("<m@x>", "sujet"));
    ASSERT_TRUE(compte->ShowFolder("Réception"));
    grid.setSelectedRow(0);
    // The same call does two things. From another folder it moves the file to the trash; further
    // down, with the trash itself shown, it deletes the file for good.
    compte->MoveSelectedMessage("Corbeille");
    EXPECT_EQ(grid.messageRowCount(), 0);
    EXPECT_TRUE(filesIn("Réception").isEmpty());
    EXPECT_EQ(filesIn("Corbeille"), QStringList({"m@x.eml"}));

    ASSERT_TRUE(compte->ShowFolder("Corbeille"));
    grid.setSelectedRow(0);
    compte->MoveSelectedMessage("Corbeille");
    EXPECT_EQ(grid.messageRowCount(), 0);
    EXPECT_TRUE(filesIn("Corbeille").isEmpty());
}

// Keys compare ignoring letter case, here too.
TEST_F(MailStoreTest, AMoveOntoAnExistingKeyChangesNothing) {
    // The first round has the very same key in the trash, the second one that differs only in
    // case. Either must stop the move, leaving both files and the row as they were.
    for (const QString& id : {QStringLiteral("m@x"), QStringLiteral("M@x")}) {
        SCOPED_TRACE(id.toStdString());
        QDir(compte->FolderPath("Corbeille")).removeRecursively();
        QDir().mkpath(compte->FolderPath("Corbeille"));
        writeFile("Corbeille", id + ".eml", message("<" + id + ">", "déjà là"));
        writeFile("Réception", "m@x.eml", message("<m@x>", "nouveau"));
        // "Réception" is still the folder shown after the first round, so another one is shown
        // first to have it read again.
        compte->ShowFolder("Envoyés");
        ASSERT_TRUE(compte->ShowFolder("Réception"));
        grid.setSelectedRow(0);
        compte->MoveSelectedMessage("Corbeille");
        EXPECT_EQ(grid.messageRowCount(), 1);
        EXPECT_EQ(filesIn("Réception"), QStringList({"m@x.eml"}));
        EXPECT_EQ(filesIn("Corbeille"), QStringList({id + ".eml"}));
        // The file names alone would not tell whether the content was overwritten, so the message
        // in the trash is read back.
        MailMessage inTrash;
        inTrash.messageId = id;
        ASSERT_TRUE(compte->LoadMessage("Corbeille", inTrash));
        EXPECT_EQ(inTrash.subject, "déjà là");
    }
}

TEST_F(MailStoreTest, MovesWithoutSelectionOrOnTheSameFolderDoNothing) {
    writeFile("Réception", "m@x.eml", message("<m@x>", "sujet"));
    ASSERT_TRUE(compte->ShowFolder("Réception"));
    grid.setSelectedRow(grid.emptyRow());
    compte->MoveSelectedMessage("Corbeille");
    grid.setSelectedRow(0);
    // A move to the folder shown does nothing here; only for the trash does it mean deletion.
    compte->MoveSelectedMessage("Réception");
    EXPECT_EQ(grid.messageRowCount(), 1);
    EXPECT_EQ(filesIn("Réception"), QStringList({"m@x.eml"}));
}

TEST_F(MailStoreTest, DeleteMessageFileRemovesTheFileAndItsRow) {
    writeFile("Brouillons", "d@x.eml", message("<d@x>", "brouillon"));
    writeFile("Brouillons", "e@x.eml", message("<e@x>", "autre"));
    ASSERT_TRUE(compte->ShowFolder("Brouillons"));
    compte->DeleteMessageFile("Brouillons", "d@x");
    EXPECT_EQ(filesIn("Brouillons"), QStringList({"e@x.eml"}));
    EXPECT_EQ(subjects(), QStringList({"autre", "<empty>"}));
}

TEST_F(MailStoreTest, CleanTempDirEmptiesFilesButKeepsSubfolders) {
    QDir temp(compte->TempDir);
    ASSERT_TRUE(temp.mkpath("fenetre"));
    for (const QString& file : {QString("a.tmp"), QString(".cache"), QString("fenetre/b.tmp")}) {
        QFile f(temp.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // An empty argument cleans the temporary folder itself, hidden files included, but does not go
    // into subfolders. Naming a subfolder cleans that one.
    compte->CleanTempDir(QString());
    EXPECT_EQ(temp.entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("fenetre/b.tmp")));
    compte->CleanTempDir("fenetre");
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("fenetre/b.tmp")));
}

TEST_F(MailStoreTest, CleanTempDirWithoutAccountTouchesNothing) {
    compte->SetNomDuCompte(QString());
    const QString here = TestEnvironment::freshDir("ici");
    QFile f(here + "/garde.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Without an account the temporary path could come out empty or relative and would then mean
    // the current folder. That is why the current folder is made one with a file to lose.
    QDir::setCurrent(here);
    compte->CleanTempDir(QString());
    compte->CleanTempDir("ici");
    EXPECT_TRUE(QFileInfo::exists(here + "/garde.txt"));
}

// A received message's file never takes another's place, and a stored copy
// is one with the very same bytes, in whichever folder it is.
TEST_F(MailStoreTest, AReceivedFileTakesNoOtherPlaceAndACopyIsTheSameBytes) {
    const QByteArray mime = "From: a@x\r\nSubject: un\r\n\r\n.point\r\n";
    QString error;
    const QString path = compte->Store.addUnsynced("Indésirables", "k", mime, &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    // The key is taken and the bytes differ, so nothing is written: the path comes back empty and
    // the error is filled in.
    EXPECT_TRUE(compte->Store.addUnsynced("Indésirables", "k", mime + "x", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // addUnsynced leaves this step to the caller, who can pass the paths of several new files at
    // once. A path without a file makes it fail, as the last line of the test shows.
    EXPECT_TRUE(MailStore::makeDurable({path}, &error));
    QHash<QString, FolderKeys> folders{
        {"Réception", FolderKeys::read(compte->InboxDir)},
        {"Indésirables", FolderKeys::read(compte->FolderPath("Indésirables"))}};
    // The key only finds the candidate, here in the second of the two folders; the bytes then
    // decide. With "PS" added to the content the same key no longer gives a copy.
    EXPECT_EQ(compte->Store.findCopy(folders, "K", mime), path) << "keys ignore letter case";
    EXPECT_TRUE(compte->Store.findCopy(folders, "k", mime + "PS\r\n").isEmpty());
    EXPECT_TRUE(compte->Store.findCopy(folders, "autre", mime).isEmpty());
    EXPECT_FALSE(MailStore::makeDurable({compte->InboxDir + "/absent.eml"}, &error));
}

TEST_F(MailStoreTest, ListedRowsOwnHeaderOnlyMessages) {
    MailMessage full = message("<m@x>", "sujet");
    full.body = QStringList(200, QStringLiteral("ligne de texte"));
    writeFile("Réception", "m.eml", full);
    ASSERT_TRUE(compte->ShowFolder("Réception"));
    ASSERT_NE(grid.message(0), nullptr);
    // A listed message carries its header only, so whoever needs the text must call LoadMessage
    // first; the 200 lines on disk make sure there was a body to leave out.
    EXPECT_TRUE(grid.message(0)->body.isEmpty());
    EXPECT_EQ(grid.message(0)->subject, "sujet");
}

} // namespace
