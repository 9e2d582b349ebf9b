/*
 * Feeds small messages to MessageBounds::apply() and checks what is left of them. The call
 * shortens the byte array in place and returns two flags, one for parts cut off and one for header
 * fields dropped, so a row holds the message before and after plus both flags. The limits are
 * fixed in the single test body and kept tiny; the expected outputs are worked out from them, so
 * changing a limit means reworking the rows.
 */
#include "mime/MessageBounds.h"

#include <gtest/gtest.h>

namespace {

struct BoundsCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    QByteArray mime;
    QByteArray bounded;
    bool partsLeftOut;
    bool fieldsLeftOut;
};

class MessageBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(MessageBoundsTest, CutsPartsAndDropsFieldsPastTheLimits) {
    MessageBounds::Limits limits;
    limits.partLimit = 3;
    limits.fieldsPerBlock = 3;
    limits.totalFields = 8;
    QByteArray mime = GetParam().mime;
    const MessageBounds::Result result = MessageBounds::apply(mime, limits);
    EXPECT_EQ(mime, GetParam().bounded);
    EXPECT_EQ(result.partsLeftOut, GetParam().partsLeftOut);
    EXPECT_EQ(result.fieldsLeftOut, GetParam().fieldsLeftOut);
}

// Brings two fields of its own, which count towards totalFields in the rows built on it.
const QByteArray top = "From: a@x\nContent-Type: multipart/mixed; boundary=b\n\n";

// In fieldsPastTheTotal the top block has 2 fields and the first two parts 3 each: 2 + 3 + 3 = 8,
// so X: 7 and X: 8 go although their own block is under its limit of 3. In
// closingLinesOpenNothing, counting the two lines that end in "--" would make the second "--b" a
// fourth part and cut it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageBoundsTest,
    ::testing::Values(
        BoundsCase{"withinTheLimits", top + "--b\n\nun\n--b\n\ndeux\n--b--\n",
                   top + "--b\n\nun\n--b\n\ndeux\n--b--\n", false, false},
        BoundsCase{"cutBeforeThePartTooMany",
                   top + "--b\n\n1\n--b\n\n2\n--b\n\n3\n--b\n\n4\n--b--\n",
                   top + "--b\n\n1\n--b\n\n2\n--b\n\n3\n", true, false},
        BoundsCase{"closingLinesOpenNothing", top + "--b\n\n1\n--c--\n--d--  \r\n--b\n\n2\n--b--\n",
                   top + "--b\n\n1\n--c--\n--d--  \r\n--b\n\n2\n--b--\n", false, false},
        BoundsCase{"fieldsPastTheBlockLimitWithTheirFoldedLines",
                   "A: 1\nB: 2\nC: 3\nD: 4\n  suite de D\nE: 5\n\ncorps\nF: pas un champ\n",
                   "A: 1\nB: 2\nC: 3\n\ncorps\nF: pas un champ\n", false, true},
        BoundsCase{"partHeadersAreBlocksToo", top + "--b\nX: 1\nX: 2\nX: 3\nX: 4\n\ntexte\n--b--\n",
                   top + "--b\nX: 1\nX: 2\nX: 3\n\ntexte\n--b--\n", false, true},
        BoundsCase{"theMessageInsideAMessagePart",
                   top +
                       "--b\nContent-Type: message/rfc822\n\nY: 1\nY: 2\nY: 3\nY: 4\n\nin\n--b--\n",
                   top + "--b\nContent-Type: message/rfc822\n\nY: 1\nY: 2\nY: 3\n\nin\n--b--\n",
                   false, true},
        BoundsCase{"fieldsPastTheTotal",
                   top + "--b\nX: 1\nX: 2\nX: 3\n\n--b\nX: 4\nX: 5\nX: 6\n\n--b\nX: 7\nX: 8\n\n",
                   top + "--b\nX: 1\nX: 2\nX: 3\n\n--b\nX: 4\nX: 5\nX: 6\n\n--b\n\n", false, true},
        BoundsCase{"textAfterASignatureLineIsNoHeader",
                   "A: 1\n\nBonjour\n-- \nJean\nNote: 1\nNote: 2\nNote: 3\nNote: 4\n",
                   "A: 1\n\nBonjour\n-- \nJean\nNote: 1\nNote: 2\nNote: 3\nNote: 4\n", false,
                   false}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
