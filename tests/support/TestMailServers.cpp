/*
 * Runs a Dovecot POP3 server and a Python SMTP server as child processes for tests, and reads and
 * writes their mail as plain files. start() checks the system, makes one directory under /tmp,
 * writes accounts and maildirs, then launches Dovecot and after it the SMTP script. Both launches
 * go through spawn() and count as done once waitForGreeting() has read this instance's name from
 * the port. deliver() and waitingCount() work on the maildirs, received() on the SMTP store,
 * without talking to a server. Directory, accounts and ports outlive stop(); the destructor
 * removes the directory.
 */
#include "TestMailServers.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The limit holds for one waitForGreeting() call. Both start methods make up to three attempts, so
// a start can take longer than this.
constexpr int startTimeoutMs = 10000;
constexpr int stopTimeoutMs = 5000;

// Gives an empty string when no candidate is an executable file; start() tests for that before
// anything is launched.
QString firstExisting(const QStringList& candidates) {
    for (const QString& path : candidates) {
        if (QFileInfo(path).isExecutable()) {
            return path;
        }
    }
    return {};
}

// The Debian interpreter, not whatever python3 comes first in PATH: aiosmtpd is
// installed as a Debian package, and a pyenv or venv python3 does not see it.
QString pythonPath() {
    return firstExisting({QStringLiteral("/usr/bin/python3"), QStringLiteral("/bin/python3")});
}

// The path has to be absolute, because spawn() uses execv(), which does not search PATH.
QString dovecotPath() {
    return firstExisting({QStringLiteral("/usr/sbin/dovecot"), QStringLiteral("/sbin/dovecot")});
}

// TERVANE_TEST_DATA is joined to the literal at compile time, so it must be a string literal
// itself. cleanPath() folds the "/../" away.
QString smtpScriptPath() {
    return QDir::cleanPath(QStringLiteral(TERVANE_TEST_DATA "/../support/smtp_server.py"));
}

// The name becomes a path component under passwd/ and home/ and the first field of a password
// line, so neither '/' nor ':' may occur in it. The pattern lets dots through, hence the separate
// test for "." and "..", which would lead out of the user's own directory. An empty name does not
// match.
bool validUserName(const QString& user) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._@+-]+$"));
    return allowed.match(user).hasMatch() && user != QLatin1String(".") &&
           user != QLatin1String("..");
}

// Asks the kernel for a port nobody uses now. Another process could take it
// before the server binds it; start() tries again with a new one if so.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        // 0 means failure here and below; the callers turn it into a "no free port" error.
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes bind() choose a free port, which getsockname() then reads back in network byte
    // order.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Also true for a child already reaped, so that stopping one that died by
// itself does not wait for nothing.
bool childHasExited(pid_t pid, int* status) {
    // With WNOHANG waitpid() returns 0 while the child still runs, which gives false. In the
    // ECHILD case *status is not written, so callers set it to 0 beforehand.
    const pid_t result = ::waitpid(pid, status, WNOHANG);
    return result == pid || (result < 0 && errno == ECHILD);
}

// Turns a waitpid() status into words for the start error: a child that called exit(3) gives
// "exited with status 3", one ended by SIGKILL gives "killed by signal 9".
QString describeExit(int status) {
    if (WIFEXITED(status)) {
        return QStringLiteral("exited with status %1").arg(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return QStringLiteral("killed by signal %1").arg(WTERMSIG(status));
    }
    return QStringLiteral("stopped");
}

// Runs argv in a process group of its own, with stdin from stdinFd (or
// /dev/null) and stdout and stderr appended to logPath. The child gets SIGTERM
// when the calling thread ends, which for the tests' main thread is when the
// process ends, crash included: no server outlives its test.
pid_t spawn(const QStringList& argv, int stdinFd, const QString& logPath, QString* error) {
    // The strings own the argument bytes and args points into them. The pointers are taken in a
    // second loop, once the vector has stopped growing, because a reallocation would move short
    // strings and leave the pointers dangling. It is done before fork(), as the child must not
    // allocate memory.
    std::vector<std::string> strings;
    for (const QString& arg : argv) {
        strings.push_back(arg.toStdString());
    }
    std::vector<char*> args;
    for (std::string& s : strings) {
        args.push_back(s.data());
    }
    // execv() finds the end of the argument list by this null pointer.
    args.push_back(nullptr);

    // O_APPEND keeps the output of earlier attempts in the log and lets stdout and stderr share
    // the file without overwriting each other. The close-on-exec flag does not pass to the copies
    // dup2() makes.
    const int logFd = ::open(QFile::encodeName(logPath).constData(),
                             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // This pipe tells the parent how exec went. A successful exec closes the write end and the
    // parent reads end of file; a failed one sends errno through it first.
    int report[2] = {-1, -1};
    if (logFd < 0 || nullFd < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot prepare to run %1: %2")
                     .arg(argv.first(), QString::fromLocal8Bit(std::strerror(errno)));
        // Some of the four may have been opened before the failure; those still at -1 are skipped.
        for (int fd : {logFd, nullFd, report[0], report[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return -1;
    }

    // Taken before fork(), so that the child can compare it with its getppid() and notice a parent
    // that is already gone.
    const pid_t parent = ::getpid();
    // Parent and child both call setpgid(), since either may run first. The group therefore exists
    // by the time spawn() returns, and stopGroup() can signal it as -pid.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec: the test process has threads.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl() took effect, the death signal would not come. The
        // child has then been given another parent, and it leaves here instead of running on
        // alone.
        if (::getppid() != parent) {
            ::_exit(126);
        }
        ::dup2(stdinFd >= 0 ? stdinFd : nullFd, 0);
        ::dup2(logFd, 1);
        ::dup2(logFd, 2);
        // A blocked signal stays blocked across exec. Without the empty mask a server could
        // inherit a blocked SIGTERM and not react to stopGroup().
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        // The end of the report pipe must survive until exec closes it.
        const int reportFd = report[1];
        // Drops descriptors 3 to 1023 inherited from the test process. Among them is the write end
        // of the SMTP server's stdin pipe: if the server held it itself, it would not see end of
        // file there. stdin, stdout and stderr are already in place as 0, 1 and 2.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != reportFd) {
                ::close(fd);
            }
        }
        ::execv(args[0], args.data());
        // Reached only when execv() failed. errno is saved at once, before write() can change it.
        const int failure = errno;
        [[maybe_unused]] ssize_t written = ::write(reportFd, &failure, sizeof(failure));
        ::_exit(127);
    }
    ::close(logFd);
    ::close(nullFd);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        *error =
            QStringLiteral("fork failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    ::setpgid(pid, pid);
    // Blocks until the child has run exec or given up. The parent's own copy of the write end had
    // to be closed above, or this read would not see end of file.
    int failure = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &failure, sizeof(failure));
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // A whole int arrived, so exec failed and the value is its errno. The child is about to exit
    // and is reaped here, and the caller gets -1. Reading 0 bytes means the program was started.
    if (got == sizeof(failure)) {
        ::waitpid(pid, nullptr, 0);
        *error = QStringLiteral("cannot run %1: %2")
                     .arg(argv.first(), QString::fromLocal8Bit(std::strerror(failure)));
        return -1;
    }
    return pid;
}

// SIGTERM to the whole group, then SIGKILL to whatever is left once the leader
// has gone (or did not go in time).
void stopGroup(pid_t* pid) {
    // Also what makes a second call harmless, as *pid is set to -1 at the end. Without this test a
    // pid of 0 would make kill() signal the test's own group, and -1 would turn into process 1.
    if (*pid <= 0) {
        return;
    }
    ::kill(-*pid, SIGTERM);
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    bool exited = false;
    // Looks every 10 ms for up to stopTimeoutMs. The check reaps the leader as soon as it has
    // exited.
    while (!(exited = childHasExited(*pid, &status)) && timer.elapsed() < stopTimeoutMs) {
        ::usleep(10000);
    }
    ::kill(-*pid, SIGKILL);
    // SIGKILL cannot be caught or blocked, so this wait ends, and the leader does not stay behind
    // as a zombie.
    if (!exited) {
        ::waitpid(*pid, &status, 0);
    }
    *pid = -1;
}

// Connects to the port and reads the first line, until it starts with
// greeting and names this instance, or the time is up. Fails at once if the
// server process has died. The name matters: a server that could not bind its
// port must not pass for ready because someone else's answers there.
bool waitForGreeting(int port, const QByteArray& greeting, const QByteArray& name, pid_t pid,
                     QString* why) {
    QElapsedTimer timer;
    timer.start();
    QString lastProblem = QStringLiteral("no answer");
    // Each round checks the process, connects and reads one greeting, then pauses for 20 ms. A
    // server that is still starting simply fails a few rounds.
    while (timer.elapsed() < startTimeoutMs) {
        int status = 0;
        // The check reaps a dead child. stopGroup() may still be called for the same pid
        // afterwards: childHasExited() then takes the ECHILD path.
        if (childHasExited(pid, &status)) {
            *why = QStringLiteral("the server %1").arg(describeExit(status));
            return false;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            QByteArray line;
            pollfd readable{fd, POLLIN, 0};
            // The line may come in several pieces, so it is collected up to the line feed. poll()
            // waits 200 ms at most, so that a silent peer cannot hold the loop past the start
            // timeout.
            while (!line.contains('\n') && timer.elapsed() < startTimeoutMs &&
                   ::poll(&readable, 1, 200) >= 0) {
                if ((readable.revents & (POLLIN | POLLHUP)) == 0) {
                    continue;
                }
                char buffer[512];
                const ssize_t n = ::read(fd, buffer, sizeof(buffer));
                // End of file or an error: what has been read so far is judged below, and an empty
                // line counts as closed without a greeting.
                if (n <= 0) {
                    break;
                }
                line.append(buffer, n);
            }
            // For a directory /tmp/tv-Ab12Cd, a first line such as "+OK Tervane test server
            // tv-Ab12Cd" passes for POP3. The same line with another directory's name is refused
            // and the loop tries again.
            if (line.startsWith(greeting) && line.contains(name)) {
                // sizeof counts the terminating null, so the subtraction sends the 6 bytes of the
                // command. The answer is not awaited.
                const char quit[] = "QUIT\r\n";
                [[maybe_unused]] ssize_t written = ::write(fd, quit, sizeof(quit) - 1);
                ::close(fd);
                return true;
            }
            lastProblem = line.isEmpty() ? QStringLiteral("connection closed without a greeting")
                                         : QStringLiteral("unexpected greeting: %1")
                                               .arg(QString::fromLatin1(line.trimmed()));
        } else {
            lastProblem = QStringLiteral("connection refused");
        }
        if (fd >= 0) {
            ::close(fd);
        }
        ::usleep(20000);
    }
    *why = QStringLiteral("no %1 greeting on port %2 within %3 s (%4)")
               .arg(QString::fromLatin1(greeting))
               .arg(port)
               .arg(startTimeoutMs / 1000)
               .arg(lastProblem);
    return false;
}

// Returns the end of a log for an error message. A file that cannot be opened gives a short note
// instead of an error, so callers can join the results unchecked. Both start methods also search
// this text to decide on another attempt.
QString tail(const QString& path, int lines = 25) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("(no %1)").arg(QFileInfo(path).fileName());
    }
    const QList<QByteArray> all = file.readAll().split('\n');
    QStringList last;
    // With 100 pieces and 25 wanted it starts at index 75; with 10 pieces the difference is
    // negative and max() makes it 0. A final line feed yields one empty piece, which counts among
    // the 25 and is trimmed away.
    for (qsizetype i = std::max<qsizetype>(0, all.size() - lines); i < all.size(); ++i) {
        last << QString::fromUtf8(all[i]);
    }
    return QStringLiteral("--- %1:\n%2").arg(path, last.join(QLatin1Char('\n')).trimmed());
}

bool writeFile(const QString& path, const QByteArray& contents, QString* error) {
    QFile file(path);
    // flush() makes a write error, such as a full disk, show up here; QFile buffers, and its
    // destructor could not report it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(contents) != contents.size() || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Can be repeated on an existing directory, whose owner and mode are then set again. Giving a
// directory to another user needs root, which start() has checked.
bool makeOwnedDir(const QString& path, uid_t uid, gid_t gid, mode_t mode, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), mode) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // chmod() is needed although mkdir() got the same mode, because mkdir() applies the umask and
    // does nothing to a directory that exists.
    if (::chown(name.constData(), uid, gid) != 0 || ::chmod(name.constData(), mode) != 0) {
        *error = QStringLiteral("cannot give %1 to uid %2: %3")
                     .arg(path)
                     .arg(uid)
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

// Names the process that made a server directory, so that a later run can
// tell the leftovers of a killed test from the directory of one still running.
constexpr char ownerFileName[] = "owner.pid";

void removeStaleDirectories() {
    const QDir temporary(QStringLiteral("/tmp"));
    for (const QString& name : temporary.entryList({QStringLiteral("tv-*")}, QDir::Dirs)) {
        QFile owner(temporary.filePath(name) + QLatin1Char('/') + QLatin1String(ownerFileName));
        // Without a readable owner file nothing tells whose directory it is, so it stays.
        if (!owner.open(QIODevice::ReadOnly)) {
            continue;
        }
        bool ok = false;
        const pid_t pid = pid_t(owner.readAll().trimmed().toLongLong(&ok));
        owner.close();
        // Signal 0 delivers nothing and only tests whether the process exists. ESRCH says it does
        // not; another error, such as EPERM, means there is one, and the directory is kept. So is
        // one whose file does not hold a positive number.
        if (ok && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
            QDir(temporary.filePath(name)).removeRecursively();
        }
    }
}

} // namespace

TestMailServers::TestMailServers() = default;

TestMailServers::~TestMailServers() {
    // The servers have to be gone first: they keep their logs, sockets and mail in the directory
    // removed next.
    stop();
    if (!dir_.isEmpty()) {
        QDir(dir_).removeRecursively();
    }
}

bool TestMailServers::makeDirectory(QString* error) {
    // A start() after stop() uses the same directory, so maildirs and received mail are still
    // there.
    if (!dir_.isEmpty()) {
        return true;
    }
    removeStaleDirectories();
    // Dovecot's sockets live below this directory and a Unix socket path has
    // to fit in about 100 bytes, so it stays short and out of TMPDIR.
    char pattern[] = "/tmp/tv-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        *error = QStringLiteral("cannot create a directory in /tmp: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // mkdtemp() has replaced the X's in pattern with the real name. From here on a non-empty dir_
    // tells the other methods that there is a place to write to.
    dir_ = QString::fromLocal8Bit(pattern);
    // A failure to write the owner file is let pass: its one effect is that later runs do not
    // clear this directory away.
    QString ignored;
    writeFile(dir_ + QLatin1Char('/') + QLatin1String(ownerFileName),
              QByteArray::number(qint64(::getpid())), &ignored);
    // The mail processes run as nobody and must get through to the homes.
    ::chmod(pattern, 0711);
    QDir().mkpath(dir_ + QStringLiteral("/home"));
    QDir().mkpath(dir_ + QStringLiteral("/state"));
    QDir().mkpath(dir_ + QStringLiteral("/passwd"));
    QDir().mkpath(dir_ + QStringLiteral("/smtp"));
    QDir().mkpath(dir_ + QStringLiteral("/tls"));
    // Made before either server starts, since the Dovecot configuration and the SMTP command line
    // both ask it for file names.
    certificates_ = std::make_unique<TestCertificates>(dir_ + QStringLiteral("/tls"));
    if (!certificates_->ok()) {
        *error = certificates_->error();
        return false;
    }
    // Dovecot wants its base directory world-readable and says so in the log otherwise.
    QDir().mkpath(dir_ + QStringLiteral("/run"));
    ::chmod(QFile::encodeName(dir_ + QStringLiteral("/run")).constData(), 0755);
    ::chmod(QFile::encodeName(dir_ + QStringLiteral("/state")).constData(), 0711);
    return true;
}

// For /tmp/tv-Ab12Cd this is "Tervane test server tv-Ab12Cd". Both servers are told to greet with
// it and waitForGreeting() looks for it, so it has meaning only after makeDirectory().
QString TestMailServers::instanceName() const {
    return QStringLiteral("Tervane test server %1").arg(QFileInfo(dir_).fileName());
}

// Has to agree with the Dovecot configuration, where home is %1/home/%u and mail_location is
// ~/Maildir.
QString TestMailServers::maildir(const QString& user) const {
    return dir_ + QStringLiteral("/home/") + user + QStringLiteral("/Maildir");
}

// Needs dir_, both POP3 ports, the mail uid and gid and the certificates to be set already.
// Dovecot gets the file on its command line, so startDovecot() writes it anew for each attempt
// with that attempt's ports.
bool TestMailServers::writeDovecotConfig(QString* error) const {
    // Each arg() call fills the lowest numbered marker left, so the calls at the end must follow
    // the order of the numbers, %1 to %8. A new value needs both its marker and its place in that
    // chain.
    const QString config = QStringLiteral(R"(# Written by the integration tests for one run.
protocols = pop3
listen = 127.0.0.1
ssl = yes
ssl_cert = <%7
ssl_key = <%8
base_dir = %1/run
state_dir = %1/state
log_path = %1/dovecot.log
info_log_path = %1/dovecot.log
auth_verbose = yes
disable_plaintext_auth = no
auth_mechanisms = plain login
# A wrong password is part of the tests: answer it at once.
auth_failure_delay = 0
login_greeting = %5
mail_location = maildir:~/Maildir
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u %1/passwd/%u
}
userdb {
  driver = static
  args = uid=%3 gid=%4 home=%1/home/%u
}
protocol pop3 {
  mail_max_userip_connections = 100
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = %2
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = %6
    ssl = yes
  }
}
# Without the penalty socket Dovecot does not slow down the logins that follow
# a failed one (by up to 15 s), which the tests do on purpose.
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
)")
                               .arg(dir_)
                               .arg(pop3Port_)
                               .arg(mailUid_)
                               .arg(mailGid_)
                               .arg(instanceName())
                               .arg(pop3TlsPort_)
                               .arg(certificates_->certificateFile(TestCertificates::Kind::Server),
                                    certificates_->keyFile(TestCertificates::Kind::Server));
    // The %u above are Dovecot's own variables: arg() leaves them alone.
    return writeFile(dir_ + QStringLiteral("/dovecot.conf"), config.toUtf8(), error);
}

// Takes the password from pop3Users_, so the caller must have inserted it there first.
bool TestMailServers::writeUser(const QString& user, QString* error) const {
    // One password file per user: Dovecot opens a file it has not seen yet at
    // the first login, so a user added while it runs can log in at once.
    const QString path = dir_ + QStringLiteral("/passwd/") + user;
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    // Remembers the old modification time before the file is overwritten; it is needed further
    // down to make the change visible.
    const bool existed = ::stat(name.constData(), &before) == 0;
    // For alice with password s3cret the line is "alice:{PLAIN}s3cret". A colon or line feed in
    // the password would break the fields, which is why addPop3User() refuses them.
    const QByteArray line = user.toUtf8() + ":{PLAIN}" + pop3Users_.value(user).toUtf8() + "\n";
    if (!writeFile(path, line, error)) {
        return false;
    }
    ::chmod(name.constData(), 0644);
    // No wait is needed for a new file, nor while the servers are not both up.
    if (!existed || !isRunning()) {
        return true;
    }
    // A file already read is checked at most once a second, and found changed
    // only if its mtime (in whole seconds) or size differs: make the mtime
    // differ, then let the second in which it was last checked go by.
    struct stat after {};
    // If the old and new files both carry second 1000, the time is set to 1001. A rewrite in a
    // later second already differs and is left alone.
    if (::stat(name.constData(), &after) == 0 && after.st_mtim.tv_sec == before.st_mtim.tv_sec) {
        const timespec times[2] = {{before.st_mtim.tv_sec + 1, 0}, {before.st_mtim.tv_sec + 1, 0}};
        ::utimensat(AT_FDCWD, name.constData(), times, 0);
    }
    const qint64 written = QDateTime::currentSecsSinceEpoch();
    // Returns as soon as the clock shows another second: begun at 1000.3, it waits about 0.7 s.
    while (QDateTime::currentSecsSinceEpoch() == written) {
        ::usleep(10000);
    }
    return true;
}

bool TestMailServers::prepareMaildir(const QString& user, QString* error) const {
    const QString home = dir_ + QStringLiteral("/home/") + user;
    const QString mail = maildir(user);
    // Parents come before children, because makeOwnedDir() creates one level at a time. Mail
    // already in the folders is not touched. Mode 0700 is enough, as Dovecot's mail processes run
    // under this same uid.
    for (const QString& path : {home, mail, mail + QStringLiteral("/cur"),
                                mail + QStringLiteral("/new"), mail + QStringLiteral("/tmp")}) {
        if (!makeOwnedDir(path, mailUid_, mailGid_, 0700, error)) {
            return false;
        }
    }
    return true;
}

void TestMailServers::addPop3User(const QString& user, const QString& password) {
    // The password file is one line of colon-separated fields.
    if (!validUserName(user) || password.contains(QLatin1Char('\n')) ||
        password.contains(QLatin1Char(':'))) {
        qWarning("TestMailServers: unusable POP3 user name or password");
        return;
    }
    // An unchanged password returns here, which spares tests that add the same user again the wait
    // in writeUser().
    if (pop3Users_.contains(user) && pop3Users_.value(user) == password) {
        return;
    }
    pop3Users_.insert(user, password);
    // Before the first start() there is no directory yet. The account is then just remembered, and
    // start() writes the files for it.
    if (!dir_.isEmpty()) {
        QString error;
        if (!writeUser(user, &error) || !prepareMaildir(user, &error)) {
            qWarning("TestMailServers: %s", qPrintable(error));
        }
    }
}

bool TestMailServers::deliver(const QString& user, const QByteArray& message, QString* error) {
    QString ignored;
    QString* why = error != nullptr ? error : &ignored;
    // Accounts in pop3Users_ have passed validUserName(), so a name found there can be used in a
    // path.
    if (dir_.isEmpty() || !pop3Users_.contains(user)) {
        *why = QStringLiteral("no POP3 user %1 (addPop3User, then start)").arg(user);
        return false;
    }
    if (!prepareMaildir(user, why)) {
        return false;
    }
    // Shared by the objects of this process, so two messages delivered in the same millisecond
    // still get different names.
    static std::atomic<int> counter{0};
    // At 5250 ms, in process 42 and for the first message, the name is
    // "5.M250000P42Q1.tervane-test": whole seconds, then the rest in microseconds, the pid and the
    // counter.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString unique = QStringLiteral("%1.M%2P%3Q%4.tervane-test")
                               .arg(now / 1000)
                               .arg((now % 1000) * 1000)
                               .arg(::getpid())
                               .arg(++counter);
    // Written in tmp/ and moved to new/, so Dovecot never sees half a message.
    const QString temporary = maildir(user) + QStringLiteral("/tmp/") + unique;
    const QString final = maildir(user) + QStringLiteral("/new/") + unique;
    if (!writeFile(temporary, message, why)) {
        return false;
    }
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // Owner and mode are set before the rename, so the message is already readable for Dovecot's
    // mail process when it appears in new/. The rename stays within one maildir and is therefore
    // atomic.
    if (::chown(temporaryName.constData(), mailUid_, mailGid_) != 0 ||
        ::chmod(temporaryName.constData(), 0600) != 0 ||
        ::rename(temporaryName.constData(), QFile::encodeName(final).constData()) != 0) {
        *why = QStringLiteral("cannot deliver into %1: %2")
                   .arg(final, QString::fromLocal8Bit(std::strerror(errno)));
        // Runs after the error text has been built from errno. It takes the file out of tmp/, so a
        // failed delivery leaves nothing there.
        QFile::remove(temporary);
        return false;
    }
    return true;
}

int TestMailServers::waitingCount(const QString& user) const {
    if (dir_.isEmpty() || !validUserName(user)) {
        return 0;
    }
    // Dovecot moves messages from new/ to cur/, adding ":2,flags" to the name,
    // maybe while we look: new/ first, then cur/, and each name counted once.
    const QString mail = maildir(user);
    QSet<QString> names;
    // A message moved between the two listings is then seen twice and merged by the set. In the
    // other order it could be missed in both.
    for (const QString& sub : {QStringLiteral("/new"), QStringLiteral("/cur")}) {
        for (const QString& name : QDir(mail + sub).entryList(QDir::Files)) {
            // "5.M250000P42Q1.tervane-test:2,S" in cur/ becomes the same name the message had in
            // new/.
            names.insert(name.section(QLatin1Char(':'), 0, 0));
        }
    }
    return int(names.size());
}

void TestMailServers::clearMailbox(const QString& user) {
    if (dir_.isEmpty() || !validUserName(user)) {
        return;
    }
    for (const QString& sub : {QStringLiteral("/cur"), QStringLiteral("/new")}) {
        QDir folder(maildir(user) + sub);
        for (const QString& name : folder.entryList(QDir::Files)) {
            folder.remove(name);
        }
    }
}

bool TestMailServers::setSmtpAuth(const QString& user, const QString& password, bool required) {
    // Unchanged settings return without a restart, so connections to a running server are not cut
    // for nothing.
    if (user == smtpUser_ && password == smtpPassword_ && required == smtpAuthRequired_) {
        return true;
    }
    // The script gets its credentials on the command line, so new ones take effect at the next
    // startSmtp(). When no server runs they are just stored.
    smtpUser_ = user;
    smtpPassword_ = password;
    smtpAuthRequired_ = required;
    return restartSmtpIfRunning();
}

bool TestMailServers::clearSmtpAuth() {
    // An empty user makes startSmtp() leave out --auth. These are also the initial member values,
    // so calling this on an object that never had credentials changes nothing.
    return setSmtpAuth(QString(), QString(), true);
}

bool TestMailServers::restartSmtpIfRunning() {
    if (smtpPid_ <= 0) {
        return true;
    }
    stopSmtp();
    QString error;
    // On failure smtpPid_ is -1 and isRunning() turns false, although Dovecot goes on running. The
    // next start() stops it and starts both again.
    if (!startSmtp(&error)) {
        startError_ = error;
        qWarning("TestMailServers: %s", qPrintable(error));
        return false;
    }
    return true;
}

QList<TestMailServers::ReceivedMail> TestMailServers::received() const {
    QList<ReceivedMail> mails;
    if (dir_.isEmpty()) {
        return mails;
    }
    const QDir store(dir_ + QStringLiteral("/smtp"));
    // Sorting by name is what gives the order of arrival, so it relies on the script choosing
    // names that sort that way.
    const QStringList names = store.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        ReceivedMail mail;
        QFile message(store.filePath(name));
        if (message.open(QIODevice::ReadOnly)) {
            mail.message = message.readAll();
        }
        // "7.eml" is paired with "7.json", which holds the envelope. completeBaseName() cuts off
        // the last suffix alone, so further dots in a name survive.
        QFile envelope(
            store.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".json")));
        // A missing or unreadable envelope leaves sender and recipients empty and overTls false;
        // the mail is listed all the same. JSON that does not parse has the same effect.
        if (envelope.open(QIODevice::ReadOnly)) {
            const QJsonObject object = QJsonDocument::fromJson(envelope.readAll()).object();
            mail.mailFrom = object.value(QLatin1String("mail_from")).toString();
            mail.overTls = object.value(QLatin1String("tls")).toBool();
            for (const QJsonValue& to : object.value(QLatin1String("rcpt_tos")).toArray()) {
                mail.rcptTos << to.toString();
            }
        }
        mails << mail;
    }
    return mails;
}

QList<QByteArray> TestMailServers::receivedMessages() const {
    QList<QByteArray> messages;
    for (const ReceivedMail& mail : received()) {
        messages << mail.message;
    }
    return messages;
}

void TestMailServers::clearReceived() {
    if (dir_.isEmpty()) {
        return;
    }
    QDir store(dir_ + QStringLiteral("/smtp"));
    // Message and envelope files go together, so that no envelope is left over for a later message
    // of the same name.
    for (const QString& name :
         store.entryList({QStringLiteral("*.eml"), QStringLiteral("*.json")}, QDir::Files)) {
        store.remove(name);
    }
}

bool TestMailServers::start(QString* error) {
    QString ignored;
    QString* why = error != nullptr ? error : &ignored;
    if (isRunning()) {
        return true;
    }
    // One of the two servers may still be up, for instance Dovecot after a failed SMTP restart.
    // Both are started afresh.
    stop();
    startError_.clear();
    // The common way out: it hands the text to the caller, keeps it for startError() and stops
    // what is already running, such as Dovecot when the SMTP server fails.
    auto fail = [&](const QString& text) {
        *why = text;
        startError_ = text;
        stop();
        return false;
    };

    // These checks come before a directory or process is made, so a missing package gives a clear
    // message instead of a start timeout.
    if (::geteuid() != 0) {
        return fail(QStringLiteral("Dovecot needs root here (it runs the mail processes as "
                                   "nobody); run the integration tests as root"));
    }
    if (dovecotPath().isEmpty()) {
        return fail(QStringLiteral("no /usr/sbin/dovecot: run scripts/install-deps.sh "
                                   "(dovecot-pop3d)"));
    }
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/dovecot/pop3")) &&
        !QFileInfo::exists(QStringLiteral("/usr/libexec/dovecot/pop3"))) {
        return fail(QStringLiteral("Dovecot has no POP3 server: install dovecot-pop3d"));
    }
    for (const char* name : {"dovecot", "dovenull"}) {
        if (::getpwnam(name) == nullptr) {
            return fail(QStringLiteral("no system user \"%1\": the dovecot-core package "
                                       "creates it; reinstall it")
                            .arg(QLatin1String(name)));
        }
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        return fail(QStringLiteral("no user \"nobody\" to own the maildirs"));
    }
    // Copied at once, because getpwnam() returns static storage that a later call may overwrite.
    // prepareMaildir() and the Dovecot configuration both need the ids, so this comes before them.
    mailUid_ = nobody->pw_uid;
    const group* nogroup = ::getgrnam("nogroup");
    mailGid_ = nogroup != nullptr ? nogroup->gr_gid : nobody->pw_gid;
    if (pythonPath().isEmpty() || !QFileInfo::exists(smtpScriptPath())) {
        return fail(QStringLiteral("cannot run %1 with /usr/bin/python3").arg(smtpScriptPath()));
    }

    if (!makeDirectory(why)) {
        return fail(*why);
    }
    // Writes accounts added before the start, and on a later start those already there, so files
    // and pop3Users_ agree before Dovecot reads them.
    for (auto it = pop3Users_.cbegin(); it != pop3Users_.cend(); ++it) {
        if (!writeUser(it.key(), why) || !prepareMaildir(it.key(), why)) {
            return fail(*why);
        }
    }
    if (!startDovecot(why) || !startSmtp(why)) {
        return fail(*why);
    }
    return true;
}

bool TestMailServers::startDovecot(QString* error) {
    const QString log = dir_ + QStringLiteral("/dovecot.log");
    const QString output = dir_ + QStringLiteral("/dovecot.out");
    QString problem;
    // A port found free may be taken before Dovecot binds it: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        pop3Port_ = freePort();
        pop3TlsPort_ = freePort();
        if (pop3Port_ == 0 || pop3TlsPort_ == 0) {
            *error = QStringLiteral("no free port on 127.0.0.1");
            return false;
        }
        // freePort() has released the first port before the second is asked for, so the kernel may
        // give the same one twice. That uses up one attempt.
        if (pop3TlsPort_ == pop3Port_) {
            continue;
        }
        if (!writeDovecotConfig(error)) {
            return false;
        }
        // -F keeps Dovecot in the foreground, in the group we can stop. Its
        // output goes to a file: it keeps the stdout it inherits open, so a
        // pipe read to the end would never end.
        dovecotPid_ = spawn({dovecotPath(), QStringLiteral("-F"), QStringLiteral("-c"),
                             dir_ + QStringLiteral("/dovecot.conf")},
                            -1, output, error);
        if (dovecotPid_ <= 0) {
            return false;
        }
        if (waitForGreeting(pop3Port_, "+OK", instanceName().toUtf8(), dovecotPid_, &problem)) {
            return true;
        }
        // Also resets dovecotPid_ to -1, so isRunning() does not take a failed attempt for a
        // running server.
        stopGroup(&dovecotPid_);
        // New ports help only when an address was taken. Another fault, such as a bad
        // configuration, would come back each time, so the loop ends at once.
        if (!(tail(log) + tail(output)).contains(QLatin1String("in use"))) {
            break;
        }
    }
    *error = QStringLiteral("Dovecot POP3 did not start: %1\n%2\n%3")
                 .arg(problem, tail(log), tail(output));
    return false;
}

bool TestMailServers::startSmtp(QString* error) {
    const QString log = dir_ + QStringLiteral("/smtp.log");
    // Saved before the loop, which overwrites the members. They are 0 before the first start, and
    // then fresh ports are picked.
    const int previousPort = smtpPort_;
    const int previousTlsPort = smtpTlsPort_;
    QString problem;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A restart keeps the port: a test may have given it to a client already.
        smtpPort_ = (attempt == 0 && previousPort > 0) ? previousPort : freePort();
        smtpTlsPort_ = (attempt == 0 && previousTlsPort > 0) ? previousTlsPort : freePort();
        // A kept port and a freshly picked one can coincide too; one more pick is made, and a
        // second clash is an error below.
        if (smtpTlsPort_ == smtpPort_) {
            smtpTlsPort_ = freePort();
        }
        if (smtpPort_ == 0 || smtpTlsPort_ == 0 || smtpTlsPort_ == smtpPort_) {
            *error = QStringLiteral("no free port on 127.0.0.1");
            return false;
        }
        QStringList argv = {pythonPath(),
                            smtpScriptPath(),
                            QStringLiteral("--port"),
                            QString::number(smtpPort_),
                            QStringLiteral("--store"),
                            dir_ + QStringLiteral("/smtp"),
                            QStringLiteral("--max-size"),
                            QString::number(64 * 1024 * 1024),
                            QStringLiteral("--banner"),
                            instanceName(),
                            QStringLiteral("--tls-cert"),
                            certificates_->certificateFile(TestCertificates::Kind::Server),
                            QStringLiteral("--tls-key"),
                            certificates_->keyFile(TestCertificates::Kind::Server),
                            QStringLiteral("--tls-port"),
                            QString::number(smtpTlsPort_)};
        if (!smtpUser_.isEmpty()) {
            argv << QStringLiteral("--auth") << smtpUser_ + QLatin1Char(':') + smtpPassword_;
            if (!smtpAuthRequired_) {
                argv << QStringLiteral("--auth-optional");
            }
        }
        // The server reads its stdin until end of file and then exits: the
        // pipe's write end stays here, and closes with this process however it ends.
        int input[2];
        // Close-on-exec keeps the write end out of other programs this process starts. A copy held
        // there would keep the pipe open after the test has ended.
        if (::pipe2(input, O_CLOEXEC) != 0) {
            *error =
                QStringLiteral("pipe failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        smtpPid_ = spawn(argv, input[0], log, error);
        ::close(input[0]);
        if (smtpPid_ <= 0) {
            ::close(input[1]);
            return false;
        }
        // Stored before the wait, so that stopSmtp() can close it if the greeting does not come.
        smtpStdin_ = input[1];
        if (waitForGreeting(smtpPort_, "220", instanceName().toUtf8(), smtpPid_, &problem)) {
            return true;
        }
        stopSmtp();
        if (!tail(log).contains(QLatin1String("in use"))) {
            break;
        }
    }
    *error = QStringLiteral("the SMTP server did not start: %1\n%2").arg(problem, tail(log));
    return false;
}

void TestMailServers::stopSmtp() {
    // Closing the pipe gives the server its end of file, and SIGTERM follows without delay. The
    // member goes back to -1 so that a second call does not close a descriptor number that has
    // been reused. The ports are kept for a restart.
    if (smtpStdin_ >= 0) {
        ::close(smtpStdin_);
        smtpStdin_ = -1;
    }
    stopGroup(&smtpPid_);
}

void TestMailServers::stop() {
    stopSmtp();
    stopGroup(&dovecotPid_);
}

TestMailServers& sharedServers() {
    static TestMailServers servers;
    // Set before start() is called, so a failed start is not repeated: later calls get the same
    // stopped object at once, with the reason in startError(), instead of waiting through the
    // timeouts again.
    static bool tried = false;
    if (!tried) {
        tried = true;
        servers.start(nullptr);
    }
    return servers;
}
