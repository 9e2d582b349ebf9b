#pragma once

#include "message/HeaderTexts.h"

#include <QString>

class MailMessage;

// Turns a message just loaded into the window's working message for its
// mode: the header texts the window shows, and for a reply or a forward a
// new, unsaved message dated now.
class ReplyPreparation {
public:
    enum class Kind {
        AsStored, // view, modify, and a new message: the texts of the message itself
        Reply,
        Forward,
    };

    // AsStored leaves message and messageFolder as they are and returns the
    // text forms of From, To, Cc and Bcc and the Subject.
    //
    // Reply and Forward: messageFolder becomes "Brouillons"; the message
    // loses its Message-ID, its store key and header digest (it is stored
    // nowhere yet), its Reply-To and the headers it had no field for (the
    // original's Received lines or signatures must not go out as ours); it
    // is dated now, truncated to whole seconds. From, To, Cc and Subject
    // stay those of the original, for the quote header (QuoteHeader). The
    // texts: from = accountFrom (TCompte::FromAddress); a reply gets to =
    // the original's From text, cc and bcc = its Cc and Bcc texts, subject =
    // "Re:" + subject; a forward gets empty recipients and "Tr:" + subject.
    // The prefix goes in front with no blank, whatever the subject already
    // starts with.
    static HeaderTexts prepareFields(MailMessage& message, Kind kind, const QString& accountFrom,
                                     QString& messageFolder);
};
