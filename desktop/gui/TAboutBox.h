#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QUrl;

// The About box ("A propos"): the program's picture and the version values
// of its executable (TVersion), and a link to the maker's web page. Built
// once at start-up, its texts set then; the help menu shows it, not
// modally, and OK hides it until the next showing.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    // programPath: the executable whose version values the box shows; empty
    // for the running program's (QCoreApplication::applicationFilePath()).
    explicit TAboutBox(QWidget* parent = nullptr, const QString& programPath = QString());
    ~TAboutBox() override;

    void OKButtonClick();
    // Opens the maker's web page; a failure is not reported.
    void Label2Click();

    // The maker's web page, and the text that Label2 shows for it.
    static const QString WebAddress;
    static const QString WebText;

    // How Label2 hands the page to the desktop; tests replace it.
    std::function<void(const QUrl& url)> openUrl;

    // Controls, named as the form names them.
    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Description = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Societe = nullptr;
    QLabel* TradeMark = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* OKButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
};

// The About box of the running program.
extern TAboutBox* AboutBox;
