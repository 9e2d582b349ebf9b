#include "app/WidgetProgressIndicator.h"

#include <QProgressBar>

int WidgetProgressIndicator::maximum() const {
    return logicalMaximum;
}

void WidgetProgressIndicator::setMaximum(int value) {
    logicalMaximum = value;
    // A bar whose maximum is 0 shows a busy animation; a transfer with nothing
    // to count shows an empty bar instead.
    bar->setRange(0, value > 0 ? value : 1);
}

int WidgetProgressIndicator::position() const {
    return bar->value();
}

void WidgetProgressIndicator::setPosition(int value) {
    bar->setValue(value);
}
