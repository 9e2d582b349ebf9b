/*
 * Builds the program's icon and picture from one PNG resource per size.
 */
#include "desktop/gui/ApplicationIcon.h"

// Keep this ascending: picture() takes the last entry, 256, as the largest.
const QList<int> ApplicationIcon::Sizes = {16, 32, 48, 64, 128, 256};

namespace {

QString resourceOf(int size) {
    return QStringLiteral(":/tervane/icons/%1/tervane.png").arg(size);
}

} // namespace

QIcon ApplicationIcon::icon() {
    QIcon icon;
    for (int size : Sizes) {
        icon.addFile(resourceOf(size), QSize(size, size));
    }
    return icon;
}

QPixmap ApplicationIcon::picture() {
    return QPixmap(resourceOf(Sizes.constLast()));
}
