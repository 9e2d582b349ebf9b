#pragma once

#include <QString>

// The five header fields of the message window as the user reads and edits
// them: the From text, the three recipient texts (names or addresses
// separated by commas) and the subject. Opening a message fills them
// (ReplyPreparation); building the outgoing message reads them
// (MessageComposer).
struct HeaderTexts {
    QString from;
    QString to;
    QString cc;
    QString bcc;
    QString subject;

    bool operator==(const HeaderTexts&) const = default;
};
