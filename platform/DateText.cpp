#include "DateText.h"

#include <QLocale>

namespace {

// The first date shown with its date part: anything earlier, the zero date included,
// shows as a time of day alone.
QDateTime firstDatedValue() {
    return QDateTime(QDate(1899, 12, 31), QTime(0, 0));
}

void chopBlanks(QString& text) {
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
}

// The locale's long time format without its time-zone tokens ("t", "tttt"), together
// with the blanks, brackets or comma that only served to set the zone name apart
// ("HH:mm:ss t", "t HH:mm:ss", "H:mm:ss (t)", "h:mm:ss AP, t"). Quoted literal text
// is copied as it is, a "t" inside it being no token.
QString withoutTimeZone(const QString& format) {
    QString result;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            const qsizetype close = format.indexOf(u'\'', i + 1);
            const qsizetype end = close < 0 ? format.size() : close + 1;
            result += format.mid(i, end - i);
            i = end;
            continue;
        }
        if (c != u't') {
            result += c;
            ++i;
            continue;
        }
        while (i < format.size() && format.at(i) == u't') {
            ++i;
        }
        const bool blankBefore = !result.isEmpty() && result.back().isSpace();
        chopBlanks(result);
        if (result.endsWith(u'(') && i < format.size() && format.at(i) == u')') {
            result.chop(1);
            chopBlanks(result);
            ++i;
        }
        bool blankAfter = false;
        while (i < format.size() && format.at(i).isSpace()) {
            blankAfter = true;
            ++i;
        }
        if (i == format.size()) {
            if (result.endsWith(u',')) {
                result.chop(1);
                chopBlanks(result);
            }
        } else if (!result.isEmpty() && (blankBefore || blankAfter)) {
            result += u' ';
        }
    }
    return result;
}

// Whether the format gives the year in two digits, quoted text aside.
bool hasTwoDigitYear(const QString& format) {
    qsizetype longestRun = 0;
    qsizetype run = 0;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;
        }
        run = (!quoted && c == u'y') ? run + 1 : 0;
        longestRun = qMax(longestRun, run);
    }
    return longestRun > 0 && longestRun < 4;
}

// Qt reads a two-digit year as 19xx; the program reads it, as Windows does by default,
// as a year from 1930 to 2029, so that "5/8/10" is in 2010.
QDate inCenturyWindow(const QDate& date, const QString& format) {
    if (date.isValid() && date.year() < 1930 && hasTwoDigitYear(format)) {
        return date.addYears(100);
    }
    return date;
}

} // namespace

QDateTime DateText::zeroDate() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0));
}

QString DateText::format(const QDateTime& value) {
    if (!value.isValid()) {
        return QString();
    }
    const QDateTime local = value.toLocalTime();
    const QLocale locale;
    const QString time = locale.toString(local.time(), longTimeFormat());
    if (local < firstDatedValue()) {
        return time;
    }
    const QString date = locale.toString(local.date(), shortDateFormat());
    if (local.time() == QTime(0, 0)) {
        return date;
    }
    return date + u' ' + time;
}

QDateTime DateText::parse(const QString& text) {
    const QLocale locale;
    const QString trimmed = text.trimmed();
    const QDateTime both = locale.toDateTime(trimmed, shortDateFormat() + u' ' + longTimeFormat());
    if (both.isValid()) {
        return QDateTime(inCenturyWindow(both.date(), shortDateFormat()), both.time());
    }
    const QDate date =
        inCenturyWindow(locale.toDate(trimmed, shortDateFormat()), shortDateFormat());
    if (date.isValid()) {
        return QDateTime(date, QTime(0, 0));
    }
    const QTime time = locale.toTime(trimmed, longTimeFormat());
    if (time.isValid()) {
        return QDateTime(zeroDate().date(), time);
    }
    return QDateTime();
}

QString DateText::keyFormat(const QDateTime& value) {
    return value.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
}

QString DateText::shortDateFormat() {
    return QLocale().dateFormat(QLocale::ShortFormat);
}

QString DateText::longTimeFormat() {
    return withoutTimeZone(QLocale().timeFormat(QLocale::LongFormat));
}
