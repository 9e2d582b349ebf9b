// Listing a folder: the cost of loading the header of every message file,
// against the floor of merely opening each file and reading its header bytes.
//
//   ListingBench [--keep DIR] [count...]     (default: 10000 50000)
//
// --keep writes the folders under DIR/<count> and reuses them on later runs.
//
// For each count, a temporary folder of that many message files of about
// 3 KB (one in 1000 with a 2 MB attachment) is written through
// MailMessage::saveToFile. Nothing is dropped from the OS cache: every step
// runs warm, after one untimed pass over the files.
//
// The program pins its time zone at start (TimeZoneSetup), and so does this
// benchmark: run it with TZ= (empty) set to see the cost without that.
//
// The folder is an account's inbox, its files named after their message key
// as the store names them, so that the account's own listing (ShowFolder into
// the message list model) is measured on the same files. After the listing,
// the list is sorted by date and by subject, each way.
//
// Each measured step is a function taking the folder and returning a
// StepResult, added to the list in runSteps().

#include "BenchMeasures.h"

#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "account/gui/MessageGridModel.h"
#include "mime/MailMessage.h"
#include "platform/TimeZoneSetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Folder {
    QString storeRoot;
    QString path;      // <storeRoot>/bench/Réception
    QStringList files; // full paths, in name order
};

const QString AccountName = QStringLiteral("bench");

struct StepResult {
    QString name;
    qint64 messages = 0;
    double seconds = 0;
    // Growth of the resident set across the step, -1 when not measured.
    qint64 residentGrowth = -1;
    qint64 peakGrowth = -1;
    qint64 heapGrowth = -1;
    qint64 checksum = 0; // keeps the compiler from dropping the work
};

// VmRSS and VmHWM of this process, and the heap bytes in use, in bytes.
struct Memory {
    qint64 resident = 0;
    qint64 peak = 0;
    qint64 heap = 0;
};

Memory currentMemory() {
    Memory memory;
    memory.heap = qint64(mallinfo2().uordblks);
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

bool generateFolder(const QString& storeRoot, int count, Folder* folder) {
    folder->storeRoot = storeRoot;
    folder->path =
        storeRoot + QLatin1Char('/') + AccountName + QLatin1Char('/') + FolderNames::Inbox;
    folder->files.clear();
    QDir().mkpath(folder->path);
    for (int i = 0; i < count; ++i) {
        const MailMessage message = BenchMeasures::generatedMessage(i, true);
        const QString file =
            folder->path + QLatin1Char('/') + TCompte::MessageKey(message) + QStringLiteral(".eml");
        QString error;
        if (!message.saveToFile(file, &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(file), qPrintable(error));
            return false;
        }
        folder->files.append(file);
    }
    folder->files.sort();
    return true;
}

// A folder kept from an earlier run, when it holds the expected count.
bool reuseFolder(const QString& storeRoot, int count, Folder* folder) {
    folder->storeRoot = storeRoot;
    folder->path =
        storeRoot + QLatin1Char('/') + AccountName + QLatin1Char('/') + FolderNames::Inbox;
    folder->files.clear();
    const QStringList fileNames =
        QDir(folder->path).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    if (fileNames.size() != count) {
        return false;
    }
    for (const QString& name : fileNames) {
        folder->files.append(folder->path + QLatin1Char('/') + name);
    }
    return true;
}

// ---------------------------------------------------------------- the steps

StepResult measureHeaderFloor(const Folder& folder) {
    StepResult result;
    result.name = QStringLiteral("floor: open + read header bytes");
    std::vector<char> buffer(1024 * 1024);
    QElapsedTimer timer;
    timer.start();
    // The file names are converted here, as any listing given QString paths must.
    for (const QString& file : folder.files) {
        result.checksum += BenchMeasures::readHeaderBytes(QFile::encodeName(file), buffer.data(),
                                                          qsizetype(buffer.size()));
    }
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    result.messages = qint64(folder.files.size());
    return result;
}

// Hands freed heap back to the system and restarts the peak count, so that
// what a step keeps shows in the memory figures whatever ran before it.
void resetMemoryBaseline() {
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

StepResult measureHeaderOnlyListing(const Folder& folder) {
    StepResult result;
    result.name = QStringLiteral("MailMessage::loadFromFile(headerOnly)");
    resetMemoryBaseline();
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
    result.heapGrowth = after.heap - before.heap;
    return result;
}

// The account's listing: every file's header into a row of the message list.
StepResult measureShowFolder(const Folder& folder) {
    StepResult result;
    result.name = QStringLiteral("TCompte::ShowFolder into the list model");
    TervaneCore core(nullptr, folder.storeRoot);
    TCompte& compte = core.Compte;
    compte.SetNomDuCompte(AccountName);
    resetMemoryBaseline();
    const Memory before = currentMemory();
    MessageGridModel grid;
    compte.MessageGrid = &grid;
    QElapsedTimer timer;
    timer.start();
    compte.ShowFolder(FolderNames::Inbox);
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    const Memory after = currentMemory();
    result.messages = grid.messageRowCount();
    result.checksum = grid.rowCount();
    result.residentGrowth = after.resident - before.resident;
    result.peakGrowth = after.peak - before.peak;
    result.heapGrowth = after.heap - before.heap;
    compte.MessageGrid = nullptr;
    return result;
}

void printStep(const StepResult& step, const StepResult& floor) {
    std::printf("  %-44s %9.0f msg/s  %7.2f us/msg  x%.2f of the floor", qPrintable(step.name),
                double(step.messages) / step.seconds, step.seconds * 1e6 / double(step.messages),
                step.seconds / floor.seconds);
    if (step.residentGrowth >= 0) {
        std::printf("  RSS +%.0f B/msg (peak +%.0f, heap in use +%.0f B/msg)",
                    double(step.residentGrowth) / double(step.messages),
                    double(step.peakGrowth) / double(step.messages),
                    double(step.heapGrowth) / double(step.messages));
    }
    std::printf("\n");
}

// Sorting the listed rows as the column titles do. The date sort runs on a
// list in listing order and on one already in date order (the worst case of a
// naive quicksort); peak memory growth shows the sort's own needs.
void measureSorts(const Folder& folder) {
    TervaneCore core(nullptr, folder.storeRoot);
    TCompte& compte = core.Compte;
    compte.SetNomDuCompte(AccountName);
    MessageGridModel grid;
    compte.MessageGrid = &grid;
    compte.ShowFolder(FolderNames::Inbox);
    const std::pair<const char*, std::function<void()>> sorts[] = {
        {"date, newest first (listing order)", [&] { grid.sortByDateDescending(); }},
        {"date, newest first (already sorted)", [&] { grid.sortByDateDescending(); }},
        {"date, reversed (second click)", [&] { grid.reverseRows(); }},
        {"subject ascending", [&] { grid.sortByText(2, true); }},
        {"subject ascending (already sorted)", [&] { grid.sortByText(2, true); }},
        {"subject descending", [&] { grid.sortByText(2, false); }},
        {"sender ascending", [&] { grid.sortByText(0, true); }},
    };
    for (const auto& [name, sort] : sorts) {
        resetMemoryBaseline();
        const Memory before = currentMemory();
        QElapsedTimer timer;
        timer.start();
        sort();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const Memory after = currentMemory();
        std::printf("  sort %-40s %8.1f ms for %d rows  peak +%.0f KB\n", name, ms, grid.rowCount(),
                    double(after.peak - before.peak) / 1024);
    }
    compte.MessageGrid = nullptr;
}

void runSteps(const Folder& folder) {
    // The machine is shared and timings wander: each step runs several times,
    // interleaved with the floor, and the best time counts. Memory is that of
    // the first run, later ones reusing the heap it left behind.
    constexpr int rounds = 3;
    const std::vector<std::function<StepResult(const Folder&)>> steps = {
        measureHeaderOnlyListing,
        measureShowFolder,
    };
    // Untimed: brings files, directory entries and inodes into the caches.
    measureHeaderFloor(folder);
    StepResult floor;
    std::vector<StepResult> best(steps.size());
    for (int round = 0; round < rounds; ++round) {
        const StepResult floorRun = measureHeaderFloor(folder);
        if (round == 0 || floorRun.seconds < floor.seconds) {
            floor = floorRun;
        }
        for (size_t i = 0; i < steps.size(); ++i) {
            StepResult run = steps[i](folder);
            if (round == 0) {
                best[i] = run;
            } else if (run.seconds < best[i].seconds) {
                best[i].seconds = run.seconds;
            }
        }
    }
    printStep(floor, floor);
    for (const StepResult& step : best) {
        printStep(step, floor);
    }
    measureSorts(folder);
}
} // namespace

int main(int argc, char** argv) {
    // The account object handles fonts, which need a GUI application; no
    // window is ever shown.
    TimeZoneSetup::pinSystemZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    QList<int> counts;
    QStringList arguments = application.arguments().mid(1);
    QString keep;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--keep")) {
        keep = arguments.at(1);
        arguments = arguments.mid(2);
    }
    for (const QString& argument : arguments) {
        bool ok = false;
        const int count = argument.toInt(&ok);
        if (!ok || count <= 0) {
            std::fprintf(stderr, "usage: ListingBench [--keep DIR] [count...]\n");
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
        const QString root =
            keep.isEmpty() ? directory.path() : keep + QLatin1Char('/') + QString::number(count);
        Folder folder;
        QElapsedTimer timer;
        timer.start();
        if (!reuseFolder(root, count, &folder) && !generateFolder(root, count, &folder)) {
            return 1;
        }
        std::printf("%d messages (ready in %.1f s):\n", count, double(timer.elapsed()) / 1000);
        runSteps(folder);
    }
    return 0;
}
