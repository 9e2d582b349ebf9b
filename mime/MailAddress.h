#pragma once

#include <QString>

// One mailbox of an address header: a display name (decoded, may be empty)
// and the address proper.
struct MailAddress {
    QString name;
    QString address;

    bool isEmpty() const { return name.isEmpty() && address.isEmpty(); }
    // The display name, a blank and the address in angle brackets, the name
    // quoted when RFC 5322 needs it; the bare address without a display name.
    QString text() const;
    // Parses one mailbox ("Name <a@b>", "<a@b>", "a@b"); the first one of a list.
    static MailAddress fromText(const QString& text);

    bool operator==(const MailAddress&) const = default;
};
