// Listing a folder: the cost of loading the header of every message file,
// against the floor of merely opening each file and reading its header bytes.
//
//   ListingBench [count...]     (default: 10000 50000)
//
// For each count, a temporary folder of that many message files of about
// 3 KB (one in 1000 with a 2 MB attachment) is written through
// MailMessage::saveToFile. Nothing is dropped from the OS cache: every step
// runs warm, after one untimed pass over the files.
//
// Each measured step is a function taking the folder and returning a
// StepResult; a new step (listing through the account's folder view, say) is
// one more function added to the list in runSteps().

#include "mail/MailMessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

struct Folder {
    QString path;
    QStringList files; // full paths, in name order
};

struct StepResult {
    QString name;
    qint64 messages = 0;
    double seconds = 0;
    // Growth of the resident set across the step, -1 when not measured.
    qint64 residentGrowth = -1;
    qint64 peakGrowth = -1;
    qint64 checksum = 0; // keeps the compiler from dropping the work
};

// VmRSS and VmHWM of this process, in bytes.
struct Memory {
    qint64 resident = 0;
    qint64 peak = 0;
};

Memory currentMemory() {
    Memory memory;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return memory;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        const auto kilobytes = [&line]() {
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong() *
                   1024;
        };
        if (line.startsWith("VmRSS:")) {
            memory.resident = kilobytes();
        } else if (line.startsWith("VmHWM:")) {
            memory.peak = kilobytes();
        }
    }
    return memory;
}

// ---------------------------------------------------------------- the folder

const char* const names[] = {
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

MailMessage generatedMessage(int index) {
    MailMessage message;
    const QString name = QString::fromUtf8(names[index % 10]);
    message.from = {name,
                    QStringLiteral("expediteur%1@exemple%2.fr").arg(index % 97).arg(index % 7)};
    message.to.append({QStringLiteral("Moi"), QStringLiteral("moi@exemple.fr")});
    if (index % 3 == 0) {
        message.cc.append({QString::fromUtf8(names[(index + 3) % 10]),
                           QStringLiteral("copie%1@exemple.fr").arg(index % 13)});
    }
    message.subject = QString::fromUtf8(subjects[index % 10]) + QStringLiteral(" #%1").arg(index);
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
    if (index % 1000 == 999) {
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

bool generateFolder(const QString& path, int count, Folder* folder) {
    folder->path = path;
    folder->files.clear();
    for (int i = 0; i < count; ++i) {
        const QString file = path + QStringLiteral("/%1.msg").arg(i, 8, 10, QLatin1Char('0'));
        QString error;
        if (!generatedMessage(i).saveToFile(file, &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(file), qPrintable(error));
            return false;
        }
        folder->files.append(file);
    }
    return true;
}

// ---------------------------------------------------------------- the steps

// Opens a file and reads it in 4 KB chunks until the first empty line;
// returns the number of header bytes.
qint64 readHeaderBytes(const QByteArray& path, char* buffer, qsizetype capacity) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    qsizetype used = 0;
    qint64 headerBytes = -1;
    while (headerBytes < 0 && used + 4096 <= capacity) {
        const ssize_t count = ::read(fd, buffer + used, 4096);
        if (count <= 0) {
            break;
        }
        // An empty line may straddle the previous chunk.
        const qsizetype from = used >= 3 ? used - 3 : 0;
        used += count;
        for (qsizetype i = from; i + 1 < used; ++i) {
            if (buffer[i] == '\n' &&
                (buffer[i + 1] == '\n' ||
                 (buffer[i + 1] == '\r' && i + 2 < used && buffer[i + 2] == '\n'))) {
                headerBytes = i + 1;
                break;
            }
        }
    }
    ::close(fd);
    return headerBytes < 0 ? used : headerBytes;
}

StepResult measureHeaderFloor(const Folder& folder) {
    StepResult result;
    result.name = QStringLiteral("floor: open + read header bytes");
    std::vector<QByteArray> paths;
    paths.reserve(size_t(folder.files.size()));
    for (const QString& file : folder.files) {
        paths.push_back(QFile::encodeName(file));
    }
    std::vector<char> buffer(1024 * 1024);
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray& path : paths) {
        result.checksum += readHeaderBytes(path, buffer.data(), qsizetype(buffer.size()));
    }
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    result.messages = qint64(paths.size());
    return result;
}

StepResult measureHeaderOnlyListing(const Folder& folder) {
    StepResult result;
    result.name = QStringLiteral("MailMessage::loadFromFile(headerOnly)");
    const Memory before = currentMemory();
    QElapsedTimer timer;
    timer.start();
    // Kept alive, as the message list keeps them.
    std::vector<MailMessage> messages(size_t(folder.files.size()));
    for (qsizetype i = 0; i < folder.files.size(); ++i) {
        MailMessage& message = messages[size_t(i)];
        if (message.loadFromFile(folder.files[i], true)) {
            result.checksum += message.subject.size() + message.from.address.size() +
                               message.from.name.size() + message.date.date().day() +
                               message.messageId.size() + message.to.count();
        }
    }
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    const Memory after = currentMemory();
    result.messages = qint64(messages.size());
    result.residentGrowth = after.resident - before.resident;
    result.peakGrowth = after.peak - before.peak;
    return result;
}

void printStep(const StepResult& step, const StepResult& floor) {
    std::printf("  %-44s %9.0f msg/s  %7.2f us/msg  x%.2f of the floor", qPrintable(step.name),
                double(step.messages) / step.seconds, step.seconds * 1e6 / double(step.messages),
                step.seconds / floor.seconds);
    if (step.residentGrowth >= 0) {
        std::printf("  RSS +%.0f B/msg (peak +%.0f B/msg)",
                    double(step.residentGrowth) / double(step.messages),
                    double(step.peakGrowth) / double(step.messages));
    }
    std::printf("\n");
}

void runSteps(const Folder& folder) {
    // Untimed: brings files, directory entries and inodes into the caches.
    measureHeaderFloor(folder);
    const StepResult floor = measureHeaderFloor(folder);
    printStep(floor, floor);
    const std::vector<std::function<StepResult(const Folder&)>> steps = {
        measureHeaderOnlyListing,
    };
    for (const auto& step : steps) {
        printStep(step(folder), floor);
    }
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QList<int> counts;
    for (const QString& argument : application.arguments().mid(1)) {
        bool ok = false;
        const int count = argument.toInt(&ok);
        if (!ok || count <= 0) {
            std::fprintf(stderr, "usage: ListingBench [count...]\n");
            return 2;
        }
        counts.append(count);
    }
    if (counts.isEmpty()) {
        counts = {10000, 50000};
    }
    std::printf("sizeof(MailMessage) = %zu bytes; all steps run with warm caches\n",
                sizeof(MailMessage));
    for (int count : counts) {
        QTemporaryDir directory;
        if (!directory.isValid()) {
            std::fprintf(stderr, "cannot create a temporary directory\n");
            return 1;
        }
        Folder folder;
        QElapsedTimer timer;
        timer.start();
        if (!generateFolder(directory.path(), count, &folder)) {
            return 1;
        }
        std::printf("%d messages (written in %.1f s):\n", count, double(timer.elapsed()) / 1000);
        runSteps(folder);
    }
    return 0;
}
