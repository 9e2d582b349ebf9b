// Receiving and sending against real local servers (Dovecot's POP3 and the
// test SMTP server), through the account object as the "Recevoir" command and
// the message window use it.
//
//   TransferBench                 the measurements below
//   TransferBench --serve SECONDS starts the servers with a small mailbox for
//                                 trying the program by hand, prints how to
//                                 reach them, and keeps them up that long
//
// Measured: 1,000 messages of about 3 KB and 100 with a 200 KB attachment
// received from Dovecot; 200 messages sent; one 10 MB message sent. Printed:
// messages per second, and this process's CPU time per message (user and
// system, from getrusage: the servers' own work is not in it). The 10 MB send
// also prints the growth of peak resident memory against the message size.

#include "BenchMeasures.h"
#include "RecordingMessageList.h"
#include "TestMailServers.h"

#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "addressbook/AddressBook.h"
#include "mime/MailMessage.h"
#include "platform/TimeZoneSetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>

namespace {

// The same pair is registered with the POP3 server in main, set on the account in openAccount,
// required by SMTP in serve and used as the mailbox name for deliveries. A change must reach all
// of these together, which sharing the constants ensures.
const QString User = QStringLiteral("bench");
const QString Password = QStringLiteral("bench-pw");

using BenchMeasures::cpuSeconds;

// VmHWM is a high-water mark: freeing memory does not lower it, and nothing in this benchmark
// resets it. A difference between two readings is therefore only the growth above the highest
// point reached earlier in the run, not the memory in use.
qint64 peakResident() {
    return BenchMeasures::statusBytes("VmHWM:");
}

QByteArray textMail(int number, const QByteArray& from) {
    QByteArray body;
    // Whole lines are added until the body reaches 2700 bytes, so it overshoots a little. For
    // number 0 a line is 59 bytes with its CRLF, which gives 46 lines and 2714 bytes.
    while (body.size() < 2700) {
        body += "Ligne de texte du message numero " + QByteArray::number(number) +
                " pour remplir le corps.\r\n";
    }
    // Five header lines and one blank line come before the body. measureSending relies on that
    // count when it strips them, so adding a header here means changing its mid(6) too. The number
    // in the Message-ID keeps the messages of a batch distinct.
    return "From: " + from + "\r\nTo: bench@example.org\r\nSubject: message " +
           QByteArray::number(number) + "\r\nMessage-ID: <bench" + QByteArray::number(number) +
           ".x@example.net>\r\nDate: Sat, 08 May 2010 07:39:59 +0000\r\n\r\n" + body;
}

QByteArray attachmentMail(int number) {
    // 150 KB is a multiple of three bytes, so 153,600 bytes encode to exactly 204,800 characters
    // without padding: the 200 KB attachment of the printed title.
    QByteArray encoded = QByteArray(150 * 1024, 'z').toBase64();
    QByteArray lines;
    // mid() stops at the end of the data, so the last line is simply shorter: 2,694 lines of 76
    // characters, then one of 56.
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        lines += encoded.mid(i, 76) + "\r\n";
    }
    // A one-letter boundary is enough because the base64 alphabet has no hyphen, so no encoded
    // line can be taken for a "--b" delimiter.
    return "From: Alice <alice@example.net>\r\nTo: bench@example.org\r\nSubject: piece " +
           QByteArray::number(number) + "\r\nMessage-ID: <piece" + QByteArray::number(number) +
           ".x@example.net>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
           "boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nVoir la piece.\r\n"
           "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"p.bin\"\r\n\r\n" +
           lines + "--b--\r\n";
}

// Declaration order matters: members are destroyed in reverse, so the core goes first, while the
// book and grid its account points to still exist, and the temporary folder is removed last. Those
// pointers are also why an Account is filled in place by reference.
struct Account {
    QTemporaryDir root;
    AddressBook book;
    RecordingMessageList grid;
    std::unique_ptr<TervaneCore> core;
};

void openAccount(Account& account, const TestMailServers& servers) {
    account.core = std::make_unique<TervaneCore>(nullptr, account.root.path());
    TCompte& compte = account.core->Compte;
    compte.Adresse = QStringLiteral("bench@example.org");
    compte.Password = Password;
    compte.SetNomDuCompte(User);
    compte.SetServeurPop3(TestMailServers::host() + ':' + QString::number(servers.pop3Port()));
    compte.SetServeurSmtp(TestMailServers::host() + ':' + QString::number(servers.smtpPort()));
    // The measured runs talk to an SMTP server on which setSmtpAuth was not called; only serve()
    // turns authentication on.
    compte.SetAuthentification(0);
    account.book.appendRow(QStringLiteral("Tous"), QStringLiteral("*"));
    compte.Carnet = &account.book;
    compte.MessageGrid = &account.grid;
    // This comes last because the listing needs the account's name to find the folder and the grid
    // to fill. The root is a new temporary folder, so each measurement starts without messages
    // from the one before.
    compte.ShowFolder(FolderNames::Inbox);
}

// Both times are totals in seconds. A count of zero does not stop the program, since the divisions
// are in floating point: the rate prints as 0 and the CPU figure as inf or nan.
void report(const char* what, int messages, double wall, double cpu) {
    std::printf("  %-46s %6d msg  %8.1f msg/s  CPU %.3f ms/msg\n", what, messages,
                double(messages) / wall, cpu * 1000 / double(messages));
}

// Stops at the first refusal, leaving the messages already delivered in the mailbox.
bool deliverAll(TestMailServers& servers, const QList<QByteArray>& messages) {
    QString error;
    for (const QByteArray& message : messages) {
        if (!servers.deliver(User, message, &error)) {
            std::fprintf(stderr, "deliver: %s\n", qPrintable(error));
            return false;
        }
    }
    return true;
}

void measureReception(TestMailServers& servers, const char* what, const QList<QByteArray>& mails) {
    // Empties what an earlier batch may have left waiting, so that the count and the times belong
    // to this batch alone.
    servers.clearMailbox(User);
    if (!deliverAll(servers, mails)) {
        return;
    }
    Account account;
    // Delivery and account opening are finished before the timer starts, so only the reception is
    // timed.
    openAccount(account, servers);
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    // The rate is worked out from the number the account says it received, not from the number
    // delivered.
    const int count = account.core->Compte.ReceiveMessages(nullptr, nullptr);
    report(what, count, double(timer.nsecsElapsed()) / 1e9, cpuSeconds() - cpu);
}

MailMessage outgoing(int number, const QByteArray& body) {
    MailMessage message;
    message.from = MailAddress::fromText(QStringLiteral("Bench <bench@example.org>"));
    message.to.setText(QStringLiteral("Paul <paul@example.net>"));
    message.subject = QStringLiteral("envoi %1").arg(number);
    message.messageId = QStringLiteral("envoi%1@example.org").arg(number);
    message.date = QDateTime::currentDateTime();
    // A body ending in CRLF gives a last, empty line.
    message.body = QString::fromUtf8(body).split(QStringLiteral("\r\n"));
    return message;
}

void measureSending(TestMailServers& servers) {
    servers.clearReceived();
    Account account;
    openAccount(account, servers);
    // Drops the five headers and the blank line of textMail. Splitting on LF alone leaves each CR
    // in place, so joining with LF restores the CRLF pairs that outgoing() splits on.
    const QByteArray body = textMail(0, "x").split('\n').mid(6).join('\n');
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    int sent = 0;
    for (int i = 0; i < 200; ++i) {
        // Only sends reported as Sent are counted, while the time covers all 200 attempts and the
        // building of each message.
        sent += account.core->Compte.SendMessage(outgoing(i, body), true, 3000) ==
                        TCompte::SendResult::Sent
                    ? 1
                    : 0;
    }
    report("200 messages of 3 KB sent, filed in Envoyés", sent, double(timer.nsecsElapsed()) / 1e9,
           cpuSeconds() - cpu);

    // Number 999 lies outside the 0 to 199 of the loop above, so the Message-ID is not repeated.
    MailMessage big = outgoing(999, "Voir la piece jointe.");
    MessagePart text;
    text.kind = MessagePartKind::Text;
    text.contentType = QStringLiteral("text/plain");
    text.lines = {QStringLiteral("Voir la piece jointe.")};
    // Attachments of the message window come from files, read when the
    // message is written.
    const QString bigFile = account.root.filePath(QStringLiteral("gros.bin"));
    QFile content(bigFile);
    if (!content.open(QIODevice::WriteOnly) ||
        content.write(QByteArray(10 * 1024 * 1024, 'q')) != 10 * 1024 * 1024) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(bigFile));
        return;
    }
    // Closing flushes what QFile still buffers, so the send, which opens the file by its path,
    // finds all 10 MB.
    content.close();
    MessagePart file;
    file.kind = MessagePartKind::Attachment;
    file.contentType = QStringLiteral("application/octet-stream");
    file.fileName = QStringLiteral("gros.bin");
    file.sourceFile = bigFile;
    big.contentType = QStringLiteral("multipart/mixed");
    big.parts = {text, file};
    // Read after the file is written, so that preparing the content is not counted as growth
    // caused by the send.
    const qint64 peakBefore = peakResident();
    timer.restart();
    const double bigCpu = cpuSeconds();
    const bool ok =
        account.core->Compte.SendMessage(big, false, 14 * 1024 * 1024) == TCompte::SendResult::Sent;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // The MB/s figure counts the 10 MB of the file, not the larger encoded size.
    std::printf("  10 MB attachment sent: %s in %.2f s (%.1f MB/s), CPU %.0f ms, peak RSS +%.1f MB "
                "(the encoded message is 13.7 MB)\n",
                ok ? "ok" : "FAILED", seconds, 10.0 / seconds, (cpuSeconds() - bigCpu) * 1000,
                double(peakResident() - peakBefore) / 1024 / 1024);
}

int serve(TestMailServers& servers, int seconds) {
    const QByteArray mails[] = {
        textMail(1, "Alice <alice@example.net>"),   textMail(2, "Bob <bob@example.net>"),
        textMail(3, "Promo <promo@spam.example>"),  textMail(4, "Alice <alice@example.net>"),
        textMail(5, "Inconnu <qui@example.com>"),   textMail(6, "Bob <bob@example.net>"),
        textMail(7, "Promo <promo@spam.example>"),  textMail(8, "Alice <alice@example.net>"),
        textMail(9, "Lettre <news@liste.example>"), textMail(10, "Bob <bob@example.net>")};
    deliverAll(servers, QList<QByteArray>(std::begin(mails), std::end(mails)));
    // As providers do, the SMTP server takes mail only from the account.
    if (!servers.setSmtpAuth(User, Password)) {
        std::fprintf(stderr, "cannot restart the SMTP server with authentication\n");
        return 1;
    }
    // Printed after the SMTP restart, so the ports shown are those in force from then on. The
    // number waiting is asked of the server rather than taken from the list.
    std::printf("POP3 %s:%d and SMTP %s:%d, account \"%s\" password \"%s\": %d messages "
                "waiting (senders alice@ and bob@example.net are the known ones).\n",
                qPrintable(TestMailServers::host()), servers.pop3Port(),
                qPrintable(TestMailServers::host()), servers.smtpPort(), qPrintable(User),
                qPrintable(Password), servers.waitingCount(User));
    std::printf("TLS from the first byte: POP3 port %d, SMTP port %d; STLS and STARTTLS on the "
                "plain ports. Their authority (for SSL_CERT_FILE): %s\n",
                servers.pop3TlsPort(), servers.smtpTlsPort(), qPrintable(servers.authorityFile()));
    std::printf("Server files (logs, what SMTP received): %s\n", qPrintable(servers.directory()));
    // The process sleeps next. When stdout is a pipe or a file it is block buffered, and without
    // this flush the connection details would appear only at exit.
    std::fflush(stdout);
    QThread::sleep(static_cast<unsigned long>(seconds));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    TimeZoneSetup::pinSystemZone();
    // Must precede the QGuiApplication, which chooses its platform plugin when constructed. A
    // value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    TestMailServers servers;
    // The user is registered before start(), so the POP3 server knows the account from the
    // beginning.
    servers.addPop3User(User, Password);
    QString error;
    if (!servers.start(&error)) {
        std::fprintf(stderr, "cannot start the servers: %s\n", qPrintable(error));
        return 1;
    }
    const QStringList arguments = application.arguments();
    // The size of 3 includes the program name. Any other form of arguments falls through to the
    // measurements.
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--serve")) {
        // toInt() gives 0 for text that is not a number, and serve() then returns without waiting.
        return serve(servers, arguments[2].toInt());
    }
    // Both batches are built before anything is timed and stay in memory to the end, so they are
    // part of the resident set during the sends too.
    QList<QByteArray> texts;
    for (int i = 0; i < 1000; ++i) {
        texts.append(textMail(i, "Alice <alice@example.net>"));
    }
    QList<QByteArray> attachments;
    for (int i = 0; i < 100; ++i) {
        attachments.append(attachmentMail(i));
    }
    std::printf("local Dovecot and SMTP server, warm:\n");
    measureReception(servers, "1,000 messages of 3 KB received", texts);
    measureReception(servers, "100 messages with a 200 KB attachment received", attachments);
    measureSending(servers);
    return 0;
}
