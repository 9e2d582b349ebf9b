#include "mime/MailAddress.h"
#include "mime/MailAddressList.h"

#include <gtest/gtest.h>

namespace {
struct TextCase {
    const char* name;
    MailAddress address;
    QString text;
};

void PrintTo(const TextCase& value, std::ostream* os) {
    *os << value.name;
}

class MailAddressTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MailAddressTextTest, FormatsAndParsesBack) {
    EXPECT_EQ(GetParam().address.text(), GetParam().text);
    EXPECT_EQ(MailAddress::fromText(GetParam().text), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailAddressTextTest,
    ::testing::Values(
        TextCase{"BareAddress", {"", "jean@exemple.fr"}, "jean@exemple.fr"},
        TextCase{"PlainName", {"Jean Dupont", "jean@exemple.fr"}, "Jean Dupont <jean@exemple.fr>"},
        TextCase{"Accents",
                 {QStringLiteral("Élodie Crépin"), "e@exemple.fr"},
                 QStringLiteral("Élodie Crépin <e@exemple.fr>")},
        TextCase{"Comma", {"Dupont, Jean", "j@x.fr"}, "\"Dupont, Jean\" <j@x.fr>"},
        TextCase{"Dot", {"J. Dupont", "j@x.fr"}, "\"J. Dupont\" <j@x.fr>"},
        TextCase{"Parentheses", {"Jean (bureau)", "j@x.fr"}, "\"Jean (bureau)\" <j@x.fr>"},
        TextCase{"At", {"j@x.fr", "j@x.fr"}, "\"j@x.fr\" <j@x.fr>"},
        TextCase{"QuoteAndBackslash",
                 {"Le \"chef\" \\ moi", "c@x.fr"},
                 "\"Le \\\"chef\\\" \\\\ moi\" <c@x.fr>"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(MailAddress, FromTextTakesTheFirstOfAList) {
    EXPECT_EQ(MailAddress::fromText("A <a@x.fr>, B <b@x.fr>"), (MailAddress{"A", "a@x.fr"}));
    EXPECT_TRUE(MailAddress::fromText("  ").isEmpty());
}

struct ListCase {
    const char* name;
    QString text;
    QList<MailAddress> items;
};

void PrintTo(const ListCase& value, std::ostream* os) {
    *os << value.name;
}

class MailAddressListParseTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(MailAddressListParseTest, Parses) {
    EXPECT_EQ(MailAddressList::fromText(GetParam().text).items, GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailAddressListParseTest,
    ::testing::Values(ListCase{"Empty", "", {}},
                      ListCase{"CommaInQuotesDoesNotSeparate",
                               "\"Dupont, Jean\" <j@x.fr>, b@x.fr",
                               {{"Dupont, Jean", "j@x.fr"}, {"", "b@x.fr"}}},
                      ListCase{"AngleOnlyAndComment",
                               "<a@x.fr>, b@x.fr (Bernard)",
                               {{"", "a@x.fr"}, {"Bernard", "b@x.fr"}}},
                      ListCase{"GroupsAreFlattened",
                               "Équipe: a@x.fr, B <b@x.fr>;, c@x.fr, vide:;",
                               {{"", "a@x.fr"}, {"B", "b@x.fr"}, {"", "c@x.fr"}}},
                      ListCase{"EncodedName",
                               "=?iso-8859-1?q?Ren=E9?= <r@x.fr>",
                               {{QStringLiteral("René"), "r@x.fr"}}},
                      ListCase{"UnparsablePieceIsKept",
                               "a@x.fr, pas une adresse, b@x.fr",
                               {{"", "a@x.fr"}, {"", "pas une adresse"}, {"", "b@x.fr"}}},
                      ListCase{"UnclosedAngleDoesNotSwallowTheRest",
                               "n'importe <<<, g@x.fr",
                               {{"", "n'importe <<<"}, {"", "g@x.fr"}}},
                      ListCase{"EmptyPiecesSkipped", " , a@x.fr ,, ", {{"", "a@x.fr"}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(MailAddressList, TextJoinsAndParsesBack) {
    MailAddressList list;
    list.append({"Dupont, Jean", "j@x.fr"});
    list.append({"", "b@x.fr"});
    list.append({QStringLiteral("Zoé"), "z@x.fr"});
    const QString text = list.text();
    EXPECT_EQ(text, QStringLiteral("\"Dupont, Jean\" <j@x.fr>, b@x.fr, Zoé <z@x.fr>"));
    MailAddressList parsed;
    parsed.append({"old", "old@x.fr"});
    parsed.setText(text);
    EXPECT_EQ(parsed, list);
}
} // namespace
