/*
 * Splits a shortcut line of install.ini at its first "=" and then at the first blank after it.
 */
#include "install/ShortcutLine.h"

std::optional<ShortcutLine> ShortcutLine::parse(const QString& line) {
    const qsizetype equals = line.indexOf(u'=');
    if (line.isEmpty() || equals < 0) {
        return std::nullopt;
    }
    ShortcutLine parsed;
    parsed.name = line.left(equals);
    const QString rest = line.mid(equals + 1);
    const qsizetype blank = rest.indexOf(u' ');
    if (blank < 0) {
        parsed.target = rest;
        return parsed;
    }
    parsed.target = rest.left(blank);
    // With "Mail=app  -x", blank is 3 and start stops at 5, giving "-x".
    qsizetype start = blank;
    while (start < rest.size() && rest.at(start) == u' ') {
        ++start;
    }
    if (start < rest.size()) {
        parsed.arguments = rest.mid(start);
    }
    return parsed;
}
