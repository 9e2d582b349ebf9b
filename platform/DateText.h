#pragma once

#include <QDateTime>
#include <QString>

// The date-and-time text the program shows and stores: the locale's short
// date, a blank and the long time (hours, minutes, seconds, no time-zone
// name). A date-time before 31 December 1899 (such as the zero date of a
// message without date) shows as the long time alone, and one at exactly
// midnight as the short date alone. All functions use the default QLocale.
class DateText {
public:
    // 30 December 1899 00:00:00, local time: the date of a message without Date.
    static QDateTime zeroDate();
    // An empty text for an invalid value.
    static QString format(const QDateTime& value);
    // Inverse of format(); an invalid QDateTime when the text is not one. A two-digit
    // year reads as a year from 1930 to 2029.
    static QDateTime parse(const QString& text);
    // "yyyy_MM_dd_hh_mm_ss" (24-hour clock).
    static QString keyFormat(const QDateTime& value);
    static QString shortDateFormat();
    static QString longTimeFormat();
};
