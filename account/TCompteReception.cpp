// The account object's reception: the sender filter, the rejection log, the
// messages stored in "Réception", kept in "Indésirables" or forwarded through
// "Transit", and the resend of "Transit". The POP3 exchange runs on the event
// loop; on a server that pipelines, the commands of many messages are in
// flight at once.

#include "account/FolderKeys.h"
#include "account/ForwardLedger.h"
#include "account/MessageListSink.h"
#include "account/TCompte.h"
#include "addressbook/AddressBook.h"
#include "console/TConsole.h"
#include "mail/HeaderDigest.h"
#include "mail/HeaderScanner.h"
#include "mail/MailMessage.h"
#include "mail/MessageFileFormat.h"
#include "mail/TransferFailure.h"
#include "platform/DateText.h"
#include "platform/DirectoryReader.h"
#include "platform/FileSyncBatch.h"
#include "platform/PrivateFiles.h"
#include "platform/ProgressIndicator.h"
#include "platform/StatusLine.h"
#include "platform/UserInterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

namespace {

const QString ReceptionCaption = QStringLiteral("Reception des messages");
// The first line of the box of a session that failed once messages were on
// their way; its cause follows on the second.
const QString BrokenOffBox = QStringLiteral("Réception interrompue");

// "1 message reçu", "2 messages rejetés": the count with its noun when it
// comes first, alone ("2 rejetés") after another.
QString counted(int count, bool first, const char* singular, const char* plural) {
    const QString what = QString::fromUtf8(count == 1 ? singular : plural);
    return first ? QStringLiteral("%1 message%2 %3").arg(count).arg(count == 1 ? "" : "s", what)
                 : QStringLiteral("%1 %2").arg(count).arg(what);
}

// What a reception did, for the status line at its end: "3 messages reçus,
// 2 rejetés", "1 message rejeté", "aucun message". Rejected messages that
// were kept say where to find them.
QString receptionSummary(int received, int rejected, int left, bool rejectedKept) {
    QStringList parts;
    if (received > 0) {
        parts.append(counted(received, parts.isEmpty(), "reçu", "reçus"));
    }
    if (rejected > 0) {
        parts.append(counted(rejected, parts.isEmpty(), "rejeté", "rejetés") +
                     (rejectedKept ? QStringLiteral(" (voir Indésirables)") : QString()));
    }
    if (left > 0) {
        parts.append(
            counted(left, parts.isEmpty(), "laissé sur le serveur", "laissés sur le serveur"));
    }
    return parts.isEmpty() ? QStringLiteral("aucun message") : parts.join(QStringLiteral(", "));
}

// Values from outside go into the log one per line: a control character or
// a line break in a subject must not forge a record.
QString logValue(const QString& text) {
    QString value = text;
    for (QChar& c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    return value;
}

void advance(ProgressIndicator* bar, int steps) {
    if (bar) {
        bar->setPosition(bar->position() + steps);
    }
}

void showStatus(StatusLine* status, const QString& text) {
    if (status) {
        status->setText(text);
    }
}

// Whether a stored file holds the message the server describes: the same
// header block and, when the server gave one, the same size. The file's own
// end line and doubled dots do not count.
bool storedCopyMatches(const QString& path, const QString& digest, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray stored = MessageFileFormat::decode(file.readAll());
    return HeaderDigest::ofHeader(stored) == digest && (size < 0 || stored.size() == size);
}

} // namespace

void TCompte::setMailboxTransport(std::unique_ptr<MailboxTransport> transport) {
    Pop3->setTransport(std::move(transport));
}

QString TCompte::RejectionLogPath() const {
    return StoreRoot + QStringLiteral("/rejets.log");
}

QString TCompte::ForwardLedgerPath() const {
    return AccountDir + QStringLiteral("/renvois.log");
}

QString TCompte::ReceivedMessagePath(const MailMessage& headers, bool known) const {
    const QString folder = known ? InboxDir : AccountDir + QLatin1Char('/') + Transit;
    return folder + QLatin1Char('/') + MessageKey(headers) + QStringLiteral(".eml");
}

bool TCompte::appendRejection(const MailMessage& headers) const {
    QFile log(RejectionLogPath());
    const QString record = logValue(DateText::format(QDateTime::currentDateTime())) +
                           QStringLiteral(":Rejet adresse ") + logValue(headers.from.address) +
                           QLatin1Char('\n') + QStringLiteral("adresse complete ") +
                           logValue(headers.from.text()) + QLatin1Char('\n') +
                           QStringLiteral("objet ") + logValue(headers.subject) + QLatin1Char('\n');
    const QByteArray bytes = record.toUtf8();
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                  PrivateFiles::FileMode) ||
        log.write(bytes) != bytes.size() || !log.flush()) {
        ConsolePrintColor(MainConsole, ConsoleRed, "impossible d'écrire dans %s : %s\n",
                          qUtf8Printable(QDir::toNativeSeparators(log.fileName())),
                          qUtf8Printable(log.errorString()));
        return false;
    }
    return true;
}

int TCompte::ConnectPop3() {
    QString error;
    if (!Pop3->connected() && !Pop3->connect(&error)) {
        if (StopRequested) {
            return -1; // the user gave it up: nothing to tell
        }
        ui->showMessage(Pop3->lastFailure().box(QStringLiteral("Connexion impossible")),
                        ReceptionCaption, UserInterface::Icon::Error);
        ConsolePrintColor(MainConsole, ConsoleRed, "Connexion impossible\n");
        return -1;
    }
    int count = 0;
    if (!Pop3->count(&count, &error)) {
        if (StopRequested) {
            return -1;
        }
        ui->showMessage(Pop3->lastFailure().box(QStringLiteral("Nb de messages inconnus")),
                        ReceptionCaption, UserInterface::Icon::Error);
        ConsolePrintColor(MainConsole, ConsoleRed, "Nb de messages inconnus\n");
        return 0;
    }
    return count;
}

// One reception run on an open session: the messages go through their steps
// as the server's answers come, in the server's order, so that files, rows
// and log records come in the order of the messages. On a server that
// pipelines, the headers and sizes of the next messages are asked for while
// the earlier ones are decided and downloaded; otherwise one message is in
// hand at a time and the commands go exactly as one after the other.
//
// A message is marked for deletion on the server only once it is safe:
// written whole to the store (an unknown sender's once its rejection is
// recorded too), or found already stored or forwarded.
// A refusal (-ERR) leaves that message on the server and the others go on; a
// failure of the session, or of the store, ends the run without QUIT.
struct TCompte::Reception {
    Reception(TCompte& owner, ProgressIndicator* stepBar, StatusLine* statusLine, int messages)
        : account(owner), session(owner.Pop3->session()), steps(stepBar), status(statusLine),
          count(messages), inbox(FolderKeys::read(owner.InboxDir)),
          transit(FolderKeys::read(owner.FolderPath(Transit))),
          junk(FolderKeys::read(owner.FolderPath(Junk))), forwards(owner.ForwardLedgerPath()),
          window(session.pipelining() ? MailboxTransport::maxMessagesInFlight : 1) {}

    ~Reception() { *alive = false; }

    // One message of the server on its way through the run.
    struct Message {
        int index = 0;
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
        // Stored in a folder of the account rather than forwarded.
        bool filed() const { return known || junk; }
        QString digest;
        QString storeKey;
        QString path;
    };
    using MessagePtr = std::shared_ptr<Message>;

    // Runs until every message is dealt with, the user stops, or the session
    // or the store fails; the window stays live meanwhile.
    void run() {
        fill();
        if (!done()) {
            loop.exec();
        }
        // Every event loop of the thread was told to end, as when the program
        // quits: the reception ends as a stop does, with the messages in hand.
        if (!done()) {
            stopSoon();
            while (!done()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
    }

    // No new message is started; those on their way may finish within the
    // grace time, after which the session is given up.
    void stopSoon() {
        if (stopped) {
            return;
        }
        stopped = true;
        grace.setSingleShot(true);
        QObject::connect(&grace, &QTimer::timeout, [this] {
            if (!done()) {
                ConsolePrintColor(account.MainConsole, ConsoleRed,
                                  "le serveur ne répond plus, session abandonnée\n");
                gaveUp = true;
                broken = true;
                session.abandon();
                checkDone();
            }
        });
        grace.start(account.stopGraceMs);
        checkDone();
    }

    TCompte& account;
    MailboxTransport& session;
    ProgressIndicator* steps;
    StatusLine* status;
    const int count;
    FolderKeys inbox;
    FolderKeys transit;
    FolderKeys junk;
    ForwardLedger forwards;
    // The files stored in this session, synced before QUIT lets the server
    // delete their messages.
    FileSyncBatch durable;
    int redirected = 0;
    // For the status line: the known senders' messages stored, and the
    // unknown senders' recorded in the rejection log.
    int received = 0;
    int rejected = 0;
    // Messages the server would not hand over whole; they stay on it.
    int undelivered = 0;
    bool stopped = false;
    bool broken = false;
    bool gaveUp = false; // broken off by a stop, not by a failure
    // The boxes of a failure, shown once the session is over: a box shown
    // while answers keep coming would let them run under it.
    QStringList failures;

private:
    bool done() const { return broken || (active == 0 && (stopped || next > count)); }

    void checkDone() {
        if (done() && loop.isRunning()) {
            loop.quit();
        }
    }

    void fill() {
        while (!broken && !stopped && next <= count && active < window) {
            start(next++);
        }
        checkDone();
    }

    // A callback that does nothing once the run is over or broken off: the
    // session may still answer what was outstanding.
    MailboxTransport::Callback later(MessagePtr message,
                                     void (Reception::*step)(const MessagePtr&, const Pop3Reply&)) {
        return [this, alive = std::weak_ptr<bool>(alive), message, step](const Pop3Reply& reply) {
            if (const auto running = alive.lock(); running && *running && !broken) {
                (this->*step)(message, reply);
            }
        };
    }

    void start(int index) {
        showStatus(status, QString::asprintf("lecture de l'entête du message %d/%d", index, count));
        account.ui->processEvents();
        if (account.StopRequested) {
            stopped = true;
            return;
        }
        ++active;
        auto message = std::make_shared<Message>();
        message->index = index;
        session.top(index, 0, later(message, &Reception::onHeader));
        if (window > 1) {
            // Asked for at once: the answer is on its way when it is needed.
            message->sizeAsked = true;
            session.list(index, later(message, &Reception::onSize));
        }
    }

    void finish(const MessagePtr& message) {
        message->settled = true;
        --active;
        fill();
    }

    // Leaves the message on the server and goes on with the others.
    void keep(const MessagePtr& message, const char* why, int remainingSteps) {
        ConsolePrintColor(account.MainConsole, ConsoleRed, "message %d %s, laissé sur le serveur\n",
                          message->index, why);
        advance(steps, remainingSteps);
        finish(message);
    }

    void breakOff(const QString& box) {
        failures.append(box);
        broken = true;
        session.abandon();
        checkDone();
    }

    void markDeleted(const MessagePtr& message, int remainingSteps) {
        session.remove(message->index, {});
        advance(steps, remainingSteps);
        finish(message);
    }

    void onHeader(const MessagePtr& message, const Pop3Reply& reply) {
        message->header = reply;
        message->headerCame = true;
        advance(steps, 1);
        if (reply.failed()) {
            ConsolePrintColor(account.MainConsole, ConsoleRed,
                              "entête du message %d illisible : %s\n", message->index,
                              qUtf8Printable(reply.error));
            breakOff(TransferFailure::orReason(reply.failure, reply.error).box(BrokenOffBox));
            return;
        }
        if (reply.refused()) {
            ++undelivered;
            keep(message, "refusé par le serveur", 2);
            return;
        }
        if (HeaderScanner::headerLength(reply.data) == 0) {
            // An empty answer is no header: taken for one, it would be rejected.
            ++undelivered;
            keep(message, "sans entête", 2);
            return;
        }
        message->headers = std::make_unique<MailMessage>();
        message->headers->loadFromBytes(reply.data, true);
        message->known = account.Carnet->IsKnownSender(message->headers->from.address);
        if (!message->known && !account.appendRejection(*message->headers)) {
            keep(message, "rejeté mais non consigné", 2);
            return;
        }
        rejected += message->known ? 0 : 1;
        // Without a redirect address the message is kept: downloaded and
        // stored in "Indésirables" as a known sender's is in "Réception".
        message->junk = !message->known && account.Redirection.isEmpty();
        if (!message->sizeAsked) {
            message->sizeAsked = true;
            session.list(message->index, later(message, &Reception::onSize));
        } else if (message->sizeCame) {
            decide(message);
        }
    }

    void onSize(const MessagePtr& message, const Pop3Reply& reply) {
        if (reply.failed()) {
            breakOff(TransferFailure::orReason(reply.failure, reply.error).box(BrokenOffBox));
            return;
        }
        message->size = reply.number(1);
        message->sizeCame = true;
        if (message->headerCame && !message->settled) {
            decide(message);
        }
    }

    // Header and size known: already stored or forwarded, or to download.
    void decide(const MessagePtr& message) {
        const QString key = TCompte::MessageKey(*message->headers);
        message->digest = HeaderDigest::ofHeader(message->header.data);
        FolderKeys& keys = keysOf(*message);
        const QString folder = account.FolderPath(folderOf(*message));
        if (!message->filed() && forwards.contains(message->digest, message->size)) {
            // Forwarded, or parked to be, by an earlier reception whose
            // deletions the server did not carry out.
            markDeleted(message, 2);
            return;
        }
        if (message->filed()) {
            // A file of the same key is a sign that an earlier reception
            // stored this message; it is deleted on the server only when the
            // file holds the same message.
            for (const QString& name : keys.withVariants(key)) {
                // A key taken by a message still on its way: the same message
                // twice on the server is stored once.
                const auto coming = onTheirWay.constFind(comingKey(*message, name));
                if (coming != onTheirWay.cend()
                        ? coming->first == message->digest && coming->second == message->size
                        : storedCopyMatches(folder + QLatin1Char('/') + name +
                                                QStringLiteral(".eml"),
                                            message->digest, message->size)) {
                    markDeleted(message, 2);
                    return;
                }
            }
        }
        message->storeKey = keys.distinct(key);
        // Taken now: the next messages are decided before this one is stored.
        keys.add(message->storeKey);
        if (message->filed()) {
            onTheirWay.insert(comingKey(*message, message->storeKey),
                              {message->digest, message->size});
        }
        if (message->storeKey != key) {
            ConsolePrintColor(account.MainConsole, ConsoleRed,
                              "message %d : la clé %s est déjà prise par un autre message, "
                              "enregistré sous %s\n",
                              message->index, qUtf8Printable(key),
                              qUtf8Printable(message->storeKey));
        }
        message->path = folder + QLatin1Char('/') + message->storeKey + QStringLiteral(".eml");
        showStatus(status,
                   QString::asprintf("lecture du message complet %d/%d", message->index, count));
        account.ui->processEvents();
        if (account.FileProgress && message->size >= 0) {
            account.FileProgress->setMaximum(int(quint32(message->size)));
        }
        session.retrieve(message->index, message->size, later(message, &Reception::onMessage));
    }

    void onMessage(const MessagePtr& message, const Pop3Reply& reply) {
        onTheirWay.remove(comingKey(*message, message->storeKey));
        advance(steps, 1);
        account.ui->processEvents();
        FolderKeys& keys = keysOf(*message);
        if (reply.failed()) {
            ConsolePrintColor(account.MainConsole, ConsoleRed, "message %d interrompu : %s\n",
                              message->index, qUtf8Printable(reply.error));
            breakOff(TransferFailure::orReason(reply.failure, reply.error).box(BrokenOffBox));
            return;
        }
        const QByteArray& raw = reply.data;
        if (reply.refused() || raw.isEmpty() ||
            (message->size > 0 && raw.size() * 2 < message->size)) {
            // Refused, or what came is not the message the server announced.
            keys.remove(message->storeKey);
            ++undelivered;
            if (!reply.refused()) {
                ConsolePrintColor(account.MainConsole, ConsoleRed,
                                  "message %d : %lld octets reçus sur %lld\n", message->index,
                                  qint64(raw.size()), message->size);
            }
            keep(message, reply.refused() ? "refusé par le serveur" : "incomplet", 1);
            return;
        }
        QString error;
        QByteArray mime = raw; // a message filed is kept byte for byte
        if (!message->filed()) {
            MailMessage forward;
            if (!forward.loadFromBytes(raw, false, &error)) {
                // A forward made of nothing would lose the message.
                keys.remove(message->storeKey);
                ConsolePrintColor(account.MainConsole, ConsoleRed, "message %d illisible : %s\n",
                                  message->index, qUtf8Printable(error));
                keep(message, "illisible", 1);
                return;
            }
            account.RedirectMessage(forward);
            mime = forward.toBytes(true, &error);
        }
        if (mime.isEmpty() ||
            !MailMessage::saveBytesToFile(mime, message->path, &error, MailMessage::Sync::Later)) {
            ConsolePrintColor(account.MainConsole, ConsoleRed, "impossible d'enregistrer %s : %s\n",
                              qUtf8Printable(QDir::toNativeSeparators(message->path)),
                              qUtf8Printable(error));
            breakOff(TransferFailure::onDisk(message->path, error)
                         .box(QStringLiteral("Impossible d'enregistrer ") +
                              QDir::toNativeSeparators(message->path)));
            return;
        }
        if (!message->filed() && !forwards.add(message->digest, message->size, &error)) {
            // Unrecorded, the forward could go out twice: it waits for a
            // reception that can record it.
            QFile::remove(message->path);
            keys.remove(message->storeKey);
            ConsolePrintColor(account.MainConsole, ConsoleRed, "impossible d'écrire dans %s : %s\n",
                              qUtf8Printable(QDir::toNativeSeparators(account.ForwardLedgerPath())),
                              qUtf8Printable(error));
            keep(message, "non consigné", 1);
            return;
        }
        durable.add(message->path);
        received += message->known ? 1 : 0;
        if (message->filed()) {
            // The list shows the inbox during a reception; a user who went to
            // another folder meanwhile finds the message when coming back.
            if (account.CurrentFolder.compare(folderOf(*message), Qt::CaseInsensitive) == 0) {
                message->headers->storeKey = message->storeKey;
                account.AddMessageRow(std::move(message->headers), account.NewMailFont);
            }
            advance(steps, 1);
        } else {
            durable.add(account.ForwardLedgerPath());
            ++redirected;
        }
        session.remove(message->index, {});
        finish(message);
    }

    FolderKeys& keysOf(const Message& message) {
        return message.known ? inbox : message.junk ? junk : transit;
    }

    static const QString& folderOf(const Message& message) {
        return message.known ? Inbox : message.junk ? Junk : Transit;
    }

    // The messages on their way are told apart by folder as well as by key:
    // a key of "Réception" says nothing of "Indésirables".
    static QString comingKey(const Message& message, const QString& key) {
        return folderOf(message) + QLatin1Char('/') + key.toCaseFolded();
    }

    // The keys of the messages to be filed, decided and not yet stored, with
    // the digest and size of each.
    QHash<QString, QPair<QString, qint64>> onTheirWay;
    const int window;
    int next = 1;
    int active = 0; // messages started and not yet dealt with
    QEventLoop loop;
    QTimer grace;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

void TCompte::stopReception() {
    if (reception) {
        reception->stopSoon();
    } else {
        // Connecting or counting: nothing is on its way yet.
        Pop3->abandon();
    }
}

int TCompte::ReceiveMessages(ProgressIndicator* steps, StatusLine* status) {
    if (AccountDir.isEmpty() || Busy) {
        return 0;
    }
    if (!Carnet) {
        // Without the book every sender would be unknown: nothing would reach
        // the inbox.
        ConsolePrintColor(MainConsole, ConsoleRed, "carnet d'adresses indisponible\n");
        return 0;
    }
    StopRequested = false;
    Busy = true;
    showStatus(status, QStringLiteral("Lecture du nombre de messages en attente"));
    if (steps) {
        steps->setPosition(0);
        steps->setMaximum(0);
    }
    ui->processEvents();

    receiving = true;
    const int count = StopRequested ? -1 : ConnectPop3();
    // Without a count nothing was received: the connection or STAT failed.
    const bool unreached = count < 0 || (count == 0 && Pop3->lastFailure().failed());
    if (count > 0 && steps) {
        steps->setMaximum(3 * count);
    }
    Reception run(*this, steps, status, count);
    if (StopRequested) {
        run.stopSoon();
    }
    reception = &run;
    if (count > 0) {
        // The rows of the messages stored reach the list a few times a
        // second, not one repaint each.
        MessageListSink* list = MessageGrid;
        if (list) {
            list->holdArrivals();
        }
        run.run();
        if (list) {
            list->releaseArrivals();
        }
    }
    reception = nullptr;
    receiving = false;
    bool ok = !run.broken || run.gaveUp;
    bool broken = run.broken;
    if (!ok) {
        ConsolePrintColor(MainConsole, ConsoleRed, "message non lu\n");
    } else if (run.stopped) {
        ConsolePrint(MainConsole, "réception arrêtée\n");
    }
    if (QString error; !broken && !run.durable.sync(&error)) {
        ConsolePrintColor(MainConsole, ConsoleRed,
                          "messages reçus non écrits sur le disque, laissés sur le serveur : %s\n",
                          qUtf8Printable(error));
        const TransferFailure disk = TransferFailure::onDisk(QString(), error);
        run.failures.append(disk.box(QStringLiteral("Impossible d'enregistrer ") +
                                     QDir::toNativeSeparators(disk.file)));
        ok = false;
        broken = true;
    }
    if (broken) {
        Pop3->abandon();
    } else if (QString error; !Pop3->disconnect(&error)) {
        // The server may refuse QUIT: the deletions are then not carried out,
        // and the messages stay on the server for the next reception.
        ConsolePrintColor(MainConsole, ConsoleRed,
                          "fin de session refusée, les messages restent sur le serveur : %s\n",
                          qUtf8Printable(error));
        run.failures.append(
            QStringLiteral("Fin de session refusée par le serveur\nLes messages reçus restent "
                           "aussi sur le serveur ; la prochaine réception ne les enregistrera "
                           "pas deux fois (%1)")
                .arg(error));
        ok = false;
    }
    for (const QString& failure : std::as_const(run.failures)) {
        ui->showMessage(failure, ReceptionCaption, UserInterface::Icon::Error);
    }
    if (run.undelivered > 0) {
        ui->showMessage(
            run.undelivered == 1
                ? QStringLiteral("Le serveur a refusé de délivrer 1 message ; il reste sur le "
                                 "serveur.")
                : QStringLiteral("Le serveur a refusé de délivrer %1 messages ; ils restent "
                                 "sur le serveur.")
                      .arg(run.undelivered),
            ReceptionCaption, UserInterface::Icon::Warning);
    }
    const QString failed = QStringLiteral("Echec des receptions");
    QString ending =
        receptionSummary(run.received, run.rejected, run.undelivered, Redirection.isEmpty());
    if (ok && run.stopped) {
        ending = QStringLiteral("Réception arrêtée");
    } else if (!ok || unreached) {
        ending = failed;
    }
    showStatus(status, ending);
    ui->processEvents();
    if (ok && !run.stopped && !Redirection.isEmpty()) {
        resendTransit(steps, status, run.redirected);
    }
    showStatus(status, ending);
    // The bars go back to empty: what they counted is over.
    if (steps) {
        steps->setPosition(0);
    }
    if (FileProgress) {
        FileProgress->setPosition(0);
    }
    Busy = false;
    return count;
}

void TCompte::resendTransit(ProgressIndicator* steps, StatusLine* status, int redirected) {
    const QString folder = AccountDir + QLatin1Char('/') + Transit;
    QStringList files;
    DirectoryReader reader(folder, QStringLiteral(".eml"));
    QString name;
    while (reader.next(&name)) {
        files.append(name);
    }
    int k = 0;
    for (const QString& file : files) {
        const int p = steps ? steps->position() + 1 : 0;
        if (steps && steps->maximum() < p) {
            steps->setMaximum(p);
        }
        const QString path = folder + QLatin1Char('/') + file;
        MailMessage message;
        QString error;
        const bool loaded = message.loadFromFile(path, false, &error);
        const qint64 size = QFileInfo(path).size();
        message.messageId.clear();
        showStatus(status, QString::asprintf("Renvoi du message %d/%d", k, redirected));
        ui->processEvents();
        if (!loaded) {
            ConsolePrintColor(MainConsole, ConsoleRed, "impossible de lire le message %s : %s\n",
                              qUtf8Printable(QDir::toNativeSeparators(path)),
                              qUtf8Printable(error));
        } else if (SendMessageNow(message, false, size) != SendResult::NotSent) {
            // Sent, or maybe sent and kept in "Brouillons": no later
            // reception sends it again.
            QFile::remove(path);
        }
        if (steps) {
            steps->setPosition(p);
        }
        ++k;
    }
}
