/*
 * Picks the installer mode from the command line and lets the uninstall run from a copy, outside
 * the folder it has to empty. "-uninstall" leads to FirstUninstallStage, which copies the program
 * and its list and launches the copy with "-uninstall2"; that second process comes back through
 * HandleInstallSwitches and gets its window there.
 */
#include "install/InstallSwitches.h"

#include "install/Installer.h"
#include "install/SpecialFolders.h"
#include "platform/UserInterface.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdlib>

bool InstallSwitches::HandleInstallSwitches(const QStringList& arguments,
                                            const WindowBuilder& buildWindow, UserInterface& ui,
                                            const Launcher& launch) {
    // Entry 0 is the program's name, so at(1) below needs at least two entries.
    if (arguments.size() < 2) {
        return false;
    }
    const QString& first = arguments.at(1);
    if (first == QLatin1String("-install")) {
        buildWindow(true);
        return true;
    }
    if (first == QLatin1String("-uninstall")) {
        // Not the first argument, which may be a bare name found on PATH.
        FirstUninstallStage(QCoreApplication::applicationFilePath(), ui, launch);
        return true;
    }
    if (first == QLatin1String("-uninstall2")) {
        buildWindow(false);
        return true;
    }
    return false;
}

QString InstallSwitches::FirstUninstallStage(const QString& executablePath, UserInterface& ui,
                                             const Launcher& launch) {
    const QFileInfo executable(executablePath);
    // mkdtemp replaces the six X in place, so it needs a writable array; made points into pattern
    // and is valid only as long as that lives.
    QByteArray pattern =
        QFile::encodeName(SpecialFolders::TemporaryFolder() + QStringLiteral("/tervane-XXXXXX"));
    const char* made = ::mkdtemp(pattern.data());
    const QString folder = made ? QFile::decodeName(made) : QString();
    // Without a folder this path is used only in the error message, to show where the copy was to
    // go.
    const QString copy =
        (made ? folder : QFile::decodeName(pattern)) + u'/' + executable.fileName();

    // The consoles are attached to nothing here: the copies' messages are lost.
    Installer quiet(false, executablePath);
    bool copied = false;
    if (made) {
        // Both files keep their names and end up side by side, in the folder that launch gets as
        // the working folder.
        const bool listCopied =
            quiet.CopyFileBuffered(executable.path() + QStringLiteral("/install.ini"),
                                   folder + QStringLiteral("/install.ini"));
        const bool programCopied = quiet.CopyFileBuffered(executablePath, copy);
        copied = listCopied && programCopied;
    }
    if (!copied) {
        ui.showMessage(QStringLiteral("Unable to copy/Impossible de copier %1\n vers/to %2\n")
                           .arg(executablePath, copy),
                       QStringLiteral("Erreur Pré-desinstallation"), UserInterface::Icon::Error);
        return folder;
    }
    launch(copy, {QStringLiteral("-uninstall2")}, folder);
    return folder;
}

bool InstallSwitches::startDetached(const QString& program, const QStringList& arguments,
                                    const QString& workingFolder) {
    return QProcess::startDetached(program, arguments, workingFolder);
}
