#include "app/WidgetStatusLine.h"

#include <QStatusBar>

void WidgetStatusLine::setText(const QString& text) {
    bar->showMessage(text);
}
