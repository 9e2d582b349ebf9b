#pragma once

#include "account/FolderNames.h"
#include "account/MailStore.h"
#include "platform/TextStyle.h"
#include "pop3/Pop3Client.h"
#include "smtp/SubmissionTransport.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

class AddressBook;
class MailMessage;
class TConsole;
class MessageListSink;
class ProgressIndicator;
class StatusLine;
class TransferObserver;
class UserInterface;

// The one open account: its settings and account file, the paths of its part
// of the mail store, the message files and the message list rows made from
// them, and its mail clients. There is one per process; opening another
// account reloads it. It reports to the user through the UserInterface it is
// given; it never owns the message list, which belongs to the main window.
class TCompte {
public:
    // storeRoot: the directory of the account files, the address book and
    // the account directories, created when missing.
    TCompte(UserInterface* ui, TConsole& console, const QString& storeRoot);
    ~TCompte();
    TCompte(const TCompte&) = delete;
    TCompte& operator=(const TCompte&) = delete;

    // Where the diagnostics go.
    TConsole& MainConsole;
    // Root of the mail store.
    QString StoreRoot;

    // ---- settings
    QString NomPresente;
    QString Adresse;
    QString NomDuCompte;
    QString Password;
    QString ServeurPop3;
    QString ServeurSmtp;
    // How each server's connection is protected, and its port: 0 takes the
    // usual port of that protection (MailboxTransport::usualPortFor,
    // SubmissionSettings::usualPortFor). A ":port" at the end of the server's
    // name, as older account files have it, wins over the port.
    ServerEndpoint::Security SecuritePop3 = ServerEndpoint::Security::None;
    int PortPop3 = 0;
    ServerEndpoint::Security SecuriteSmtp = ServerEndpoint::Security::None;
    int PortSmtp = 0;
    QString AccountDir;
    QString InboxDir;
    QString TempDir;
    // The files of the account directory's folders.
    MailStore Store{AccountDir, MainConsole};
    QString Redirection;
    QString Dictionnaire;
    std::unique_ptr<Pop3Client> Pop3;
    // The mailbox the receptions talk to: the POP3 server of the settings
    // unless another is installed here (a test's mailbox in memory); null
    // puts the network session back.
    void setMailboxTransport(std::unique_ptr<MailboxTransport> transport);
    // The libcurl client on a thread of its own unless a factory says
    // otherwise; replaced by a fresh one, settings kept, after an aborted send.
    std::unique_ptr<SubmissionTransport> Smtp;
    // Makes the transports Smtp holds from now on (a test installs a fake):
    // Smtp is replaced at once, its settings kept. Empty goes back to the
    // libcurl client.
    void setSubmissionFactory(std::function<std::unique_ptr<SubmissionTransport>()> factory);
    TextStyle ListFont;
    TextStyle NewMailFont;
    QString CurrentFolder;
    // The list of the folder shown; not owned, may be null.
    MessageListSink* MessageGrid = nullptr;
    // The bar the work callbacks move; not owned, may be null.
    ProgressIndicator* FileProgress = nullptr;
    // The in-memory address book that decides who reaches the inbox; set by
    // the address book window. Without one, nothing is received.
    const AddressBook* Carnet = nullptr;
    bool Busy = false;
    bool StopRequested = false;

    // Reads an account file (a path holding ".tev") or the account of that
    // name in the store root and makes it the open account. A missing or
    // unreadable file, or one naming an account that cannot be a directory
    // name, shows a box and returns false with the open account unchanged.
    bool LoadAccount(const QString& ref);
    // Writes <StoreRoot>/<NomDuCompte>.tev, readable by its owner only. On
    // failure shows a box and returns false; the old file stays as it was.
    bool SaveAccount();
    // Scrambles or unscrambles (the same operation) the bytes in place.
    void ScramblePassword(QByteArray& bytes) const;
    QString scrambledText(const QString& password) const;
    QString unscrambledText(const QString& stored) const;

    void SetNomPresente(const QString& value);
    void SetAdresse(const QString& value);
    void SetPassword(const QString& value);
    void SetServeurPop3(const QString& value);
    void SetServeurSmtp(const QString& value);
    void SetSecuritePop3(ServerEndpoint::Security value);
    void SetPortPop3(int value);
    void SetSecuriteSmtp(ServerEndpoint::Security value);
    void SetPortSmtp(int value);
    // The port a server's name ends with (":port"), 0 when it has none; the
    // name without it goes to *host.
    static int PortInServerName(const QString& server, QString* host);
    // Empty name: no account open. Otherwise renames the account directory
    // when the name changes and creates the standard folders. A name that
    // cannot be a directory name in the store root is refused with a box and
    // false, and the account stays as it was.
    bool SetNomDuCompte(const QString& name);
    void SetRedirection(const QString& value);
    void SetDictionnaire(const QString& value);
    int GetAuthentification() const;
    void SetAuthentification(int mode);
    void ApplyServerSettings();
    QString FromAddress() const;
    void RequestStop();
    void SetFileProgress(ProgressIndicator* bar);

    // ---- transfers
    // The clients' work callbacks. OnTransferWork lets pending events run and
    // returns false, which aborts the client's call, once a stop is asked.
    void OnTransferWorkBegin(qint64 expected);
    bool OnTransferWork(qint64 countSoFar);
    void OnTransferWorkEnd();
    enum class SendResult {
        NotSent,
        Sent,
        // The server took the message but its copy could not be filed in
        // "Envoyés": the caller keeps whatever other copy it has.
        SentNotFiled,
        // The connection went after the whole message, before the server's
        // answer: the server may have it. The user is told so and decides;
        // the message is kept in "Brouillons", neither filed in "Envoyés"
        // nor to be sent again by itself. When it cannot be kept there, the
        // result is NotSent, so that the caller keeps its own copy.
        MaybeSent,
    };
    // One send at a time: refused (NotSent) while another transfer runs.
    SendResult SendMessage(const MailMessage& message, bool saveToSent, qint64 size);
    // Hands the message to the SMTP server over a connection of its own and,
    // when asked and sent, files it in "Envoyés". Failures are shown and
    // logged.
    SendResult SendMessageNow(const MailMessage& message, bool saveToSent, qint64 size);
    // Connects and logs in when not connected, then reads the number of
    // waiting messages: -1 when the connection failed, 0 when the count did.
    int ConnectPop3();
    // One reception; returns what ConnectPop3 gave, 0 when nothing was done.
    int ReceiveMessages(ProgressIndicator* steps, StatusLine* status);
    QString ReceivedMessagePath(const MailMessage& headers, bool known) const;
    // Turns a message from an unknown sender into a forward to Redirection.
    void RedirectMessage(MailMessage& message) const;
    // "rejets.log" in the store root.
    QString RejectionLogPath() const;
    // The record of the messages of unknown senders already forwarded or
    // parked in "Transit" to be, in the account directory.
    QString ForwardLedgerPath() const;

    // True when the name can name the account's file and directory.
    static bool IsValidAccountName(const QString& name);

    // ---- "Indésirables"
    // How many days a message stays in "Indésirables" (by its file's
    // modification time) before the opening of the account deletes it; 0
    // keeps them. The account file's "JoursIndesirables", 30 without it.
    int junkDays = 30;
    // Adds the sender of a message of "Indésirables" to the book, writes the
    // book to its file at once, and moves every message of that sender (the
    // same address, ignoring letter case) from "Indésirables" to "Réception".
    // Returns how many were moved; -1, with a box and nothing moved, when the
    // message has no sender address or the book could not be written.
    int acceptSender(const MailMessage& message, AddressBook& book);
    // Deletes the messages of "Indésirables" older than junkDays; returns how
    // many went.
    int purgeJunk();

    // ---- mail store
    // The file name (without ".eml") of a message in its folder.
    static QString MessageKey(const MailMessage& message);
    bool ShowFolder(const QString& folder);
    void ClearMessageList();
    MailMessage* AddMessageRow(std::unique_ptr<MailMessage> message, const TextStyle& font);
    void AddMessageToList(std::unique_ptr<MailMessage> message);
    // Writes the message file under the message's store key (given to it
    // here when it has none yet; a file whose key differs only in letter
    // case is replaced); returns its size, 0 when it could not be written,
    // with the cause in *error.
    qint64 SaveMessage(const QString& folder, MailMessage& message, QString* error = nullptr);
    // Loads the whole file of a message whose header the object holds;
    // false (error text in *error) when it cannot be read.
    bool LoadMessage(const QString& folder, MailMessage& message, QString* error = nullptr);
    void DeleteMessageFile(const QString& folder, const QString& key);
    void MoveSelectedMessage(const QString& target);
    void CleanTempDir(const QString& sub);
    void SetStoreRoot(const QString& dir);

    // True for a message the user sent: the list shows its recipients.
    bool SentByUser(const MailMessage& message) const;
    QString FolderPath(const QString& folder) const;
    QString MessagePath(const QString& folder, const QString& key) const;

private:
    MailMessage* addRow(std::unique_ptr<MailMessage> message, const QString& key,
                        const TextStyle& font);
    bool listed(const QString& key) const;

    void bindClients();
    bool transmit(const MailMessage& message, QString* error);
    // A send the server may have taken without its answer coming: shown,
    // kept in "Brouillons"; returns MaybeSent.
    SendResult keepUnconfirmed(const MailMessage& message, const QString& error);
    bool appendRejection(const MailMessage& headers) const;
    void resendTransit(ProgressIndicator* steps, StatusLine* status, int redirected);
    struct Reception;
    // A stop during a reception: before the session is open it gives the
    // connection up; once messages are on their way it lets those finish,
    // and gives the session up when they do not within stopGraceMs.
    void stopReception();
    Reception* reception = nullptr;

    // A reception runs: a stop then waits for the message in hand.
    bool receiving = false;

public:
    // How long a stopped reception waits for the messages in hand.
    int stopGraceMs = 2000;

private:
    std::unique_ptr<TransferObserver> callbacks;
    std::function<std::unique_ptr<SubmissionTransport>()> submissionFactory;
    // Smtp becomes a new transport of the factory's with the settings of the
    // old one, bound to the account's callbacks.
    void renewSubmission();
    UserInterface* ui;
    QString scrambleKey;
};
