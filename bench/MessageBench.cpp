// The message window's core, timed: opening a stored message (the bounded
// load and the extraction of its attachments into the window's temporary
// folder) and building and saving an outgoing one.
//
//   MessageBench [--dir DIR]
//
// Cases, each on files written beforehand into a temporary store (in the
// system's temporary directory unless --dir says otherwise):
//   - open a message with a 20 MB attachment;
//   - open a message whose HTML shows 50 inline pictures of 100 KB each, and
//     take each picture's bytes as the window's picture requests would;
//   - open a 2 MB message of 285,699 empty parts (past the part limit),
//     and the same file through the model's own full load (MailMessage,
//     bounded the same way), as the reception's forward and the resend
//     from "Transit" read it;
//   - open a 2 MB message of 330,000 header fields;
//   - open a message whose HTML names 32,000 distinct remote pictures, and
//     one of the most HTML and pictures shown whole (HtmlBounds), through
//     to the window's document and its picture requests;
//   - build a message with a 10 MB attachment and a picture, and save it in
//     "Brouillons".
// Each case runs three times and the best round counts. Peak memory is the
// growth of the resident set's high-water mark over the round (reset before
// each one through /proc/self/clear_refs), against the message file's size.
// Targets: open < 0.5 s with a peak under 3 times the message's size (10
// times for the hostile message), build and save < 0.5 s.

#include "BenchMeasures.h"

#include "account/TervaneCore.h"
#include "addressbook/AddressBook.h"
#include "message/AttachmentExtractor.h"
#include "message/HtmlBounds.h"
#include "message/MessageComposer.h"
#include "message/MessageLoader.h"
#include "message/MessageTempFolder.h"
#include "message/gui/MessageDocument.h"
#include "mime/MailMessage.h"
#include "platform/UserInterface.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <malloc.h>

#include <cstdio>
#include <functional>

namespace {

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray jpegOfAbout(qsizetype size, int seed) {
    // Noise compresses badly: a picture of n pixels gives about n bytes.
    const int side = int(std::sqrt(double(size)));
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator generator(seed);
    for (int y = 0; y < side; ++y) {
        generator.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), side);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 50);
    return bytes;
}

MailMessage baseMessage(const QString& subject) {
    MailMessage message;
    message.messageId = subject + QStringLiteral("@bench.exemple.fr");
    message.from = {QStringLiteral("Ami"), QStringLiteral("ami@exemple.fr")};
    message.to.append({QStringLiteral("Moi"), QStringLiteral("moi@exemple.fr")});
    message.subject = subject;
    message.date = QDateTime(QDate(2026, 1, 5), QTime(9, 30));
    return message;
}

MessagePart textPart(const QString& type, const QString& text, int parent) {
    MessagePart part;
    part.contentType = type;
    part.lines = text.split(QLatin1Char('\n'));
    part.parentIndex = parent;
    return part;
}

MessagePart filePart(const QString& type, const QString& name, const QByteArray& data, int parent,
                     const QString& contentId = QString()) {
    MessagePart part;
    part.kind = MessagePartKind::Attachment;
    part.contentType = type;
    part.fileName = name;
    part.data = data;
    part.parentIndex = parent;
    part.contentId = contentId;
    part.transferEncoding = QStringLiteral("base64");
    return part;
}

MailMessage withLargeAttachment() {
    MailMessage message = baseMessage(QStringLiteral("gros"));
    message.contentType = QStringLiteral("multipart/mixed");
    message.parts = {
        textPart(QStringLiteral("text/plain"), QStringLiteral("Voici le fichier."), -1),
        filePart(QStringLiteral("application/octet-stream"), QStringLiteral("archive.bin"),
                 randomBytes(20 << 20), -1)};
    return message;
}

MailMessage withInlinePictures() {
    MailMessage message = baseMessage(QStringLiteral("images"));
    message.contentType = QStringLiteral("multipart/related");
    QString html = QStringLiteral("<html><body><p>Cinquante images :</p>");
    for (int i = 1; i <= 50; ++i) {
        html += QStringLiteral("<p><img src=\"cid:photo%1@x\"></p>\n").arg(i);
    }
    html += QStringLiteral("</body></html>");
    message.parts = {textPart(QStringLiteral("text/html"), html, -1)};
    for (int i = 1; i <= 50; ++i) {
        message.parts.append(
            filePart(QStringLiteral("image/jpeg"), QStringLiteral("photo%1.jpg").arg(i),
                     jpegOfAbout(100 * 1024, i), -1, QStringLiteral("<photo%1@x>").arg(i)));
    }
    return message;
}

// An HTML message from a stranger of pictures lines, each of its own remote
// source, padded to about size characters with paragraphs of text.
MailMessage withRemotePictures(const QString& subject, int pictures, qsizetype size) {
    MailMessage message = baseMessage(subject);
    message.from = {QStringLiteral("Inconnu"), QStringLiteral("inconnu@exemple.fr")};
    message.contentType = QStringLiteral("multipart/alternative");
    QString html = QStringLiteral("<html><body><table>");
    for (int i = 0; i < pictures; ++i) {
        html += QStringLiteral("<tr><td><img src=\"https://images.exemple.fr/%1.png\" alt=\"%1\">"
                               "</td></tr>\n")
                    .arg(i);
    }
    html += QStringLiteral("</table>");
    while (html.size() < size) {
        html += QStringLiteral("<p>Un paragraphe de la lettre, avec <b>quelques mots</b> de plus "
                               "et <a href=\"https://exemple.fr/\">un lien</a>.</p>\n");
    }
    html += QStringLiteral("</body></html>");
    message.parts = {textPart(QStringLiteral("text/html"), html, -1)};
    return message;
}

QByteArray fieldFlood() {
    QByteArray mime = "From: inconnu@exemple.fr\r\nSubject: champs\r\n";
    while (mime.size() < 2 * 1000 * 1000) {
        mime += "X: y\r\n";
    }
    return mime + "\r\nle texte\r\n";
}

QByteArray hostileMessage() {
    QByteArray mime = "From: inconnu@exemple.fr\r\nSubject: hostile\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    // Empty parts of 7 bytes each up to 2 MB: 285,699 of them after this header.
    while (mime.size() < 2 * 1000 * 1000) {
        mime += "--b\r\n\r\n";
    }
    return mime + "--b--\r\n";
}

struct Round {
    double seconds = 0;
    qint64 peakBytes = 0;
};

void resetPeak() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// The best of three rounds, by time; its peak is the largest seen.
Round measure(const std::function<void()>& work) {
    Round best;
    best.seconds = 1e9;
    for (int round = 0; round < 3; ++round) {
        resetPeak();
        const qint64 before = BenchMeasures::statusBytes("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        work();
        const double seconds = timer.nsecsElapsed() / 1e9;
        const qint64 peak = BenchMeasures::statusBytes("VmHWM:") - before;
        best.seconds = std::min(best.seconds, seconds);
        best.peakBytes = std::max(best.peakBytes, peak);
    }
    return best;
}

// memoryTarget 0: no target (printed for information; a reference row has
// neither target).
bool report(const char* name, qint64 size, const Round& round, double timeTarget,
            double memoryTarget, const QString& note = QString()) {
    const double ratio = double(round.peakBytes) / double(size);
    const bool met = timeTarget <= 0 ||
                     (round.seconds < timeTarget && (memoryTarget <= 0 || ratio < memoryTarget));
    std::printf("%-36s %9.2f MB %8.3f s %9.2f MB %7.2f x  %-8s %s\n", name, size / 1e6,
                round.seconds, round.peakBytes / 1e6, ratio,
                timeTarget <= 0 ? "" : (met ? "met" : "NOT MET"), qPrintable(note));
    return met;
}

struct Opened {
    int parts = 0;
    int attachments = 0;
    qint64 pictureBytes = 0;
    bool complete = true;

    QString note() const {
        return QStringLiteral("%1 parts%2, %3 attachments, %4 MB of pictures")
            .arg(parts)
            .arg(complete ? QString() : QStringLiteral(" (some left out)"))
            .arg(attachments)
            .arg(pictureBytes / 1e6, 0, 'f', 2);
    }
};

Opened openMessage(const QString& path, const QString& tempDir) {
    MailMessage message;
    MessageLoader::LoadReport loadReport;
    QString error;
    if (!MessageLoader::loadFile(path, message, &loadReport, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
    }
    MessageTempFolder folder(tempDir, TCompte::MessageKey(message));
    const auto extracted = AttachmentExtractor::extractAttachments(message, folder.path());
    Opened opened;
    opened.parts = int(message.parts.size());
    opened.complete = loadReport.complete() && !extracted.stoppedAtLimit;
    opened.attachments = int(extracted.attachments.size());
    const int text = MessageLoader::ChooseTextPart(message);
    if (text >= 0 && message.parts[text].contentType == QLatin1String("text/html")) {
        for (int i = 1; i <= 50; ++i) {
            if (auto picture =
                    MessageLoader::cidPicture(message, QStringLiteral("cid:photo%1@x").arg(i))) {
                opened.pictureBytes += picture->bytes.size();
            }
        }
    }
    return opened;
}

struct Shown {
    int pictures = 0;
    bool bounded = false;

    QString note() const {
        return QStringLiteral("%1 pictures asked for%2")
            .arg(pictures)
            .arg(bounded ? QStringLiteral(" (some left out)") : QString());
    }
};

// The opening as the message window does it, up to its document's picture
// requests.
Shown openHtml(const QString& path) {
    MailMessage message;
    MessageLoader::loadFile(path, message);
    const MessageLoader::ShownText text =
        MessageLoader::textToShow(message, MessageLoader::ChooseTextPart(message));
    MessageDocument document;
    document.setSourceMessage(&message);
    if (text.kind == MessageLoader::TextKind::Html) {
        document.setMessageHtml(text.text);
    }
    document.resolveAllPictures();
    Shown shown;
    shown.pictures = int(document.blockedSources().size());
    shown.bounded = text.htmlCut || text.picturesLeftOut;
    return shown;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString dir;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--dir" && i + 1 < argc) {
            dir = QString::fromLocal8Bit(argv[++i]);
        }
    }
    QTemporaryDir temporary(dir.isEmpty()
                                ? QDir::tempPath() + QStringLiteral("/MessageBench-XXXXXX")
                                : dir + QStringLiteral("/MessageBench-XXXXXX"));
    if (!temporary.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    SilentUserInterface ui;
    TervaneCore core(&ui, temporary.path());
    TCompte& account = core.Compte;
    account.Adresse = QStringLiteral("moi@exemple.fr");
    account.SetNomDuCompte(QStringLiteral("bench"));
    core.Carnet.appendRow(QStringLiteral("Ami"), QStringLiteral("ami@exemple.fr"));

    const QString large = account.MessagePath(FolderNames::Inbox, QStringLiteral("gros"));
    const QString pictures = account.MessagePath(FolderNames::Inbox, QStringLiteral("images"));
    const QString hostile = account.MessagePath(FolderNames::Inbox, QStringLiteral("hostile"));
    const QString fields = account.MessagePath(FolderNames::Inbox, QStringLiteral("champs"));
    withLargeAttachment().saveToFile(large);
    withInlinePictures().saveToFile(pictures);
    MailMessage::saveBytesToFile(hostileMessage(), hostile);
    MailMessage::saveBytesToFile(fieldFlood(), fields);
    const QString remote = account.MessagePath(FolderNames::Inbox, QStringLiteral("distantes"));
    const QString newsletter = account.MessagePath(FolderNames::Inbox, QStringLiteral("lettre"));
    withRemotePictures(QStringLiteral("distantes"), 32000, 0).saveToFile(remote);
    withRemotePictures(QStringLiteral("lettre"), HtmlBounds::DefaultMaxPictureSources,
                       HtmlBounds::DefaultMaxChars - 200)
        .saveToFile(newsletter);
    const QString attachment = temporary.path() + QStringLiteral("/fichier-10MB.bin");
    {
        QFile file(attachment);
        file.open(QIODevice::WriteOnly);
        file.write(randomBytes(10 << 20));
    }
    const PictureData inserted{jpegOfAbout(100 * 1024, 99), QStringLiteral("image/jpeg")};

    std::printf("%-36s %12s %10s %12s %9s\n", "case", "message", "time", "peak", "peak/size");
    bool met = true;
    Opened opened;
    Round round = measure([&] { opened = openMessage(large, account.TempDir); });
    met &= report("open, 20 MB attachment", QFileInfo(large).size(), round, 0.5, 3, opened.note());
    round = measure([&] { opened = openMessage(pictures, account.TempDir); });
    met &= report("open, 50 inline pictures", QFileInfo(pictures).size(), round, 0.5, 3,
                  opened.note());
    round = measure([&] { opened = openMessage(hostile, account.TempDir); });
    met &= report("open, 285,699 empty parts", QFileInfo(hostile).size(), round, 0.5, 10,
                  opened.note());
    // The same file read whole by the model alone, as the paths without a
    // window read it: bounded too, so held to the same target.
    int modelParts = 0;
    round = measure([&] {
        MailMessage message;
        message.loadFromFile(hostile, false);
        modelParts = int(message.parts.size());
    });
    met &= report("  (MailMessage full load)", QFileInfo(hostile).size(), round, 0.5, 10,
                  QStringLiteral("%1 parts").arg(modelParts));
    round = measure([&] { opened = openMessage(fields, account.TempDir); });
    met &= report("open, 330,000 header fields", QFileInfo(fields).size(), round, 0.5, 10,
                  opened.note());
    Shown shown;
    round = measure([&] { shown = openHtml(remote); });
    met &= report("open, 32,000 remote pictures", QFileInfo(remote).size(), round, 0.5, 0,
                  shown.note());
    round = measure([&] { shown = openHtml(newsletter); });
    met &= report("open, HTML at its bounds", QFileInfo(newsletter).size(), round, 0.5, 0,
                  shown.note());

    qint64 saved = 0;
    round = measure([&] {
        MessageTempFolder folder(account.TempDir, QStringLiteral("nouveau"));
        QTextDocument document;
        QTextCursor cursor(&document);
        for (int i = 0; i < 50; ++i) {
            cursor.insertText(QStringLiteral("Un paragraphe du message, avec quelques mots de "
                                             "plus pour remplir la ligne. "));
            cursor.insertBlock();
        }
        QTextImageFormat image;
        image.setName(QStringLiteral("cid:insere@x"));
        cursor.insertImage(image);
        MessageComposer::Input input;
        input.document = &document;
        input.texts = {QStringLiteral("Moi <moi@exemple.fr>"), QStringLiteral("Ami"), QString(),
                       QString(), QStringLiteral("Envoi")};
        input.attachments = {attachment};
        input.messageTempDir = folder.path();
        input.exportDir = folder.exportDir();
        input.accountAddress = account.Adresse;
        input.pictureFor = [&](const QString&) { return std::optional<PictureData>(inserted); };
        MailMessage message;
        MessageComposer::BuildMessage(message, input, core.Carnet, &ui);
        saved = account.SaveMessage(FolderNames::Drafts, message);
        account.DeleteMessageFile(FolderNames::Drafts, message.storeKey);
    });
    met &= report("build and save, 10 MB attachment", saved, round, 0.5, 0,
                  QStringLiteral("peak: no target"));
    return met ? 0 : 2;
}
