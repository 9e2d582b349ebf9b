/*
 * Copies version values into a window's labels, and centres a window on a screen. All six label
 * pointers must be set before fill(), which does not check them.
 */
#include "desktop/gui/VersionLabels.h"

#include "desktop/TVersion.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

void VersionLabels::fill(const TVersion& version) const {
    Version->setText(QStringLiteral("Version=") + version.FileVersion);
    ProductName->setText(version.ProductName);
    Description->setText(version.FileDescription);
    Societe->setText(version.CompanyName);
    Copyright->setText(version.LegalCopyright);
    TradeMark->setText(version.LegalTrademarks);
}

void VersionLabels::centreOnScreen(QWidget& window) {
    const QWidget* parent = window.parentWidget();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // The area's left and top count because a screen need not start at 0: with left 1920, width
    // 1000 and a 300 wide frame, x is 1920 + 350 = 2270.
    window.move(area.left() + (area.width() - window.frameGeometry().width()) / 2,
                area.top() + (area.height() - window.frameGeometry().height()) / 2);
}
