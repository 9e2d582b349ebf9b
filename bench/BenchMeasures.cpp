/*
 * Builds test messages from an index alone and reads the figures that the timed programs compare.
 * The functions share no mutable state and need no order of calls. The processor time is a running
 * total, so a step is measured by subtracting two readings.
 */
#include "BenchMeasures.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace BenchMeasures {

namespace {

// Ten UTF-8 entries, to match the index % 10 below; one is empty and one holds a comma.
const char* const senderNames[] = {
    "Jean Dupont", "Élodie Crépin",  "Dupont, Marie",   "Zoé Lefèvre", "",
    "Paul O'Neil", "Service client", "François Müller", "J. Martin",   "Ana García",
};
const char* const subjects[] = {
    "Réunion de lundi",
    "Compte rendu du comité",
    "Re: facture n° 2024-117",
    "Votre commande a été expédiée",
    "Weekly status",
    "Fwd: photos de l'été",
    "Invitation : déjeuner vendredi",
    "Question about the API",
    "Rappel",
    "Hello",
};

} // namespace

// No clock or random source is used, so an index gives the same field values on each run. A
// negative index would read before the tables.
MailMessage generatedMessage(int index, bool withAttachments) {
    MailMessage message;
    const QString name = QString::fromUtf8(senderNames[index % 10]);
    message.from = {name,
                    QStringLiteral("expediteur%1@exemple%2.fr").arg(index % 97).arg(index % 7)};
    message.to.append({QStringLiteral("Moi"), QStringLiteral("moi@exemple.fr")});
    if (index % 3 == 0) {
        message.cc.append({QString::fromUtf8(senderNames[(index + 3) % 10]),
                           QStringLiteral("copie%1@exemple.fr").arg(index % 13)});
    }
    message.subject = QString::fromUtf8(subjects[index % 10]) + QStringLiteral(" #%1").arg(index);
    // The qint64 keeps the product from overflowing an int past index 271181. Index 1 gives
    // 10:11:59 on the first day; index 39824 wraps round to 6256 seconds after the start.
    message.date = QDateTime(QDate(2015, 1, 1), QTime(8, 0))
                       .addSecs(qint64(index) * 7919 % (10LL * 365 * 24 * 3600));
    message.messageId = QStringLiteral("%1.%2@bench.exemple.fr").arg(index).arg(index * 31 % 1000);
    QStringList body;
    for (int line = 0; line < 36; ++line) {
        body.append(QStringLiteral("Ligne %1 du message %2 : un texte ordinaire, sans rien de "
                                   "particulier.")
                        .arg(line)
                        .arg(index));
    }
    // Index 999 is the first to match, so a smaller set has no attachment. The text then goes into
    // the first part instead of message.body.
    if (withAttachments && index % 1000 == 999) {
        message.contentType = QStringLiteral("multipart/mixed");
        MessagePart text;
        text.contentType = QStringLiteral("text/plain");
        text.lines = body;
        MessagePart file;
        file.kind = MessagePartKind::Attachment;
        file.contentType = QStringLiteral("application/octet-stream");
        file.fileName = QStringLiteral("archive-%1.bin").arg(index);
        file.data.resize(2 * 1024 * 1024);
        for (qsizetype i = 0; i < file.data.size(); ++i) {
            file.data[i] = char((i * 131 + index) & 0xff);
        }
        message.parts = {text, file};
    } else {
        message.body = body;
    }
    return message;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 statusBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return 0;
    }
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name)) {
            // "VmRSS: 1234 kB" gives 1234 * 1024 = 1263616. The field must include its colon, or
            // the number would not parse.
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return 0;
}

qint64 readHeaderBytes(const QByteArray& path, char* buffer, qsizetype capacity) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    qsizetype used = 0;
    qint64 headerBytes = -1;
    // A read needs room for a full 4096 bytes, so a smaller capacity reads nothing.
    while (headerBytes < 0 && used + 4096 <= capacity) {
        const ssize_t count = ::read(fd, buffer + used, 4096);
        if (count <= 0) {
            break;
        }
        // An empty line may straddle the previous chunk.
        const qsizetype from = used >= 3 ? used - 3 : 0;
        used += count;
        // A line feed at offset 4095 with CR LF in the next chunk is missed at first, then found
        // as the scan restarts at 4093.
        for (qsizetype i = from; i + 1 < used; ++i) {
            if (buffer[i] == '\n' &&
                (buffer[i + 1] == '\n' ||
                 (buffer[i + 1] == '\r' && i + 2 < used && buffer[i + 2] == '\n'))) {
                // Counts the line feed ending the last header but not the empty line.
                headerBytes = i + 1;
                break;
            }
        }
    }
    ::close(fd);
    return headerBytes < 0 ? used : headerBytes;
}

} // namespace BenchMeasures
