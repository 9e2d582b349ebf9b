/*
 * Stores boxes and questions in lists instead of showing them, and takes replies from a queue the
 * test fills.
 */
#include "RecordingUserInterface.h"

void RecordingUserInterface::showMessage(const QString& text, const QString& caption, Icon icon) {
    boxes.append({text, caption, icon});
}

void RecordingUserInterface::setBusyCursor(bool busy) {
    // Calls nest: two with true and one with false leave 1.
    busyDepth += busy ? 1 : -1;
}

std::optional<QString> RecordingUserInterface::askText(const QString& caption,
                                                       const QString& prompt,
                                                       const QString& initial) {
    questions.append({prompt, caption, Icon::Information});
    Q_UNUSED(initial);
    if (answers.isEmpty()) {
        return std::nullopt;
    }
    return answers.takeFirst();
}
