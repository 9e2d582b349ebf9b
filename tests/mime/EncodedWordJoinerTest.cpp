#include "mime/EncodedWordJoiner.h"

#include <gtest/gtest.h>

// Only runs of well-formed neighbours of one charset become one word; the
// rest of a value reaches GMime exactly as it came.
namespace {
struct JoinCase {
    const char* name;
    const char* raw;
    const char* joined; // nullptr: left as it is
};

void PrintTo(const JoinCase& value, std::ostream* os) {
    *os << value.name;
}

class EncodedWordJoinerTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(EncodedWordJoinerTest, JoinsOnlyRunsOfOneCharset) {
    QByteArray joined = "unchanged";
    const bool changed = EncodedWordJoiner::join(GetParam().raw, &joined);
    EXPECT_EQ(changed, GetParam().joined != nullptr);
    EXPECT_EQ(joined, GetParam().joined ? GetParam().joined : "unchanged");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodedWordJoinerTest,
    ::testing::Values(
        JoinCase{"PaddedBase64",
                 "=?UTF-8?B?SmVhbg==?= =?utf-8?b?IER1cG9udA==?=", "=?UTF-8?B?SmVhbiBEdXBvbnQ=?="},
        JoinCase{"QuotedPrintableAcrossTabs",
                 "=?UTF-8?Q?Jean_?=\t\t=?UTF-8?Q?Dupont?=", "=?UTF-8?B?SmVhbiBEdXBvbnQ=?="},
        JoinCase{"TextAroundIsKept", "Re: =?UTF-8?B?SmVhbg==?= =?UTF-8?B?IER1cG9udA==?= (x)",
                 "Re: =?UTF-8?B?SmVhbiBEdXBvbnQ=?= (x)"},
        JoinCase{"LanguageTagIsKept", "=?UTF-8*fr?B?SmVhbg==?==?UTF-8*fr?Q?_Dupont?=",
                 "=?UTF-8*fr?B?SmVhbiBEdXBvbnQ=?="},
        JoinCase{"LoneWord", "=?UTF-8?B?SmVhbg==?= Dupont", nullptr},
        JoinCase{"OtherCharset", "=?UTF-8?B?SmVhbg==?= =?ISO-8859-1?B?IER1cG9udA==?=", nullptr},
        JoinCase{"TextBetween", "=?UTF-8?B?SmVhbg==?= et =?UTF-8?B?IER1cG9udA==?=", nullptr},
        JoinCase{"QuoteBetween", "\"=?UTF-8?B?SmVhbg==?=\" =?UTF-8?B?IER1cG9udA==?=", nullptr},
        JoinCase{"BadHexEscape", "=?UTF-8?Q?a=ZZ?= =?UTF-8?Q?b?=", nullptr},
        JoinCase{"BadBase64", "=?UTF-8?B?Sm*hbg==?= =?UTF-8?B?IER1cG9udA==?=", nullptr},
        JoinCase{"TruncatedBase64", "=?UTF-8?B?SmVhb?= =?UTF-8?B?IER1cG9udA==?=", nullptr},
        JoinCase{"UnknownEncoding", "=?UTF-8?X?abc?= =?UTF-8?X?def?=", nullptr},
        JoinCase{"Unterminated", "=?UTF-8?B?SmVhbg== =?UTF-8?B?IER1cG9udA==", nullptr},
        JoinCase{"NoCharset", "=??B?SmVhbg==?= =??B?IER1cG9udA==?=", nullptr}),
    [](const auto& test) { return std::string(test.param.name); });
} // namespace
