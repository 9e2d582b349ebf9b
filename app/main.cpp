#include "account/TervaneCore.h"
#include "account/gui/TParam.h"
#include "addressbook/gui/TAdresseDial.h"
#include "app/LayoutRecords.h"
#include "app/QtTranslation.h"
#include "app/TDialMain.h"
#include "app/WidgetUserInterface.h"
#include "console/gui/TconsoleDial.h"
#include "desktop/gui/ApplicationIcon.h"
#include "desktop/gui/TAboutBox.h"
#include "install/InstallSwitches.h"
#include "install/Installer.h"
#include "install/gui/TFormInstall.h"
#include "platform/QuitOnSignals.h"
#include "platform/TimeZoneSetup.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <memory>

namespace {

void showEscapedError(const QString& text) {
    QMessageBox::critical(nullptr, QStringLiteral("Tervane"), text);
}

// An installer switch ("-install", "-uninstall", "-uninstall2") runs the
// installer instead of the client: its window alone, or none for the first
// uninstall stage, which only starts its copy. True when it ran.
bool runInstaller(QApplication& app) {
    WidgetUserInterface boxes(nullptr);
    std::unique_ptr<Installer> installer;
    std::unique_ptr<TFormInstall> window;
    const bool handled = InstallSwitches::HandleInstallSwitches(
        QCoreApplication::arguments(),
        [&](bool installMode) {
            installer =
                std::make_unique<Installer>(installMode, QCoreApplication::applicationFilePath());
            window = std::make_unique<TFormInstall>(*installer);
            FormInstall = window.get();
            window->show();
        },
        boxes);
    if (window) {
        app.exec();
    }
    return handled;
}

} // namespace

int main(int argc, char** argv) {
    TimeZoneSetup::pinSystemZone();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brenix"));
    QCoreApplication::setApplicationName(QStringLiteral("Tervane"));
    // The desktop matches the windows to the program's entry and shows its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tervane"));
    QApplication::setWindowIcon(ApplicationIcon::icon());
    QtTranslation::install(app);
    if (runInstaller(app)) {
        return 0;
    }
    try {
        // Built in this order and destroyed in the reverse one, so that the
        // dialogs have stored their layout before the main window writes it,
        // and the windows are gone before the core they work on.
        WidgetUserInterface boxes(nullptr);
        TervaneCore core(&boxes);
        TDialMain window(core, &boxes);
        boxes.setWindow(&window);
        DialMain = &window;
        TAboutBox about(&window);
        AboutBox = &about;
        TParam settings(
            core.Compte, boxes, [&window] { window.SaveCurrentAccount(); }, &window);
        Param = &settings;
        TconsoleDial console(core.MainConsole, &window);
        consoleDial = &console;
        TAdresseDial addresses(&boxes, core.Carnet, AddressBookLayout, &window);
        AdresseDial = &addresses;
        window.setMessageWindowParts(&addresses, MessageWindowGeometry);
        // From here a SIGTERM ends the program as "Quitter" does, the texts
        // being written kept as drafts.
        QuitOnSignals::install([&window] { window.SaveMessagesBeforeExit(); });
        window.show();
        // `tervane FILE.eml`, as the desktop entry starts it for a message.
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.size() > 1 && !arguments[1].startsWith(QLatin1Char('-'))) {
            window.OpenMessageFile(arguments[1]);
        }
        app.exec();
    } catch (const std::exception& error) {
        showEscapedError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showEscapedError(QString());
    }
    return 0;
}
