#include "message/gui/ProgressBarIndicator.h"

#include <QProgressBar>

namespace {

// Steps of the range the bar can show apart; more would only repaint it.
constexpr qint64 ShownSteps = 1000;

} // namespace

ProgressBarIndicator::ProgressBarIndicator(QProgressBar* progressBar) : bar(progressBar) {}

void ProgressBarIndicator::setMaximum(int value) {
    logicalMaximum = value;
    show();
}

void ProgressBarIndicator::setPosition(int value) {
    logicalPosition = value;
    show();
}

void ProgressBarIndicator::show() {
    if (!bar) {
        return;
    }
    // A bar whose maximum is 0 shows a busy animation; a send with nothing
    // to count shows an empty bar instead.
    const int range = logicalMaximum > 0 ? logicalMaximum : 1;
    const int step =
        int(qBound<qint64>(0, qint64(logicalPosition) * ShownSteps / range, ShownSteps));
    if (range == shownMaximum && step == shownStep) {
        return;
    }
    shownMaximum = range;
    shownStep = step;
    bar->setRange(0, range);
    bar->setValue(qBound(0, logicalPosition, range));
}
