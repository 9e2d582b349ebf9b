#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class UserInterface;

// The command-line dispatch of the installer modes and the first uninstall
// stage. The program entry asks it before it builds any window of the
// client; the installer window itself is built by whoever calls, through
// the given callable, since the core builds no window.
class InstallSwitches {
public:
    // Builds the installer window and shows it; true for the install mode.
    using WindowBuilder = std::function<void(bool installMode)>;
    // Starts program with its arguments in workingFolder, without waiting;
    // false when it could not be started.
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments,
                                        const QString& workingFolder)>;

    // On the first argument after the program's name, compared exactly:
    // "-install" and "-uninstall2" build the window (install and uninstall
    // mode), "-uninstall" runs the first uninstall stage; each returns true.
    // No argument or any other gives false: the client starts.
    static bool HandleInstallSwitches(const QStringList& arguments,
                                      const WindowBuilder& buildWindow, UserInterface& ui,
                                      const Launcher& launch = startDetached);

    // The first uninstall stage: copies install.ini from the executable's
    // folder and the executable itself into a new private folder (mode 0700,
    // made with mkdtemp) under the temporary folder, so that nobody else can
    // swap the copy before it runs, and starts the copy there with
    // "-uninstall2". When a copy fails, an error box names the executable
    // and where it was to go, and nothing is started. Returns the private
    // folder, empty when it could not be made.
    static QString FirstUninstallStage(const QString& executablePath, UserInterface& ui,
                                       const Launcher& launch);

    static bool startDetached(const QString& program, const QStringList& arguments,
                              const QString& workingFolder);
};
