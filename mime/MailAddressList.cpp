/*
 * Joins mailboxes into header text and reads them back through HeaderFieldDecoder::addresses,
 * which works on raw header bytes, hence the conversion to UTF-8.
 */
#include "mime/MailAddressList.h"

#include "mime/HeaderFieldDecoder.h"

QString MailAddressList::text() const {
    QString result;
    for (const MailAddress& item : items) {
        if (!result.isEmpty()) {
            result.append(QLatin1String(", "));
        }
        result.append(item.text());
    }
    return result;
}

void MailAddressList::setText(const QString& text) {
    *this = HeaderFieldDecoder::addresses(text.toUtf8());
}

MailAddressList MailAddressList::fromText(const QString& text) {
    return HeaderFieldDecoder::addresses(text.toUtf8());
}
