#include "account/TParam.h"
#include "app/TDialMain.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace {

void showEscapedError(const QString& text) {
    QMessageBox::critical(nullptr, QStringLiteral("Tervane"), text);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brenix"));
    QCoreApplication::setApplicationName(QStringLiteral("Tervane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tervane"));
    app.setProperty("helpFile", QStringLiteral("tervane.chm"));
    try {
        // Built in this order and destroyed in the reverse one, so that the
        // dialogs have stored their layout before the main window writes it.
        TDialMain window;
        DialMain = &window;
        TParam settings(&window, &window);
        Param = &settings;
        window.show();
        app.exec();
    } catch (const std::exception& error) {
        showEscapedError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showEscapedError(QString());
    }
    return 0;
}
