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
        TDialMain window;
        DialMain = &window;
        window.show();
        app.exec();
    } catch (const std::exception& error) {
        showEscapedError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showEscapedError(QString());
    }
    return 0;
}
