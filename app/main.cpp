#include "account/TCompte.h"
#include "account/gui/TParam.h"
#include "addressbook/gui/TAdresseDial.h"
#include "app/LayoutRecords.h"
#include "app/TDialMain.h"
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
    try {
        // Built in this order and destroyed in the reverse one, so that the
        // dialogs have stored their layout before the main window writes it.
        TDialMain window;
        DialMain = &window;
        TParam settings(
            *window.compte(), *window.userInterface(), [&window] { window.SaveCurrentAccount(); },
            &window);
        Param = &settings;
        TconsoleDial console(&window);
        consoleDial = &console;
        TAdresseDial addresses(
            window.userInterface(), [] { return StoreRoot; }, AddressBookLayout, &window);
        AdresseDial = &addresses;
        window.compte()->Carnet = &addresses.book();
        window.show();
        app.exec();
        window.compte()->Carnet = nullptr;
    } catch (const std::exception& error) {
        showEscapedError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showEscapedError(QString());
    }
    return 0;
}
