/*
 * Loads damaged and oddly encoded headers in several ways and expects the same subject, addresses,
 * date and id from each. A case pairs header bytes, or the name of a data file, with the expected
 * Fields; loadEveryWay() turns it into one message per way of loading, and expectEveryWay()
 * compares them in the same order. The stray-line cases other than LfOnly put their damage ahead
 * of one shared block of good fields, so a load that gives up at the damage loses that block and
 * fails.
 */
#include "mime/MailMessage.h"

#include "tests/mime/MailAddressPrinter.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

// Mail as it arrives is not always well formed: stray lines inside the header,
// a header that begins with a folded line, fields encoded in odd but valid
// ways. The list (header-only load) and the opened message (full load) must
// show the same fields, and the fields after a damaged line must not be lost:
// the message key comes from Message-ID and Date.
namespace {
// A field that the header lacks is expected as an empty value. The recipients are compared as a
// list, so their order counts.
struct Fields {
    QString subject;
    MailAddress from;
    QList<MailAddress> to;
    QDateTime date; // invalid: the zero date is expected
    QString messageId;
};

struct DamagedCase {
    const char* name;
    // Has to end with its own line break, because the test adds only the blank line that closes
    // the header.
    QByteArray header; // the body follows
    Fields expected;
};

// GoogleTest finds this by argument lookup and prints the name; otherwise it would dump the bytes
// of the struct.
void PrintTo(const DamagedCase& value, std::ostream* os) {
    *os << value.name;
}

// Reads the message every way the program does: header-only from bytes and
// from a file, and in full.
QList<MailMessage> loadEveryWay(const QByteArray& bytes, const QString& path) {
    // Creates three empty messages to load into. The file at path must already hold the same
    // bytes, or the comparison would mix two messages. The checks are EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    QList<MailMessage> loaded(3);
    EXPECT_TRUE(loaded[0].loadFromBytes(bytes, true));
    EXPECT_TRUE(loaded[1].loadFromFile(path, true));
    EXPECT_TRUE(loaded[2].loadFromBytes(bytes, false));
    return loaded;
}

void expectFields(const MailMessage& message, const Fields& expected, const char* way) {
    // Adds the way of loading to each failure below, since the same checks run for every way.
    SCOPED_TRACE(way);
    EXPECT_EQ(message.subject, expected.subject);
    EXPECT_EQ(message.from, expected.from);
    EXPECT_EQ(message.to.items, expected.to);
    // An invalid expected date stands for a missing Date field, which loads as the zero date and
    // not as an invalid one.
    EXPECT_EQ(message.date, expected.date.isValid() ? expected.date : MailMessage::zeroDate());
    EXPECT_EQ(message.messageId, expected.messageId);
}

void expectEveryWay(const QList<MailMessage>& loaded, const Fields& expected) {
    // The names follow the order of loadEveryWay(). There are three, so a longer list must not be
    // passed in.
    static const char* const ways[] = {"header-only bytes", "header-only file", "full"};
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        expectFields(loaded[i], expected, ways[i]);
    }
}

// The fields every case but a few ends with, after its damaged line.
const QByteArray fields = "Message-ID: <cle.42@exemple.fr>\r\n"
                          "Date: Sat, 08 May 2021 10:00:00 +0200\r\n"
                          "Subject: Compte rendu\r\n"
                          "From: Jean Dupont <jean@exemple.fr>\r\n"
                          "To: marie@exemple.fr\r\n";
// The instant 1620460800 is 08:00 UTC on 8 May 2021, the same as 10:00 at +0200 in the Date field;
// QDateTime compares instants, so the local time zone does not matter. The id is expected without
// its angle brackets.
const Fields fieldsRead{"Compte rendu",
                        {"Jean Dupont", "jean@exemple.fr"},
                        {{"", "marie@exemple.fr"}},
                        QDateTime::fromSecsSinceEpoch(1620460800),
                        "cle.42@exemple.fr"};

class DamagedHeaderLoadTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedHeaderLoadTest, EveryLoadReadsTheFields) {
    // The leading CRLF is the blank line between header and body. It is added to LfOnly as well,
    // whose own lines end in a bare LF.
    const QByteArray bytes = GetParam().header + "\r\nCorps du message.\r\n";
    const QString path = TestEnvironment::freshDir(QStringLiteral("damaged")) + "/case.eml";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the bytes; the loads that follow open the same path and need the whole file.
    file.close();
    expectEveryWay(loadEveryWay(bytes, path), GetParam().expected);
}

// The damage comes either after a good X-Mailer field or on the very first line, where no field
// has been read yet. A folded line belongs to the line above it: " Subject: pas celui-ci"
// continues a lost line, so it must be dropped with it and the later Subject must win. LfOnly has
// its own fields and expects an empty sender, the zero date and no id.
INSTANTIATE_TEST_SUITE_P(
    StrayLines, DamagedHeaderLoadTest,
    ::testing::Values(
        DamagedCase{"LineWithoutColon", "X-Mailer: m\r\nReturn-Path <r@x.fr>\r\n" + fields,
                    fieldsRead},
        DamagedCase{"LineWithoutColonAndItsContinuation",
                    "X-Mailer: m\r\nune ligne perdue\r\n Subject: pas celui-ci\r\n" + fields,
                    fieldsRead},
        DamagedCase{"EightBitByteInFieldName", "X-Mailer: m\r\nX-Caf\xe9: noir\r\n" + fields,
                    fieldsRead},
        DamagedCase{"BlankInFieldName", "X-Mailer: m\r\nX Mailer: m\r\n" + fields, fieldsRead},
        DamagedCase{"ControlCharacterInFieldName", "X-Mailer: m\r\nX-\x01: m\r\n" + fields,
                    fieldsRead},
        DamagedCase{"MboxSeparatorInsideTheHeader",
                    "X-Mailer: m\r\nFrom someone@x.fr Sat May  8 10:00:00 2021\r\n" + fields,
                    fieldsRead},
        DamagedCase{"LineStartingWithColon", "X-Mailer: m\r\n: sans nom\r\n suite\r\n" + fields,
                    fieldsRead},
        DamagedCase{"FirstLineWithoutColon", "pas un en-t\xc3\xaate\r\n" + fields, fieldsRead},
        DamagedCase{"FirstLineStartingWithColon", ": rien\r\n" + fields, fieldsRead},
        DamagedCase{"FirstLineFolded", " Subject: perdu\r\n" + fields, fieldsRead},
        DamagedCase{"FirstLinesFolded", "\tune\r\n deux\r\n" + fields, fieldsRead},
        DamagedCase{"MboxSeparatorThenFoldedLine", "From someone@x.fr\r\n suite\r\n" + fields,
                    fieldsRead},
        DamagedCase{"LfOnly",
                    " pli\nX-Mailer: m\nligne\nSubject: Compte rendu\nTo: marie@exemple.fr\n",
                    {"Compte rendu", {}, {{"", "marie@exemple.fr"}}, {}, ""}}),
    [](const auto& test) { return std::string(test.param.name); });

// The blank or fold between two neighbouring encoded words is not part of the text, and each word
// has its own Base64 padding, so words are decoded one by one and then joined. In
// FromIsOneEncodedMailbox the address itself is inside the word, so name and address can be told
// apart only after decoding. FromIsOneEncodedName has no address at all: the text goes to the name
// and the address stays empty.
INSTANTIATE_TEST_SUITE_P(
    EncodedWords, DamagedHeaderLoadTest,
    ::testing::Values(
        DamagedCase{"SplitBase64WordsWithPadding",
                    "Subject: =?UTF-8?B?UsOpdW5pb24=?= =?UTF-8?B?IGRlIGwnw6k=?=\r\n"
                    " =?UTF-8?B?cXVpcGU=?=\r\n"
                    "From: =?UTF-8?B?SmVhbg==?= =?UTF-8?B?IER1cG9udA==?= <jean@exemple.fr>\r\n"
                    "To: \"=?UTF-8?B?TWFyaWU=?= =?UTF-8?B?IE1hcnRpbg==?=\" <marie@exemple.fr>\r\n",
                    {QStringLiteral("Réunion de l'équipe"),
                     {"Jean Dupont", "jean@exemple.fr"},
                     {{"Marie Martin", "marie@exemple.fr"}},
                     {},
                     ""}},
        DamagedCase{"FromIsOneEncodedMailbox",
                    "From: =?UTF-8?B?SmVhbiBEdXBvbnQgPGplYW5AZXhlbXBsZS5mcj4=?=\r\n",
                    {"", {"Jean Dupont", "jean@exemple.fr"}, {}, {}, ""}},
        DamagedCase{"FromIsOneEncodedName",
                    "From: =?ISO-8859-1?Q?Ren=E9_Dupont?=\r\n",
                    {"", {QStringLiteral("René Dupont"), ""}, {}, {}, ""}}),
    [](const auto& test) { return std::string(test.param.name); });

// Files as they are found in the store, with several damaged lines at once.
struct FixtureCase {
    // Looked up among the test data, and also what PrintTo() shows when a case fails.
    const char* file;
    Fields expected;
};

void PrintTo(const FixtureCase& value, std::ostream* os) {
    *os << value.file;
}

class DamagedHeaderFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(DamagedHeaderFixtureTest, EveryLoadReadsTheFields) {
    const QString path = TestEnvironment::dataFile(QString::fromLatin1(GetParam().file));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The same file is used twice over: its bytes for the loads from memory, its path for the
    // loads from disk.
    const QByteArray bytes = file.readAll();
    QList<MailMessage> loaded = loadEveryWay(bytes, path);
    // Adds the way that loadEveryWay() does not cover, a full load straight from the file.
    loaded.append(MailMessage());
    EXPECT_TRUE(loaded.last().loadFromFile(path, false));
    // Only the first three messages have a name in expectEveryWay(); the fourth is checked on its
    // own with the label given here.
    expectEveryWay(loaded.first(3), GetParam().expected);
    expectFields(loaded.last(), GetParam().expected, "full file");
}

// Without a name generator the cases are numbered, 0 and 1, in this order. The first expects two
// recipients, the second of them without a display name.
INSTANTIATE_TEST_SUITE_P(Files, DamagedHeaderFixtureTest,
                         ::testing::Values(FixtureCase{"header-with-stray-lines.eml",
                                                       {QStringLiteral("Réunion de l'équipe"),
                                                        {"Jean Dupont", "jean@exemple.fr"},
                                                        {{"Marie Martin", "marie@exemple.fr"},
                                                         {"", "paul@exemple.fr"}},
                                                        QDateTime::fromSecsSinceEpoch(1620460800),
                                                        "cle.42@exemple.fr"}},
                                           FixtureCase{"header-starting-with-folded-line.eml",
                                                       {"Compte rendu",
                                                        {"Jean Dupont", "jean@exemple.fr"},
                                                        {{"", "marie@exemple.fr"}},
                                                        QDateTime::fromSecsSinceEpoch(1620460800),
                                                        "cle.42@exemple.fr"}}));
} // namespace
