/*
 * Builds the text of one list cell from a message's fields, with DateText's zero date for an
 * invalid date and an empty string for an unknown column.
 */
#include "account/MessageListSink.h"

#include "mime/MailMessage.h"
#include "platform/DateText.h"

QString MessageListSink::cellText(const MailMessage& message, Party party, int column) {
    switch (column) {
    case 0:
        if (party == Party::Recipients) {
            return QStringLiteral("à ") + message.to.text();
        }
        return QStringLiteral("de ") + message.from.text();
    case 1:
        return DateText::format(message.date.isValid() ? message.date : DateText::zeroDate());
    case 2:
        return message.subject;
    default:
        return {};
    }
}
