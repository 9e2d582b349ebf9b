#pragma once

#include <QDialog>
#include <memory>

class BufferedConsoleTarget;
class ConsoleTarget;
class TConsole;
class QFrame;
class QTextEdit;
class QToolButton;
class RichTextConsoleTarget;

// The "Messages internes" window: the rich-text pane that shows the entries
// of the program's console, and a button that empties it. Closing it only
// hides it, so the entries stay as long as the window exists. It owns the
// pane's console target and detaches the console from it when destroyed.
class TconsoleDial : public QDialog {
    Q_OBJECT
public:
    explicit TconsoleDial(TConsole& console, QWidget* parent = nullptr);
    ~TconsoleDial() override;

    // Makes the pane the output of the console, in place of any other target.
    void attachMainConsole();
    ConsoleTarget* richTarget() const;

    // Empties the pane and puts the button back up; the logger's own state
    // is left alone.
    void SpeedButtonEffacerClick();

    // The pane, with every entry written so far in it (the console hands
    // entries to the pane a few times a second).
    QTextEdit* sortie() const;
    QToolButton* speedButtonEffacer() const { return SpeedButtonEffacer; }

private:
    void buildControls();
    void wireControls();

    QFrame* Panel1 = nullptr;
    QToolButton* SpeedButtonEffacer = nullptr;
    QTextEdit* Sortie = nullptr;
    TConsole& MainConsole;
    std::unique_ptr<RichTextConsoleTarget> SortieTarget;
    std::unique_ptr<BufferedConsoleTarget> Buffered;
};

// The console window of the running program.
extern TconsoleDial* consoleDial;
