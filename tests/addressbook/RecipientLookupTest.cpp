/*
 * Checks the path from a typed recipient line to usable addresses: cutting at commas, joining with
 * bare commas, and replacing names by addresses from the book. A piece that already holds an
 * address passes unchanged. A name is first compared with whole names, then with single words of
 * them, and needs exactly one usable match. A piece without one stays in the output as typed and
 * is reported in a message box, while the other pieces are still resolved.
 */
#include "RecordingUserInterface.h"
#include "addressbook/AddressBook.h"

#include <gtest/gtest.h>

namespace {

// gtest prints std::string as text, so a failed comparison of lists stays readable.
std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> result;
    for (const QString& entry : list) {
        result.push_back(entry.toStdString());
    }
    return result;
}

// ---------------------------------------------------------------- cutting

struct FillCase {
    const char* name;
    QString text;
    QStringList expected;
};

class FillRecipientList : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillRecipientList, CutsAtSeparatingCommas) {
    // The list starts with a leftover entry, which the call has to remove; the "Empty" case
    // expects no entries at all.
    QStringList list{"reste d'avant"};
    AddressBook::FillRecipientList(GetParam().text, list);
    EXPECT_EQ(toStd(list), toStd(GetParam().expected));
}

// A comma inside closed quotes or brackets does not cut, and an escaped quote does not close them.
// An opening mark that is never closed protects nothing, so its commas cut as usual. The length
// limit applies only after a cut: 3500 characters alone stay whole, but after "a," they are
// reduced to 3000.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillRecipientList,
    ::testing::Values(
        FillCase{"Empty", "", {}}, FillCase{"BlankAndTrailingPiecesDropped", "a, ,b,", {"a", "b"}},
        FillCase{"BlanksAndControlsTrimmed",
                 QString("\x01 a@x\t ,\r\nb@y ") + QChar(0x7f),
                 {"a@x", "b@y"}},
        FillCase{"InnerBlanksKept", "Jean  Dupont , b", {"Jean  Dupont", "b"}},
        FillCase{"CommaInQuotedName",
                 "\"Dupont, Jean\" <jd@example.org>, b@y",
                 {"\"Dupont, Jean\" <jd@example.org>", "b@y"}},
        FillCase{"EscapedQuoteInsideQuotes",
                 R"("Jean \"Jo, le grand\" D" <jd@x>,b)",
                 {R"("Jean \"Jo, le grand\" D" <jd@x>)", "b"}},
        FillCase{"CommaInAngleBrackets", "<a,b@x>, c", {"<a,b@x>", "c"}},
        FillCase{"TwoQuotedNames",
                 "\"A, a\" <a@x>,\"B, b\" <b@x>",
                 {"\"A, a\" <a@x>", "\"B, b\" <b@x>"}},
        // A stray quote does not glue the rest into one recipient.
        FillCase{"UnclosedQuoteCutsAfterIt", "a@x, \"Dupont, Jean", {"a@x", "\"Dupont", "Jean"}},
        FillCase{"UnclosedBracketCutsAfterIt", "<a@x, b@y", {"<a@x", "b@y"}},
        FillCase{"FirstPieceNotLimited", QString(3500, 'x'), {QString(3500, 'x')}},
        FillCase{"RestLimitedAfterCut", "a," + QString(3500, 'x'), {"a", QString(3000, 'x')}}),
    [](const auto& test) { return std::string(test.param.name); });

struct JoinCase {
    const char* name;
    QStringList list;
    QString expected;
};

class JoinRecipientList : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinRecipientList, JoinsWithBareCommas) {
    EXPECT_EQ(AddressBook::JoinRecipientList(GetParam().list), GetParam().expected);
}

// A comma is written only when the result already holds text. An empty first entry therefore
// leaves no trace, while one in the middle gives "a,,b" and one at the end gives "a,".
INSTANTIATE_TEST_SUITE_P(Cases, JoinRecipientList,
                         ::testing::Values(JoinCase{"Empty", {}, ""}, JoinCase{"One", {"a"}, "a"},
                                           JoinCase{"EmptyInside", {"a", "", "b"}, "a,,b"},
                                           JoinCase{"EmptyFirst", {"", "b"}, "b"},
                                           JoinCase{"EmptyLast", {"a", ""}, "a,"},
                                           JoinCase{"NothingTrimmed", {" a ", "b c"}, " a ,b c"}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------- names to addresses

class ResolveFixture {
protected:
    // The rows share words on purpose: Paul, Martin, Durand and Sans each occur in two names, and
    // some rows have no address. Their order matters to the word search, so a row added or moved
    // here can change the cases below.
    ResolveFixture() {
        book.appendRow("Jean Dupont", "jean.dupont@example.org");
        book.appendRow("Marie Curie", "marie@example.org");
        book.appendRow("Martin", "");
        book.appendRow("Paul Martin", "paul.m@example.org");
        book.appendRow("Paul Durand", "paul.d@example.org");
        book.appendRow("Jeanne Durand", "");
        book.appendRow("Sans Adresse", "");
        book.appendRow("Luc Sans", "luc@example.org");
        book.appendRow("Élise Petit", "elise@example.org");
    }

    AddressBook book;
    RecordingUserInterface ui;
};

// The unresolved pieces are listed in input order, which is also the order expected of the message
// boxes.
struct ResolveCase {
    const char* name;
    QString input;
    QString output;
    QStringList unresolved;
};

class ResolveRecipients : public ResolveFixture, public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveRecipients, ReplacesNamesByAddresses) {
    const ResolveCase& c = GetParam();
    // Leftover text that the call must replace, even when the input is empty.
    QString output = "reste d'avant";
    // The call returns true exactly when no piece is left unresolved.
    EXPECT_EQ(book.ResolveRecipients(c.input, output, &ui), c.unresolved.isEmpty());
    EXPECT_EQ(output, c.output);
    QStringList boxes;
    for (const auto& box : ui.boxes) {
        EXPECT_EQ(box.caption, "Recherche d'adresse dans le carnet");
        EXPECT_EQ(box.icon, UserInterface::Icon::Error);
        boxes.append(box.text);
    }
    QStringList expectedBoxes;
    for (const QString& piece : c.unresolved) {
        expectedBoxes.append(piece + " introuvable");
    }
    // Comparing the whole lists also catches a box too many or one out of order.
    EXPECT_EQ(boxes, expectedBoxes);
}

// "martin" equals the name of a row without an address, so the word search goes on and finds Paul
// Martin. For "sans" the row without an address comes first and is passed over; for "durand" it
// comes after Paul Durand's address is held and makes the name ambiguous. "élise" fails as a
// single word against Élise, though "élise petit" matches as a full name. The typed spelling is
// kept in front of the address found.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveRecipients,
    ::testing::Values(
        ResolveCase{"Empty", "", "", {}},
        ResolveCase{
            "ExactNameInOtherCase", "jean DUPONT", "jean DUPONT <jean.dupont@example.org>", {}},
        ResolveCase{"FirstNameAlone", "Marie", "Marie <marie@example.org>", {}},
        ResolveCase{"LastNameInOtherCase", "curie", "curie <marie@example.org>", {}},
        ResolveCase{"WordInTwoRowsIsAmbiguous", "Paul", "Paul", {"Paul"}},
        ResolveCase{"PartOfWordDoesNotMatch", "Mar", "Mar", {"Mar"}},
        ResolveCase{
            "ExactNameWithoutAddressFallsBackToWord", "martin", "martin <paul.m@example.org>", {}},
        ResolveCase{"WordMatchWithoutAddressCountsAsNone", "sans", "sans <luc@example.org>", {}},
        // Once an address is held, any further match makes the name ambiguous.
        ResolveCase{"LaterMatchWithoutAddressStillAmbiguous", "durand", "durand", {"durand"}},
        ResolveCase{"OnlyRowWithoutAddress", "Adresse", "Adresse", {"Adresse"}},
        ResolveCase{"TwoWordsOfOneName", "paul durand", "paul durand <paul.d@example.org>", {}},
        ResolveCase{"AccentedCapitalOnlyByFullName",
                    "élise, élise petit, petit",
                    "élise,élise petit <elise@example.org>,petit <elise@example.org>",
                    {"élise"}},
        ResolveCase{
            "AddressPassesUnchanged", "Quelqu'un <q@ailleurs.fr>", "Quelqu'un <q@ailleurs.fr>", {}},
        ResolveCase{"QuotedCommaStaysOnePiece",
                    "\"Dupont, Jean\" <jd@example.org>",
                    "\"Dupont, Jean\" <jd@example.org>",
                    {}},
        ResolveCase{"SeveralPieces",
                    " Marie , a@b, ,Paul,Inconnu ",
                    "Marie <marie@example.org>,a@b,Paul,Inconnu",
                    {"Paul", "Inconnu"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ResolveRecipientsEmptyBook, EveryNameIsReported) {
    AddressBook book;
    RecordingUserInterface ui;
    QString output;
    // The address needs no book and passes; the blank after the comma is dropped when the pieces
    // are joined again.
    EXPECT_FALSE(book.ResolveRecipients("Marie, m@x", output, &ui));
    EXPECT_EQ(output, "Marie,m@x");
    // Stops the test when the number of boxes is wrong, before the first one is read.
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes.at(0).text, "Marie introuvable");
}

TEST(ResolveRecipientsLimit, RestAfterACutIsKeptTo5000Characters) {
    AddressBook book;
    RecordingUserInterface ui;
    QString output;
    EXPECT_TRUE(book.ResolveRecipients("a@x,b@" + QString(6000, 'y'), output, &ui));
    // After the cut the rest is "b@" and 6000 letters. Kept to 5000 characters, it holds "b@" and
    // 4998 letters; the first piece and the comma do not count.
    EXPECT_EQ(output, "a@x,b@" + QString(4998, 'y'));
}

} // namespace
