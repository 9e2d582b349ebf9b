#pragma once

class QLabel;
class QWidget;
class TVersion;

// The labels that show the program's version values, as the About box and
// the installer window both present them, and the centring on the screen
// that both windows do when shown.
class VersionLabels {
public:
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr; // "Version=" and the file version
    QLabel* Description = nullptr;
    QLabel* Societe = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* TradeMark = nullptr;

    void fill(const TVersion& version) const;

    // Centres the window on its parent's screen, or the primary one.
    static void centreOnScreen(QWidget& window);
};
