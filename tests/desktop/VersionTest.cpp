/*
 * Checks how TVersion reads version values out of a program file. Most tests write a file whose
 * bytes may hold a block of Name=value lines, construct a TVersion on its path and compare the
 * fields; VersionBlock tells whether a block was found. Where values are absent, the file version
 * falls back to the product version, and the product name to the module name, which comes from the
 * path alone. The last two tests read real executables instead.
 */
#include "VersionBlockFile.h"
#include "desktop/TVersion.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

using namespace VersionBlockFile;

// ProductName is present but empty, which is treated like a missing one.
const QStringList OurValues = {
    QStringLiteral("CompanyName=Brenix"),     QStringLiteral("FileDescription=Client email"),
    QStringLiteral("FileVersion=1.0.3.3"),    QStringLiteral("LegalCopyright=© Brenix"),
    QStringLiteral("LegalTrademarks=marque"), QStringLiteral("ProductName="),
    QStringLiteral("ProductVersion=1.0.0.0"),
};

} // namespace

TEST(VersionTest, ReadsTheSevenValuesOfTheFrenchTable) {
    const TVersion version(programFile(QStringLiteral("tervane"), block(OurValues)));
    ASSERT_TRUE(version.VersionBlock.has_value());
    EXPECT_EQ(version.ProductVersion, "1.0.0.0");
    EXPECT_EQ(version.FileVersion, "1.0.3.3");
    EXPECT_EQ(version.FileDescription, "Client email");
    EXPECT_EQ(version.CompanyName, "Brenix");
    EXPECT_EQ(version.LegalCopyright, QStringLiteral("© Brenix"));
    EXPECT_EQ(version.LegalTrademarks, "marque");
    // An empty product name shows the module's.
    EXPECT_EQ(version.ProductName, "tervane");
}

// One row of the fallback table: inside is the whole content of the file and fileName the name it
// gets; the fields from found on are the expected results.
struct Fallback {
    const char* name;
    QByteArray inside;
    const char* fileName;
    bool found;
    QString productVersion;
    QString fileVersion;
    QString productName;
    QString description;
};

void PrintTo(const Fallback& c, std::ostream* out) {
    *out << c.name;
}

class VersionFallbackTest : public ::testing::TestWithParam<Fallback> {};

TEST_P(VersionFallbackTest, GivesTheValuesThatTheBlockLeavesOut) {
    const Fallback& c = GetParam();
    const TVersion version(programFile(QString::fromUtf8(c.fileName), c.inside));
    EXPECT_EQ(version.VersionBlock.has_value(), c.found);
    EXPECT_EQ(version.ProductVersion, c.productVersion);
    EXPECT_EQ(version.FileVersion, c.fileVersion);
    EXPECT_EQ(version.ProductName, c.productName);
    EXPECT_EQ(version.FileDescription, c.description);
    if (!c.found || c.description.isEmpty()) {
        EXPECT_TRUE(version.CompanyName.isEmpty());
        EXPECT_TRUE(version.LegalCopyright.isEmpty());
        EXPECT_TRUE(version.LegalTrademarks.isEmpty());
    }
}

// Constants at namespace scope are initialised in the order of their definition, so this one has
// to stay above StrayMark and Truncated, which are built from its bytes.
const QByteArray NoFileVersion = block({"ProductVersion=2.1", "FileDescription=d"});
// The block is found, but its values sit under another table key, so none of them is read.
const QByteArray EnglishOnly = block(OurValues, QStringLiteral("040904E4"));
// The fallback runs one way only: a FileVersion does not fill in a missing ProductVersion.
const QByteArray Named = block({"ProductName=Courrier", "FileVersion=3"});
// A mark whose length runs past the end of the file, then a real block.
const QByteArray StrayMark = mark('\x01') + lengthBytes(1 << 20) + NoFileVersion;
// The closing mark is not where the length says.
const QByteArray WrongLength = mark('\x01') + lengthBytes(3) + "ProductVersion=9\n" + mark('\x02');
const QByteArray Truncated = NoFileVersion.left(NoFileVersion.size() - 1);

// WrongLength says 3 where the text has 17 bytes, so the block does not count. StrayMark first
// claims 1 << 20 bytes; the scan passes that mark over and finds the real block behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionFallbackTest,
    ::testing::Values(
        Fallback{"NoBlock", "MZ just code", "my.mail.client.exe", false, "", "", "my", ""},
        Fallback{"NoFileVersion", NoFileVersion, "tervane", true, "2.1", "2.1", "tervane", "d"},
        Fallback{"NoFrenchTable", EnglishOnly, "prog.bin", true, "", "", "prog", ""},
        Fallback{"ProductNameKept", Named, "prog", true, "", "3", "Courrier", ""},
        Fallback{"StrayMarkPassedOver", StrayMark, "t", true, "2.1", "2.1", "t", "d"},
        Fallback{"WrongLength", WrongLength, "t", false, "", "", "t", ""},
        Fallback{"TruncatedBlock", Truncated, "t", false, "", "", "t", ""},
        Fallback{"EmptyFile", "", "t.x", false, "", "", "t", ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(VersionTest, AMissingFileGivesOnlyTheModuleName) {
    const TVersion version(QStringLiteral("/nowhere/at/all/tervane.bin"));
    EXPECT_FALSE(version.VersionBlock.has_value());
    EXPECT_EQ(version.ProductName, "tervane");
    EXPECT_TRUE(version.FileVersion.isEmpty());
    EXPECT_TRUE(version.ProductVersion.isEmpty());
}

// The directory ends at the last backslash, or at the last slash if there is no backslash; the
// rest is cut at its first dot. "/opt/a.b/my.mail.client.exe" becomes "my.mail.client.exe" and
// then "my", while a name that starts with a dot becomes empty.
TEST(VersionTest, ModuleNameIsTheFileNameCutAtItsFirstDot) {
    const struct {
        const char* path;
        const char* module;
    } cases[] = {
        {"C:\\Program Files\\Tervane\\tervane.exe", "tervane"},
        {"/usr/local/bin/tervane", "tervane"},
        {"/opt/a.b/my.mail.client.exe", "my"},
        // A backslash wins over a later slash, as the rule says.
        {"dir\\sub/prog.exe", "sub/prog"},
        {"tervane", "tervane"},
        {".hidden", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TVersion::moduleNameOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.module))
            << c.path;
    }
}

// The program's own data holds the marks only in a form that the scan does
// not take: this test program, which links the reader, has no block.
TEST(VersionTest, TheReaderItselfCarriesNoBlock) {
    const TVersion version(QCoreApplication::applicationFilePath());
    EXPECT_FALSE(version.VersionBlock.has_value());
}

TEST(VersionTest, TheBuiltProgramCarriesItsValues) {
    // The macro must expand to a string literal, as QStringLiteral takes nothing else, and the
    // program it names has to be built before this test runs.
    const TVersion version(QStringLiteral(TERVANE_EXECUTABLE));
    ASSERT_TRUE(version.VersionBlock.has_value());
    EXPECT_EQ(version.ProductVersion, "1.0.0.0");
    EXPECT_EQ(version.FileVersion, "1.0.3.3");
    EXPECT_EQ(version.FileDescription, "Client email");
    EXPECT_EQ(version.ProductName, "tervane");
    EXPECT_EQ(version.CompanyName, "Brenix");
    EXPECT_FALSE(version.LegalCopyright.isEmpty());
    EXPECT_FALSE(version.LegalTrademarks.isEmpty());
}
