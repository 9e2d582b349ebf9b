/*
 * Checks, row by row from tables, how ShortcutLine::parse splits a "name=target arguments" line
 * and which relative paths ContainedPath::staysInside accepts. gtest turns a table row into a test
 * of its own, and the PrintTo overloads give a failing row a readable text. A last plain test
 * fixes the order in which parent folders are returned.
 */
#include "install/ShortcutLine.h"
#include "install/ContainedPath.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

struct LineCase {
    QString line;
    // Empty when the line must be refused.
    std::optional<ShortcutLine> expected;
};

void PrintTo(const LineCase& value, std::ostream* os) {
    *os << '"' << value.line.toStdString() << '"';
}

class ShortcutLineParsing : public ::testing::TestWithParam<LineCase> {};

TEST_P(ShortcutLineParsing, SplitsNameTargetAndArguments) {
    const std::optional<ShortcutLine> parsed = ShortcutLine::parse(GetParam().line);
    // A fatal check, so that the branch below can dereference the expected value whenever the
    // parsed one exists.
    ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value());
    if (parsed) {
        EXPECT_EQ(parsed->name, GetParam().expected->name);
        EXPECT_EQ(parsed->target, GetParam().expected->target);
        EXPECT_EQ(parsed->arguments, GetParam().expected->arguments);
    }
}

// Blanks alone after the target mean no arguments, not an empty string. An empty target is still a
// valid line, but a line without "=" is none.
INSTANTIATE_TEST_SUITE_P(
    Lines, ShortcutLineParsing,
    ::testing::Values(LineCase{"Tervane=tervane", ShortcutLine{"Tervane", "tervane", std::nullopt}},
                      // Further blanks after the first are skipped.
                      LineCase{"Aide=tervane  -aide", ShortcutLine{"Aide", "tervane", "-aide"}},
                      LineCase{"Deux=prog a b", ShortcutLine{"Deux", "prog", "a b"}},
                      LineCase{"Rien=prog   ", ShortcutLine{"Rien", "prog", std::nullopt}},
                      // The target stops at the first blank; the name at the first "=".
                      LineCase{"a=b=c d", ShortcutLine{"a", "b=c", "d"}},
                      LineCase{"Dossier=", ShortcutLine{"Dossier", "", std::nullopt}},
                      LineCase{"Mon programme=tervane",
                               ShortcutLine{"Mon programme", "tervane", std::nullopt}},
                      LineCase{"", std::nullopt}, LineCase{"sans egal", std::nullopt}));

struct PathCase {
    QString relative;
    bool inside;
};

void PrintTo(const PathCase& value, std::ostream* os) {
    *os << '"' << value.relative.toStdString() << '"';
}

class ContainedPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(ContainedPaths, RefuseWhatLeavesTheFolder) {
    EXPECT_EQ(ContainedPath::staysInside(GetParam().relative), GetParam().inside);
}

// The rule goes by whole path segments: "..tervane" and "a..b/c" only contain dots and pass.
// "aide/../../x" goes down one folder and up two, so it ends outside. "aide/.." leads back to the
// folder itself and is refused too.
INSTANTIATE_TEST_SUITE_P(Paths, ContainedPaths,
                         ::testing::Values(PathCase{"tervane", true},
                                           PathCase{"aide/tervane.html", true},
                                           PathCase{"..tervane", true}, PathCase{"a..b/c", true},
                                           PathCase{"", true}, PathCase{"/etc/passwd", false},
                                           PathCase{"../tervane", false},
                                           PathCase{"aide/../../x", false},
                                           PathCase{"aide/..", false}, PathCase{"..", false}));

// "a/b/c.txt" gives "a/b" before "a", the order in which emptied folders can be removed one after
// the other. A bare file name has no parent to list.
TEST(ContainedPath, ParentFoldersComeDeepestFirst) {
    EXPECT_EQ(ContainedPath::parentFolders("a/b/c.txt"), (QStringList{"a/b", "a"}));
    EXPECT_EQ(ContainedPath::parentFolders("tervane"), QStringList());
}

} // namespace
