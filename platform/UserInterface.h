#pragma once

#include <QString>
#include <optional>

// What the core asks of the user interface: a message box, the busy cursor and
// letting pending window events run during long work. The GUI implements it
// with real widgets; tests record the calls.
class UserInterface {
public:
    enum class Icon { Information, Warning, Error };

    virtual ~UserInterface() = default;
    virtual void showMessage(const QString& text, const QString& caption, Icon icon) = 0;
    virtual void setBusyCursor(bool busy) = 0;
    virtual void processEvents() = 0;
    // A one-line input box; no value when the user cancels.
    virtual std::optional<QString> askText(const QString& caption, const QString& prompt,
                                           const QString& initial) = 0;
};

// Used where no interface is attached: boxes are dropped, nothing waits.
class SilentUserInterface : public UserInterface {
public:
    void showMessage(const QString&, const QString&, Icon) override {}
    void setBusyCursor(bool) override {}
    void processEvents() override {}
    std::optional<QString> askText(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};
