#pragma once

#include "console/TConsole.h"
#include "install/InstallFile.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The installer's state and its runs, without a window: the two loggers
// (MainConsole for the French texts, EnglishConsole for the English ones,
// each attached by the window to its memo), the open install.ini, the mode
// and the two folders the window shows. Every step reports in both
// languages; what the user must see of a run is its status, which the
// window shows as the memos' colour.
class Installer {
public:
    static constexpr std::uint32_t MemoGreen = 0x00FF00;
    static constexpr std::uint32_t MemoRed = 0x0000FF;
    static constexpr qint64 CopyBufferBytes = 32768;

    // executablePath names the running executable: its file name is the
    // command of the uninstall registration.
    Installer(bool installMode, const QString& executablePath);
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    bool InstallMode;
    TConsole MainConsole;
    TConsole EnglishConsole;
    InstallFile File;
    const QString ProductName;
    // The window's version label ("Version=" and the file version), recorded
    // by the install.
    QString VersionText;
    QString InstallFolder;
    QString MenuFolder;
    // The "Version" text of an earlier install, when one was recorded.
    std::optional<QString> PreviousVersion;
    bool French = true;

    // The window's building after the loggers are attached: the folders of
    // an earlier install (both recorded ones, else the defaults for both)...
    void loadPreviousInstallation();
    // ...then install.ini at path, kept open for the run: in install mode its
    // presentation texts fill the memos and an update is announced (a
    // missing file is reported); in uninstall mode only the announcement of
    // what goes is written, and no block is read yet.
    void openInstallFile(const QString& path);

    // The install run; true when every file was copied and every shortcut
    // made. A run without install.ini copies nothing and counts as failed.
    bool RunInstall();
    // The uninstall run; it always ends as finished.
    void RunUninstall();

    // Creates every level of a folder path, reporting each one really made.
    void CreateDirectoryPath(const QString& path);
    // Copies one file in chunks, with the source's permission bits (so that
    // an executable stays one); each failure is reported in red and gives
    // false. Copying a file onto itself leaves it as it is.
    bool CopyFileBuffered(const QString& source, const QString& destination);
    // Deletes the plain files of the folder and of the subfolders named
    // (relative to it, as block 3's files name them), then removes each of
    // those subfolders, deepest first, and the folder itself, each only when
    // it is empty. A subfolder reached through a symbolic link is left alone.
    void RemoveInstallFolder(const QString& folder, const QStringList& subfolders = {});
    // Reads the next block and deletes the shortcuts it lists from folder.
    void DeleteShortcuts(const QString& folder);

    QString defaultInstallFolder() const;
    QString defaultMenuFolder() const;
    QString uninstallString() const;

private:
    void say(const char* french, const char* english);
    void say(const char* french, const char* english, const QString& value);
    void sayColour(std::uint32_t colour, const char* french, const char* english);
    void sayColour(std::uint32_t colour, const char* french, const char* english,
                   const QString& value);
    void sayInvalidFile();
    std::optional<int> beginBlock();
    void fillMemo(TConsole& console, const QStringList& lines);
    bool CopyFiles();
    bool CreateShortcuts(const QString& folder);
    QStringList readInstalledSubfolders();

    QString executableName;
};
