/*
 * Checks the stored form of a message in both directions. encode() ends lines with CRLF, doubles a
 * dot that starts a line and closes with a line holding a single dot; decode() undoes this up to
 * that closing line. The first table serves both directions, while the second gives decode() input
 * that encode() would not write, such as LF line ends or no closing line. A last test sends nearly
 * every byte value through both calls.
 */
#include "mime/MessageFileFormat.h"

#include <gtest/gtest.h>

namespace {
struct FormatCase {
    const char* name;
    QByteArray message; // as it stands in memory
    QByteArray stored;  // as encode() writes it
};

// GoogleTest finds this through the argument's type, so it must stay in the namespace of
// FormatCase. Failures then show the row's name instead of a dump of the struct.
void PrintTo(const FormatCase& value, std::ostream* os) {
    *os << value.name;
}

class MessageFileFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MessageFileFormatTest, EncodesDotsLineEndsAndTerminator) {
    EXPECT_EQ(MessageFileFormat::encode(GetParam().message), GetParam().stored);
}

TEST_P(MessageFileFormatTest, DecodesBackToTheCrlfMessage) {
    QByteArray expected = GetParam().message;
    // Going through LF first keeps an existing CRLF from turning into CR CR LF: "a\r\nb\n" becomes
    // "a\nb\n", then "a\r\nb\r\n".
    expected.replace("\r\n", "\n").replace("\n", "\r\n");
    // encode() completes an unfinished last line, so the message comes back with a line end it did
    // not have. An empty message stays empty, since its stored form is the closing line alone.
    if (!expected.isEmpty() && !expected.endsWith("\r\n")) {
        expected.append("\r\n");
    }
    EXPECT_EQ(MessageFileFormat::decode(GetParam().stored), expected);
}

// In LeadingDots each line that starts with a dot gains exactly one: "..x" is stored as "...x" and
// ".y" as "..y", while "z." is left alone because its dot is not at the start.
INSTANTIATE_TEST_SUITE_P(Cases, MessageFileFormatTest,
                         ::testing::Values(FormatCase{"Empty", "", ".\r\n"},
                                           FormatCase{"CrlfLines", "Subject: a\r\n\r\nbody\r\n",
                                                      "Subject: a\r\n\r\nbody\r\n.\r\n"},
                                           FormatCase{"LfLinesBecomeCrlf", "Subject: a\n\nbody\n",
                                                      "Subject: a\r\n\r\nbody\r\n.\r\n"},
                                           FormatCase{"LastLineWithoutEnd", "S: a\r\n\r\nbody",
                                                      "S: a\r\n\r\nbody\r\n.\r\n"},
                                           FormatCase{"SingleDotLine", "S: a\r\n\r\n.\r\nafter\r\n",
                                                      "S: a\r\n\r\n..\r\nafter\r\n.\r\n"},
                                           FormatCase{"LeadingDots", "S: a\n\n..x\n.y\nz.\n",
                                                      "S: a\r\n\r\n...x\r\n..y\r\nz.\r\n.\r\n"},
                                           FormatCase{"DotAsFirstLine", ".\r\n", "..\r\n.\r\n"}),
                         [](const auto& test) { return std::string(test.param.name); });

struct DecodeCase {
    const char* name;
    QByteArray stored;
    QByteArray message;
};

void PrintTo(const DecodeCase& value, std::ostream* os) {
    *os << value.name;
}

class MessageFileFormatDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// One direction only, as these rows would not encode back to the same bytes. LfTerminator shows
// that the closing line may end in LF: "..x" then loses one dot and the LF line ends are kept. In
// DotLineWithoutEndIsNoTerminator the last dot has no line end, so nothing is undone and "..b"
// keeps both dots.
TEST_P(MessageFileFormatDecodeTest, Decodes) {
    EXPECT_EQ(MessageFileFormat::decode(GetParam().stored), GetParam().message);
}

// Files another program wrote have no terminating line: they are the message
// as they stand, leading dots included.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageFileFormatDecodeTest,
    ::testing::Values(
        DecodeCase{"ForeignFileUnchanged", "S: a\n\n..x\n.y\nend", "S: a\n\n..x\n.y\nend"},
        DecodeCase{"ForeignFileEndingInNewline", "S: a\r\n\r\n..x\r\n", "S: a\r\n\r\n..x\r\n"},
        DecodeCase{"LfTerminator", "S: a\n\n..x\n.\n", "S: a\n\n.x\n"},
        DecodeCase{"NothingAfterTerminatorKept", "S: a\r\n\r\nb\r\n.\r\ngarbage\r\n",
                   "S: a\r\n\r\nb\r\n"},
        DecodeCase{"DotLineWithoutEndIsNoTerminator", "S: a\r\n\r\n..b\r\n.",
                   "S: a\r\n\r\n..b\r\n."},
        DecodeCase{"DotFollowedByTextIsNoTerminator", "..a\r\n.b\r\n", "..a\r\n.b\r\n"},
        DecodeCase{"OnlyTerminator", ".\r\n", ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(MessageFileFormatRoundTrip, BinaryLikeBytesSurvive) {
    QByteArray message("S: x\r\n\r\n");
    for (int i = 0; i < 256; ++i) {
        // CR and LF are left out because a lone LF would come back as CRLF and the comparison
        // would fail. The other 254 values include NUL, so neither direction may stop at the first
        // zero byte.
        if (i != '\r' && i != '\n') {
            message.append(char(i));
        }
    }
    // Ends in CRLF so that decoding gives back exactly this message. The lone dot must be stored
    // as ".." or it would be taken for the closing line and the rest lost.
    message.append("\r\n.\r\n..\r\n");
    EXPECT_EQ(MessageFileFormat::decode(MessageFileFormat::encode(message)), message);
}
} // namespace
