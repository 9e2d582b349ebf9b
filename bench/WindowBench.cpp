// What the user waits for in the main window, on a real display: "Recevoir"
// against the local Dovecot, next to two bare clients of our own doing the
// same POP3 commands in the same run, and the listing of a big folder.
//
//   WindowBench [--quick] [--dir DIR] [--receive N[,N...]] [--link N]
//               [--link-sequential N] [--list N] [--rounds N]
//               [--window-limit SECONDS] [--no-console]
//
// Without DISPLAY it runs itself again under xvfb-run. The window is the one
// the program shows (TDialMain and its console dialog, made as app/main.cpp
// makes them), on the xcb platform, so that it paints. Its settings and mail
// store live in a temporary directory, under DIR when given, else in the
// system's temporary directory: the store then sits on the disk the user's
// would, and its syncs cost what they cost there.
//
// 1. "Recevoir" of 1,000 and 5,000 waiting messages (about 3 KB; 2 % carry a
//    50-200 KB attachment), all from senders of the address book, delivered
//    into Dovecot's maildir before each run. Timed from the click to the
//    moment the click's work is over and the mailbox is empty; the files in
//    "Réception" are counted. CPU is this process's (getrusage): Dovecot's
//    and the X server's work is not in it. The window and the two clients
//    below take turns, three rounds (--rounds), and each one's best counts.
// 2. The same mailbox fetched by two bare clients (BarePop3): one command at
//    a time, and pipelined in windows of 32 messages. Both write one file per
//    message and sync them before QUIT, as the program must.
// 3. 200 messages over a link with a 50 ms round trip (DelayingProxy, 25 ms
//    each way) for the window and the pipelined client; the sequential
//    client takes 50 and its per-message time is scaled to 200.
// 4. Selecting a folder of 50,000 message files of about 3 KB in the folder
//    pane: until the list model has the rows, and until the list painted,
//    against the floor of opening each file and reading its header bytes;
//    resident memory growth per listed message. Best of three, interleaved.
//
// --quick: 300 messages received once, no 5,000, 50 over the link (20
// sequential), 10,000 listed. Every window reception is bounded (ten minutes
// in all, or --window-limit): one that overruns is asked to stop, as the
// button does, and one that then neither ends nor lets events run ends the
// benchmark. --no-console leaves the console dialog out, to show what its
// pane costs.

#include "BarePop3.h"
#include "BenchMeasures.h"
#include "DelayingProxy.h"
#include "TestMailServers.h"

#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "account/gui/MessageGridModel.h"
#include "addressbook/AddressBook.h"
#include "app/TDialMain.h"
#include "app/WidgetUserInterface.h"
#include "console/gui/TconsoleDial.h"
#include "mime/MailMessage.h"
#include "platform/IniFile.h"
#include "platform/TimeZoneSetup.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <fcntl.h>
#include <malloc.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

const QString User = QStringLiteral("bench");
const QString Password = QStringLiteral("bench-pw");
const char* const XvfbMark = "TERVANE_WINDOWBENCH_UNDER_XVFB";

// ---------------------------------------------------------------- run settings

struct Settings {
    QList<int> receiveCounts = {1000, 5000};
    int linkCount = 200;
    int linkSequentialCount = 50;
    int listCount = 50000;
    // Of each loopback reception.
    int rounds = 3;
    // The console dialog is made as the program makes it; without it the
    // protocol lines the clients log are dropped, which shows what its pane
    // costs.
    bool console = true;
    QString dir;
    // All window receptions together.
    qint64 windowBudgetMs = 10 * 60 * 1000;
};

bool parseCount(const QString& text, int* count) {
    bool ok = false;
    *count = text.toInt(&ok);
    return ok && *count > 0;
}

std::optional<Settings> parseArguments(const QStringList& arguments) {
    Settings settings;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        int count = 0;
        if (argument == QLatin1String("--quick")) {
            settings.receiveCounts = {300};
            settings.linkCount = 50;
            settings.linkSequentialCount = 20;
            settings.listCount = 10000;
            settings.rounds = 1;
        } else if (argument == QLatin1String("--no-console")) {
            settings.console = false;
        } else if (argument == QLatin1String("--rounds") && hasValue &&
                   parseCount(arguments[i + 1], &count)) {
            settings.rounds = count;
            ++i;
        } else if (argument == QLatin1String("--window-limit") && hasValue &&
                   parseCount(arguments[i + 1], &count)) {
            settings.windowBudgetMs = qint64(count) * 1000;
            ++i;
        } else if (argument == QLatin1String("--dir") && hasValue) {
            settings.dir = arguments[++i];
        } else if (argument == QLatin1String("--receive") && hasValue) {
            settings.receiveCounts.clear();
            for (const QString& part : arguments[++i].split(QLatin1Char(','))) {
                if (!parseCount(part, &count)) {
                    return std::nullopt;
                }
                settings.receiveCounts.append(count);
            }
        } else if (argument == QLatin1String("--link") && hasValue &&
                   parseCount(arguments[i + 1], &count)) {
            settings.linkCount = count;
            ++i;
        } else if (argument == QLatin1String("--link-sequential") && hasValue &&
                   parseCount(arguments[i + 1], &count)) {
            settings.linkSequentialCount = count;
            ++i;
        } else if (argument == QLatin1String("--list") && hasValue &&
                   parseCount(arguments[i + 1], &count)) {
            settings.listCount = count;
            ++i;
        } else {
            return std::nullopt;
        }
    }
    settings.linkSequentialCount = std::min(settings.linkSequentialCount, settings.linkCount);
    return settings;
}

// ---------------------------------------------------------------- measuring

double cpuSeconds() {
    return BenchMeasures::cpuSeconds();
}

// The first three fields of /proc/loadavg: how busy the shared machine was.
QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("?");
    }
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

qint64 residentBytes() {
    return BenchMeasures::statusBytes("VmRSS:");
}

// Ends the process when a wait it guards overruns: a window reception that
// neither finishes nor lets events run cannot be stopped from this thread.
class Watchdog {
public:
    Watchdog() : thread([this] { run(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        changed.notify_all();
        thread.join();
    }
    void arm(qint64 ms, const char* what) {
        std::lock_guard lock(mutex);
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        guarded = what;
        armed = true;
        changed.notify_all();
    }
    void disarm() {
        std::lock_guard lock(mutex);
        armed = false;
        changed.notify_all();
    }

private:
    void run() {
        std::unique_lock lock(mutex);
        while (!quit) {
            if (!armed) {
                changed.wait(lock);
            } else if (changed.wait_until(lock, deadline) == std::cv_status::timeout && armed &&
                       std::chrono::steady_clock::now() >= deadline) {
                std::printf("\n%s: no end in sight, the benchmark stops here\n", guarded);
                std::fflush(stdout);
                _exit(3);
            }
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::chrono::steady_clock::time_point deadline;
    const char* guarded = "";
    bool armed = false;
    bool quit = false;
    std::thread thread;
};

// ---------------------------------------------------------------- the mailbox

const char* const senders[][2] = {
    {"Jean Dupont", "jean.dupont@exemple.fr"},
    {"=?UTF-8?Q?=C3=89lodie_Cr=C3=A9pin?=", "elodie.crepin@exemple.fr"},
    {"\"Dupont, Marie\"", "marie.dupont@exemple.org"},
    {"=?UTF-8?Q?Zo=C3=A9_Lef=C3=A8vre?=", "zoe@lefevre.exemple.net"},
    {"", "contact@service.exemple.com"},
    {"Paul O'Neil", "paul.oneil@exemple.co.uk"},
    {"Service client", "service-client@boutique.exemple.fr"},
    {"=?UTF-8?Q?Fran=C3=A7ois_M=C3=BCller?=", "f.mueller@exemple.de"},
    {"J. Martin", "jmartin@exemple.fr"},
    {"=?UTF-8?Q?Ana_Garc=C3=ADa?=", "ana.garcia@exemple.es"},
};
const char* const bookNames[] = {
    "Jean Dupont", "Élodie Crépin",  "Dupont, Marie",   "Zoé Lefèvre", "Service",
    "Paul O'Neil", "Service client", "François Müller", "J. Martin",   "Ana García"};

QByteArray senderText(int index) {
    const auto& sender = senders[index % 10];
    const QByteArray name(sender[0]);
    return name.isEmpty() ? QByteArray("<") + sender[1] + '>'
                          : name + " <" + QByteArray(sender[1]) + '>';
}

// Run tags keep the message identifiers of one run apart from the files an
// earlier run left, which the reception would otherwise find already stored.
QByteArray waitingMail(int run, int number) {
    const QByteArray tag = QByteArray::number(run) + '-' + QByteArray::number(number);
    QByteArray header = "From: " + senderText(number) +
                        "\r\nTo: Moi <bench@exemple.fr>\r\nSubject: " +
                        (number % 3 == 0 ? QByteArray("=?UTF-8?Q?R=C3=A9union_de_lundi?= #")
                                         : QByteArray("Compte rendu #")) +
                        tag + "\r\nMessage-ID: <r" + tag + ".bench@exemple.fr>\r\n" + "Date: " +
                        QDateTime(QDate(2015, 1, 1), QTime(8, 0), Qt::UTC)
                            .addSecs(qint64(number) * 7919)
                            .toString(Qt::RFC2822Date)
                            .toLatin1() +
                        "\r\nMIME-Version: 1.0\r\n";
    QByteArray text;
    for (int line = 0; text.size() < 2600; ++line) {
        text += "Ligne " + QByteArray::number(line) + " du message " + tag +
                " : un texte ordinaire, sans rien de particulier.\r\n";
        if (line == 7) {
            // Dots at the start of a line travel doubled.
            text += ".\r\n..et un point au début\r\n";
        }
    }
    if (number % 50 != 17) {
        return header + "Content-Type: text/plain; charset=utf-8\r\n" +
               "Content-Transfer-Encoding: 8bit\r\n\r\n" + text;
    }
    const int kilobytes = 50 + (number * 7919) % 151;
    QByteArray data(kilobytes * 1024, Qt::Uninitialized);
    quint32 state = quint32(number) * 2654435761u + 1;
    for (char& c : data) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    lines.reserve(encoded.size() * 78 / 76 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        lines += encoded.mid(i, 76) + "\r\n";
    }
    return header + "Content-Type: multipart/mixed; boundary=\"=_b" + tag + "\"\r\n\r\n--=_b" +
           tag + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + text + "--=_b" + tag +
           "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"piece-" +
           tag + ".bin\"\r\n\r\n" + lines + "--=_b" + tag + "--\r\n";
}

// Empties the mailbox and fills it with count messages of a fresh run;
// returns their total size, -1 on failure.
qint64 fillMailbox(TestMailServers& servers, int count) {
    static int run = 0;
    ++run;
    servers.clearMailbox(User);
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray mail = waitingMail(run, i);
        QString error;
        if (!servers.deliver(User, mail, &error)) {
            std::printf("  cannot deliver: %s\n", qPrintable(error));
            return -1;
        }
        bytes += mail.size();
    }
    return bytes;
}

int countFiles(const QString& folder) {
    return int(QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
}

void emptyFolder(const QString& folder) {
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        dir.remove(name);
    }
}

// ---------------------------------------------------------------- the window

// The window's own user-interface port, but a box is printed rather than
// waited for (nobody is there to close it), and each time the core lets
// events run the bench may look at the clock.
class BenchUserInterface : public WidgetUserInterface {
public:
    BenchUserInterface() : WidgetUserInterface(nullptr) {}
    void showMessage(const QString& text, const QString& caption, Icon) override {
        boxes.append(caption + QStringLiteral(" : ") + text);
        std::printf("    [fenêtre] %s : %s\n", qUtf8Printable(caption),
                    qUtf8Printable(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    }
    std::optional<QString> askText(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    void processEvents() override {
        WidgetUserInterface::processEvents();
        if (afterEvents) {
            afterEvents();
        }
    }

    std::function<void()> afterEvents;
    QStringList boxes;
};

// The main window and its console dialog, made and destroyed in
// app/main.cpp's order. The settings and address book dialogs play no part in
// a reception or a listing: the account gets its book as the address book
// dialog hands it its own.
struct Program {
    BenchUserInterface ui;
    std::unique_ptr<TervaneCore> core;
    std::unique_ptr<TDialMain> window;
    std::unique_ptr<TconsoleDial> console;

    ~Program() {
        console.reset();
        consoleDial = nullptr;
        window.reset();
    }

    TCompte& compte() const { return *window->compte(); }
    QToolButton* button() const {
        return window->findChild<QToolButton*>(QStringLiteral("ButtonSendReceive"));
    }
};

bool waitUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

bool buildProgram(Program& program, const TestMailServers& servers, bool withConsole) {
    program.core = std::make_unique<TervaneCore>(&program.ui);
    program.window = std::make_unique<TDialMain>(*program.core, &program.ui);
    DialMain = program.window.get();
    if (withConsole) {
        program.console = std::make_unique<TconsoleDial>(program.core->MainConsole, program.window.get());
        consoleDial = program.console.get();
    }
    for (int i = 0; i < 10; ++i) {
        program.core->Carnet.appendRow(QString::fromUtf8(bookNames[i]), QString::fromLatin1(senders[i][1]));
    }
    program.window->show();
    if (!waitUntil([&] { return program.window->windowHandle()->isExposed(); }, 10000)) {
        std::printf("the window was never exposed on the display\n");
        return false;
    }

    IniFile file(program.core->StoreRoot() + QLatin1Char('/') + User + QStringLiteral(".tev"));
    file.writeString(QStringLiteral("General"), QStringLiteral("NomDuCompte"), User);
    file.writeString(QStringLiteral("General"), QStringLiteral("Adresse"),
                     QStringLiteral("bench@exemple.fr"));
    file.writeString(QStringLiteral("General"), QStringLiteral("ServeurPop3"),
                     TestMailServers::host() + QLatin1Char(':') +
                         QString::number(servers.pop3Port()));
    file.writeString(QStringLiteral("General"), QStringLiteral("ServeurSmtp"),
                     TestMailServers::host() + QLatin1Char(':') +
                         QString::number(servers.smtpPort()));
    if (!file.save()) {
        std::printf("cannot write %s\n", qPrintable(file.path()));
        return false;
    }
    program.window->OpenChosenAccountFile(file.path());
    // The password goes in as the settings dialog puts it, scrambled on save.
    program.compte().SetPassword(Password);
    if (!program.compte().SaveAccount() || program.compte().AccountDir.isEmpty()) {
        std::printf("the account did not open\n");
        return false;
    }
    program.window->folderPane()->setCurrentRow(0);
    return true;
}

struct WindowRun {
    bool done = false; // the click's work ended (successfully or not)
    bool stopAsked = false;
    double seconds = 0;
    double cpu = 0;
    int stored = 0;  // files in "Réception"
    int rows = 0;    // messages in the list
    int waiting = 0; // left on the server
    QString status;  // the status bar's last words
    QStringList boxes;
};

// "Recevoir" clicked on the window, with the inbox empty and another folder
// shown, as after a day's reading. The click's work may end before the click
// returns (a reception that waits for each answer) or after (one that runs on
// from the event loop): it is over when the click returned and the account is
// no longer busy.
WindowRun receiveThroughWindow(Program& program, TestMailServers& servers, qint64 budgetMs,
                               Watchdog& watchdog) {
    WindowRun run;
    TCompte& compte = program.compte();
    program.window->folderPane()->setCurrentRow(1);
    emptyFolder(compte.InboxDir);
    program.ui.boxes.clear();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    bool clicked = false;
    bool returned = false;
    qint64 overAtMs = -1;
    double cpuAtClick = 0;
    QEventLoop loop;
    const auto checkDeadline = [&] {
        if (clicked && !run.stopAsked && clock.elapsed() > budgetMs) {
            run.stopAsked = true;
            compte.RequestStop();
        }
    };
    program.ui.afterEvents = checkDeadline;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        checkDeadline();
        if (!returned || compte.Busy) {
            return;
        }
        if (overAtMs < 0) {
            overAtMs = clock.elapsed();
        }
        // The server deletes at QUIT; give it a moment to be seen doing so.
        run.waiting = servers.waitingCount(User);
        if (run.waiting == 0 || run.stopAsked || clock.elapsed() - overAtMs > 5000) {
            run.seconds =
                run.waiting == 0 ? double(clock.nsecsElapsed()) / 1e9 : double(overAtMs) / 1000;
            run.cpu = cpuSeconds() - cpuAtClick;
            run.done = true;
            loop.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        watchdog.arm(budgetMs + 60000, "the window's reception");
        cpuAtClick = cpuSeconds();
        clock.start();
        clicked = true;
        poll.start();
        program.button()->click();
        returned = true;
    });
    loop.exec();
    watchdog.disarm();
    poll.stop();
    program.ui.afterEvents = nullptr;
    run.stored = countFiles(compte.InboxDir);
    run.rows = program.window->messageGridModel()->messageRowCount();
    run.status = program.window->statusBar()->currentMessage();
    run.boxes = program.ui.boxes;
    return run;
}

// ---------------------------------------------------------------- output

struct Line {
    QString what;
    int messages = 0;
    double seconds = 0;
    double cpu = -1; // not shown when negative
    QString note;
};

void printLine(const Line& line) {
    std::printf("  %-34s %5d msg %8.2f s %8.0f msg/s", qUtf8Printable(line.what), line.messages,
                line.seconds, line.seconds > 0 ? double(line.messages) / line.seconds : 0.0);
    if (line.cpu >= 0 && line.messages > 0) {
        std::printf("  CPU %.2f ms/msg", line.cpu * 1000 / double(line.messages));
    }
    if (!line.note.isEmpty()) {
        std::printf("  %s", qUtf8Printable(line.note));
    }
    std::printf("\n");
    std::fflush(stdout);
}

struct Target {
    QString what;
    double value = 0;
    QString unit;
    double limit = 0;
    bool strict = false; // < rather than <=
    bool measured = true;
};
QList<Target> targets;

void addTarget(const QString& what, double value, const QString& unit, double limit,
               bool strict = false, bool measured = true) {
    targets.append({what, value, unit, limit, strict, measured});
}

QString ratioText(double ratio) {
    return ratio > 0 ? QString::number(ratio, 'f', 2) : QStringLiteral("-");
}

// ---------------------------------------------------------------- bare clients

BarePop3::Result bareReception(TestMailServers& servers, int port, BarePop3::Mode mode,
                               const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    BarePop3::Options options;
    options.port = port;
    options.user = User;
    options.password = Password;
    options.folder = folder;
    options.mode = mode;
    BarePop3::Result result = BarePop3::receive(options);
    if (result.ok && servers.waitingCount(User) != 0) {
        // Deleted at QUIT: the count may lag the answer by a moment.
        waitUntil([&] { return servers.waitingCount(User) == 0; }, 5000);
    }
    return result;
}

Line bareLine(const char* what, const BarePop3::Result& result, qint64 expectedBytes,
              bool withCpu) {
    Line line;
    line.what = QString::fromUtf8(what);
    line.messages = result.messages;
    line.seconds = result.seconds;
    line.cpu = withCpu ? result.cpuSeconds : -1;
    if (!result.ok) {
        line.note = QStringLiteral("FAILED: ") + result.error;
    } else {
        line.note = QStringLiteral("(sync %1 s)").arg(result.syncSeconds, 0, 'f', 2);
        if (expectedBytes >= 0 && result.bytes != expectedBytes) {
            line.note +=
                QStringLiteral(" %1 bytes stored of %2 sent").arg(result.bytes).arg(expectedBytes);
        }
    }
    return line;
}

bool complete(const WindowRun& run, int expected) {
    return run.done && !run.stopAsked && run.stored == expected && run.waiting == 0;
}

// A window run's line and its time, 0 when it did not receive everything.
double windowLine(const char* what, const WindowRun& run, int expected, bool withCpu,
                  const QString& extra = QString()) {
    Line line;
    line.what = QString::fromUtf8(what);
    line.messages = run.stored;
    line.seconds = run.seconds;
    line.cpu = withCpu ? run.cpu : -1;
    const bool whole = complete(run, expected);
    if (whole) {
        line.note = QStringLiteral("(%1 rows in the list)").arg(run.rows);
    } else {
        line.note =
            QStringLiteral("INCOMPLETE: %1 in Réception, %2 left on the server%3%4")
                .arg(run.stored)
                .arg(run.waiting)
                .arg(run.stopAsked ? QStringLiteral(", stopped at its time limit") : QString())
                .arg(run.status.isEmpty() ? QString()
                                          : QStringLiteral(", status \"%1\"").arg(run.status));
    }
    line.note += extra;
    printLine(line);
    return whole ? run.seconds : 0;
}

// ---------------------------------------------------------------- cases

struct Context {
    Settings settings;
    TestMailServers& servers;
    Program& program;
    Watchdog& watchdog;
    QString bareFolder;
    QElapsedTimer windowTime; // spent in window receptions, against the budget
    qint64 windowSpentMs = 0;
};

std::optional<WindowRun> windowReception(Context& context) {
    const qint64 left = context.settings.windowBudgetMs - context.windowSpentMs;
    if (left <= 0) {
        return std::nullopt;
    }
    QElapsedTimer spent;
    spent.start();
    WindowRun run = receiveThroughWindow(context.program, context.servers,
                                         std::min<qint64>(left, 5 * 60 * 1000), context.watchdog);
    context.windowSpentMs += spent.elapsed();
    return run;
}

QString timesText(const QList<double>& times) {
    if (times.size() < 2) {
        return QString();
    }
    QStringList texts;
    for (double time : times) {
        texts.append(time > 0 ? QString::number(time, 'f', 2) : QStringLiteral("failed"));
    }
    return QStringLiteral(" [runs: %1 s]").arg(texts.join(QStringLiteral(", ")));
}

// The best of the successful runs of one client, or the last failed one.
template <typename Run> struct Best {
    std::optional<Run> best;
    std::optional<Run> failed;
    QList<double> times;
    void add(const Run& run, bool ok, double seconds) {
        times.append(ok ? seconds : 0);
        if (!ok) {
            failed = run;
        } else if (!best || seconds < runSeconds(*best)) {
            best = run;
        }
    }
    const Run* shown() const { return best ? &*best : failed ? &*failed : nullptr; }
    static double runSeconds(const Run& run) { return run.seconds; }
};

// The disk's syncs and the shared machine make single runs wander: the three
// clients take turns, and each one's best run counts.
void receptionCase(Context& context, int count) {
    const int rounds = context.settings.rounds;
    std::printf("\n1-2. Recevoir, %d messages waiting in the local Dovecot (loopback), best of "
                "%d\n",
                count, rounds);
    const int port = context.servers.pop3Port();
    Best<WindowRun> window;
    Best<BarePop3::Result> sequential;
    Best<BarePop3::Result> pipelined;
    qint64 bytes = 0;
    bool windowSkipped = false;
    for (int round = 0; round < rounds; ++round) {
        if (fillMailbox(context.servers, count) < 0) {
            return;
        }
        if (const auto run = windowReception(context)) {
            window.add(*run, complete(*run, count), run->seconds);
        } else {
            windowSkipped = true;
        }
        bytes = fillMailbox(context.servers, count);
        const BarePop3::Result one =
            bareReception(context.servers, port, BarePop3::Mode::Sequential, context.bareFolder);
        sequential.add(one, one.ok, one.seconds);
        bytes = fillMailbox(context.servers, count);
        const BarePop3::Result other =
            bareReception(context.servers, port, BarePop3::Mode::Pipelined, context.bareFolder);
        pipelined.add(other, other.ok, other.seconds);
    }

    double windowSeconds = 0;
    if (const WindowRun* run = window.shown()) {
        windowSeconds = windowLine("window, Recevoir", *run, count, true, timesText(window.times));
        if (windowSeconds > 0) {
            addTarget(QStringLiteral("window CPU per message, %1 msg").arg(count),
                      run->cpu * 1000 / count, QStringLiteral("ms"), 1);
        }
    }
    if (windowSkipped) {
        std::printf("  window, Recevoir: %s, the time allowed to the window is spent\n",
                    window.times.isEmpty() ? "skipped" : "some runs skipped");
    }
    for (const auto& [what, client] : {std::pair{"bare client, sequential", &sequential},
                                       std::pair{"bare client, pipelined (32)", &pipelined}}) {
        if (const BarePop3::Result* result = client->shown()) {
            Line line = bareLine(what, *result, bytes, true);
            line.note += timesText(client->times);
            if (client == &pipelined && !result->pipeliningAnnounced) {
                line.note += QStringLiteral(" (the server did not announce PIPELINING)");
            }
            printLine(line);
        }
    }

    const double pipe = pipelined.best ? pipelined.best->seconds : 0;
    const double windowRatio = windowSeconds > 0 && pipe > 0 ? windowSeconds / pipe : 0;
    const double sequentialRatio =
        sequential.best && pipe > 0 ? sequential.best->seconds / pipe : 0;
    std::printf("  => window ÷ pipelined %s (target ≤ 2), sequential ÷ pipelined %s\n",
                qPrintable(ratioText(windowRatio)), qPrintable(ratioText(sequentialRatio)));
    addTarget(QStringLiteral("window ÷ pipelined, loopback, %1 msg").arg(count), windowRatio,
              QString(), 2, false, windowRatio > 0);
}

void linkCase(Context& context) {
    const Settings& settings = context.settings;
    std::printf("\n3. Over a 50 ms round trip (a relay holding each chunk 25 ms each way)\n");
    DelayingProxy proxy(context.servers.pop3Port(), 25);
    QString error;
    if (!proxy.start(&error)) {
        std::printf("  cannot start the relay: %s\n", qPrintable(error));
        return;
    }
    TCompte& compte = context.program.compte();
    const QString direct = compte.ServeurPop3;
    double window = 0;
    if (fillMailbox(context.servers, settings.linkCount) < 0) {
        return;
    }
    compte.SetServeurPop3(TestMailServers::host() + QLatin1Char(':') +
                          QString::number(proxy.port()));
    if (const auto run = windowReception(context)) {
        window = windowLine("window, Recevoir", *run, settings.linkCount, false);
        if (proxy.connections() == 0) {
            std::printf("  (the window never connected through the relay)\n");
            window = 0;
        }
    } else {
        std::printf("  window, Recevoir: skipped, the time allowed to the window is spent\n");
    }
    compte.SetServeurPop3(direct);

    qint64 bytes = fillMailbox(context.servers, settings.linkCount);
    const BarePop3::Result pipelined =
        bareReception(context.servers, proxy.port(), BarePop3::Mode::Pipelined, context.bareFolder);
    printLine(bareLine("bare client, pipelined (32)", pipelined, bytes, false));
    bytes = fillMailbox(context.servers, settings.linkSequentialCount);
    const BarePop3::Result sequential = bareReception(
        context.servers, proxy.port(), BarePop3::Mode::Sequential, context.bareFolder);
    Line line = bareLine("bare client, sequential", sequential, bytes, false);
    double sequentialScaled = 0;
    if (sequential.ok && sequential.messages > 0) {
        // Log-in and QUIT once, the messages' part in proportion.
        sequentialScaled = sequential.seconds - sequential.messageSeconds +
                           sequential.messageSeconds * settings.linkCount / sequential.messages;
        if (sequential.messages != settings.linkCount) {
            line.note += QStringLiteral(", scaled to %1 msg: %2 s")
                             .arg(settings.linkCount)
                             .arg(sequentialScaled, 0, 'f', 1);
        }
    }
    printLine(line);

    const double pipe = pipelined.ok ? pipelined.seconds : 0;
    const double windowRatio = window > 0 && pipe > 0 ? window / pipe : 0;
    const double sequentialRatio = sequentialScaled > 0 && pipe > 0 ? sequentialScaled / pipe : 0;
    std::printf("  => window ÷ pipelined %s (target ≤ 1.5), sequential ÷ pipelined %s%s\n",
                qPrintable(ratioText(windowRatio)), qPrintable(ratioText(sequentialRatio)),
                sequential.messages != settings.linkCount ? " (scaled)" : "");
    addTarget(QStringLiteral("window ÷ pipelined, 50 ms link, %1 msg").arg(settings.linkCount),
              windowRatio, QString(), 1.5, false, windowRatio > 0);
}

// ---- listing

double headerFloor(const QStringList& files, qint64* checksum) {
    std::vector<char> buffer(1024 * 1024);
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
        *checksum += BenchMeasures::readHeaderBytes(QFile::encodeName(file), buffer.data(),
                                                    qsizetype(buffer.size()));
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// Counts the paints of the message list.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

void listingCase(Context& context) {
    const int count = context.settings.listCount;
    TDialMain& window = *context.program.window;
    TCompte& compte = context.program.compte();
    const QString folder = compte.FolderPath(FolderNames::Drafts);
    std::printf("\n4. Listing \"%s\", %d message files of about 3 KB, through the folder pane\n",
                qUtf8Printable(FolderNames::Drafts), count);
    window.folderPane()->setCurrentRow(1);
    emptyFolder(folder);
    QElapsedTimer timer;
    timer.start();
    QStringList files;
    for (int i = 0; i < count; ++i) {
        MailMessage message = BenchMeasures::generatedMessage(i, false);
        const QString path =
            folder + QLatin1Char('/') + TCompte::MessageKey(message) + QStringLiteral(".eml");
        QString error;
        if (!MailMessage::saveBytesToFile(message.toBytes(), path, &error,
                                          MailMessage::Sync::Later)) {
            std::printf("  cannot write %s: %s\n", qPrintable(path), qPrintable(error));
            return;
        }
        files.append(path);
    }
    files.sort();
    std::printf("  (written in %.1f s)\n", double(timer.elapsed()) / 1000);
    if (window.folderPane()->item(2)->text() != FolderNames::Drafts) {
        std::printf("  the folder pane's third item is not \"%s\"\n",
                    qUtf8Printable(FolderNames::Drafts));
        return;
    }

    PaintCounter paints;
    window.messageGrid()->viewport()->installEventFilter(&paints);
    qint64 checksum = 0;
    headerFloor(files, &checksum); // untimed: caches warm
    double floor = 0;
    double model = 0;
    double painted = 0;
    int rows = 0;
    qint64 growth = 0;
    bool everPainted = true;
    for (int round = 0; round < 3; ++round) {
        const double floorRun = headerFloor(files, &checksum);
        floor = round == 0 ? floorRun : std::min(floor, floorRun);

        window.folderPane()->setCurrentRow(1);
        QCoreApplication::processEvents();
        malloc_trim(0);
        const qint64 before = residentBytes();
        paints.paints = 0;
        timer.restart();
        window.folderPane()->setCurrentRow(2);
        const double modelRun = double(timer.nsecsElapsed()) / 1e9;
        rows = window.messageGridModel()->messageRowCount();
        QCoreApplication::processEvents();
        if (paints.paints == 0) {
            // Once is the rule; a paint still to come is waited for, and told.
            everPainted = waitUntil([&] { return paints.paints > 0; }, 2000) && everPainted;
        }
        const double paintedRun = double(timer.nsecsElapsed()) / 1e9;
        if (round == 0) {
            growth = residentBytes() - before;
            model = modelRun;
            painted = paintedRun;
        } else {
            model = std::min(model, modelRun);
            painted = std::min(painted, paintedRun);
        }
    }
    window.messageGrid()->viewport()->removeEventFilter(&paints);
    const QString note = QStringLiteral("x%1 of the floor").arg(model / floor, 0, 'f', 2);
    printLine({QStringLiteral("floor: open + read header bytes"), count, floor, -1,
               QStringLiteral("(checksum %1)").arg(checksum % 1000)});
    printLine({QStringLiteral("window, rows in the list model"), rows, model, -1, note});
    printLine({QStringLiteral("window, list painted"), rows, painted, -1,
               QStringLiteral("x%1 of the floor%2")
                   .arg(painted / floor, 0, 'f', 2)
                   .arg(everPainted ? QString() : QStringLiteral(", NO PAINT SEEN"))});
    const double perMessage = rows > 0 ? double(growth) / rows : 0;
    std::printf("  => listing ÷ floor %.2f (painted %.2f; target ≤ 2), resident memory +%.0f "
                "bytes per listed message (target < 1 KB)\n",
                model / floor, painted / floor, perMessage);
    addTarget(QStringLiteral("listing ÷ floor, %1 files (painted)").arg(count), painted / floor,
              QString(), 2);
    addTarget(QStringLiteral("resident memory per listed message"), perMessage, QStringLiteral("B"),
              1024, true);
    window.folderPane()->setCurrentRow(1);
    emptyFolder(folder);
}

// ---------------------------------------------------------------- start

// Qt's xcb platform needs an X server; a shell without one gets a virtual
// one for the run.
[[noreturn]] void runUnderXvfb(int argc, char** argv) {
    std::printf("DISPLAY is not set: running again under xvfb-run (screen 1280x1024x24)\n");
    std::fflush(stdout);
    ::setenv(XvfbMark, "1", 1);
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[length > 0 ? length : 0] = '\0';
    std::vector<char*> arguments = {
        const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
        const_cast<char*>("-screen 0 1280x1024x24"), length > 0 ? self : argv[0]};
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    ::execvp("xvfb-run", arguments.data());
    std::perror("xvfb-run");
    std::exit(1);
}

const char* usage = "usage: WindowBench [--quick] [--dir DIR] [--receive N[,N...]] [--link N] "
                    "[--link-sequential N] [--list N] [--rounds N] [--window-limit SECONDS] "
                    "[--no-console]\n";

} // namespace

int main(int argc, char** argv) {
    // Each line as it comes, even into xvfb-run's pipe: a long run shows where it is.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (qEnvironmentVariableIsSet(XvfbMark)) {
            std::fprintf(stderr, "still no DISPLAY under xvfb-run\n");
            return 1;
        }
        runUnderXvfb(argc, argv);
    }
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i) {
        rawArguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const std::optional<Settings> parsed = parseArguments(rawArguments);
    if (!parsed) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    const Settings& settings = *parsed;

    // Private settings, store and runtime directories, set before Qt reads them.
    QTemporaryDir root(settings.dir.isEmpty()
                           ? QDir::tempPath() + QStringLiteral("/tervane-windowbench-XXXXXX")
                           : settings.dir + QStringLiteral("/tervane-windowbench-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a temporary directory\n");
        return 1;
    }
    for (const char* sub : {"/config", "/data", "/runtime", "/bare"}) {
        QDir().mkpath(root.path() + QLatin1String(sub));
    }
    QFile::setPermissions(root.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root.path() + QStringLiteral("/runtime")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root.path() + QStringLiteral("/etc-xdg")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");

    TimeZoneSetup::pinSystemZone();
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brenix"));
    QCoreApplication::setApplicationName(QStringLiteral("Tervane"));

    TestMailServers servers;
    servers.addPop3User(User, Password);
    QString error;
    if (!servers.start(&error)) {
        std::fprintf(stderr, "cannot start the servers: %s\n", qPrintable(error));
        return 1;
    }
    Watchdog watchdog;
    Program program;
    if (!buildProgram(program, servers, settings.console)) {
        return 1;
    }

    utsname machine{};
    ::uname(&machine);
    const std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    std::printf("WindowBench %s: %d cores (%s %s), Qt %s on %s (display %s), store in %s%s\n", date,
                int(std::thread::hardware_concurrency()), machine.sysname, machine.release,
                qVersion(), qPrintable(QGuiApplication::platformName()),
                qgetenv("DISPLAY").constData(), qPrintable(root.path()),
                settings.console ? "" : ", no console dialog");
    std::printf("load average at start: %s\n", qPrintable(loadAverage()));
    std::fflush(stdout);

    Context context{settings, servers, program, watchdog, root.path() + QStringLiteral("/bare"),
                    {},       0};
    for (int count : settings.receiveCounts) {
        receptionCase(context, count);
    }
    linkCase(context);
    listingCase(context);

    std::printf("\nload average at the end: %s\n", qPrintable(loadAverage()));
    std::printf("\ntargets:\n");
    for (const Target& target : targets) {
        const bool met = target.strict ? target.value < target.limit : target.value <= target.limit;
        std::printf("  %-50s %9s %-3s  %s %-6s %s\n", qUtf8Printable(target.what),
                    target.measured ? qPrintable(QString::number(target.value, 'f', 2)) : "-",
                    qUtf8Printable(target.unit), target.strict ? "< " : "≤ ",
                    qPrintable(QString::number(target.limit)),
                    !target.measured ? "not measured"
                    : met            ? "met"
                                     : "not met");
    }
    return 0;
}
