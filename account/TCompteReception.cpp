// The account object's reception: the sender filter, the rejection log, the
// messages stored in "Réception", kept in "Indésirables" or forwarded through
// "Transit", and the resend of "Transit". The POP3 exchange runs on the event
// loop; on a server that pipelines, the commands of many messages are in
// flight at once.

#include "account/ForwardLedger.h"
#include "account/MessageListSink.h"
#include "account/Reception.h"
#include "account/TCompte.h"
#include "addressbook/AddressBook.h"
#include "console/TConsole.h"
#include "mime/MailMessage.h"
#include "net/TransferFailure.h"
#include "platform/DateText.h"
#include "platform/DirectoryReader.h"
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
QString receptionSummary(int received, int rejected, int left, int notDeleted, bool rejectedKept) {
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
    if (notDeleted > 0) {
        parts.append(counted(notDeleted, parts.isEmpty(), "non supprimé du serveur",
                             "non supprimés du serveur"));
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

void showStatus(StatusLine* status, const QString& text) {
    if (status) {
        status->setText(text);
    }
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
    const QString folder = known ? InboxDir : AccountDir + QLatin1Char('/') + FolderNames::Transit;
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
    const bool broken = run.broken;
    if (!ok) {
        ConsolePrintColor(MainConsole, ConsoleRed, "message non lu\n");
    } else if (run.stopped) {
        ConsolePrint(MainConsole, "réception arrêtée\n");
    }
    if (broken) {
        Pop3->abandon();
    } else if (QString error; !Pop3->disconnect(&error)) {
        if (Pop3->lastFailure().cause == TransferFailure::Cause::Refused) {
            // The server refused QUIT: the deletions are not carried out, and
            // the messages stay on the server for the next reception.
            ConsolePrintColor(MainConsole, ConsoleRed,
                              "fin de session refusée, les messages restent sur le serveur : %s\n",
                              qUtf8Printable(error));
            run.failures.append(
                QStringLiteral("Fin de session refusée par le serveur\nLes messages reçus restent "
                               "aussi sur le serveur ; la prochaine réception ne les enregistrera "
                               "pas deux fois (%1)")
                    .arg(error));
        } else {
            // Nobody refused anything: the server may well have carried out
            // the deletions. Every message was stored before QUIT either way.
            ConsolePrintColor(MainConsole, ConsoleRed, "pas de réponse à la fin de session : %s\n",
                              qUtf8Printable(error));
            run.failures.append(
                QStringLiteral("Fin de session sans réponse du serveur\nLa connexion a été coupée "
                               "avant la réponse du serveur à la fin de session. Tous les messages "
                               "reçus sont enregistrés ; s'ils sont encore sur le serveur, la "
                               "prochaine réception ne les enregistrera pas deux fois (%1)")
                    .arg(error));
        }
        ok = false;
    } else {
        run.forgetMessagesGone();
    }
    for (const QString& failure : std::as_const(run.failures)) {
        ui->showMessage(failure, ReceptionCaption, UserInterface::Icon::Error);
    }
    if (run.notDeleted > 0) {
        ui->showMessage(run.notDeleted == 1
                            ? QStringLiteral("1 message n'a pas pu être supprimé du serveur.")
                            : QStringLiteral("%1 messages n'ont pas pu être supprimés du serveur.")
                                  .arg(run.notDeleted),
                        ReceptionCaption, UserInterface::Icon::Warning);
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
        receptionSummary(run.received, run.rejected, run.undelivered + run.leftOnServer,
                         run.notDeleted, Redirection.isEmpty());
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
    const QString folder = AccountDir + QLatin1Char('/') + FolderNames::Transit;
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
            Store.remove(FolderNames::Transit, file.chopped(4));
        }
        if (steps) {
            steps->setPosition(p);
        }
        ++k;
    }
}
