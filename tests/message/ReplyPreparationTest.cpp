/*
 * Checks how an original message is turned into the header texts of a compose or view window.
 * prepareFields does two things at once: it returns the texts to show, and it changes the message
 * and folder passed to it. The table covers the returned texts, and the two tests after it cover
 * the changes, which a reply or forward makes and the as-stored kind does not.
 */
#include "message/ReplyPreparation.h"
#include "mime/MailMessage.h"

#include <gtest/gtest.h>

namespace {

using Kind = ReplyPreparation::Kind;

// Every call builds a new original, since prepareFields alters the one it is given. The sender's
// name holds a comma, which would split the address in two if its quotes were lost, and Reply-To
// differs from the sender so that the two can be told apart.
MailMessage loaded() {
    MailMessage m;
    m.messageId = "orig@x";
    m.storeKey = "orig@x";
    m.date = QDateTime(QDate(2010, 5, 8), QTime(7, 39, 59));
    m.from = MailAddress::fromText("\"Dupont, Jean\" <jean@example.net>");
    m.to.setText("Paul <paul@example.org>");
    m.cc.setText("marie@example.org");
    m.bcc.setText("Luc <luc@example.org>");
    m.replyTo.setText("liste@example.net");
    m.subject = "Re: la réunion";
    m.extraHeaders = {{"Received", "from relais"}, {"DKIM-Signature", "v=1"}};
    return m;
}

const QString accountFrom = "\"Moi\" <moi@example.org>";

struct PreparationCase {
    const char* name;
    Kind kind;
    // In the order From, To, Cc, Bcc, subject.
    HeaderTexts texts;
};

class ReplyPreparationTest : public ::testing::TestWithParam<PreparationCase> {};

TEST_P(ReplyPreparationTest, FillsTheFiveTexts) {
    MailMessage message = loaded();
    QString folder = "Réception";
    EXPECT_EQ(ReplyPreparation::prepareFields(message, GetParam().kind, accountFrom, folder),
              GetParam().texts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyPreparationTest,
    ::testing::Values(
        // The reply's To is the sender's text form, quoted name and comma
        // included; its Cc and Bcc are the original's; a second "Re:" goes in
        // front without a blank.
        PreparationCase{"reply",
                        Kind::Reply,
                        {accountFrom, "\"Dupont, Jean\" <jean@example.net>", "marie@example.org",
                         "Luc <luc@example.org>", "Re:Re: la réunion"}},
        PreparationCase{"forward", Kind::Forward, {accountFrom, "", "", "", "Tr:Re: la réunion"}},
        PreparationCase{"asStored",
                        Kind::AsStored,
                        {"\"Dupont, Jean\" <jean@example.net>", "Paul <paul@example.org>",
                         "marie@example.org", "Luc <luc@example.org>", "Re: la réunion"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReplyPreparation, AReplyOrForwardIsANewDraftDatedNow) {
    for (Kind kind : {Kind::Reply, Kind::Forward}) {
        MailMessage message = loaded();
        QString folder = "Réception";
        // The draft's date has its milliseconds cut off, so a draft made at 10:00:00.700 is dated
        // 10:00:00.000, before the moment the test began. One second of slack allows for that.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        ReplyPreparation::prepareFields(message, kind, accountFrom, folder);
        EXPECT_EQ(folder, "Brouillons");
        EXPECT_TRUE(message.messageId.isEmpty());
        // With the original's key or id left in place, the draft would still be identified as the
        // original.
        EXPECT_TRUE(message.storeKey.isEmpty());
        EXPECT_TRUE(message.replyTo.isEmpty());
        EXPECT_TRUE(message.extraHeaders.isEmpty());
        EXPECT_GE(message.date, before);
        EXPECT_LE(message.date, QDateTime::currentDateTime());
        EXPECT_EQ(message.date.time().msec(), 0);
        // The quote header still finds the original's fields.
        EXPECT_EQ(message.from.address, "jean@example.net");
        EXPECT_EQ(message.to.text(), "Paul <paul@example.org>");
        EXPECT_EQ(message.subject, "Re: la réunion");
    }
}

TEST(ReplyPreparation, ViewAndModifyKeepTheMessageAsItIs) {
    MailMessage message = loaded();
    QString folder = "Réception";
    ReplyPreparation::prepareFields(message, Kind::AsStored, accountFrom, folder);
    EXPECT_EQ(folder, "Réception");
    EXPECT_EQ(message.messageId, "orig@x");
    EXPECT_EQ(message.storeKey, "orig@x");
    // A second call to loaded gives the untouched date to compare with.
    EXPECT_EQ(message.date, loaded().date);
    EXPECT_EQ(message.extraHeaders.size(), 2);
}

} // namespace
