/*
 * Queues status bar texts through a frame limiter, each request holding its own copy.
 */
#include "app/WidgetStatusLine.h"

#include <QStatusBar>

void WidgetStatusLine::setText(const QString& text) {
    frames.request([this, text] { bar->showMessage(text); });
}
