#include "account/Reception.h"

#include "addressbook/AddressBook.h"
#include "console/TConsole.h"
#include "mime/HeaderScanner.h"
#include "mime/MessageFileFormat.h"
#include "net/TransferFailure.h"
#include "platform/ProgressIndicator.h"
#include "platform/StatusLine.h"
#include "platform/UserInterface.h"
#include "pop3/RetrievalCheck.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// The first line of the box of a session that failed once messages were on
// their way; its cause follows on the second.
const QString BrokenOffBox = QStringLiteral("Réception interrompue");

// A group is synced once it holds this many messages, or this long after
// its first: a slow server never holds many messages undeleted, and a fast
// one pays one sync for many files.
constexpr qsizetype GroupLimit = 64;
constexpr int GroupMs = 500;

void showStatus(StatusLine* status, const QString& text) {
    if (status) {
        status->setText(text);
    }
}

} // namespace

TCompte::Reception::Reception(TCompte& owner, ProgressIndicator* stepBar, StatusLine* statusLine,
                              int messages)
    : account(owner), session(owner.Pop3->session()), steps(stepBar), status(statusLine),
      count(messages), forwards(owner.ForwardLedgerPath()),
      ledger(owner.AccountDir + QLatin1Char('/') + QLatin1String(ReceivedLedger::FileName),
             owner.Pop3->userName, owner.Pop3->endpoint.host),
      window(session.pipelining() ? MailboxTransport::maxMessagesInFlight : 1) {
    groupTimer.setSingleShot(true);
    QObject::connect(&groupTimer, &QTimer::timeout, [this] {
        syncGroup();
        checkDone();
    });
    if (!ledger.readable()) {
        ConsolePrintColor(account.MainConsole, ConsoleRed,
                          "%s illisible : chaque message sera comparé à ceux déjà enregistrés\n",
                          ReceivedLedger::FileName);
    }
}

TCompte::Reception::~Reception() {
    *alive = false;
}

// Read when a message first needs them: a reception whose messages are all
// known by their ids lists no folder.
const QHash<QString, FolderKeys>& TCompte::Reception::accountFolders() {
    if (!foldersRead) {
        foldersRead = true;
        const QStringList names =
            QDir(account.AccountDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) {
            if (name.compare(FolderNames::Temp, Qt::CaseInsensitive) != 0) {
                folders.insert(name, FolderKeys::read(account.FolderPath(name)));
            }
        }
        for (const QString& name : {FolderNames::Inbox, FolderNames::Junk, FolderNames::Transit}) {
            if (!folders.contains(name)) {
                folders.insert(name, FolderKeys());
            }
        }
    }
    return folders;
}

void TCompte::Reception::advance(int by) {
    if (steps) {
        steps->setPosition(steps->position() + by);
    }
}

void TCompte::Reception::run() {
    if (count <= 0) {
        return;
    }
    session.uidl(count, [this, alive = std::weak_ptr<bool>(alive)](const Pop3Reply& reply) {
        if (const auto running = alive.lock(); running && *running && !broken) {
            onListing(reply);
        }
    });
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
    // A broken session deletes nothing, but what it stored is made durable
    // and its ids recorded all the same: the next reception only deletes it.
    syncGroup();
}

void TCompte::Reception::stopSoon() {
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

void TCompte::Reception::forgetMessagesGone() {
    if (!listed || uids.isEmpty()) {
        return;
    }
    QSet<QByteArray> present;
    for (const QByteArray& uid : std::as_const(uids)) {
        present.insert(uid);
    }
    if (QString error; !ledger.forgetAllBut(present, &error)) {
        ConsolePrintColor(account.MainConsole, ConsoleRed, "impossible de réécrire %s\n",
                          qUtf8Printable(error));
    }
}

bool TCompte::Reception::done() const {
    return broken || (listed && active == 0 && (stopped || next > count) && group.isEmpty());
}

void TCompte::Reception::checkDone() {
    if (!broken && listed && active == 0 && (stopped || next > count) && !group.isEmpty()) {
        syncGroup();
    }
    if (done() && loop.isRunning()) {
        loop.quit();
    }
}

void TCompte::Reception::fill() {
    while (!broken && !stopped && listed && next <= count && active < window) {
        start(next++);
    }
    checkDone();
}

// A callback that does nothing once the run is over or broken off: the
// session may still answer what was outstanding.
MailboxTransport::Callback TCompte::Reception::later(MessagePtr message, Step step) {
    return [this, alive = std::weak_ptr<bool>(alive), message, step](const Pop3Reply& reply) {
        if (const auto running = alive.lock(); running && *running && !broken) {
            (this->*step)(message, reply);
        }
    };
}

void TCompte::Reception::onListing(const Pop3Reply& reply) {
    if (reply.failed()) {
        breakOff(TransferFailure::orReason(reply.failure, reply.error));
        return;
    }
    if (reply.ok()) {
        QHash<QByteArray, int> seen;
        for (const QByteArray& line : reply.data.split('\n')) {
            const QByteArrayList words = line.simplified().split(' ');
            bool valid = false;
            const int index = words.value(0).toInt(&valid);
            if (valid && words.size() == 2 && ReceivedLedger::isValidUid(words[1])) {
                uids.insert(index, words[1]);
                ++seen[words[1]];
            }
        }
        // An id given to two messages tells neither apart: both are then
        // taken as if the server gave no id.
        for (auto it = uids.begin(); it != uids.end();) {
            it = seen.value(*it) > 1 ? uids.erase(it) : std::next(it);
        }
    } else {
        ConsolePrint(account.MainConsole,
                     "le serveur ne donne pas d'identifiant unique (UIDL) : chaque message est "
                     "téléchargé et comparé à ceux déjà enregistrés\n");
    }
    listed = true;
    fill();
}

void TCompte::Reception::start(int index) {
    showStatus(status, QString::asprintf("lecture de l'entête du message %d/%d", index, count));
    account.ui->processEvents();
    if (account.StopRequested) {
        stopped = true;
        return;
    }
    ++active;
    auto message = std::make_shared<Message>();
    message->index = index;
    message->uid = uids.value(index);
    if (!message->uid.isEmpty() &&
        ledger.find(message->uid).state == ReceivedLedger::State::Stored) {
        // Its size tells whether it is still the message stored under that id.
        message->sizeAsked = true;
        session.list(index, later(message, &Reception::onKnownSize));
        return;
    }
    session.top(index, 0, later(message, &Reception::onHeader));
    if (window > 1) {
        // Asked for at once: the answer is on its way when it is needed.
        message->sizeAsked = true;
        session.list(index, later(message, &Reception::onSize));
    }
}

// A message whose id is in the ledger: stored whole by an earlier reception,
// its file synced before its id was written; it was not deleted, or its file
// since was by the user. Only a size that changed, a server giving the id to
// another message, has it downloaded.
void TCompte::Reception::onKnownSize(const MessagePtr& message, const Pop3Reply& reply) {
    if (reply.failed()) {
        breakOff(TransferFailure::orReason(reply.failure, reply.error));
        return;
    }
    message->size = reply.number(1);
    message->sizeCame = true;
    const ReceivedLedger::Entry known = ledger.find(message->uid);
    if (known.size < 0 || known.size == message->size) {
        Proved proved;
        proved.index = message->index;
        proved.entry = known;
        advance(3);
        prove(std::move(proved));
        finish(message);
        return;
    }
    ConsolePrintColor(account.MainConsole, ConsoleRed,
                      "message %d : identifiant déjà reçu mais taille différente (%lld, %lld "
                      "enregistrés), il est téléchargé\n",
                      message->index, message->size, known.size);
    message->uid.clear();
    session.top(message->index, 0, later(message, &Reception::onHeader));
}

void TCompte::Reception::finish(const MessagePtr& message) {
    message->settled = true;
    --active;
    fill();
}

// Leaves the message on the server and goes on with the others.
void TCompte::Reception::keep(const MessagePtr& message, const char* why, int remainingSteps) {
    ConsolePrintColor(account.MainConsole, ConsoleRed, "message %d %s, laissé sur le serveur\n",
                      message->index, why);
    advance(remainingSteps);
    finish(message);
}

void TCompte::Reception::breakOff(const QString& box) {
    failures.append(box);
    broken = true;
    groupTimer.stop();
    session.abandon();
    checkDone();
}

void TCompte::Reception::breakOff(const TransferFailure& failure) {
    breakOff(failure.box(BrokenOffBox));
}

TransferFailure TCompte::Reception::serverFault(const QString& detail) const {
    TransferFailure failure =
        TransferFailure::of(TransferFailure::Cause::ServerFault, detail,
                            account.Pop3->endpoint.host, account.Pop3->endpoint.port);
    failure.detail = detail;
    return failure;
}

void TCompte::Reception::onHeader(const MessagePtr& message, const Pop3Reply& reply) {
    message->header = reply;
    message->headerCame = true;
    advance(1);
    if (reply.failed()) {
        ConsolePrintColor(account.MainConsole, ConsoleRed, "entête du message %d illisible : %s\n",
                          message->index, qUtf8Printable(reply.error));
        breakOff(TransferFailure::orReason(reply.failure, reply.error));
        return;
    }
    if (reply.refused()) {
        ++undelivered;
        keep(message, "refusé par le serveur", 2);
        return;
    }
    // Read as the listing reads the stored file, through the file format:
    // a header line that is a lone "." then means the same on both paths.
    const QByteArray stored = MessageFileFormat::encode(reply.data);
    if (HeaderScanner::headerLength(stored) == 0) {
        // An empty answer is no header: taken for one, it would be rejected.
        ++undelivered;
        keep(message, "sans entête", 2);
        return;
    }
    message->headers = std::make_unique<MailMessage>();
    message->headers->loadFromBytes(stored, true);
    message->known = account.Carnet->IsKnownSender(message->headers->from.address);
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

void TCompte::Reception::onSize(const MessagePtr& message, const Pop3Reply& reply) {
    if (reply.failed()) {
        breakOff(TransferFailure::orReason(reply.failure, reply.error));
        return;
    }
    message->size = reply.number(1);
    message->sizeCame = true;
    if (message->headerCame && !message->settled) {
        decide(message);
    }
}

// Header and size known: the message is downloaded, whatever is stored, for
// only its bytes can tell whether it is already here.
void TCompte::Reception::decide(const MessagePtr& message) {
    showStatus(status,
               QString::asprintf("lecture du message complet %d/%d", message->index, count));
    account.ui->processEvents();
    if (account.FileProgress && message->size >= 0) {
        account.FileProgress->setMaximum(int(quint32(message->size)));
    }
    session.retrieve(message->index, message->size, later(message, &Reception::onMessage));
}

void TCompte::Reception::onMessage(const MessagePtr& message, const Pop3Reply& reply) {
    advance(1);
    account.ui->processEvents();
    if (reply.failed()) {
        ConsolePrintColor(account.MainConsole, ConsoleRed, "message %d interrompu : %s\n",
                          message->index, qUtf8Printable(reply.error));
        breakOff(TransferFailure::orReason(reply.failure, reply.error));
        return;
    }
    const QByteArray& raw = reply.data;
    if (reply.refused() || raw.isEmpty()) {
        ++undelivered;
        keep(message, reply.refused() ? "refusé par le serveur" : "vide", 1);
        return;
    }
    if (!RetrievalCheck::sameHeader(message->header.data, raw)) {
        // Another message's bytes: stored as this one, this one would be
        // deleted unseen and the other stored twice. Without QUIT the server
        // deletes nothing of this session.
        const QString detail =
            QStringLiteral("le serveur a répondu à RETR %1 par un autre message que celui de "
                           "TOP %1 0 ; rien n'est supprimé")
                .arg(message->index);
        ConsolePrintColor(account.MainConsole, ConsoleRed, "%s\n", qUtf8Printable(detail));
        breakOff(serverFault(detail));
        return;
    }
    Proved proved;
    proved.index = message->index;
    proved.entry.uid = message->uid;
    proved.entry.size = message->size;
    if (!RetrievalCheck::sizeAgrees(message->size, raw)) {
        // What came is stored, the user gets what there is, but the server
        // keeps its copy: the next reception downloads it again.
        ConsolePrintColor(account.MainConsole, ConsoleRed,
                          "Message %d : taille annoncée %lld, reçue %lld ; il reste sur le "
                          "serveur.\n",
                          message->index, message->size, qint64(raw.size()));
        proved.deletable = false;
        proved.entry.state = ReceivedLedger::State::Short;
        ++leftOnServer;
    }
    if (!(message->filed() ? file(message, raw, &proved) : forward(message, raw, &proved))) {
        return;
    }
    prove(std::move(proved));
    finish(message);
}

void TCompte::Reception::prove(Proved proved) {
    group.append(std::move(proved));
    if (group.size() >= GroupLimit) {
        syncGroup();
    } else if (!groupTimer.isActive()) {
        groupTimer.start(GroupMs);
    }
}

// Makes the group's files and folders durable, then its ids, and only then
// lets its DELEs go; a session already broken off deletes nothing.
void TCompte::Reception::syncGroup() {
    groupTimer.stop();
    if (group.isEmpty()) {
        return;
    }
    const QList<Proved> proved = std::exchange(group, {});
    QStringList files;
    QList<ReceivedLedger::Entry> entries;
    for (const Proved& message : proved) {
        files += message.files;
        if (!message.entry.uid.isEmpty()) {
            entries.append(message.entry);
        }
    }
    QString error;
    if (!MailStore::makeDurable(files, &error)) {
        ConsolePrintColor(account.MainConsole, ConsoleRed,
                          "messages reçus non écrits sur le disque, laissés sur le serveur : %s\n",
                          qUtf8Printable(error));
        const TransferFailure disk = TransferFailure::onDisk(QString(), error);
        breakOff(disk.box(QStringLiteral("Impossible d'enregistrer ") +
                          QDir::toNativeSeparators(disk.file)));
        return;
    }
    if (!ledger.record(entries, &error)) {
        ConsolePrintColor(account.MainConsole, ConsoleRed,
                          "identifiants des messages reçus non écrits, messages laissés sur le "
                          "serveur : %s\n",
                          qUtf8Printable(error));
        const TransferFailure disk = TransferFailure::onDisk(QString(), error);
        breakOff(disk.box(QStringLiteral("Impossible d'enregistrer ") +
                          QDir::toNativeSeparators(disk.file)));
        return;
    }
    if (broken) {
        return;
    }
    for (const Proved& message : proved) {
        if (message.deletable) {
            session.remove(message.index, [this, alive = std::weak_ptr<bool>(alive),
                                           index = message.index](const Pop3Reply& reply) {
                if (const auto running = alive.lock(); running && *running && !broken) {
                    onDeleted(index, reply);
                }
            });
        }
    }
}

void TCompte::Reception::onDeleted(int index, const Pop3Reply& reply) {
    if (reply.refused()) {
        ++notDeleted;
        ConsolePrintColor(account.MainConsole, ConsoleRed,
                          "message %d : suppression refusée par le serveur (%s), il reste sur "
                          "le serveur\n",
                          index, reply.statusLine.constData());
    }
}
