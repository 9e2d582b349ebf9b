#pragma once

#include "platform/SettingsStore.h"

#include <QMainWindow>
#include <QString>
#include <memory>

class MessageGridModel;
class QAction;
class QFileDialog;
class QFrame;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QProgressBar;
class QSplitter;
class QStatusBar;
class QTableView;
class QToolButton;
class QWidget;
class TCompte;
class TLstConf;
class UserInterface;

// The main window: its folder pane and message list, the account menu with
// the recent accounts, and the window layout that it restores when built and
// writes back when destroyed. It owns the account object, the history and the
// message list.
class TDialMain : public QMainWindow {
    Q_OBJECT
public:
    // ui: where the core's message boxes go; null for real message boxes.
    explicit TDialMain(UserInterface* ui = nullptr, QWidget* parent = nullptr);
    ~TDialMain() override;

    bool OpenAccount(const QString& ref);
    void SaveCurrentAccount();
    void RefreshFolderPane();

    // Account commands.
    void FichierNouveauClick();
    void Modifier1Click();
    void FichierOuvrirClick();
    // The part of "Ouvrir..." after the file was chosen.
    void OpenChosenAccountFile(const QString& path);
    void FichierSeparateurClick(QAction* item);

    void ListView1SelectItem(QListWidgetItem* item, bool selected);

    TCompte* compte() const { return Compte.get(); }
    TLstConf* history() const { return History.get(); }
    QListWidget* folderPane() const { return ListView1; }
    QTableView* messageGrid() const { return MessageGrid; }
    MessageGridModel* messageGridModel() const { return GridModel; }
    const QString& accountRef() const { return AccountRef; }
    const QString& selectedFolder() const { return SelectedFolder; }
    int columnSetting(int column) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void wireControls();
    void restoreLayout();
    void restoreLanguage();
    void keepOnScreen();
    void writeLayout();
    void FormShow();
    void SetupMessageGrid();
    void setFolderPaneStyle(int style);
    int folderPaneStyle() const;
    void selectFirstFolder();
    QString newAccountWord() const;

    // Controls, named as the window's form names them.
    QFrame* PanelTop = nullptr;
    QToolButton* ButtonSendReceive = nullptr;
    QToolButton* BitBtnEcrire = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QListWidget* ListView1 = nullptr;
    QWidget* PanelRight = nullptr;
    QProgressBar* ProgressBarFile = nullptr;
    QProgressBar* ProgressBarStep = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QMenu* PopupMenuGrid = nullptr;
    QMenu* PopupMenuList = nullptr;
    QMenu* MenuCompte = nullptr;
    QAction* FichierNouveau = nullptr;
    QAction* Modifier1 = nullptr;
    QAction* FichierOuvrir = nullptr;
    QAction* FichierSeparateur = nullptr;
    QAction* N1 = nullptr;
    QAction* FichierQuitter = nullptr;
    QAction* Viderlacorbeille1 = nullptr;

    std::unique_ptr<UserInterface> ownUi;
    UserInterface* ui;
    SettingsStore Registry;
    QString AccountRef;
    std::unique_ptr<TLstConf> History;
    QTableView* MessageGrid = nullptr;
    MessageGridModel* GridModel = nullptr;
    int Col0 = 0;
    int Col1 = 0;
    int Col2 = 0;
    QString SelectedFolder;
    int SortColumn = -1;
    bool SortAscending = true;
    std::unique_ptr<TCompte> Compte;
    bool shownOnce = false;
};

// The main window of the running program.
extern TDialMain* DialMain;
