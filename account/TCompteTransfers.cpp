// The account object's transfers: the work callbacks shared by both clients,
// sending, the redirect of mail from unknown senders, and the reception with
// its sender filter and rejection log.

#include "account/FolderKeys.h"
#include "account/ForwardLedger.h"
#include "account/MessageGridModel.h"
#include "account/TCompte.h"
#include "addressbook/AddressBook.h"
#include "console/TConsole.h"
#include "mail/HeaderDigest.h"
#include "mail/HeaderScanner.h"
#include "mail/MailMessage.h"
#include "mail/MessageFileFormat.h"
#include "mail/TransferObserver.h"
#include "platform/DateText.h"
#include "platform/DirectoryReader.h"
#include "platform/FileSyncBatch.h"
#include "platform/ProgressIndicator.h"
#include "platform/StatusLine.h"
#include "platform/UserInterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString ReceptionCaption = QStringLiteral("Reception des messages");
const QString SendCaption = QStringLiteral("Envoie des messages");

// The callbacks the clients report to, forwarded to the account object.
class AccountTransferObserver : public TransferObserver {
public:
    explicit AccountTransferObserver(TCompte* account) : account(account) {}
    void workBegin(qint64 expected) override { account->OnTransferWorkBegin(expected); }
    bool work(qint64 countSoFar) override { return account->OnTransferWork(countSoFar); }
    void workEnd() override { account->OnTransferWorkEnd(); }

private:
    TCompte* account;
};

void printProtocolLine(const QString& line, bool outgoing) {
    ConsolePrint(MainConsole, "%s %s\n", outgoing ? ">" : "<", qUtf8Printable(line));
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

QString htmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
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

} // namespace

void TCompte::bindClients() {
    if (!callbacks) {
        callbacks = std::make_unique<AccountTransferObserver>(this);
    }
    Pop3->setObserver(callbacks.get());
    Smtp->setObserver(callbacks.get());
    Pop3->onProtocolLine = printProtocolLine;
    Smtp->onProtocolLine = printProtocolLine;
}

// ---------------------------------------------------------------- progress

void TCompte::OnTransferWorkBegin(qint64 expected) {
    if (!FileProgress) {
        return;
    }
    if (expected != 0) {
        FileProgress->setMaximum(int(quint32(expected)));
    }
    FileProgress->setPosition(0);
}

bool TCompte::OnTransferWork(qint64 countSoFar) {
    if (FileProgress) {
        FileProgress->setPosition(int(quint32(countSoFar)));
    }
    ui->processEvents();
    // A stop asked during a reception ends it after the message in hand.
    return receiving || !StopRequested;
}

void TCompte::OnTransferWorkEnd() {
    if (FileProgress) {
        FileProgress->setPosition(StopRequested ? 0 : FileProgress->maximum());
    }
}

// ---------------------------------------------------------------- sending

TCompte::SendResult TCompte::SendMessage(const MailMessage& message, bool saveToSent, qint64 size) {
    if (Busy) {
        ConsolePrint(MainConsole, "transfert déjà en cours\n");
        return SendResult::NotSent;
    }
    Busy = true;
    const SendResult result = SendMessageNow(message, saveToSent, size);
    Busy = false;
    return result;
}

bool TCompte::transmit(const MailMessage& message, QString* error) {
    // The copy that goes out names its mail agent and carries no Bcc header:
    // the hidden recipients are in the envelope only. Its bytes live only
    // while they are sent, so that filing the message afterwards does not
    // hold a second encoded copy.
    MailMessage outgoing = message;
    outgoing.setExtraHeader(QStringLiteral("X-Mailer"), Smtp->mailAgent);
    QStringList recipients;
    for (const MailAddressList* list : {&message.to, &message.cc, &message.bcc}) {
        for (const MailAddress& address : list->items) {
            if (!address.address.isEmpty()) {
                recipients.append(address.address);
            }
        }
    }
    const QByteArray bytes = outgoing.toBytes(false, error);
    return !bytes.isEmpty() && Smtp->send(bytes, message.from.address, recipients, error);
}

TCompte::SendResult TCompte::SendMessageNow(const MailMessage& message, bool saveToSent,
                                            qint64 size) {
    StopRequested = false;
    if (FileProgress) {
        FileProgress->setMaximum(int(quint32(size)));
    }
    QString error;
    if (!Smtp->connected()) {
        ConsolePrint(MainConsole, "connection\n");
        if (!Smtp->connect(&error)) {
            ui->showMessage(QStringLiteral("Connexion impossible"), SendCaption,
                            UserInterface::Icon::Error);
            ConsolePrintColor(MainConsole, ConsoleRed, "Connexion impossible\n");
            return SendResult::NotSent;
        }
    }

    if (!transmit(message, &error)) {
        ui->showMessage(error, SendCaption, UserInterface::Icon::Error);
        if (StopRequested) {
            ConsolePrint(MainConsole, "abort demandé\n");
            // The aborted session may be in any state: a fresh client, with
            // the same settings, serves the next send.
            const int mode = Smtp->authenticationMode;
            Smtp = std::make_unique<SmtpClient>();
            ApplyServerSettings();
            Smtp->authenticationMode = mode;
            return SendResult::NotSent;
        }
        ConsolePrint(MainConsole, "erreur envoi\n");
        Smtp->disconnect();
        return SendResult::NotSent;
    }
    SendResult result = SendResult::Sent;
    if (saveToSent) {
        MailMessage copy = message;
        if (SaveMessage(Sent, copy, &error) > 0) {
            ConsolePrint(MainConsole, "enregistrement dans les envoyés\n");
        } else {
            ui->showMessage(QStringLiteral("Message envoyé, mais la copie n'a pas pu être "
                                           "enregistrée dans Envoyés : ") +
                                error,
                            SendCaption, UserInterface::Icon::Warning);
            result = SendResult::SentNotFiled;
        }
    }
    Smtp->disconnect();
    return result;
}

// ---------------------------------------------------------------- redirect

void TCompte::RedirectMessage(MailMessage& message) const {
    QStringList* plain = &message.body;
    QStringList* html = nullptr;
    for (MessagePart& part : message.parts) {
        if (part.kind != MessagePartKind::Text) {
            continue;
        }
        if (part.contentType.left(10).compare(QLatin1String("text/plain"), Qt::CaseInsensitive) ==
            0) {
            plain = &part.lines;
        } else if (part.contentType.left(9).compare(QLatin1String("text/html"),
                                                    Qt::CaseInsensitive) == 0) {
            html = &part.lines;
        }
    }
    const QString from = message.from.text();
    const QString to = message.to.text();
    const QString copies = message.cc.text() + QLatin1Char(',') + message.bcc.text();
    const QString date = DateText::format(message.date);
    const QString header = QStringLiteral("-----------Tervane: Message original------------");
    const QStringList plainBlock = {header,
                                    QStringLiteral("De ") + from,
                                    QStringLiteral("à ") + to,
                                    QStringLiteral("copie ") + copies,
                                    QStringLiteral("le ") + date,
                                    QStringLiteral("Objet ") + message.subject};
    *plain = plainBlock + *plain;
    if (html) {
        // The values come from the incoming message: escaped, they cannot add
        // markup of their own to the forward.
        const QStringList htmlBlock = {
            header,
            QStringLiteral("<p><b>De <font color=\"#0000FF\">") + htmlEscaped(from) +
                QStringLiteral("</font></b></p>"),
            QStringLiteral("<p><b>à <font color=\"#0000FF\">") + htmlEscaped(to) +
                QStringLiteral("</font></b></p>"),
            QStringLiteral("<p><b>copie ") + htmlEscaped(copies) + QStringLiteral("</b></p>"),
            QStringLiteral("<p><b>le ") + htmlEscaped(date) + QStringLiteral("</b></p>"),
            QStringLiteral("<p><b>Objet <font color=\"#0000FF\">") + htmlEscaped(message.subject) +
                QStringLiteral("</font></b></p>")};
        *html = htmlBlock + *html;
    }
    message.from = MailAddress::fromText(FromAddress());
    message.to.setText(Redirection);
    message.cc.clear();
    message.bcc.clear();
    message.subject = QStringLiteral("Fw Tervane:") + message.subject;
}

// ---------------------------------------------------------------- reception

QString TCompte::RejectionLogPath() {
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
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text) ||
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
        ui->showMessage(QStringLiteral("Connexion impossible"), ReceptionCaption,
                        UserInterface::Icon::Error);
        ConsolePrintColor(MainConsole, ConsoleRed, "Connexion impossible\n");
        return -1;
    }
    int count = 0;
    if (!Pop3->count(&count, &error)) {
        ui->showMessage(QStringLiteral("Nb de messages inconnus"), ReceptionCaption,
                        UserInterface::Icon::Error);
        ConsolePrintColor(MainConsole, ConsoleRed, "Nb de messages inconnus\n");
        return 0;
    }
    return count;
}

// What one reception run knows besides the server: the keys of the two
// folders it stores into and the record of forwards, each read once.
struct TCompte::Reception {
    Reception(const TCompte& account, ProgressIndicator* steps, StatusLine* status, int count)
        : steps(steps), status(status), count(count), inbox(FolderKeys::read(account.InboxDir)),
          transit(FolderKeys::read(account.FolderPath(Transit))),
          forwards(account.ForwardLedgerPath()) {}

    ProgressIndicator* steps;
    StatusLine* status;
    int count;
    FolderKeys inbox;
    FolderKeys transit;
    ForwardLedger forwards;
    // The files stored in this session, synced before QUIT lets the server
    // delete their messages.
    FileSyncBatch durable;
    int redirected = 0;
    // Messages the server would not hand over whole; they stay on it.
    int undelivered = 0;
};

int TCompte::ReceiveMessages(ProgressIndicator* steps, StatusLine* status) {
    if (AccountDir.isEmpty() || Busy) {
        return 0;
    }
    if (!Carnet) {
        // Without the book every sender would be unknown and deleted.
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

    const int count = ConnectPop3();
    if (count > 0 && steps) {
        steps->setMaximum(3 * count);
    }
    Reception run(*this, steps, status, count);
    bool ok = true;
    bool broken = false;
    receiving = true;
    bool stopped = false;
    for (int index = 1; ok && !stopped && index <= count; ++index) {
        switch (receiveOne(run, index)) {
        case ReceiveOutcome::Handled:
        case ReceiveOutcome::Kept:
            break;
        case ReceiveOutcome::Stopped:
            stopped = true;
            break;
        case ReceiveOutcome::Refused:
            ok = false;
            break;
        case ReceiveOutcome::Broken:
            ok = false;
            broken = true;
            break;
        }
    }
    receiving = false;
    if (!ok) {
        ConsolePrintColor(MainConsole, ConsoleRed, "message non lu\n");
    } else if (stopped) {
        ConsolePrint(MainConsole, "réception arrêtée\n");
    }
    if (QString error; !broken && !run.durable.sync(&error)) {
        ConsolePrintColor(MainConsole, ConsoleRed,
                          "messages reçus non écrits sur le disque, laissés sur le serveur : %s\n",
                          qUtf8Printable(error));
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
        ok = false;
    }
    if (run.undelivered > 0) {
        ui->showMessage(
            QStringLiteral("Le serveur a refusé de délivrer %1 message(s) ; ils restent "
                           "sur le serveur.")
                .arg(run.undelivered),
            ReceptionCaption, UserInterface::Icon::Warning);
    }
    const QString failed = QStringLiteral("Echec des receptions");
    const QString ending = !ok ? failed : stopped ? QStringLiteral("Réception arrêtée") : QString();
    showStatus(status, ending);
    ui->processEvents();
    if (ok && !stopped && !Redirection.isEmpty()) {
        resendTransit(steps, status, run.redirected);
    }
    showStatus(status, ending);
    Busy = false;
    return count;
}

namespace {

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

// A message is marked for deletion on the server only once it is safe:
// written whole to the store, recorded as rejected, or found already stored.
TCompte::ReceiveOutcome TCompte::receiveOne(Reception& run, int index) {
    QString error;
    showStatus(run.status,
               QString::asprintf("lecture de l'entête du message %d/%d", index, run.count));
    ui->processEvents();
    if (StopRequested) {
        return ReceiveOutcome::Stopped;
    }
    QByteArray header;
    const bool gotHeader = Pop3->headers(index, &header, &error);
    advance(run.steps, 1);
    if (!gotHeader) {
        ui->showMessage(error, ReceptionCaption, UserInterface::Icon::Error);
        ConsolePrintColor(MainConsole, ConsoleRed, "entête du message %d illisible : %s\n", index,
                          qUtf8Printable(error));
        return ReceiveOutcome::Broken;
    }
    const auto keep = [&](const char* why) {
        ConsolePrintColor(MainConsole, ConsoleRed, "message %d %s, laissé sur le serveur\n", index,
                          why);
        advance(run.steps, 2);
        ui->processEvents();
        return ReceiveOutcome::Kept;
    };
    if (HeaderScanner::headerLength(header) == 0) {
        // An empty answer is no header: taken for one, it would be rejected.
        ++run.undelivered;
        return keep("sans entête");
    }
    auto headers = std::make_unique<MailMessage>();
    headers->loadFromBytes(header, true);
    const bool known = Carnet->IsKnownSender(headers->from.address);
    if (!known && !appendRejection(*headers)) {
        return keep("rejeté mais non consigné");
    }
    const auto markDeleted = [&] {
        Pop3->deleteMessage(index, &error);
        advance(run.steps, 2);
        ui->processEvents();
        return ReceiveOutcome::Handled;
    };
    if (!known && Redirection.isEmpty()) {
        return markDeleted();
    }

    const QString key = MessageKey(*headers);
    const QString digest = HeaderDigest::ofHeader(header);
    const qint64 size = Pop3->size(index, &error);
    FolderKeys& keys = known ? run.inbox : run.transit;
    const QString folder = known ? InboxDir : FolderPath(Transit);
    if (!known && run.forwards.contains(digest, size)) {
        // Forwarded, or parked to be, by an earlier reception whose deletions
        // the server did not carry out.
        return markDeleted();
    }
    if (known) {
        // A file of the same key is a sign that an earlier reception stored
        // this message; it is deleted on the server only when the file holds
        // the same message.
        const QStringList stored = keys.withVariants(key);
        for (const QString& name : stored) {
            if (storedCopyMatches(folder + QLatin1Char('/') + name + QStringLiteral(".eml"), digest,
                                  size)) {
                return markDeleted();
            }
        }
    }
    const QString storeKey = keys.distinct(key);
    if (storeKey != key) {
        ConsolePrintColor(MainConsole, ConsoleRed,
                          "message %d : la clé %s est déjà prise par un autre message, "
                          "enregistré sous %s\n",
                          index, qUtf8Printable(key), qUtf8Printable(storeKey));
    }
    const QString path = folder + QLatin1Char('/') + storeKey + QStringLiteral(".eml");

    ui->processEvents();
    showStatus(run.status, QString::asprintf("lecture du message complet %d/%d", index, run.count));
    ui->processEvents();
    if (FileProgress && size >= 0) {
        FileProgress->setMaximum(int(quint32(size)));
    }
    QByteArray raw;
    const Pop3Client::Download download = Pop3->download(index, &raw, &error);
    advance(run.steps, 1);
    ui->processEvents();
    if (download == Pop3Client::Download::Refused) {
        advance(run.steps, 2);
        ui->processEvents();
        return ReceiveOutcome::Refused;
    }
    if (download == Pop3Client::Download::Failed) {
        ui->showMessage(error, ReceptionCaption, UserInterface::Icon::Error);
        ConsolePrintColor(MainConsole, ConsoleRed, "message %d interrompu : %s\n", index,
                          qUtf8Printable(error));
        return ReceiveOutcome::Broken;
    }
    if (raw.isEmpty() || (size > 0 && raw.size() * 2 < size)) {
        // What came is not the message the server announced.
        ++run.undelivered;
        ConsolePrintColor(MainConsole, ConsoleRed, "message %d : %lld octets reçus sur %lld\n",
                          index, qint64(raw.size()), size);
        advance(run.steps, 1);
        return ReceiveOutcome::Kept;
    }

    QByteArray mime = raw; // a known sender's message is kept byte for byte
    if (!known) {
        MailMessage forward;
        if (!forward.loadFromBytes(raw, false, &error)) {
            // A forward made of nothing would lose the message.
            ConsolePrintColor(MainConsole, ConsoleRed, "message %d illisible : %s\n", index,
                              qUtf8Printable(error));
            advance(run.steps, 1);
            return ReceiveOutcome::Kept;
        }
        RedirectMessage(forward);
        mime = forward.toBytes(true, &error);
    }
    if (mime.isEmpty() ||
        !MailMessage::saveBytesToFile(mime, path, &error, MailMessage::Sync::Later)) {
        ui->showMessage(QStringLiteral("Impossible d'enregistrer ") +
                            QDir::toNativeSeparators(path) + QLatin1Char('\n') + error,
                        ReceptionCaption, UserInterface::Icon::Error);
        ConsolePrintColor(MainConsole, ConsoleRed, "impossible d'enregistrer %s : %s\n",
                          qUtf8Printable(QDir::toNativeSeparators(path)), qUtf8Printable(error));
        return ReceiveOutcome::Broken;
    }
    if (!known && !run.forwards.add(digest, size, &error)) {
        // Unrecorded, the forward could go out twice: it waits for a
        // reception that can record it.
        QFile::remove(path);
        ConsolePrintColor(MainConsole, ConsoleRed, "impossible d'écrire dans %s : %s\n",
                          qUtf8Printable(QDir::toNativeSeparators(ForwardLedgerPath())),
                          qUtf8Printable(error));
        advance(run.steps, 1);
        return ReceiveOutcome::Kept;
    }
    run.durable.add(path);
    if (!known) {
        run.durable.add(ForwardLedgerPath());
    }
    keys.add(storeKey);
    if (known) {
        // The list shows the inbox during a reception; a user who went to
        // another folder meanwhile finds the message when coming back.
        if (CurrentFolder.compare(Inbox, Qt::CaseInsensitive) == 0) {
            headers->storeKey = storeKey;
            AddMessageRow(std::move(headers), NewMailFont);
        }
        advance(run.steps, 1);
    } else {
        ++run.redirected;
    }
    Pop3->deleteMessage(index, &error);
    return ReceiveOutcome::Handled;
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
            QFile::remove(path);
        }
        if (steps) {
            steps->setPosition(p);
        }
        ++k;
    }
}
