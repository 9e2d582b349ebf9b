#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// The unique ids (UIDL) of the messages a reception has stored, mailbox by
// mailbox: a message whose id is here is already received, even when the
// user has since deleted its file, and is only deleted on the server. An id
// is written, and synced, once its message's file is durable and before its
// DELE leaves, so that a power cut can lose neither.
//
// One line a message, appended: "<state> <mailbox> <id> <size>", the state
// "ok" (stored whole) or "court" (stored as it came, its size not the one
// LIST gave: downloaded again until it comes whole), the mailbox "user@host"
// with the user name percent-encoded, the size the one LIST gave (-1 when
// unknown). A later line of the same id wins. Ids are those RFC 1939 allows
// (1 to 70 printable characters, no blank); another one is never looked up
// nor written. The size guards against a server that gives an id again to
// another message, which RFC 1939 forbids: such a message is downloaded.
class ReceivedLedger {
public:
    enum class State { Unknown, Stored, Short };
    struct Entry {
        QByteArray uid;
        State state = State::Stored;
        qint64 size = -1;
    };

    // Reads the ledger of that mailbox from the file; a missing file is an
    // empty ledger. readable() is false when the file is there but cannot be
    // read: nothing can then be taken for received by its id.
    ReceivedLedger(const QString& path, const QString& user, const QString& host);

    bool readable() const { return readable_; }
    // The entry of that id; its state is Unknown when there is none.
    Entry find(const QByteArray& uid) const;
    // Appends the entries in one write and syncs the file (and its folder
    // when the file is new). False, with the file and the cause in *error,
    // when they could not be made durable: no DELE may then go.
    bool record(const QList<Entry>& entries, QString* error);
    // Rewrites the file without this mailbox's ids that are not among
    // present (the whole listing of a session that ended with QUIT): those
    // messages have left the server and cannot come back. Nothing is
    // written when none goes.
    bool forgetAllBut(const QSet<QByteArray>& present, QString* error);

    static bool isValidUid(const QByteArray& uid);
    static constexpr const char* FileName = "recus.log";

private:
    QString path;
    QByteArray mailbox;
    QHash<QByteArray, Entry> entries;
    bool readable_ = true;
};
