// The account object's transfers: the work callbacks shared by both clients,
// sending, and the redirect of mail from unknown senders. The reception is in
// TCompteReception.cpp.

#include "account/TCompte.h"
#include "console/TConsole.h"
#include "mime/MailMessage.h"
#include "net/TransferObserver.h"
#include "platform/DateText.h"
#include "platform/ProgressIndicator.h"
#include "platform/UserInterface.h"
#include "smtp/SmtpSubmission.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <optional>

namespace {

const QString SendCaption = QStringLiteral("Envoie des messages");
// The first line of the box of a send the server refused or broke off; its
// cause follows on the second.
const QString NotSentBox = QStringLiteral("Message non envoyé");
const QString MaybeSentBox =
    QStringLiteral("Le message a peut-être été envoyé : la connexion a été "
                   "coupée avant la réponse du serveur.");

// The callbacks the clients report to, forwarded to the account object.
class AccountTransferObserver : public TransferObserver {
public:
    explicit AccountTransferObserver(TCompte* owner) : account(owner) {}
    void workBegin(qint64 expected) override { account->OnTransferWorkBegin(expected); }
    bool work(qint64 countSoFar) override { return account->OnTransferWork(countSoFar); }
    void workEnd() override { account->OnTransferWorkEnd(); }

private:
    TCompte* account;
};

void printProtocolLine(TConsole& console, const QString& line, bool outgoing) {
    ConsolePrint(console, "%s %s\n", outgoing ? ">" : "<", qUtf8Printable(line));
}

QString htmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Makes one call of the transport and waits for its answer in an event loop
// of its own, so that the window keeps painting and answering (a click on
// "Arrêt" among the rest) however long the server takes.
bool awaitAnswer(SubmissionTransport& transport,
                 const std::function<void(SubmissionTransport::Done done)>& call, QString* error) {
    QEventLoop loop;
    std::optional<bool> answer;
    call([&](bool ok, const QString& text) {
        answer = ok;
        *error = text;
        loop.quit();
    });
    if (!answer) {
        loop.exec();
    }
    if (!answer) {
        // Every event loop of the thread was told to end, as when the program
        // quits: the call is stopped, and its answer still awaited.
        transport.stop();
        while (!answer) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    return *answer;
}

void awaitDisconnection(SubmissionTransport& transport) {
    QString ignored;
    awaitAnswer(
        transport, [&transport](SubmissionTransport::Done done) { transport.disconnect(done); },
        &ignored);
}

} // namespace

void TCompte::bindClients() {
    if (!callbacks) {
        callbacks = std::make_unique<AccountTransferObserver>(this);
    }
    Pop3->setObserver(callbacks.get());
    Smtp->setObserver(callbacks.get());
    const auto print = [this](const QString& line, bool outgoing) {
        printProtocolLine(MainConsole, line, outgoing);
    };
    Pop3->onProtocolLine = print;
    Smtp->onProtocolLine = print;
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

void TCompte::setSubmissionFactory(std::function<std::unique_ptr<SubmissionTransport>()> factory) {
    submissionFactory = std::move(factory);
    renewSubmission();
}

void TCompte::renewSubmission() {
    const SubmissionSettings settings = *Smtp;
    Smtp = submissionFactory ? submissionFactory() : std::make_unique<SmtpSubmission>();
    static_cast<SubmissionSettings&>(*Smtp) = settings;
    bindClients();
}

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
    return !bytes.isEmpty() && awaitAnswer(
                                   *Smtp,
                                   [&](SubmissionTransport::Done done) {
                                       Smtp->send(bytes, message.from.address, recipients, done);
                                   },
                                   error);
}

TCompte::SendResult TCompte::SendMessageNow(const MailMessage& message, bool saveToSent,
                                            qint64 size) {
    StopRequested = false;
    if (FileProgress) {
        FileProgress->setMaximum(int(quint32(size)));
    }
    // The bar goes back to empty however the send ends.
    const auto emptyBar = qScopeGuard([this] {
        if (FileProgress) {
            FileProgress->setPosition(0);
        }
    });
    QString error;
    if (!Smtp->connected()) {
        ConsolePrint(MainConsole, "connection\n");
        if (!awaitAnswer(
                *Smtp, [this](SubmissionTransport::Done done) { Smtp->connect(done); }, &error)) {
            ui->showMessage(TransferFailure::orReason(Smtp->failure(), error)
                                .box(QStringLiteral("Connexion impossible")),
                            SendCaption, UserInterface::Icon::Error);
            ConsolePrintColor(MainConsole, ConsoleRed, "Connexion impossible\n");
            return SendResult::NotSent;
        }
    }

    if (!transmit(message, &error)) {
        if (Smtp->failure().cause == TransferFailure::Cause::Unconfirmed) {
            return keepUnconfirmed(message, error);
        }
        // A stop says only that; any other failure its cause.
        ui->showMessage(StopRequested
                            ? error
                            : TransferFailure::orReason(Smtp->failure(), error).box(NotSentBox),
                        SendCaption, UserInterface::Icon::Error);
        if (StopRequested) {
            ConsolePrint(MainConsole, "abort demandé\n");
            // The aborted session may be in any state: a fresh client, with
            // the same settings, serves the next send.
            renewSubmission();
            return SendResult::NotSent;
        }
        ConsolePrint(MainConsole, "erreur envoi\n");
        awaitDisconnection(*Smtp);
        return SendResult::NotSent;
    }
    SendResult result = SendResult::Sent;
    if (saveToSent) {
        MailMessage copy = message;
        if (SaveMessage(FolderNames::Sent, copy, &error) > 0) {
            ConsolePrint(MainConsole, "enregistrement dans les envoyés\n");
        } else {
            ui->showMessage(QStringLiteral("Message envoyé, mais la copie n'a pas pu être "
                                           "enregistrée dans Envoyés : ") +
                                error,
                            SendCaption, UserInterface::Icon::Warning);
            result = SendResult::SentNotFiled;
        }
    }
    awaitDisconnection(*Smtp);
    return result;
}

// Sending it again could deliver it twice, and saying it was not sent would
// invite that: the user is told, and the message waits in "Brouillons" for
// the user to send it again or not.
TCompte::SendResult TCompte::keepUnconfirmed(const MailMessage& message, const QString& error) {
    ConsolePrintColor(MainConsole, ConsoleRed, "envoi non confirmé : %s\n", qUtf8Printable(error));
    ui->showMessage(MaybeSentBox, SendCaption, UserInterface::Icon::Warning);
    MailMessage copy = message;
    QString reason;
    const bool kept = SaveMessage(FolderNames::Drafts, copy, &reason) > 0;
    if (kept) {
        ConsolePrint(MainConsole, "enregistrement dans les brouillons\n");
    } else {
        ui->showMessage(QStringLiteral("Le message n'a pas pu être enregistré dans ") +
                            FolderNames::Drafts + QStringLiteral(" : ") + reason,
                        SendCaption, UserInterface::Icon::Error);
    }
    awaitDisconnection(*Smtp);
    // Without the draft, the caller's copy (the window's, a forward's file in
    // "Transit") is the only one left: it must not be let go.
    return kept ? SendResult::MaybeSent : SendResult::NotSent;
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
