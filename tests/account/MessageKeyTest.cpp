/*
 * Pins down how TCompte::MessageKey makes the key a message's file is named after. The key comes
 * from the Message-ID without its brackets, with unsafe characters turned into "_"; when it is
 * cut, at the first dot or for its length, a hash of the whole ID is added. Without an ID it is
 * the date. The function works on the message alone, so no account or store is set up.
 */
#include "account/TCompte.h"
#include "mime/HeaderDigest.h"
#include "mime/MailMessage.h"
#include "platform/DateText.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* name;
    const char* messageId;
    const char* expected; // a regular expression the whole key must match
};

class MessageKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MessageKeyTest, FollowsTheNamingRule) {
    MailMessage m;
    m.messageId = QString::fromUtf8(GetParam().messageId);
    m.date = QDateTime(QDate(2010, 5, 8), QTime(7, 39, 59));
    const QString key = TCompte::MessageKey(m);
    // Anchored at both ends, or "abc@host" would also match inside a longer key.
    const QRegularExpression expected(
        QRegularExpression::anchoredPattern(QString::fromUtf8(GetParam().expected)));
    EXPECT_TRUE(expected.match(key).hasMatch()) << key.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageKeyTest,
                         ::testing::Values(KeyCase{"Plain", "abc@host", "abc@host"},
                                           KeyCase{"Bracketed", "<abc@host>", "abc@host"},
                                           KeyCase{"CutAtFirstDotGetsAHash",
                                                   "<3FA2.123@host.example>", "3FA2_[0-9a-f]{16}"},
                                           KeyCase{"DotRightAtTheStart", "<.x@y>", "_[0-9a-f]{16}"},
                                           KeyCase{"UnsafeCharacters", "<a/b\\c:d*e?f\"g<h>i|j@x>",
                                                   "a_b_c_d_e_f_g_h_i_j@x"},
                                           KeyCase{"ControlCharacters",
                                                   "a\tb\x01"
                                                   "c@x",
                                                   "a_b_c@x"},
                                           KeyCase{"NoMessageId", "", "2010_05_08_07_39_59"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Both IDs are cut to "mailman", so only the hash of the whole ID separates them. Brackets are
// removed before hashing, so the ID gives the same key with or without them.
TEST(MessageKey, KeysCutAtTheDotStayApartWhenTheWholeIdDiffers) {
    MailMessage a;
    a.messageId = QStringLiteral("mailman.123.456@lists.example.org");
    MailMessage b;
    b.messageId = QStringLiteral("mailman.789.012@lists.example.org");
    EXPECT_TRUE(TCompte::MessageKey(a).startsWith("mailman_"));
    EXPECT_NE(TCompte::MessageKey(a), TCompte::MessageKey(b));
    MailMessage c = a;
    c.messageId = "<" + a.messageId + ">";
    EXPECT_EQ(TCompte::MessageKey(a), TCompte::MessageKey(c));
}

TEST(MessageKey, OverLongKeysAreShortenedAndStayUnique) {
    // 300 one-byte letters, then 150 letters of two bytes each: both exceed the limit of 200
    // bytes, and the digit that differs lies beyond the cut.
    for (const QString& filler : {QString(300, 'x'), QString(150, QChar(0xe9))}) {
        MailMessage a;
        a.messageId = filler + "1@host";
        MailMessage b;
        b.messageId = filler + "2@host";
        const QString key = TCompte::MessageKey(a);
        EXPECT_LE(key.toUtf8().size(), 200);
        EXPECT_EQ(QString::fromUtf8(key.toUtf8()), key) << "no character cut in half";
        EXPECT_TRUE(QRegularExpression("_[0-9a-f]{16}$").match(key).hasMatch());
        EXPECT_NE(key, TCompte::MessageKey(b));
    }
}

// Keys name files already on disk: the cut to 183 bytes of UTF-8 (200 less
// the hash and its "_") must fall where it always has. A pair of surrogates
// is one four-byte character; a surrogate without its other half counts as
// the "?" UTF-8 makes of it, and takes the unit after it along.
TEST(MessageKey, TheCutFallsBetweenWholeCharacters) {
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    // With room for 183 bytes: 182 and a four-byte character make 186, so it is dropped whole; 181
    // + 2 and 180 + 3 fit exactly and only the "z" goes; 10 + 1 for the "?" + 1 for "c" leaves 171
    // for the "d"s.
    const struct {
        QString id;
        QString kept;
    } cases[] = {
        {QString(182, 'y') + smiley + "tail.1@h", QString(182, 'y')},
        {QString(181, 'y') + QChar(0xe9) + "z.1@h", QString(181, 'y') + QChar(0xe9)},
        {QString(180, 'y') + QChar(0x20ac) + "z.1@h", QString(180, 'y') + QChar(0x20ac)},
        {QString(10, 'b') + QChar(0xD83D) + "c" + QString(200, 'd') + "@h",
         QString(10, 'b') + QChar(0xD83D) + "c" + QString(171, 'd')},
    };
    for (const auto& c : cases) {
        MailMessage m;
        m.messageId = c.id;
        // The hash covers the complete ID, including what follows the dot or the cut.
        EXPECT_EQ(TCompte::MessageKey(m), c.kept + "_" + HeaderDigest::of(c.id.toUtf8()))
            << c.id.size();
    }
}

TEST(MessageKey, WithoutDateTheKeyIsTheZeroDate) {
    MailMessage m;
    m.date = DateText::zeroDate();
    EXPECT_EQ(TCompte::MessageKey(m), "1899_12_30_00_00_00");
    // An invalid date must give the same key as the zero date, not an empty one.
    m.date = QDateTime();
    EXPECT_EQ(TCompte::MessageKey(m), "1899_12_30_00_00_00");
}

TEST(MessageKey, DateKeyDoesNotDependOnTheLocaleDateText) {
    const QLocale saved;
    // The default locale belongs to the whole process, so the one saved above is put back for the
    // tests that follow.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // dates like 08.05.10
    MailMessage m;
    m.date = QDateTime(QDate(2010, 5, 8), QTime(7, 39, 59));
    EXPECT_EQ(TCompte::MessageKey(m), "2010_05_08_07_39_59");
    QLocale::setDefault(saved);
}

} // namespace
