/*
 * Carries out an install or an uninstall as directed by the blocks of install.ini, and reports
 * each step in French on MainConsole and in English on EnglishConsole. The methods share one File
 * and its reading position, so they must run in the order of its blocks: texts, file list, menu
 * shortcuts, start-up shortcuts. loadPreviousInstallation sets the folders and the earlier
 * version, openInstallFile brings File to the right block, and then RunInstall or RunUninstall
 * does the work.
 */
#include "install/Installer.h"

#include "console/ConsoleLineTarget.h"
#include "install/ContainedPath.h"
#include "install/DesktopShortcut.h"
#include "install/InstallRegistry.h"
#include "install/InstallSettingNames.h"
#include "install/ShortcutLine.h"
#include "install/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a file descriptor when the copy leaves, whichever way.
struct Descriptor {
    // -1 means there is nothing to close. CopyFileBuffered sets it back after closing by hand, so
    // that the destructor does not close the same number again.
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// A signal that arrives before any data gives EINTR, which is no failure of the file, so the read
// is tried again. 0 is the end of the file, a negative result a real error.
ssize_t readSome(int fd, char* buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Writes the whole chunk unless the device refuses; the count written.
ssize_t writeAll(int fd, const char* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        // write may take less than it is given: if it takes 600 of 1000 bytes, the next turn sends
        // the other 400 from data + 600.
        const ssize_t put = ::write(fd, data + written, size - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // An error shows only as a count smaller than size, which is what the caller compares.
        if (put <= 0) {
            break;
        }
        written += std::size_t(put);
    }
    return ssize_t(written);
}

} // namespace

// Only the file's name is kept, because uninstallString puts it under InstallFolder, wherever the
// program runs from now.
Installer::Installer(bool installMode, const QString& executablePath)
    : InstallMode(installMode), ProductName(InstallSettings::Product),
      executableName(QFileInfo(executablePath).fileName()) {}

// The text is passed through "%s", so a percent sign in it prints as it stands. In the overload
// with a value the texts are the formats themselves, and each needs exactly one %s.
void Installer::say(const char* french, const char* english) {
    ConsolePrint(MainConsole, "%s", french);
    ConsolePrint(EnglishConsole, "%s", english);
}

void Installer::say(const char* french, const char* english, const QString& value) {
    // Kept in a variable because constData points into it during both calls.
    const QByteArray text = value.toUtf8();
    ConsolePrint(MainConsole, french, text.constData());
    ConsolePrint(EnglishConsole, english, text.constData());
}

void Installer::sayColour(std::uint32_t colour, const char* french, const char* english) {
    ConsolePrintColor(MainConsole, colour, "%s", french);
    ConsolePrintColor(EnglishConsole, colour, "%s", english);
}

void Installer::sayColour(std::uint32_t colour, const char* french, const char* english,
                          const QString& value) {
    const QByteArray text = value.toUtf8();
    ConsolePrintColor(MainConsole, colour, french, text.constData());
    ConsolePrintColor(EnglishConsole, colour, english, text.constData());
}

std::optional<int> Installer::beginBlock() {
    // Once a count has lost the reading its place, the later blocks cannot
    // be found either; the file was reported as invalid then, once.
    const bool lostAlready = File.isBroken();
    const std::optional<int> count = File.beginBlock();
    if (!count && !lostAlready) {
        sayInvalidFile();
    }
    return count;
}

void Installer::sayInvalidFile() {
    sayColour(ConsoleRed, "Fichier d'installation invalide\n", "Invalid installation file\n");
}

QString Installer::defaultInstallFolder() const {
    return SpecialFolders::ProgramFilesFolder() + u'/' + ProductName;
}

QString Installer::defaultMenuFolder() const {
    return SpecialFolders::ProgramsMenuFolder() + u'/' + ProductName;
}

QString Installer::uninstallString() const {
    return InstallFolder + u'/' + executableName + QStringLiteral(" -uninstall");
}

// Has to run before openInstallFile, which announces PreviousVersion. The folders count only as a
// pair: with Program recorded but not Menu, both fall back to the defaults, while the version is
// kept all the same.
void Installer::loadPreviousInstallation() {
    const InstallRegistry::Previous previous = InstallRegistry(ProductName).readPrevious();
    PreviousVersion = previous.version;
    if (previous.program && previous.menu) {
        InstallFolder = *previous.program;
        MenuFolder = *previous.menu;
    } else {
        InstallFolder = defaultInstallFolder();
        MenuFolder = defaultMenuFolder();
    }
}

void Installer::fillMemo(TConsole& console, const QStringList& lines) {
    ConsoleLineTarget* memo = console.plainTarget();
    if (memo == nullptr) {
        return;
    }
    // Deleted from the last line up, so the indexes still to come stay valid: three lines go as 2,
    // 1, 0.
    for (int count = memo->lineCount(); count > 0; --count) {
        memo->deleteLine(count - 1);
    }
    for (const QString& line : lines) {
        memo->appendLine(line);
    }
    // The logger starts on a fresh line after the text.
    console.attachPlain(memo);
}

// Leaves File where the next step expects it. In install mode both texts are read here, so
// CopyFiles finds the file list next; in uninstall mode no block is read, and
// readInstalledSubfolders skips the texts itself.
void Installer::openInstallFile(const QString& path) {
    const bool opened = File.open(path);
    if (!InstallMode) {
        say("Vous allez desinstaller %s\n", "You are uninstalling %s\n", ProductName);
        ConsolePrint(MainConsole, "Tous les fichiers du répertoire d'installation\n");
        ConsolePrint(MainConsole, "et les menus seront supprimés\n");
        ConsolePrint(MainConsole, "ainsi que toute trace dans le registre\n");
        ConsolePrint(EnglishConsole, "Every files in the installation folder\n");
        ConsolePrint(EnglishConsole, "menus and registry entry will be deleted\n");
        return;
    }
    if (!opened) {
        say("Fichier d'installation introuvable\n", "Installation file not found\n");
        return;
    }
    const std::optional<QStringList> french = File.readBlock();
    if (french) {
        fillMemo(MainConsole, *french);
    }
    // Tried even after an invalid French block; File is broken then and this one fails too. Both
    // go through File directly and not through beginBlock, so the message below appears once.
    const std::optional<QStringList> english = File.readBlock();
    if (english) {
        fillMemo(EnglishConsole, *english);
    }
    if (!french || !english) {
        sayInvalidFile();
    }
    if (PreviousVersion) {
        const QByteArray version = PreviousVersion->toUtf8();
        const QByteArray product = ProductName.toUtf8();
        ConsolePrint(EnglishConsole, "Update from the version %s, ", version.constData());
        ConsolePrint(EnglishConsole, "previous %s must be not running.\n", product.constData());
        ConsolePrint(MainConsole, "Mise à jour depuis la version %s, ", version.constData());
        ConsolePrint(MainConsole, "Veillez à ce que %s soit arrêté.\n", product.constData());
    }
}

// mkdir makes a single level, so the ancestors go first: /opt/a/b gives /opt, /opt/a, /opt/a/b.
// The search starts at index 1 to pass over the leading slash. A level that already exists makes
// mkdir fail, which is passed over without a message.
void Installer::CreateDirectoryPath(const QString& path) {
    QStringList levels;
    for (qsizetype slash = path.indexOf(u'/', 1); slash > 0;
         slash = path.indexOf(u'/', slash + 1)) {
        levels.append(path.left(slash));
    }
    levels.append(path);
    for (const QString& level : levels) {
        if (::mkdir(QFile::encodeName(level).constData(), 0777) == 0) {
            say("Repertoire %s créé\n", "Folder %s created\n", level);
        }
    }
}

bool Installer::CopyFileBuffered(const QString& source, const QString& destination) {
    // nothrow gives a null pointer when memory runs out, so that this can be reported and returned
    // as false like the other failures.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[CopyBufferBytes]);
    if (!buffer) {
        sayColour(ConsoleRed, "erreur reservation buffer\n", "error memory allocation\n");
        return false;
    }
    Descriptor in{::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC)};
    struct stat sourceStat {};
    if (in.fd < 0 || ::fstat(in.fd, &sourceStat) != 0) {
        sayColour(ConsoleRed, "impossible d'ouvrir %s en lecture\n",
                  "Unable to open for reading %s\n", source);
        return false;
    }
    // Opening the source itself for writing would empty it before it is read.
    struct stat destinationStat {};
    // Device and inode together identify a file, so the same file is recognised under another path
    // or through a link as well. It counts as copied, which lets an install into the folder the
    // files already lie in succeed.
    if (::stat(QFile::encodeName(destination).constData(), &destinationStat) == 0 &&
        destinationStat.st_dev == sourceStat.st_dev &&
        destinationStat.st_ino == sourceStat.st_ino) {
        return true;
    }
    // O_NOFOLLOW makes the open fail when the destination itself is a symbolic link, so the copy
    // cannot write through it into another file. The umask may take bits from the mode given here;
    // fchmod below sets it in full.
    Descriptor out{::open(QFile::encodeName(destination).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          sourceStat.st_mode & 0777)};
    if (out.fd < 0) {
        sayColour(ConsoleRed, "impossible d'ouvrir %s en ecriture\n",
                  "unable to opent for writting %s\n", destination);
        return false;
    }
    // An existing file keeps its mode through O_TRUNC; the copy takes the source's.
    // Only a plain file: a device written to keeps its own.
    struct stat written {};
    if (::fstat(out.fd, &written) == 0 && S_ISREG(written.st_mode)) {
        ::fchmod(out.fd, sourceStat.st_mode & 0777);
    }
    for (;;) {
        // A chunk shorter than the buffer is taken as the end. If the size is an exact multiple of
        // CopyBufferBytes, one more read gives 0, nothing is written and the loop ends the same
        // way; an empty source gives an empty copy.
        const ssize_t got = readSome(in.fd, buffer.get(), std::size_t(CopyBufferBytes));
        if (got < 0) {
            sayColour(ConsoleRed, "erreur lecture %s\n", "read error %s\n", source);
            return false;
        }
        if (got > 0 && writeAll(out.fd, buffer.get(), std::size_t(got)) < got) {
            sayColour(ConsoleRed, "erreur écriture %s\n", "write error %s\n", destination);
            return false;
        }
        if (got < CopyBufferBytes) {
            break;
        }
    }
    // Some file systems report a failed write only at close, so its result decides too. The
    // descriptor is set to -1 on both ways out, since Linux releases it even when close fails.
    if (::close(out.fd) != 0) {
        out.fd = -1;
        sayColour(ConsoleRed, "erreur écriture %s\n", "write error %s\n", destination);
        return false;
    }
    out.fd = -1;
    return true;
}

// Each line serves twice: as the source, relative to the process's working folder, and as the path
// below InstallFolder. The first failure returns with the block partly read, so the shortcut
// blocks must not be read after a false result; RunInstall keeps to that.
bool Installer::CopyFiles() {
    if (!beginBlock()) {
        return false;
    }
    while (const std::optional<QString> line = File.nextLine()) {
        // Lines past the end of the file come back empty as well, so a count larger than the lines
        // present adds no copies.
        if (line->isEmpty()) {
            continue;
        }
        // A line that fails this test makes no folder and opens no file; it ends the copy as a
        // failed one does.
        const bool contained = ContainedPath::staysInside(*line);
        const QStringList parents = ContainedPath::parentFolders(*line);
        if (contained && !parents.isEmpty()) {
            CreateDirectoryPath(ContainedPath::join(InstallFolder, parents.first()));
        }
        say("Copie %s ", "Copy %s ", *line);
        const bool copied =
            contained && CopyFileBuffered(*line, ContainedPath::join(InstallFolder, *line));
        if (!copied) {
            sayColour(ConsoleRed, "erreur, protection ou programme actif?\n",
                      "error, protection or active program?\n");
            return false;
        }
        sayColour(ConsoleGreen, "ok\n", "ok\n");
    }
    return true;
}

// Works on whichever block comes next, so the order of the calls decides which shortcuts go into
// which folder. A line that does not parse is skipped and is no failure; the first shortcut that
// cannot be made ends the work.
bool Installer::CreateShortcuts(const QString& folder) {
    if (!beginBlock()) {
        return false;
    }
    bool made = true;
    while (const std::optional<QString> line = File.nextLine()) {
        const std::optional<ShortcutLine> shortcut = ShortcutLine::parse(*line);
        if (!shortcut) {
            continue;
        }
        const QString link = folder + u'/' + shortcut->name + QStringLiteral(".desktop");
        // Name and target are both joined to a folder by plain concatenation, so both are tested
        // before anything is written.
        const bool contained = ContainedPath::staysInside(shortcut->name) &&
                               ContainedPath::staysInside(shortcut->target);
        if (!contained ||
            !DesktopShortcut::CreateShortcut(InstallFolder, InstallFolder + u'/' + shortcut->target,
                                             link, shortcut->arguments, QStringLiteral("Brenix"))) {
            sayColour(ConsoleRed, "impossible de créer le raccourcis %s\n",
                      "unable to create the shortcut %s\n", link);
            made = false;
            break;
        }
    }
    // The next block starts after this one's last line, read or not.
    File.finishBlock();
    return made;
}

// A failed registry write is only reported and does not change the result. The files come before
// the shortcuts, because DesktopShortcut looks at the target on disk to decide how Exec starts it.
// After a failed copy File stands inside the file list, so both shortcut blocks are left unread.
bool Installer::RunInstall() {
    const InstallRegistry registry(ProductName);
    if (!registry.writeInstallation(InstallFolder, MenuFolder, VersionText, French)) {
        say("problème d'accès à la base de registre\n", "registry base access problem\n");
    }
    CreateDirectoryPath(InstallFolder);
    CreateDirectoryPath(MenuFolder);
    bool status = File.isOpen() && CopyFiles();
    say("Création des raccourcis\n", "Create shortcuts\n");
    if (status) {
        status = CreateShortcuts(MenuFolder);
        const QString startup = SpecialFolders::StartupFolder();
        CreateDirectoryPath(startup);
        // Called even when the menu shortcuts failed, since CreateShortcuts has read their block
        // to its end. Once either call fails, status stays false.
        if (!CreateShortcuts(startup)) {
            status = false;
        }
    }
    say("Enregistrement de la desinstallation\n", "records for desinstallation\n");
    // Written whatever status is, so an install that stopped half way is registered too.
    registry.writeUninstallRegistration(ProductName + QStringLiteral(" - Brenix"),
                                        uninstallString());
    if (status) {
        say("Installation terminée\n", "Installation finished\n");
    }
    return status;
}

// Expects File at its first block, as openInstallFile leaves it in uninstall mode. An invalid
// count on the way gives an empty list and leaves File broken, which RunUninstall tests before it
// turns to the shortcuts.
QStringList Installer::readInstalledSubfolders() {
    for (int block = 0; block < 2; ++block) {
        if (!beginBlock()) {
            return {};
        }
        File.finishBlock();
    }
    if (!beginBlock()) {
        return {};
    }
    QStringList subfolders;
    while (const std::optional<QString> line = File.nextLine()) {
        if (!line->isEmpty() && ContainedPath::staysInside(*line)) {
            for (const QString& parent : ContainedPath::parentFolders(*line)) {
                // Several files can share a folder; it is listed once, so that its files are not
                // gone through twice.
                if (!subfolders.contains(parent)) {
                    subfolders.append(parent);
                }
            }
        }
    }
    // The list has been read to its end, so File now stands at the menu shortcuts, where
    // DeleteShortcuts goes on.
    return subfolders;
}

// Deletes the files it finds in these folders, whether or not install.ini names them; the list
// only tells which subfolders to visit.
void Installer::RemoveInstallFolder(const QString& folder, const QStringList& subfolders) {
    // With its links resolved, an install folder that is itself reached through a link still
    // compares correctly below. It is empty when the folder does not exist, and then no subfolder
    // is taken.
    const QString root = QFileInfo(folder).canonicalFilePath();
    QStringList folders{folder};
    for (const QString& subfolder : subfolders) {
        const QString path = ContainedPath::join(folder, subfolder);
        // Only a folder really below this one: no link may lead the deletion elsewhere.
        if (!root.isEmpty() && ContainedPath::staysInside(subfolder) &&
            QFileInfo(path).canonicalFilePath() == QDir::cleanPath(root + u'/' + subfolder)) {
            // With root /opt/T, a subfolder lang that links to /home/x resolves to /home/x instead
            // of /opt/T/lang and is left out. So is a missing one, whose canonical path is empty.
            folders.append(path);
        }
    }
    // Fewer slashes means higher up, so a comes before a/b. Starting at begin() + 1 keeps the
    // install folder itself in front.
    std::stable_sort(folders.begin() + 1, folders.end(), [](const QString& a, const QString& b) {
        return a.count(u'/') < b.count(u'/');
    });
    for (const QString& current : folders) {
        const QStringList files = QDir(current).entryList(QDir::Files, QDir::Name);
        for (const QString& name : files) {
            const QString path = current + u'/' + name;
            if (QFile::remove(path)) {
                say("- %s\n", "- %s\n", path);
            } else {
                sayColour(ConsoleRed, "impossible de détruire %s\n", "unable to delete %s\n", path);
            }
        }
    }
    // Walked backwards, deepest first, because rmdir takes only empty folders: a can go only after
    // a/b. A folder that still holds something stays.
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
        QDir().rmdir(*it);
    }
}

// Goes on after a failure, unlike CreateShortcuts, so the block is read to its end and the next
// call starts at its own count without finishBlock. A link that is already gone is reported like
// one that cannot be deleted.
void Installer::DeleteShortcuts(const QString& folder) {
    if (!beginBlock()) {
        return;
    }
    while (const std::optional<QString> line = File.nextLine()) {
        const std::optional<ShortcutLine> shortcut = ShortcutLine::parse(*line);
        if (!shortcut) {
            continue;
        }
        const QString& name = shortcut->name;
        const QString link = folder + u'/' + name + QStringLiteral(".desktop");
        if (ContainedPath::staysInside(name) && QFile::remove(link)) {
            say("- %s\n", "- %s\n", link);
        } else {
            sayColour(ConsoleRed, "impossible de détruire %s\n", "unable to delete %s\n", link);
        }
    }
}

// The subfolders are collected first, which also brings File to the shortcut blocks. Without a
// readable list the files directly in InstallFolder are still removed, but the shortcuts stay,
// since their names come only from install.ini.
void Installer::RunUninstall() {
    say("élimination des fichiers :\n", "Remove files :\n");
    const QStringList subfolders = File.isOpen() ? readInstalledSubfolders() : QStringList();
    RemoveInstallFolder(InstallFolder, subfolders);
    say("élimination des menus :\n", "Remove menus :\n");
    if (File.isOpen() && !File.isBroken()) {
        // The menu block precedes the start-up block in the file, so these two calls cannot change
        // places. The menu folder goes only if nothing else is left in it.
        DeleteShortcuts(MenuFolder);
        QDir().rmdir(MenuFolder);
        DeleteShortcuts(SpecialFolders::StartupFolder());
    }
    say("élimination des entrées dans les registres\n", "Remove registry entry\n");
    const InstallRegistry registry(ProductName);
    // The machine-wide records and the user's file are both removed, whichever store the install
    // had written to.
    registry.removeMachineEntries();
    const QString userFile = InstallRegistry::userSettingsFile();
    say("-préférences %s\n", "-entry %s\n", userFile);
    InstallRegistry::removeUserSettings();
    say("Desinstallation Terminée", "Uninstall finished");
}
