/*
 * Runs IniFile on small files on disk and compares the strings it returns, or the bytes it saves,
 * with literal expectations. In the table-driven tests a case supplies the file content, writeFile
 * puts it on disk, IniFile loads that path, and readFile or a second IniFile shows what save left
 * there. Edits can be read back from the same object before save, so a test that compares file
 * bytes has to call save first. The last tests work with missing folders, a directory in place of
 * a file and real permission bits, to fix what loading and saving report when the file system does
 * not cooperate.
 */
#include "platform/IniFile.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The path comes back even when writing failed: ADD_FAILURE marks the test as failed but lets it
// run on, since the ASSERT macros cannot be used in a function that returns a value. The QFile
// closes on return, so the IniFile opened next sees the complete content. Opening with WriteOnly
// truncates, so cases sharing a directory name do not see each other's text.
QString writeFile(const QString& dirName, const QByteArray& content) {
    const QString path = TestEnvironment::freshDir(dirName) + "/profile.ini";
    QFile file(path);
    // write returns the number of bytes taken, or -1 on error, so one comparison covers both a
    // partial and a failed write. Empty content gives 0 == 0 and still creates the file.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
    }
    return path;
}

// The marker keeps a file that cannot be opened apart from an empty one; with a plain empty
// result, a missing file would pass a comparison with "".
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// ------------------------------------------------------------------ lookups

struct ReadCase {
    const char* name;
    const char* content;
    const char* section;
    const char* key;
    const char* expected; // nullptr: the key is absent and the default comes back
};

class IniFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniFileRead, FindsTheValueTheProfileFunctionsWould) {
    const ReadCase& c = GetParam();
    IniFile ini(writeFile("read", c.content));
    ASSERT_TRUE(ini.loaded());
    // No case stores the text "<default>", so a fallback cannot be mistaken for a value that was
    // found.
    const QString expected = c.expected ? QString::fromUtf8(c.expected) : QString("<default>");
    EXPECT_EQ(ini.readString(c.section, c.key, "<default>"), expected);
    // Presence is checked apart from the text: "k=" has the key with an empty value, while a line
    // "k" without an equals sign has no key.
    EXPECT_EQ(ini.keyExists(c.section, c.key), c.expected != nullptr);
}

// A lookup stops at the first match, and sections of the same name are not merged: with b=2 under
// a second [S], asking S for b gives the default. The split is at the first equals sign, so "key =
// a=b = c" yields "a=b = c". The last argument turns the case name into the test name, so names
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Semantics, IniFileRead,
    ::testing::Values(
        ReadCase{"Plain", "[S]\nkey=value\n", "S", "key", "value"},
        ReadCase{"KeyAndValueTrimmed", "[S]\n  key \t=  some value \t\n", "S", "key", "some value"},
        ReadCase{"SectionNameTrimmed", "  [  S  ]  \nkey=v\n", "S", "key", "v"},
        ReadCase{"SplitAtFirstEquals", "[S]\nkey = a=b = c\n", "S", "key", "a=b = c"},
        ReadCase{"KeyIgnoresCase", "[S]\nMyKey=v\n", "S", "MYKEY", "v"},
        ReadCase{"SectionIgnoresCase", "[Compte]\nk=v\n", "cOMPTE", "k", "v"},
        ReadCase{"FirstKeyWins", "[S]\nk=first\nK=second\n", "S", "k", "first"},
        ReadCase{"FirstSectionWins", "[S]\nk=first\n[s]\nk=second\n", "S", "k", "first"},
        ReadCase{"DuplicateSectionNotSearched", "[S]\na=1\n[S]\nb=2\n", "S", "b", nullptr},
        ReadCase{"KeyOfOtherSection", "[A]\nk=1\n[B]\nk=2\n", "B", "k", "2"},
        ReadCase{"KeyBeforeAnySection", "k=v\n[S]\nother=1\n", "S", "k", nullptr},
        ReadCase{"CommentIsNoKey", "[S]\n;k=v\n", "S", "k", nullptr},
        ReadCase{"LineWithoutEquals", "[S]\nk\n", "S", "k", nullptr},
        ReadCase{"EmptyValueIsNotAbsent", "[S]\nk=\n", "S", "k", ""},
        ReadCase{"MissingSection", "[S]\nk=v\n", "T", "k", nullptr},
        ReadCase{"WindowsLineEnds", "[S]\r\nk=v\r\n", "S", "k", "v"},
        ReadCase{"NoFinalLineEnd", "[S]\nk=v", "S", "k", "v"},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
        ReadCase{"Utf8Text", "[Général]\nNom=Frédéric Ünal\n", "général", "nom", "Frédéric Ünal"}),
    [](const auto& test) { return std::string(test.param.name); });

struct IntegerCase {
    const char* name;
    const char* value; // nullptr: no such key
    // -999 is the default passed by the test, so it stands for a missing key as well as for text
    // that is no integer. No case stores -999 itself.
    int expected;
};

class IniFileInteger : public ::testing::TestWithParam<IntegerCase> {};

// A null value leaves the section without the key, which differs from "n=" with nothing after it,
// though both end in the default.
TEST_P(IniFileInteger, ReadsDecimalOrDefault) {
    const IntegerCase& c = GetParam();
    const QByteArray content = c.value ? QByteArray("[S]\nn=") + c.value + "\n" : "[S]\n";
    IniFile ini(writeFile("integer", content));
    EXPECT_EQ(ini.readInteger("S", "n", -999), c.expected);
}

// The whole trimmed text must be a decimal int. "12abc" is not cut down to 12, "0x10" is not 16,
// and 99999999999, too large for a 32-bit int, gives the default instead of a wrapped or clamped
// number.
INSTANTIATE_TEST_SUITE_P(
    Semantics, IniFileInteger,
    ::testing::Values(IntegerCase{"Positive", "42", 42}, IntegerCase{"Negative", "-7", -7},
                      IntegerCase{"PlusSign", "+5", 5}, IntegerCase{"Blanks", "  12  ", 12},
                      IntegerCase{"Zero", "0", 0}, IntegerCase{"Text", "abc", -999},
                      IntegerCase{"TrailingText", "12abc", -999},
                      IntegerCase{"Hexadecimal", "0x10", -999}, IntegerCase{"Empty", "", -999},
                      IntegerCase{"TooLarge", "99999999999", -999},
                      IntegerCase{"Missing", nullptr, -999}),
    [](const auto& test) { return std::string(test.param.name); });

// ------------------------------------------------------------------ updates

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;    // the whole file once saved
    const char* readBack; // what readString gives afterwards for section/key
};

class IniFileWrite : public ::testing::TestWithParam<WriteCase> {};

// The comparison covers the entire file, so a lost comment, blank line or neighbouring key fails
// the case just as a wrong value does.
TEST_P(IniFileWrite, ChangesOnlyTheOneLine) {
    const WriteCase& c = GetParam();
    const QString path = writeFile("write", c.before);
    IniFile ini(path);
    ini.writeString(c.section, c.key, QString::fromUtf8(c.value));
    ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
    EXPECT_EQ(readFile(path).toStdString(), std::string(c.after));
    // No default is passed here, and an absent key reads as "". That is what EqualsInKey expects:
    // its line "a=b=c" splits into key "a", so nothing is found under "a=b".
    EXPECT_EQ(ini.readString(c.section, c.key), QString::fromUtf8(c.readBack));
    // A new object loads the path again, which proves the file right and not just the state kept
    // in ini.
    EXPECT_EQ(IniFile(path).readString(c.section, c.key), QString::fromUtf8(c.readBack));
}

// An existing key keeps its place and spelling: writing "KEY" turns "Key=old" into "Key=new". A
// new key goes right below the last key of its section, ahead of trailing comments and blank
// lines, or below the header if there is no key. A new section gets a blank line before it unless
// the file is empty or already ends with one. Each CR or LF in a value becomes one space, so
// "un\r\ndeux" has two spaces in the middle.
INSTANTIATE_TEST_SUITE_P(
    Semantics, IniFileWrite,
    ::testing::Values(
        WriteCase{"InPlaceKeepsEverythingElse",
                  "; en-tête\n[A]\nx=1\n; note\nKey=old\ny=2\n\n[B]\nkey=b\n", "a", "KEY", "new",
                  "; en-tête\n[A]\nx=1\n; note\nKey=new\ny=2\n\n[B]\nkey=b\n", "new"},
        WriteCase{"InPlaceUpdatesFirstDuplicateKey", "[A]\nk=1\nk=2\n", "A", "k", "3",
                  "[A]\nk=3\nk=2\n", "3"},
        WriteCase{"InPlaceUpdatesFirstDuplicateSection", "[A]\nk=1\n[A]\nk=2\n", "A", "k", "3",
                  "[A]\nk=3\n[A]\nk=2\n", "3"},
        WriteCase{"AppendAfterLastKeyOfSection", "[A]\nx=1\n; fin\n\n[B]\ny=2\n", "A", "z", "3",
                  "[A]\nx=1\nz=3\n; fin\n\n[B]\ny=2\n", "3"},
        WriteCase{"AppendToSectionWithoutKeys", "[A]\n\n[B]\n", "A", "k", "v", "[A]\nk=v\n\n[B]\n",
                  "v"},
        WriteCase{"AppendToLastSection", "[A]\nx=1\n", "A", "y", "2", "[A]\nx=1\ny=2\n", "2"},
        WriteCase{"MissingSectionAppended", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n",
                  "v"},
        WriteCase{"MissingSectionAfterBlankLine", "[A]\nx=1\n\n", "B", "k", "v",
                  "[A]\nx=1\n\n[B]\nk=v\n", "v"},
        WriteCase{"EmptyFile", "", "B", "k", "v", "[B]\nk=v\n", "v"},
        WriteCase{"KeysBeforeSectionsKept", "orphan=1\n[A]\nx=1\n", "A", "orphan", "2",
                  "orphan=1\n[A]\nx=1\norphan=2\n", "2"},
        WriteCase{"BlanksWrittenAsGivenReadTrimmed", "[A]\n", "A", "k", "  v  ", "[A]\nk=  v  \n",
                  "v"},
        WriteCase{"EqualsInKey", "[A]\n", "A", "a=b", "c", "[A]\na=b=c\n", ""},
        WriteCase{"LineBreaksInValue", "[A]\nk=1\n", "A", "k", "un\r\ndeux\ntrois",
                  "[A]\nk=un  deux trois\n", "un  deux trois"},
        WriteCase{"KeyWithBlanksFindsTrimmedKey", "[A]\nk=1\n", " A ", " K ", "2", "[A]\nk=2\n",
                  "2"},
        WriteCase{"LineBreaksInKey", "[A]\n", "A", "k\nx", "v", "[A]\nk x=v\n", "v"},
        WriteCase{"WindowsLineEndsRewritten", "[A]\r\nx=1\r\n", "A", "x", "2", "[A]\nx=2\n", "2"}),
    [](const auto& test) { return std::string(test.param.name); });

// Nothing is saved here: the object in memory must already split "a=b=c" the way a fresh load
// would, into key "a" and value "b=c".
TEST(IniFile, EqualsInKeyReadsBackSplitAtFirstEquals) {
    const QString path = writeFile("equals-key", "");
    IniFile ini(path);
    ini.writeString("A", "a=b", "c");
    EXPECT_EQ(ini.readString("A", "a"), "b=c");
    EXPECT_EQ(ini.sectionKeys("A"), QStringList{"a"});
}

// Written as it stands, this value would place another [B] ahead of the real one, and as the first
// section wins, j would read "injected". With the breaks replaced, the text stays on the line of
// k.
TEST(IniFile, LineBreakInValueDoesNotAddLines) {
    const QString path = writeFile("line-break", "[A]\nk=1\n[B]\nj=2\n");
    IniFile ini(path);
    ini.writeString("A", "k", "x\n[B]\nj=injected");
    ASSERT_TRUE(ini.save());
    IniFile reread(path);
    EXPECT_EQ(reread.sections(), (QStringList{"A", "B"}));
    EXPECT_EQ(reread.readString("B", "j"), "2");
}

TEST(IniFile, WriteIntegerReadsBack) {
    IniFile ini(writeFile("integer-write", ""));
    ini.writeInteger("S", "n", -12);
    EXPECT_EQ(ini.readInteger("S", "n", 0), -12);
    EXPECT_EQ(ini.readString("S", "n"), "-12");
}

// ------------------------------------------------------------------ sections

struct EraseCase {
    const char* name;
    const char* before;
    const char* section;
    const char* after;
};

class IniFileErase : public ::testing::TestWithParam<EraseCase> {};

// Erasing goes further than lookup, which stops at the first section of a name. If a later
// duplicate survived, it would become the first match and sectionExists would still be true.
TEST_P(IniFileErase, RemovesHeaderAndItsLines) {
    const EraseCase& c = GetParam();
    const QString path = writeFile("erase", c.before);
    IniFile ini(path);
    ini.eraseSection(c.section);
    EXPECT_FALSE(ini.sectionExists(c.section));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(path).toStdString(), std::string(c.after));
}

// A section runs from its header to the next header or the end of the file, so in "Middle" the
// comment and the blank line after b=2 go with it. Lines ahead of the first header belong to no
// section and stay. In "Duplicates" both [A] and [a] are removed.
INSTANTIATE_TEST_SUITE_P(
    Semantics, IniFileErase,
    ::testing::Values(EraseCase{"Middle", "[A]\na=1\n[B]\n; note\nb=2\n\n[C]\nc=3\n", "b",
                                "[A]\na=1\n[C]\nc=3\n"},
                      EraseCase{"Last", "[A]\na=1\n[B]\nb=2\n", "B", "[A]\na=1\n"},
                      EraseCase{"First", "top=1\n[A]\na=1\n[B]\nb=2\n", "A", "top=1\n[B]\nb=2\n"},
                      EraseCase{"Duplicates", "[A]\na=1\n[B]\nb=2\n[a]\na=3\n", "A", "[B]\nb=2\n"},
                      EraseCase{"Missing", "[A]\na=1\n", "Z", "[A]\na=1\n"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(IniFile, ListsKeysAndEntriesOfFirstSectionInFileOrder) {
    IniFile ini(writeFile("entries", "top=0\n[Comptes]\nZ = 1\n; c=x\nA=2\nz=3\nbad\n"
                                     "[Autre]\nq=9\n[comptes]\nB=4\n"));
    // Keys differing in case alone are both listed, although a lookup of either finds the first,
    // Z. The comment "; c=x" and the line "bad" are no keys, and B of the later [comptes] is left
    // out.
    EXPECT_EQ(ini.sectionKeys("COMPTES"), (QStringList{"Z", "A", "z"}));
    const QList<QPair<QString, QString>> expected{{"Z", "1"}, {"A", "2"}, {"z", "3"}};
    EXPECT_EQ(ini.sectionEntries("comptes"), expected);
    // Unlike the key listing, this one shows the repeated section too, with its own spelling.
    EXPECT_EQ(ini.sections(), (QStringList{"Comptes", "Autre", "comptes"}));
    EXPECT_TRUE(ini.sectionKeys("Absente").isEmpty());
    EXPECT_TRUE(ini.sectionEntries("Absente").isEmpty());
}

// ------------------------------------------------------------------ files

TEST(IniFile, MissingFileIsEmptyAndCreatedBySave) {
    // The file is not created here: a path with nothing there must load as an empty file and not
    // count as an error.
    const QString path = TestEnvironment::freshDir("missing") + "/new.ini";
    IniFile ini(path);
    EXPECT_TRUE(ini.loaded());
    EXPECT_TRUE(ini.sections().isEmpty());
    ini.writeString("S", "k", "v");
    ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
    EXPECT_EQ(readFile(path), "[S]\nk=v\n");
}

// Counterpart of the missing file: something is there but its content cannot be had, so loaded
// must be false and not suggest an empty profile.
TEST(IniFile, UnreadableFileIsNotLoaded) {
    // A directory exists but cannot be read as a file, whoever runs the test.
    const QString path = TestEnvironment::freshDir("unreadable") + "/sub.ini";
    ASSERT_TRUE(QDir().mkpath(path));
    IniFile ini(path);
    EXPECT_FALSE(ini.loaded());
}

TEST(IniFile, SaveAppliesOwnerOnlyPermissions) {
    const QString path = writeFile("permissions", "[S]\nk=v\n");
    // Set explicitly, as the mode of a newly written file depends on the umask. Starting from 0644
    // means that 0600 afterwards can come from save alone.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    IniFile ini(path);
    ini.writeString("S", "password", "secret");
    ASSERT_TRUE(ini.save(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // st_mode also holds the file type; the mask leaves the permission bits together with setuid,
    // setgid and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(path), "[S]\nk=v\npassword=secret\n");
}

TEST(IniFile, SaveWithoutPermissionsKeepsThoseOfTheFile) {
    const QString path = writeFile("keep-permissions", "[S]\nk=v\n");
    // 0640 is neither the 0600 of the test above nor the 0644 a new file gets under the common
    // umask 022, so a save that fell back to either would show.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    IniFile ini(path);
    ini.writeString("S", "k", "w");
    ASSERT_TRUE(ini.save());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The profile's folder is missing, or a plain file stands in its place (which
// no permission lets anyone write into, root included): the save fails, says
// why, and leaves what was there as it was.
struct UnwritableCase {
    const char* name;
    bool fileInTheWay;
};

class IniFileUnwritable : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(IniFileUnwritable, SaveFailsAndLeavesWhatIsThere) {
    const QString dir = TestEnvironment::freshDir("unwritable");
    const QString folder = dir + "/profiles";
    if (GetParam().fileInTheWay) {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("[S]\nk=old\n");
    }
    IniFile ini(folder + "/profile.ini");
    ini.writeString("S", "k", "new");
    EXPECT_FALSE(ini.save());
    EXPECT_FALSE(ini.errorString().isEmpty());
    // Listing the parent also catches a folder that the failed save created, or a visible leftover
    // file beside it.
    const QStringList expected = GetParam().fileInTheWay ? QStringList{"profiles"} : QStringList();
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), expected);
    if (GetParam().fileInTheWay) {
        EXPECT_EQ(readFile(folder), "[S]\nk=old\n");
    }
}

// "Missing" fixes that save creates the file but not its folder; a caller has to make the folder
// beforehand.
INSTANTIATE_TEST_SUITE_P(Folders, IniFileUnwritable,
                         ::testing::Values(UnwritableCase{"Missing", false},
                                           UnwritableCase{"PlainFileInItsPlace", true}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
