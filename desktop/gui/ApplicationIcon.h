#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own picture (desktop/data/tervane.svg, drawn for this
// project), in the sizes that the build carries as resources: the icon of
// every window and the picture of the About box.
class ApplicationIcon {
public:
    static QIcon icon();
    // The largest size, for a picture control to scale down.
    static QPixmap picture();
    // The sizes carried, smallest first.
    static const QList<int> Sizes;
};
