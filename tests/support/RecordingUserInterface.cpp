#include "RecordingUserInterface.h"

void RecordingUserInterface::showMessage(const QString& text, const QString& caption, Icon icon) {
    boxes.append({text, caption, icon});
}

void RecordingUserInterface::setBusyCursor(bool busy) {
    busyDepth += busy ? 1 : -1;
}
