#pragma once

#include "platform/UserInterface.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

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
    // Runs duringEvents, as a click handled while a transfer lets pending
    // events run would be.
    void processEvents() override {
        ++eventRuns;
        if (duringEvents) {
            duringEvents();
        }
    }
    // Answers the queued texts in order; cancels when none is left.
    std::optional<QString> askText(const QString& caption, const QString& prompt,
                                   const QString& initial) override;

    QList<Box> boxes;
    QList<QString> answers;
    QList<Box> questions;
    int busyDepth = 0;
    int eventRuns = 0;
    std::function<void()> duringEvents;
};
