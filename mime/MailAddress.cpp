/*
 * Turns a mailbox into header text and back: the writing is done here, while reading goes through
 * the parser behind MailAddressList.
 */
#include "mime/MailAddress.h"

#include "mime/MailAddressList.h"

namespace {
// RFC 5322 specials: a display name holding one of them must be a quoted string.
bool needsQuoting(const QString& name) {
    const QLatin1String specials("()<>[]:;@\\,.\"");
    for (QChar c : name) {
        if (specials.contains(c)) {
            return true;
        }
    }
    return false;
}

QString quoted(const QString& name) {
    QString result;
    result.reserve(name.size() + 2);
    result.append(QLatin1Char('"'));
    for (QChar c : name) {
        // A quote or backslash inside the name gets a backslash before it, since a bare quote
        // would end the quoted string early: a"b becomes "a\"b".
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            result.append(QLatin1Char('\\'));
        }
        result.append(c);
    }
    result.append(QLatin1Char('"'));
    return result;
}
} // namespace

QString MailAddress::text() const {
    if (name.isEmpty()) {
        return address;
    }
    const QString shownName = needsQuoting(name) ? quoted(name) : name;
    if (address.isEmpty()) {
        return shownName;
    }
    return shownName + QLatin1String(" <") + address + QLatin1Char('>');
}

MailAddress MailAddress::fromText(const QString& text) {
    const MailAddressList list = MailAddressList::fromText(text);
    // Text that yields no mailbox gives an empty MailAddress; mailboxes after the first are
    // ignored.
    return list.items.isEmpty() ? MailAddress() : list.items.first();
}
