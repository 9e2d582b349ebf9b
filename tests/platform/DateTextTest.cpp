/*
 * Pins down how dates are written, read back and turned into keys. One table of dates feeds both
 * the formatting tests and the parsing tests under the French default locale, while the locale
 * tests change that default and put it back in TearDown. The rule running through the cases is
 * that a midnight drops its time and the zero date, 30 December 1899, drops its date.
 */
#include "platform/DateText.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Without a time specification QDateTime takes local time, which is what the parsed values are
// compared with.
QDateTime at(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

struct FormatCase {
    const char* name;
    QDateTime value;
    const char* text;
    bool roundTrips; // false where the date part is not shown and so cannot come back
};

// GoogleTest finds this by argument type and shows the case's name in a failure instead of the raw
// bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class DateTextFrench : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DateTextFrench, Formats) {
    EXPECT_EQ(DateText::format(GetParam().value), QString::fromUtf8(GetParam().text));
}

// Formats first and parses the result, so a case needs no second text. Validity is asserted before
// the comparison because an invalid date has nothing useful to compare.
TEST_P(DateTextFrench, ParsesWhatItFormats) {
    const FormatCase& c = GetParam();
    const QDateTime parsed = DateText::parse(DateText::format(c.value));
    ASSERT_TRUE(parsed.isValid());
    if (c.roundTrips) {
        EXPECT_EQ(parsed, c.value);
    } else {
        // The lost date comes back as the zero date: 1 June 1899 08:30:15 is written "08:30:15"
        // and read as 30 December 1899 08:30:15.
        EXPECT_EQ(parsed, QDateTime(DateText::zeroDate().date(), c.value.time()));
    }
    EXPECT_EQ(parsed.timeSpec(), Qt::LocalTime);
}

// The edges matter most here. One second after midnight the time is shown, at midnight it is not.
// The zero date at midnight still gives "00:00:00" and not an empty text. The date appears from 31
// December 1899 on, and the earlier days of that year show only their time.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateTextFrench,
    ::testing::Values(
        FormatCase{"Normal", at(2010, 5, 8, 7, 39, 59), "08/05/2010 07:39:59", true},
        FormatCase{"Afternoon", at(2021, 11, 30, 18, 5, 0), "30/11/2021 18:05:00", true},
        FormatCase{"LastSecondOfDay", at(1999, 12, 31, 23, 59, 59), "31/12/1999 23:59:59", true},
        FormatCase{"OneSecondAfterMidnight", at(2010, 5, 8, 0, 0, 1), "08/05/2010 00:00:01", true},
        FormatCase{"Midnight", at(2010, 5, 8, 0, 0, 0), "08/05/2010", true},
        FormatCase{"ZeroDate", at(1899, 12, 30, 0, 0, 0), "00:00:00", true},
        FormatCase{"ZeroDateWithTime", at(1899, 12, 30, 14, 3, 7), "14:03:07", true},
        FormatCase{"FirstDatedMidnight", at(1899, 12, 31, 0, 0, 0), "31/12/1899", true},
        FormatCase{"FirstDatedDay", at(1899, 12, 31, 12, 0, 0), "31/12/1899 12:00:00", true},
        FormatCase{"Earlier1899", at(1899, 6, 1, 8, 30, 15), "08:30:15", false},
        FormatCase{"Earlier1899Midnight", at(1899, 1, 1, 0, 0, 0), "00:00:00", false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DateText, FrenchFormatsHaveNoTimeZone) {
    EXPECT_EQ(DateText::shortDateFormat(), "dd/MM/yyyy");
    EXPECT_EQ(DateText::longTimeFormat(), "HH:mm:ss");
}

// Restores the French locale the other tests expect, whatever the test does.
class DateTextLocale : public ::testing::Test {
protected:
    // Runs even when an assertion ends the test early; the default locale is shared by the whole
    // process, so a leftover one would break the French cases.
    void TearDown() override { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
};

TEST_F(DateTextLocale, FollowsTheDefaultLocale) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(DateText::longTimeFormat(), "h:mm:ss AP");
    EXPECT_EQ(DateText::format(at(2010, 5, 8, 7, 39, 59)), "5/8/10 7:39:59 AM");
    EXPECT_EQ(DateText::format(at(2010, 5, 8, 19, 39, 59)), "5/8/10 7:39:59 PM");
    // Midnight loses its time in this locale as well, so the rule does not hang on the French
    // format.
    EXPECT_EQ(DateText::format(at(2010, 5, 8, 0, 0, 0)), "5/8/10");
    EXPECT_EQ(DateText::format(DateText::zeroDate()), "12:00:00 AM");
    EXPECT_EQ(DateText::parse("5/8/10 7:39:59 AM"), at(2010, 5, 8, 7, 39, 59));
    EXPECT_EQ(DateText::parse("12/31/99 7:39:59 PM"), at(1999, 12, 31, 19, 39, 59));
    // Two-digit years are split between 29 and 30: "29" is read as 2029 and "30" as 1930, which
    // also puts "99" in 1999.
    EXPECT_EQ(DateText::parse("5/8/29"), at(2029, 5, 8, 0, 0, 0));
    EXPECT_EQ(DateText::parse("5/8/30"), at(1930, 5, 8, 0, 0, 0));
    EXPECT_EQ(DateText::parse("12:00:00 AM"), DateText::zeroDate());
}

struct TimeFormatCase {
    const char* name;
    QLocale::Language language;
    QLocale::Territory territory;
};

// Derives from DateTextLocale for its TearDown, which undoes the locale each case sets.
class DateTextTimeZoneRemoved : public DateTextLocale,
                                public ::testing::WithParamInterface<TimeFormatCase> {};

TEST_P(DateTextTimeZoneRemoved, KeepsHoursMinutesSeconds) {
    const TimeFormatCase& c = GetParam();
    QLocale::setDefault(QLocale(c.language, c.territory));
    const QString withZone = QLocale().timeFormat(QLocale::LongFormat);
    const QString format = DateText::longTimeFormat();
    // Guards the premise: if the locale's long format had no zone in it, the checks below would
    // prove nothing about removing one.
    ASSERT_NE(format, withZone) << "the locale's long time is expected to name the zone";
    const QString text = DateText::format(at(2010, 5, 8, 17, 39, 58));
    EXPECT_EQ(text, text.trimmed());
    EXPECT_FALSE(text.contains("UTC") || text.contains("GMT")) << text.toStdString();
    // Cutting out the zone must take its surroundings along: no empty brackets, no trailing comma,
    // no space left at either end.
    EXPECT_FALSE(text.contains("()")) << text.toStdString();
    EXPECT_FALSE(text.endsWith(",")) << text.toStdString();
    // The number is written by the locale too, so the check also works where the digits are not 0
    // to 9, as in Persian. The value 58 differs from the hour and the minutes, so finding it shows
    // that the seconds survived.
    EXPECT_TRUE(QLocale().toString(QTime(17, 39, 58), format).contains(QLocale().toString(58)))
        << format.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Locales, DateTextTimeZoneRemoved,
    ::testing::Values(TimeFormatCase{"French", QLocale::French, QLocale::France},
                      TimeFormatCase{"FrenchCanada", QLocale::French, QLocale::Canada},
                      TimeFormatCase{"English", QLocale::English, QLocale::UnitedStates},
                      TimeFormatCase{"Chinese", QLocale::Chinese, QLocale::China},
                      TimeFormatCase{"Persian", QLocale::Persian, QLocale::Iran},
                      TimeFormatCase{"Albanian", QLocale::Albanian, QLocale::Albania},
                      TimeFormatCase{"Bulgarian", QLocale::Bulgarian, QLocale::Bulgaria}),
    [](const auto& test) { return std::string(test.param.name); });

// Parsing takes the exact formats and nothing near them: a time without seconds, an ISO date, and
// a day, month or hour out of range all give an invalid date, as do empty and blank texts.
TEST(DateText, ParseRejectsOtherText) {
    for (const char* text :
         {"", "   ", "n'importe quoi", "32/13/2010 07:39:59", "08/05/2010 25:00:00",
          "2010-05-08 07:39:59", "08/05/2010 07:39", "07:39"}) {
        EXPECT_FALSE(DateText::parse(text).isValid()) << text;
    }
}

// Fields are padded and run from year to second on a 24-hour clock, so keys sort as text in date
// order. Unlike the displayed form, a key keeps its date and time even for the zero date.
TEST(DateText, KeyFormat) {
    EXPECT_EQ(DateText::keyFormat(at(2010, 5, 8, 7, 39, 59)), "2010_05_08_07_39_59");
    EXPECT_EQ(DateText::keyFormat(at(2010, 5, 8, 19, 0, 0)), "2010_05_08_19_00_00");
    EXPECT_EQ(DateText::keyFormat(DateText::zeroDate()), "1899_12_30_00_00_00");
}

TEST(DateText, ZeroDateIsLocalMidnightOf30December1899) {
    const QDateTime zero = DateText::zeroDate();
    EXPECT_EQ(zero.date(), QDate(1899, 12, 30));
    EXPECT_EQ(zero.time(), QTime(0, 0, 0));
    EXPECT_EQ(zero.timeSpec(), Qt::LocalTime);
}

} // namespace
