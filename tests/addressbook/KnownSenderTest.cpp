/*
 * Checks whether a sender is known to the book. The sender text is first reduced to its bare
 * address, from angle brackets or from among the words and comments around it, and then compared
 * with each row's address without regard to case. The first star in a row's address stands for any
 * run of characters, even none; later stars are ordinary. A control character or line separator
 * still inside after trimming makes the sender unknown whatever the rows hold.
 */
#include "addressbook/AddressBook.h"

#include <gtest/gtest.h>

namespace {

// The book's addresses, one row for each, the sender text as received and the expected answer.
struct SenderCase {
    const char* name;
    QStringList bookAddresses;
    QString from;
    bool known;
};

class IsKnownSender : public ::testing::TestWithParam<SenderCase> {};

TEST_P(IsKnownSender, MatchesTheReducedAddress) {
    AddressBook book;
    for (const QString& address : GetParam().bookAddresses) {
        book.appendRow("Nom " + address, address);
    }
    EXPECT_EQ(book.IsKnownSender(GetParam().from), GetParam().known);
}

QString with(const char* before, QChar c, const char* after) {
    return QString::fromUtf8(before) + c + QString::fromUtf8(after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsKnownSender,
    ::testing::Values(
        SenderCase{"EmptyBook", {}, "a@example.org", false},
        SenderCase{"ExactInOtherCase", {"Jean@Example.org"}, "jean@EXAMPLE.ORG", true},
        SenderCase{"Unknown", {"jean@example.org", "marie@example.org"}, "paul@example.org", false},
        SenderCase{
            "LaterRowMatches", {"jean@example.org", "paul@example.org"}, "paul@example.org", true},
        SenderCase{"DisplayNameAndBrackets",
                   {"jd@example.org"},
                   "\"Dupont, Jean\" <jd@example.org>",
                   true},
        SenderCase{
            "DisplayNameIsNotTheAddress", {"Jean Dupont"}, "Jean Dupont <jd@example.org>", false},
        SenderCase{"BlanksInsideBrackets", {"jd@example.org"}, "Jean < jd@example.org >", true},
        SenderCase{"CommentAfter", {"jd@example.org"}, "jd@example.org (Jean Dupont)", true},
        SenderCase{"WordsBefore", {"jd@example.org"}, "(Jean) Dupont jd@example.org", true},
        SenderCase{"StarAloneAcceptsAnyone", {"*"}, "qui@importe.fr", true},
        SenderCase{"StarAloneAcceptsEmptySender", {"*"}, "", true},
        SenderCase{"DomainInAnyCase", {"*@example.org"}, "Paul <PAUL@EXAMPLE.ORG>", true},
        SenderCase{"DomainOfAnotherSite", {"*@example.org"}, "paul@notexample.org", false},
        SenderCase{"DomainAsSubstringOnly", {"*@example.org"}, "p@example.org.evil", false},
        SenderCase{"PrefixWildcard", {"paul*"}, "Paul.Martin@x.fr", true},
        SenderCase{"PrefixLongerThanAddress", {"abcdef*"}, "abc", false},
        SenderCase{"PrefixAndSuffixOverlap", {"ab*bc"}, "abc", true},
        SenderCase{"OverlapNeedsBothEnds", {"ab*bc"}, "ab", false},
        SenderCase{"SecondStarIsOrdinary", {"a*b*c"}, "aXb*c", true},
        SenderCase{"SecondStarIsNoWildcard", {"a*b*c"}, "aXbYc", false},
        SenderCase{"EmptyAddressRowMatchesEmptySender", {""}, "", true},
        SenderCase{"EmptyAddressRowMatchesNoOne", {""}, "a@example.org", false},
        SenderCase{"EmptyBracketsAreAnEmptySender", {""}, "Personne <>", true},
        SenderCase{"ControlCharacter", {"*"}, with("a", QChar(0x01), "@example.org"), false},
        SenderCase{"Nul", {"*"}, with("a@example.org", QChar(0), "b"), false},
        SenderCase{"LineBreakInBrackets", {"*@example.org"}, "<evil\r\n@example.org>", false},
        SenderCase{"InjectedHeader", {"*"}, "a@b\nBcc: x@y", false},
        SenderCase{"Tab", {"*"}, "a@example.org\tb", false},
        SenderCase{"UnicodeLineSeparator", {"*"}, with("a", QChar(0x2028), "@example.org"), false},
        SenderCase{"ExactRowDoesNotSaveIt",
                   {with("a", QChar(0x01), "@x")},
                   with("a", QChar(0x01), "@x"),
                   false},
        // Trimming takes control characters off the ends before the check.
        SenderCase{"TrailingLineEndTrimmed", {"a@example.org"}, "<a@example.org\r\n>", true}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
