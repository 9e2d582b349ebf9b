#include "mime/HeaderFieldDecoder.h"

#include "tests/mime/MailAddressPrinter.h"

#include <gtest/gtest.h>

// Encoded words as mailers write them: a long text cut into several words,
// each padded on its own, sometimes with a character cut in two. The whole
// text must come out, whatever GMime version the program runs on.
namespace {
struct TextCase {
    const char* name;
    const char* raw;
    QString text;
};

void PrintTo(const TextCase& value, std::ostream* os) {
    *os << value.name;
}

class EncodedTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(EncodedTextTest, DecodesTheWholeText) {
    EXPECT_EQ(HeaderFieldDecoder::text(GetParam().raw), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodedTextTest,
    ::testing::Values(
        TextCase{"TwoPaddedWords", "=?UTF-8?B?SmVhbg==?= =?UTF-8?B?IER1cG9udA==?=", "Jean Dupont"},
        TextCase{"ThreePaddedWordsAcrossBlanks",
                 "=?UTF-8?B?UsOpdW5pb24=?=  =?UTF-8?B?IGRlIGwnw6k=?=\t=?UTF-8?B?cXVpcGU=?=",
                 QStringLiteral("Réunion de l'équipe")},
        TextCase{"CharacterSplitAcrossWords",
                 "=?UTF-8?B?Q2Fmww==?= =?UTF-8?B?qSBjcsOobWU=?=", QStringLiteral("Café crème")},
        TextCase{"QuotedPrintableAndBase64",
                 "=?UTF-8?Q?Caf=C3?= =?UTF-8?B?qQ==?= =?utf-8?b?IGNy?= =?UTF-8?q?=C3=A8me?=",
                 QStringLiteral("Café crème")},
        TextCase{"MissingPadding", "=?UTF-8?B?SmVhbg?= =?UTF-8?B?IER1cG9udA?=", "Jean Dupont"},
        TextCase{"ExtraPadding", "=?UTF-8?B?SmVhbg===?= =?UTF-8?B?IER1cG9udA==?=", "Jean Dupont"},
        TextCase{"CharsetsSideBySide",
                 "=?ISO-8859-1?B?Uul1bmlvbg==?= =?iso-8859-1?B?IOlxdWlwZQ==?= "
                 "=?UTF-8?B?IER1cG9udA==?=",
                 QStringLiteral("Réunion équipe Dupont")},
        TextCase{"TextBetweenWordsIsKept",
                 "Re: =?UTF-8?B?SmVhbg==?= =?UTF-8?B?IER1cG9udA==?= et =?UTF-8?B?TWFyaWU=?= !",
                 "Re: Jean Dupont et Marie !"},
        TextCase{"LoneWord", "=?UTF-8?B?w6k=?=", QStringLiteral("é")},
        TextCase{"NoWord", "=? pas un mot ?=", "=? pas un mot ?="}),
    [](const auto& test) { return std::string(test.param.name); });

struct AddressCase {
    const char* name;
    const char* raw;
    QList<MailAddress> items;
};

void PrintTo(const AddressCase& value, std::ostream* os) {
    *os << value.name;
}

class EncodedAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(EncodedAddressTest, DecodesTheNames) {
    EXPECT_EQ(HeaderFieldDecoder::addresses(GetParam().raw).items, GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodedAddressTest,
    ::testing::Values(
        AddressCase{"SplitName",
                    "=?UTF-8?B?SmVhbg==?= =?UTF-8?B?IER1cG9udA==?= <jean@exemple.fr>",
                    {{"Jean Dupont", "jean@exemple.fr"}}},
        AddressCase{"SplitQuotedName",
                    "\"=?UTF-8?B?SmVhbg==?= =?UTF-8?B?IER1cG9udA==?=\" <jean@exemple.fr>",
                    {{"Jean Dupont", "jean@exemple.fr"}}},
        AddressCase{"SplitNamesInAList",
                    "=?UTF-8?B?SmVhbg==?= =?UTF-8?B?IER1cG9udA==?= <jean@exemple.fr>, "
                    "=?UTF-8?B?UsOpdW5pb24=?= =?UTF-8?B?IGRlIGwnw6k=?= <r@exemple.fr>",
                    {{"Jean Dupont", "jean@exemple.fr"},
                     {QStringLiteral("Réunion de l'é"), "r@exemple.fr"}}},
        AddressCase{"WordHoldingNameAndAddress",
                    "=?UTF-8?B?SmVhbiBEdXBvbnQgPGplYW5AZXhlbXBsZS5mcj4=?=",
                    {{"Jean Dupont", "jean@exemple.fr"}}},
        AddressCase{
            "WordHoldingAnAddress", "=?UTF-8?B?amVhbkBleGVtcGxlLmZy?=", {{"", "jean@exemple.fr"}}},
        AddressCase{"WordHoldingAName", "=?UTF-8?B?SmVhbiBEdXBvbnQ=?=", {{"Jean Dupont", ""}}},
        AddressCase{"SplitWordsHoldingAName",
                    "=?UTF-8?B?SmVhbg==?= =?UTF-8?B?IER1cG9udA==?=",
                    {{"Jean Dupont", ""}}},
        AddressCase{"WordHoldingANameWithAComma",
                    "=?UTF-8?B?RHVwb250LCBSZW7DqQ==?=",
                    {{QStringLiteral("Dupont, René"), ""}}},
        AddressCase{"WordsHoldingNamesInAList",
                    "=?UTF-8?B?SmVhbg==?=, =?UTF-8?B?TWFyaWU=?= <marie@exemple.fr>",
                    {{"Jean", ""}, {"Marie", "marie@exemple.fr"}}}),
    [](const auto& test) { return std::string(test.param.name); });
} // namespace
