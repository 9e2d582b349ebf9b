#pragma once

#include "platform/UserInterface.h"

#include <QList>
#include <QString>

// Records the message boxes the core shows, for the tests to look at.
class RecordingUserInterface : public UserInterface {
public:
    struct Box {
        QString text;
        QString caption;
        Icon icon;
    };

    void showMessage(const QString& text, const QString& caption, Icon icon) override;
    void setBusyCursor(bool busy) override;
    void processEvents() override { ++eventRuns; }

    QList<Box> boxes;
    int busyDepth = 0;
    int eventRuns = 0;
};
