/*
 * Checks how InstallFile cuts the bytes of an install.ini into its counted blocks. A table pairs
 * raw bytes with the result expected from five readBlock calls in a row; the parameterised test
 * writes the bytes to a fresh folder, opens the file and compares. Two further tests leave a block
 * half read and open a file that is absent. A block has no name or offset, so it is found only by
 * reading past the ones before it, and one wrong length shifts everything that follows.
 */
#include "install/InstallFile.h"

#include "tests/install/InstallIni.h"
#include "tests/install/QtPrinters.h"
#include "tests/support/TestEnvironment.h"

#include <cctype>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What reading the five blocks gives: each block's lines, or nothing for a
// block whose count is invalid.
using Blocks = std::vector<std::optional<QStringList>>;

// The name becomes the test's name with its blanks replaced, so two cases must differ in more than
// punctuation.
struct ReadingCase {
    std::string name;
    QByteArray file;
    // Holds five entries, one for each readBlock call; a shorter list would fail on its length
    // alone.
    Blocks expected;
};

// gtest finds this by argument-dependent lookup and prints the case's name instead of a dump of
// its bytes.
void PrintTo(const ReadingCase& value, std::ostream* os) {
    *os << value.name;
}

QByteArray repeated(char c, int n) {
    return QByteArray(n, c);
}

// A case may write fewer than five blocks: with no byte left a block is an empty list, while
// leftover bytes too few for a four-byte count make it invalid. A count is also held against what
// remains: 7 lines cannot come from the 3 bytes of "ab" and its line feed, but 3 lines from 10
// bytes are accepted.
std::vector<ReadingCase> readingCases() {
    // The longest text one counted line can give: 298 characters and their line feed fill a read
    // of 299 bytes.
    const QString longLine = QString(298, u'a');
    return {
        {"five blocks in order",
         InstallIni()
             .block({"Bonjour", "", "à vous"})
             .block({"Hello"})
             .block({"tervane", "install.ini"})
             .block({"Tervane=tervane"})
             .block({})
             .bytes,
         {QStringList{"Bonjour", "", "à vous"}, QStringList{"Hello"},
          QStringList{"tervane", "install.ini"}, QStringList{"Tervane=tervane"}, QStringList{}}},
        {"a line of 298 characters is read whole",
         InstallIni().block({repeated('a', 298)}).block({"next"}).bytes,
         {QStringList{longLine}, QStringList{"next"}, QStringList{}, QStringList{}, QStringList{}}},
        // 299 bytes are read without reaching the line feed; the last of them
        // is dropped, and the rest of the line is the next counted line.
        {"a longer line is read as several counted lines",
         InstallIni().count(2).line(repeated('a', 299) + "bc").block({"after"}).bytes,
         {QStringList{longLine, "bc"}, QStringList{"after"}, QStringList{}, QStringList{},
          QStringList{}}},
        {"a long line counted once leaves its rest to the next block",
         InstallIni().count(1).line(repeated('a', 299) + "bc").bytes,
         {QStringList{longLine}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"a carriage return stays in the line",
         InstallIni().block({"tervane\r", "aide\r"}).bytes,
         {QStringList{"tervane\r", "aide\r"}, QStringList{}, QStringList{}, QStringList{},
          QStringList{}}},
        {"missing lines read as nothing",
         InstallIni().count(3).line("seule").raw("xxxx").bytes,
         {QStringList{"seule", "xxx", ""}, QStringList{}, QStringList{}, QStringList{},
          QStringList{}}},
        {"the last line without line feed loses its last byte",
         InstallIni().count(1).raw("fin").bytes,
         {QStringList{"fi"}, QStringList{}, QStringList{}, QStringList{}, QStringList{}}},
        {"a negative count stops that block and the later ones",
         InstallIni().block({"Bonjour"}).count(-1).line("Hello").bytes,
         {QStringList{"Bonjour"}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"a count larger than the bytes left could hold is invalid",
         InstallIni().block({"Bonjour"}).count(7).line("ab").bytes,
         {QStringList{"Bonjour"}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"a huge count is invalid, not a long wait",
         InstallIni().count(0x7FFFFFFF).line("a").bytes,
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"a count cut short by the end of the file is invalid",
         InstallIni().block({"Bonjour"}).raw("\x01\x00").bytes,
         {QStringList{"Bonjour"}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"the count is little-endian",
         InstallIni().raw(QByteArray("\x02\x00\x00\x00", 4)).line("un").line("deux").bytes,
         {QStringList{"un", "deux"}, QStringList{}, QStringList{}, QStringList{}, QStringList{}}},
        {"an empty file gives empty blocks",
         QByteArray(),
         {QStringList{}, QStringList{}, QStringList{}, QStringList{}, QStringList{}}},
    };
}

class InstallFileReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(InstallFileReading, GivesEachBlocksLines) {
    const QString path = TestEnvironment::freshDir("install-file") + "/install.ini";
    // raw adds no count, so the file holds exactly the case's bytes; an empty array still makes a
    // file that opens.
    ASSERT_TRUE(InstallIni().raw(GetParam().file).write(path));
    InstallFile file;
    ASSERT_TRUE(file.open(path));
    Blocks read;
    for (int block = 0; block < 5; ++block) {
        read.push_back(file.readBlock());
    }
    // nullopt and an empty list are unequal, which keeps an invalid count apart from a block of no
    // lines.
    EXPECT_EQ(read, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallFileReading, ::testing::ValuesIn(readingCases()),
                         [](const auto& test) {
                             // gtest wants letters, digits and underscores here, so "the count is
                             // little-endian" becomes the_count_is_little_endian.
                             std::string name;
                             for (const char c : test.param.name) {
                                 // isalnum is undefined for a negative char, hence the cast.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// One line of three is taken, so finishBlock has to pass over "b=y" and "c=z". Left in place, the
// four bytes of "b=y" and its line feed would be read as the next block's count.
TEST(InstallFile, FinishingABlockReadsTheNextFromItsStart) {
    const QString path = TestEnvironment::freshDir("install-file-finish") + "/install.ini";
    ASSERT_TRUE(InstallIni().block({"a=x", "b=y", "c=z"}).block({"startup=x"}).write(path));
    InstallFile file;
    ASSERT_TRUE(file.open(path));
    ASSERT_EQ(file.beginBlock(), 3);
    ASSERT_EQ(file.nextLine(), QString("a=x"));
    file.finishBlock();
    EXPECT_EQ(file.readBlock(), QStringList{"startup=x"});
}

// After a failed open readBlock gives nullopt, unlike an empty file, whose blocks are empty lists.
TEST(InstallFile, AMissingFileDoesNotOpenAndReadsNothing) {
    InstallFile file;
    EXPECT_FALSE(file.open(TestEnvironment::freshDir("install-file-none") + "/install.ini"));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.readBlock(), std::nullopt);
}

} // namespace
