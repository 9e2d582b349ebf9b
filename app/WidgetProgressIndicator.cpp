#include "app/WidgetProgressIndicator.h"

#include <QProgressBar>

int WidgetProgressIndicator::maximum() const {
    return logicalMaximum;
}

void WidgetProgressIndicator::setMaximum(int value) {
    logicalMaximum = value;
    show();
}

int WidgetProgressIndicator::position() const {
    return logicalPosition;
}

void WidgetProgressIndicator::setPosition(int value) {
    logicalPosition = value;
    show();
}

void WidgetProgressIndicator::show() {
    frames.request([this] {
        // A bar whose maximum is 0 shows a busy animation; a transfer with
        // nothing to count shows an empty bar instead.
        bar->setRange(0, logicalMaximum > 0 ? logicalMaximum : 1);
        bar->setValue(logicalPosition);
    });
}
