#pragma once

#include "platform/TextStyle.h"

#include <QString>
#include <memory>

class MailMessage;

// The list of the folder the account shows, as the account sees it: it puts,
// replaces and removes rows, and asks which key is listed and which message
// the user selected. The main window's list model is one; the core's tests
// record. A row holds a message header and is named by the message's store
// key (ignoring letter case); new rows go on top.
class MessageListSink {
public:
    // What the first column shows of a row's message.
    enum class Party { Sender, Recipients };

    virtual ~MessageListSink() = default;

    // Removes every row.
    virtual void clearRows() = 0;
    // Around a folder's listing: the rows put in between may be shown all at
    // once at the end.
    virtual void beginListing() = 0;
    virtual void endListing() = 0;
    // Around a reception: the rows put in between may reach the view later,
    // a few times a second rather than one by one, and all of them have by
    // the release.
    virtual void holdArrivals() = 0;
    virtual void releaseArrivals() = 0;

    // True when a row of that key is listed (or held).
    virtual bool listsKey(const QString& key) const = 0;
    // Replaces the row of the message's key, or puts the message on top; the
    // list takes it and gives back where it keeps it.
    virtual MailMessage* putRow(std::unique_ptr<MailMessage> message, Party party,
                                const TextStyle& style) = 0;
    // Removes the row of that key, if any.
    virtual void removeRow(const QString& key) = 0;
    // The message of the row the user selected; null when none is.
    virtual const MailMessage* selectedMessage() const = 0;

    // A row's text in a column: 0 "de " and the sender, or "à " and the
    // recipients; 1 the date; 2 the subject.
    static QString cellText(const MailMessage& message, Party party, int column);
};
