#pragma once

#include "account/FolderKeys.h"
#include "account/ForwardLedger.h"
#include "account/ReceivedLedger.h"
#include "account/TCompte.h"
#include "mime/MailMessage.h"
#include "pop3/Pop3Reply.h"

#include <QEventLoop>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <memory>

// One reception run on an open session. The unique-id listing comes first;
// then the messages go through their steps as the server's answers come, in
// the server's order, so that files, rows and log records come in the order
// of the messages. On a server that pipelines, the headers and sizes of the
// next messages are asked for while the earlier ones are decided and
// downloaded; otherwise one message is in hand at a time.
//
// A DELE goes only for a message whose exact bytes are on disk, durably, in
// this account: a message whose id the ledger holds; one downloaded and
// found byte for byte in a folder of the account; or one stored now, whose
// header is the one TOP gave and whose size is the one LIST gave. Those
// messages are kept in a group; the group's files and folders are synced
// together, then their ids are written to the ledger and synced, and only
// then do their DELEs leave. A refusal (-ERR) leaves that message on the
// server and the others go on; a failure of the session, a server that
// breaks the protocol, or a failure of the store ends the run without QUIT.
struct TCompte::Reception {
    Reception(TCompte& owner, ProgressIndicator* stepBar, StatusLine* statusLine, int messages);
    ~Reception();

    // Runs until every message is dealt with, the user stops, or the session
    // or the store fails; the window stays live meanwhile.
    void run();
    // No new message is started; those on their way may finish within the
    // grace time, after which the session is given up.
    void stopSoon();
    // After a QUIT the server answered +OK: the ledger forgets the ids of
    // the messages that have left the server.
    void forgetMessagesGone();

    // For the status line: the known senders' messages stored, and the
    // unknown senders' recorded in the rejection log.
    int received = 0;
    int rejected = 0;
    int redirected = 0;
    // Messages the server would not hand over; they stay on it.
    int undelivered = 0;
    // Messages stored but left on the server: their size is not the one LIST
    // gave, or their rejection could not be recorded.
    int leftOnServer = 0;
    // DELEs the server refused.
    int notDeleted = 0;
    bool stopped = false;
    bool broken = false;
    bool gaveUp = false; // broken off by a stop, not by a failure
    // The boxes of a failure, shown once the session is over: a box shown
    // while answers keep coming would let them run under it.
    QStringList failures;

private:
    // One message of the server on its way through the run.
    struct Message {
        int index = 0;
        QByteArray uid;
        Pop3Reply header;
        bool headerCame = false;
        qint64 size = -1;
        bool sizeAsked = false;
        bool sizeCame = false;
        bool settled = false; // dealt with: what comes for it afterwards is ignored
        std::unique_ptr<MailMessage> headers;
        bool known = false;
        // An unknown sender's message kept in "Indésirables", there being no
        // redirect address to forward it to.
        bool junk = false;
        bool filed() const { return known || junk; }
    };
    using MessagePtr = std::shared_ptr<Message>;
    using Step = void (Reception::*)(const MessagePtr&, const Pop3Reply&);

    // A message proved to be on disk, waiting for the group's sync.
    struct Proved {
        int index = 0;
        ReceivedLedger::Entry entry;
        QStringList files; // to sync: the message's file, or the record of forwards
        bool deletable = true;
    };

    // Moves the step bar on; each message counts three steps.
    void advance(int by);
    bool done() const;
    void checkDone();
    void fill();
    MailboxTransport::Callback later(MessagePtr message, Step step);
    void onListing(const Pop3Reply& reply);
    void start(int index);
    void onKnownSize(const MessagePtr& message, const Pop3Reply& reply);
    void finish(const MessagePtr& message);
    void keep(const MessagePtr& message, const char* why, int remainingSteps);
    void breakOff(const QString& box);
    void breakOff(const TransferFailure& failure);
    void onHeader(const MessagePtr& message, const Pop3Reply& reply);
    void onSize(const MessagePtr& message, const Pop3Reply& reply);
    void decide(const MessagePtr& message);
    void onMessage(const MessagePtr& message, const Pop3Reply& reply);
    bool file(const MessagePtr& message, const QByteArray& raw, Proved* proved);
    bool forward(const MessagePtr& message, const QByteArray& raw, Proved* proved);
    QString write(const QString& folder, const QString& key, const QByteArray& mime, QString error);
    void prove(Proved proved);
    void syncGroup();
    void onDeleted(int index, const Pop3Reply& reply);
    TransferFailure serverFault(const QString& detail) const;

    const QHash<QString, FolderKeys>& accountFolders();
    FolderKeys& keysIn(const QString& folder);
    FolderKeys& keysOf(const Message& message);
    static const QString& folderOf(const Message& message);

    TCompte& account;
    MailboxTransport& session;
    ProgressIndicator* steps;
    StatusLine* status;
    const int count;
    // The keys of every folder of the account, by folder name: a message
    // stored in any of them is already received.
    QHash<QString, FolderKeys> folders;
    bool foldersRead = false;
    ForwardLedger forwards;
    ReceivedLedger ledger;
    // The ids of the unique-id listing, by message number; empty without it.
    QHash<int, QByteArray> uids;
    bool listed = false;
    QList<Proved> group;
    QTimer groupTimer;
    const int window;
    int next = 1;
    int active = 0; // messages started and not yet dealt with
    QEventLoop loop;
    QTimer grace;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
