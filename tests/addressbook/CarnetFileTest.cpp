/*
 * Checks how a book is read from and written to the Carnet section of an ini file, and which edits
 * raise its modified flag. The disk tests share one path: they put raw bytes there with writeFile,
 * load or save, then compare the rows in order through rowsOf or the bytes through fileText.
 * roundTrip reads the saved file into a second book, so its rows come from the disk and not from
 * memory. The last tests edit a book in memory and need no file.
 */
#include "BookRows.h"
#include "TestEnvironment.h"
#include "addressbook/AddressBook.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

class CarnetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = TestEnvironment::freshDir("carnet");
        path = dir + "/carnet.ini";
    }

    void writeFile(const QByteArray& text) {
        QFile file(path);
        // A failed ASSERT leaves only this helper; the calling test goes on. The file is closed,
        // and so flushed, when the local QFile goes away.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QByteArray fileText() {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
    }

    // Saves the book and reads it back into a fresh one.
    Rows roundTrip() {
        QString error;
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
        EXPECT_TRUE(book.SaveCarnet(path, &error)) << error.toStdString();
        AddressBook loaded;
        loaded.LoadCarnet(path);
        return rowsOf(loaded);
    }

    QString dir;
    QString path;
    AddressBook book;
};

TEST_F(CarnetFileTest, FileIsInTheStoreRootAskedAtEachLoadAndSave) {
    QString root = dir;
    // The lambda holds root by reference, so the assignment further down moves the book's file
    // without a new book.
    AddressBook rooted([&root] { return root; });
    writeFile("[Carnet]\nJean=j@x\n");
    EXPECT_EQ(rooted.FilePath(), path);
    rooted.LoadCarnet();
    EXPECT_EQ(rowsOf(rooted), (Rows{{"Jean", "j@x"}}));

    root = TestEnvironment::freshDir("carnet-autre");
    QString error;
    EXPECT_TRUE(rooted.SaveCarnet(&error)) << error.toStdString();
    AddressBook moved;
    moved.LoadCarnet(root + "/carnet.ini");
    EXPECT_EQ(rowsOf(moved), (Rows{{"Jean", "j@x"}}));
}

TEST_F(CarnetFileTest, LoadKeepsFileOrderAndLimitsAddresses) {
    // The section is found although its name is in lower case, the remark is skipped, and blanks
    // around name and address are dropped. The address of 3000 letters is cut to 2047. The row
    // "avant" must vanish, since a load replaces the rows instead of adding to them.
    writeFile("[Autre]\nx=1\n[carnet]\n; une remarque\nZoé = z@x \nalain=a@x\nlong=" +
              QByteArray(3000, 'l') + "\n[Suite]\ny=2\n");
    book.appendRow("avant", "a");
    book.LoadCarnet(path);
    EXPECT_FALSE(book.CarnetModified);
    EXPECT_EQ(rowsOf(book),
              (Rows{{"Zoé", "z@x"}, {"alain", "a@x"}, {"long", std::string(2047, 'l')}}));
}

TEST_F(CarnetFileTest, MissingFileOrSectionGivesAnEmptyBook) {
    // The null array stands for no file at all, the other for a file without the section. An
    // appended row comes before each load, so an empty book afterwards shows that the load cleared
    // it.
    for (const QByteArray& content : {QByteArray(), QByteArray("[Autre]\nJean=j@x\n")}) {
        QFile::remove(path);
        if (!content.isNull()) {
            writeFile(content);
        }
        book.appendRow("avant", "a");
        book.LoadCarnet(path);
        EXPECT_EQ(book.count(), 0);
        EXPECT_FALSE(book.CarnetModified);
    }
}

// Accents weigh less than letters: élise, Émile and Eric follow l, m, r. Case decides only between
// names otherwise equal, small letters first, so paul precedes Paul. The two Paul rows keep p1
// before p2, which needs a stable sort.
TEST_F(CarnetFileTest, SortFollowsTheLocaleAndKeepsEqualNamesInOrder) {
    for (const auto& [name, address] : Rows{{"Zoé", "z"},
                                            {"Paul", "p1"},
                                            {"élise", "e1"},
                                            {"Eric", "e"},
                                            {"", "vide"},
                                            {"Émile", "em"},
                                            {"Paul", "p2"},
                                            {"alain", "a"},
                                            {"paul", "p3"}}) {
        book.appendRow(QString::fromStdString(name), QString::fromStdString(address));
    }
    book.SortCarnet();
    EXPECT_EQ(rowsOf(book), (Rows{{"", "vide"},
                                  {"alain", "a"},
                                  {"élise", "e1"},
                                  {"Émile", "em"},
                                  {"Eric", "e"},
                                  {"paul", "p3"},
                                  {"Paul", "p1"},
                                  {"Paul", "p2"},
                                  {"Zoé", "z"}}));
}

// Saving reorders the book in memory too, not just the file, so row numbers taken before a save
// may point to other rows after it.
TEST_F(CarnetFileTest, SaveSortsAndClearsTheFlag) {
    book.appendRow("Zoé", "z@x");
    book.appendRow("alain", "a@x");
    ASSERT_TRUE(book.CarnetModified);
    EXPECT_EQ(roundTrip(), (Rows{{"alain", "a@x"}, {"Zoé", "z@x"}}));
    EXPECT_FALSE(book.CarnetModified);
    EXPECT_EQ(rowsOf(book), (Rows{{"alain", "a@x"}, {"Zoé", "z@x"}}));
}

// The merged entry takes its spelling from the first name in sorted order and its address from the
// last. That is the last after sorting, not the last appended: PAUL with p2 wins over paul with
// p3.
TEST_F(CarnetFileTest, NamesEqualButForCaseBecomeOneEntryWithTheLastAddress) {
    book.appendRow("Paul", "p1");
    book.appendRow("zoé", "z");
    book.appendRow("PAUL", "p2");
    book.appendRow("alain", "a");
    book.appendRow("paul", "p3");
    // Sorted: alain, paul, Paul, PAUL, zoé.
    EXPECT_EQ(roundTrip(), (Rows{{"alain", "a"}, {"paul", "p2"}, {"zoé", "z"}}));
}

// The stored line is a=b=c@x, and reading splits at the first equal sign.
TEST_F(CarnetFileTest, NameWithEqualSignReadsBackSplitAtIt) {
    book.appendRow("a=b", "c@x");
    EXPECT_EQ(roundTrip(), (Rows{{"a", "b=c@x"}}));
}

TEST_F(CarnetFileTest, EmptyNameDoesNotHideTheEntriesAfterIt) {
    book.appendRow("Bob", "b@x");
    book.appendRow("", "anonyme@x");
    book.appendRow("Carol", "c@x");
    // Stored as "=address"; it reads back as a row without name, sorted first.
    EXPECT_EQ(roundTrip(), (Rows{{"", "anonyme@x"}, {"Bob", "b@x"}, {"Carol", "c@x"}}));
    EXPECT_TRUE(fileText().contains("\n=anonyme@x\n"));
}

// The save drops both sections of that name and writes a single new one at the end. The load took
// one row from the two, because nothing but "nouveau" is left after one removal.
TEST_F(CarnetFileTest, OtherSectionsAreLeftAlone) {
    writeFile(
        "; tête\n[Avant]\nk=v\n\n[Carnet]\nancien=o@x\n\n[Apres]\nz=1\n[carnet]\ndouble=d@x\n");
    book.LoadCarnet(path);
    book.removeRow(0);
    book.appendRow("nouveau", "n@x");
    EXPECT_EQ(roundTrip(), (Rows{{"nouveau", "n@x"}}));
    EXPECT_EQ(fileText(), "; tête\n[Avant]\nk=v\n\n[Apres]\nz=1\n\n[Carnet]\nnouveau=n@x\n");
}

TEST_F(CarnetFileTest, FailedSaveReportsThePathAndKeepsTheFlag) {
    // One target lies in a directory that is not created, the other is itself a directory.
    const QString unwritable[] = {dir + "/absent/carnet.ini", dir + "/dossier"};
    QDir(dir).mkdir("dossier");
    for (const QString& target : unwritable) {
        AddressBook edited;
        edited.appendRow("Jean", "j@x");
        QString error;
        EXPECT_FALSE(edited.SaveCarnet(target, &error));
        EXPECT_EQ(error.section('\n', 0, 0), "Impossible d'écrire dans " + target);
        EXPECT_FALSE(error.section('\n', 1).isEmpty()) << "the cause is under the file";
        EXPECT_TRUE(edited.CarnetModified);
        EXPECT_EQ(rowsOf(edited), (Rows{{"Jean", "j@x"}}));
    }
    // The failed save must not have replaced the directory by a file.
    EXPECT_TRUE(QFileInfo(dir + "/dossier").isDir());
}

struct ChangeCase {
    const char* name;
    std::function<void(AddressBook&)> change;
};

class CarnetModifiedFlag : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(CarnetModifiedFlag, IsSetByEveryChange) {
    AddressBook book;
    book.appendRow("Jean", "j@x");
    // The append above has already raised the flag, so it is lowered again to let the tested
    // change raise it alone.
    book.CarnetModified = false;
    GetParam().change(book);
    EXPECT_TRUE(book.CarnetModified);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CarnetModifiedFlag,
    ::testing::Values(ChangeCase{"Append", [](AddressBook& b) { b.appendRow("a", "b"); }},
                      ChangeCase{"Insert", [](AddressBook& b) { b.insertRow(0); }},
                      ChangeCase{"Remove", [](AddressBook& b) { b.removeRow(0); }},
                      ChangeCase{"Name", [](AddressBook& b) { b.setName(0, "Paul"); }},
                      ChangeCase{"Address", [](AddressBook& b) { b.setAddress(0, "p@x"); }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(AddressBookRows, InsertPutsAnEmptyRowBefore) {
    AddressBook book;
    book.appendRow("a", "1");
    book.appendRow("b", "2");
    book.insertRow(1);
    // The book has three rows by now, so 3 is the position after the last one and the insert works
    // as an append.
    book.insertRow(3);
    EXPECT_EQ(rowsOf(book), (Rows{{"a", "1"}, {"", ""}, {"b", "2"}, {"", ""}}));
    book.removeRow(0);
    EXPECT_EQ(rowsOf(book), (Rows{{"", ""}, {"b", "2"}, {"", ""}}));
}

} // namespace
