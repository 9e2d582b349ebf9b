#pragma once

#include "platform/UserInterface.h"

#include <QElapsedTimer>

class QWidget;

// The core's user-interface port on real widgets: message boxes over the
// main window, the application-wide busy cursor, and the event loop.
class WidgetUserInterface : public UserInterface {
public:
    explicit WidgetUserInterface(QWidget* window) : parent(window) {}
    // The window the boxes are centred on; null: none.
    void setWindow(QWidget* window) { parent = window; }

    void showMessage(const QString& text, const QString& caption, Icon icon) override;
    void setBusyCursor(bool busy) override;
    void processEvents() override;
    std::optional<QString> askText(const QString& caption, const QString& prompt,
                                   const QString& initial) override;

private:
    QWidget* parent;
    QElapsedTimer sinceEvents;
};
