#include "message/QuoteHeader.h"

#include <QColor>
#include <QFont>
#include <QTextCharFormat>
#include <QTextCursor>

namespace {
// A value is one line of the block: a line break of a header (folded, or
// hostile) must not add lines of its own.
QString oneLine(const QString& value) {
    QString line = value;
    for (QChar& c : line) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    return line;
}

QTextCharFormat boldFormat() {
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    return format;
}
} // namespace

const QString& QuoteHeader::hyphenLine() {
    static const QString line = QString(17, QLatin1Char('-')) +
                                QStringLiteral("Message d'origine") + QString(16, QLatin1Char('-'));
    return line;
}

const QColor& QuoteHeader::valueColour() {
    static const QColor blue(0, 0, 255);
    return blue;
}

void QuoteHeader::insert(QTextCursor& cursor, const QString& from, const QString& to,
                         const QString& subject) {
    const QTextCharFormat label = boldFormat();
    QTextCharFormat value = boldFormat();
    value.setForeground(valueColour());
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Normal);

    cursor.beginEditBlock();
    cursor.insertText(hyphenLine(), label);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("De : "), label);
    cursor.insertText(oneLine(from), value);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("à : "), label);
    cursor.insertText(oneLine(to), value);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("Objet : "), label);
    cursor.insertText(oneLine(subject), plain);
    cursor.insertBlock();
    // The empty line, and what was at the cursor in a paragraph of its own.
    cursor.insertBlock(cursor.blockFormat(), QTextCharFormat());
    cursor.endEditBlock();
}
