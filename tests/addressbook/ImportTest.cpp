/*
 * Imports contacts from small files and compares the rows they add to a book. The first line is
 * skipped, each later one is cut at its first semicolon, and both parts are appended untrimmed; a
 * line without a semicolon adds nothing. Lines are read in pieces of at most 999 characters, so a
 * longer line can give several contacts. A file that cannot be read leaves the book unchanged and
 * puts a message on the console.
 */
#include "BookRows.h"
#include "TestEnvironment.h"
#include "addressbook/AddressBook.h"
#include "console/ConsoleLineTarget.h"
#include "console/TConsole.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The file is closed when the function returns, so its content is on disk before the import opens
// it.
QString writeFile(const QByteArray& content) {
    const QString path = TestEnvironment::freshDir("import") + "/contacts.csv";
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

// The expected rows also decide the expected flag: with none, CarnetModified must stay false.
struct ImportCase {
    const char* name;
    QByteArray content;
    Rows rows;
};

class ImportFile : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportFile, AppendsOneContactPerLine) {
    AddressBook book;
    // An import that adds no contact still succeeds, even from an empty file.
    EXPECT_TRUE(book.ImportFile(writeFile(GetParam().content)));
    EXPECT_EQ(rowsOf(book), GetParam().rows);
    EXPECT_EQ(book.CarnetModified, !GetParam().rows.empty());
}

// Three pieces of a 2500-character line, each holding its own ";".
QByteArray longLine() {
    // "a;" and 997 letters make 999 characters, so the first two pieces end exactly at the limit
    // and the third holds the remaining 502.
    return "a;" + QByteArray(997, 'x') + "b;" + QByteArray(997, 'y') + "c;" + QByteArray(500, 'z');
}

// Quotes have no meaning here and stay in the name. In the long header case the skipped part is
// the first piece of 999 characters, not the whole line, so the rest, "R;r", is read as a contact.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportFile,
    ::testing::Values(
        ImportCase{"Empty", "", {}}, ImportCase{"HeaderOnly", "Jean;j@x\n", {}},
        ImportCase{"HeaderSkippedEvenWithSemicolon", "Nom;Adresse\nJean;j@x\n", {{"Jean", "j@x"}}},
        ImportCase{
            "FurtherSemicolonsInAddress", "h\nJean;j@x;bureau;\n", {{"Jean", "j@x;bureau;"}}},
        ImportCase{"BlanksAndQuotesKept", "h\n \"Jean\" ; j@x \n", {{" \"Jean\" ", " j@x "}}},
        ImportCase{"CarriageReturnsBeforeLineFeedsDropped",
                   "h\r\nA;a\r\nB;b\r\n",
                   {{"A", "a"}, {"B", "b"}}},
        ImportCase{"LastLineWithoutLineFeed", "h\nA;a\nB;b", {{"A", "a"}, {"B", "b"}}},
        ImportCase{"LinesWithoutSemicolonIgnored", "h\nrien\n\nA;a\n", {{"A", "a"}}},
        ImportCase{"EmptyNameAndAddress", "h\n;a@x\nB;\n", {{"", "a@x"}, {"B", ""}}},
        ImportCase{
            "DuplicatesAppended", "h\nA;a\nA;b\na;c\n", {{"A", "a"}, {"A", "b"}, {"a", "c"}}},
        ImportCase{"Utf8", "h\n\xc3\x89lise;\xc3\xa9@x\n", {{"Élise", "é@x"}}},
        ImportCase{"LongLineReadInPiecesOf999",
                   "h\n" + longLine() + "\nD;d\n",
                   {{"a", std::string(997, 'x')},
                    {"b", std::string(997, 'y')},
                    {"c", std::string(500, 'z')},
                    {"D", "d"}}},
        ImportCase{"LongHeaderRestIsALine",
                   QByteArray(999, 'h') + "R;r\nA;a\n",
                   {{"R", "r"}, {"A", "a"}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ImportFileBook, ContactsGoAfterTheRowsAlreadyThere) {
    AddressBook book;
    book.appendRow("Zoé", "z@x");
    book.CarnetModified = false;
    // Zoé is already in the book, yet the import adds a second row for her: it neither merges nor
    // sorts.
    EXPECT_TRUE(book.ImportFile(writeFile("h\nalain;a@x\nZoé;autre@x\n")));
    EXPECT_EQ(rowsOf(book), (Rows{{"Zoé", "z@x"}, {"alain", "a@x"}, {"Zoé", "autre@x"}}));
    EXPECT_TRUE(book.CarnetModified);
}

// Keeps the console's lines in a list for the test to read. line gives an empty text for an index
// out of range, while replaceLine and deleteLine need a valid one.
class RecordingMemo : public ConsoleLineTarget {
public:
    int lineCount() const override { return int(lines.size()); }
    void appendLine(const QString& line) override { lines.append(line); }
    QString line(int index) const override { return lines.value(index); }
    void replaceLine(int index, const QString& line) override { lines[index] = line; }
    void deleteLine(int index) override { lines.removeAt(index); }
    QStringList lines;
};

TEST(ImportFileBook, UnreadableFileIsReportedOnTheConsole) {
    RecordingMemo memo;
    TConsole console;
    // The memo is declared before the console that is given its address, so it outlives it.
    console.attachPlain(&memo);
    // The empty first argument gives no store root, which is not needed because the import gets a
    // full path.
    AddressBook book({}, &console);
    book.appendRow("Zoé", "z@x");
    book.CarnetModified = false;
    EXPECT_FALSE(book.ImportFile(TestEnvironment::freshDir("import") + "/absent.csv"));
    EXPECT_EQ(memo.lines, QStringList{"Impossible de lire le fichier"});
    EXPECT_EQ(rowsOf(book), (Rows{{"Zoé", "z@x"}}));
    EXPECT_FALSE(book.CarnetModified);
}

} // namespace
