#pragma once

#include "mime/MailAddress.h"

#include <QList>
#include <QString>

// An address header's list of mailboxes (To, Cc, Bcc). Groups are flattened
// into their members.
class MailAddressList {
public:
    QList<MailAddress> items;

    bool isEmpty() const { return items.isEmpty(); }
    qsizetype count() const { return items.size(); }
    void clear() { items.clear(); }
    void append(const MailAddress& address) { items.append(address); }

    // The texts of the addresses joined by ", "; empty for an empty list.
    QString text() const;
    // Replaces the list by the addresses of a comma-separated header text
    // (commas inside quotes and angle brackets do not separate).
    void setText(const QString& text);
    static MailAddressList fromText(const QString& text);

    bool operator==(const MailAddressList&) const = default;
};
