#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class Installer;
class PlainTextConsoleTarget;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QUrl;

// The installer window ("Installation", or "Desinstallation" in uninstall
// mode): the program's version values, the French and the English memo on
// the same place (only the chosen language's shows, both get every text),
// the language buttons, the installation and menu folders, and the button
// that runs the install or the uninstall and then quits. It is the
// program's only window in these modes; the installer's state and runs are
// the Installer it is handed, whose loggers it attaches to its memos.
class TFormInstall : public QWidget {
    Q_OBJECT

public:
    static constexpr int ClientWidth = 544;
    static constexpr int ClientHeight = 381;

    // Builds the window as the installer's window is built: the loggers
    // attached, the version labels, the system's language, the folders of
    // an earlier install, install.ini opened from the current directory.
    // programPath names the executable whose version values show; empty for
    // the running program's.
    explicit TFormInstall(Installer& installer, const QString& programPath = QString(),
                          QWidget* parent = nullptr);
    ~TFormInstall() override;

    void RadioFrenchClick();
    void RadioEnglishClick();
    void ButtonParcourirRepertoireClick();
    void ButtonParcourirMenuClick();
    void ButtonInstallerClick();
    void ButtonCancelClick();
    void Label2Click();

    // The folder dialog: the title and the root (empty: none) in, the
    // chosen folder out, nothing when the user chose none. Tests replace it.
    std::function<std::optional<QString>(const QString& title, const QString& root)>
        browseForFolder;
    // How Label2 hands the maker's page to the desktop; tests replace it.
    std::function<void(const QUrl& url)> openUrl;

    // Controls, named as the form names them.
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Description = nullptr;
    QLabel* Societe = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* TradeMark = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* MemoFrench = nullptr;
    QPlainTextEdit* MemoEnglish = nullptr;
    QRadioButton* RadioFrench = nullptr;
    QRadioButton* RadioEnglish = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* LabelRepertoire = nullptr;
    QLineEdit* Repertoire = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Menu = nullptr;
    QPushButton* ButtonParcourirRepertoire = nullptr;
    QPushButton* ButtonParcourirMenu = nullptr;
    QPushButton* ButtonInstaller = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void wireControls();
    void fillVersionLabels(const QString& programPath);
    void applyLanguage(bool french);
    void setMemoColour(const QColor& colour);

    Installer& installer;
    std::unique_ptr<PlainTextConsoleTarget> frenchTarget;
    std::unique_ptr<PlainTextConsoleTarget> englishTarget;
};

// The installer window, while there is one.
extern TFormInstall* FormInstall;
