#pragma once

#include <QDialog>
#include <memory>

class ConsoleTarget;
class QFrame;
class QTextEdit;
class QToolButton;
class RichTextConsoleTarget;

// The "Messages internes" window: the rich-text pane that shows the entries
// of MainConsole, and a button that empties it. Closing it only hides it, so
// the entries stay as long as the window exists. It owns the pane's console
// target and detaches MainConsole from it when destroyed.
class TconsoleDial : public QDialog {
    Q_OBJECT
public:
    explicit TconsoleDial(QWidget* parent = nullptr);
    ~TconsoleDial() override;

    // Makes the pane the output of MainConsole, in place of any other target.
    void attachMainConsole();
    ConsoleTarget* richTarget() const;

    // Empties the pane and puts the button back up; the logger's own state
    // is left alone.
    void SpeedButtonEffacerClick();

    QTextEdit* sortie() const { return Sortie; }
    QToolButton* speedButtonEffacer() const { return SpeedButtonEffacer; }

private:
    void buildControls();
    void wireControls();

    QFrame* Panel1 = nullptr;
    QToolButton* SpeedButtonEffacer = nullptr;
    QTextEdit* Sortie = nullptr;
    std::unique_ptr<RichTextConsoleTarget> SortieTarget;
};

// The console window of the running program.
extern TconsoleDial* consoleDial;
