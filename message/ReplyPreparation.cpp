/*
 * Builds the header texts for the window and, for a reply or a forward, strips the loaded message
 * of its stored identity. The message must already be loaded, since the texts are read from its
 * own fields.
 */
#include "message/ReplyPreparation.h"

#include "account/TCompte.h"
#include "mime/MailMessage.h"

HeaderTexts ReplyPreparation::prepareFields(MailMessage& message, Kind kind,
                                            const QString& accountFrom, QString& messageFolder) {
    HeaderTexts texts;
    if (kind == Kind::AsStored) {
        texts.from = message.from.text();
        texts.to = message.to.text();
        texts.cc = message.cc.text();
        texts.bcc = message.bcc.text();
        texts.subject = message.subject;
        return texts;
    }
    messageFolder = FolderNames::Drafts;
    message.messageId.clear();
    message.storeKey.clear();
    message.headerDigest.clear();
    message.replyTo.clear();
    message.extraHeaders.clear();
    // Going through whole seconds drops the milliseconds: 10:15:30.789 becomes 10:15:30.000.
    message.date = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    texts.from = accountFrom;
    if (kind == Kind::Reply) {
        texts.to = message.from.text();
        texts.cc = message.cc.text();
        texts.bcc = message.bcc.text();
        // The prefix is not checked for, so replying to "Re:budget" gives "Re:Re:budget".
        texts.subject = QStringLiteral("Re:") + message.subject;
    } else {
        texts.subject = QStringLiteral("Tr:") + message.subject;
    }
    return texts;
}
