#include "account/TervaneCore.h"
#include "account/gui/TParam.h"
#include "addressbook/gui/TAdresseDial.h"
#include "app/LayoutRecords.h"
#include "app/QtTranslation.h"
#include "app/TDialMain.h"
#include "app/WidgetUserInterface.h"
#include "console/gui/TconsoleDial.h"
#include "platform/TimeZoneSetup.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace {

void showEscapedError(const QString& text) {
    QMessageBox::critical(nullptr, QStringLiteral("Tervane"), text);
}

} // namespace

int main(int argc, char** argv) {
    TimeZoneSetup::pinSystemZone();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brenix"));
    QCoreApplication::setApplicationName(QStringLiteral("Tervane"));
    QtTranslation::install(app);
    try {
        // Built in this order and destroyed in the reverse one, so that the
        // dialogs have stored their layout before the main window writes it,
        // and the windows are gone before the core they work on.
        WidgetUserInterface boxes(nullptr);
        TervaneCore core(&boxes);
        TDialMain window(core, &boxes);
        boxes.setWindow(&window);
        DialMain = &window;
        TParam settings(
            core.Compte, boxes, [&window] { window.SaveCurrentAccount(); }, &window);
        Param = &settings;
        TconsoleDial console(core.MainConsole, &window);
        consoleDial = &console;
        TAdresseDial addresses(&boxes, core.Carnet, AddressBookLayout, &window);
        AdresseDial = &addresses;
        window.setMessageWindowParts(&addresses, MessageWindowGeometry);
        window.show();
        app.exec();
    } catch (const std::exception& error) {
        showEscapedError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showEscapedError(QString());
    }
    return 0;
}
