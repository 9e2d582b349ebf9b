#pragma once

#include "platform/SettingsStore.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class MessageGridModel;
class WidgetProgressIndicator;
class WidgetStatusLine;
class QMimeData;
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
class QUrl;
class QWidget;
class RejectionLogViewer;
class TAdresseDial;
class TCompte;
class TRichDialog;
struct MessageWindowGeometryRecord;
class TervaneCore;
class TLstConf;
class UserInterface;

// The main window: its folder pane and message list, the account menu with
// the recent accounts, and the window layout that it restores when built and
// writes back when destroyed. It works on the core it is handed (the account
// object, the console, the address book) and owns the history and the
// message list.
class TDialMain : public QMainWindow {
    Q_OBJECT
public:
    // ui: where the window's own message boxes go (the core's go where the
    // core was told); null for real message boxes.
    explicit TDialMain(TervaneCore& core, UserInterface* ui = nullptr, QWidget* parent = nullptr);
    ~TDialMain() override;

    // What the message windows are handed besides the core and the boxes:
    // the address book dialog for their recipients (null: the program's
    // AdresseDial when one is built) and the record of their geometry (the
    // program's MessageWindowGeometry until then). Both outlive the window.
    void setMessageWindowParts(TAdresseDial* recipients, MessageWindowGeometryRecord& geometry);

    // Also removes the temporary folders that message windows of an earlier
    // run left in the account's "temp".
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

    // Folder pane.
    void ListView1SelectItem(QListWidgetItem* item, bool selected);
    // Transfers.
    void ButtonSendReceiveClick();

    // Help and tools.
    void AideIndexClick();
    void menuMessagesClick();
    // The "Debug" tools and the About box (TDialMainTools.cpp). The two
    // "open" tools do nothing without a selected message.
    void Ouvrirlemessageavecunditeurexterne1Click();
    void Ouvrirlemessagesouswordpad1Click();
    void Choisirunrpertoire1Click();
    void AideAProposClick();
    // Shows a message file from outside the store in a message window in
    // view mode, as `tervane FILE.eml` asks; false, with the reason in a
    // box, when the file cannot be read.
    bool OpenMessageFile(const QString& path);
    // The file of the message selected in the list; empty without one.
    QString selectedMessageFile() const;
    // How the tools reach the desktop; tests replace them. openUrl opens a
    // file or a page with the program the desktop associates with it (false
    // when none took it); chooseFolder asks for a folder (empty: cancelled).
    std::function<bool(const QUrl& url)> openUrl;
    std::function<QString(const QString& caption)> chooseFolder;
    // "Journal des rejets": rejets.log in a read-only window of its own.
    void menuRejetsClick();
    void Petites1Click();
    void Grandes1Click();
    void Ajouter1Click();
    void Supprimer1Click();
    void Viderlacorbeille1Click();
    // True when the dragged data is a message of the message list.
    bool ListView1DragOver(const QMimeData* data) const;
    void ListView1DragDrop(const QPoint& at, const QMimeData* data);

    // Message list.
    void SortMessageList(int column);
    void StringGrid1DblClick();
    void Rpondre1Click();
    void Transfrer1Click();
    // "Accepter l'expéditeur", on a message of "Indésirables": its sender
    // joins the book and every message of that sender goes to "Réception".
    void AccepterExpediteur1Click();
    // The program is ending without anyone to answer a question (the end of
    // the session): every message being written that changed since it was
    // saved is saved to "Brouillons".
    void SaveMessagesBeforeExit();
    void messageSupprimerClick();
    void StringGrid1KeyDown(int key);
    void StringGrid1MouseDown(Qt::MouseButton button, const QPoint& at);
    void BitBtnEcrireClick();
    void BitBtn1Click();
    void PanelRightResize();
    int sortColumn() const { return SortColumn; }
    bool sortAscending() const { return SortAscending; }

    // The MIME type under which the message list drags its selected row.
    static const QString MessageDragType;

    TCompte* compte() const { return Compte; }
    TervaneCore& core() const { return Core; }
    UserInterface* userInterface() const { return ui; }
    TLstConf* history() const { return History.get(); }
    QListWidget* folderPane() const { return ListView1; }
    QTableView* messageGrid() const { return MessageGrid; }
    MessageGridModel* messageGridModel() const { return GridModel; }
    const QString& accountRef() const { return AccountRef; }
    const QString& selectedFolder() const { return SelectedFolder; }
    int columnSetting(int column) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void wireControls();
    void wireTools();
    void restoreLayout();
    QList<int> readLayoutGroup(std::initializer_list<QString> names) const;
    void restoreLanguage();
    void keepOnScreen();
    void writeLayout();
    void writeSettings();
    void FormShow();
    void SetupMessageGrid();
    void setFolderPaneStyle(int style);
    int folderPaneStyle() const;
    void selectFirstFolder();
    // No folder shown: an empty message list and no folder selected.
    void showNoFolder();
    QString newAccountWord() const;
    // Account and folder commands that would pull the account from under a
    // running transfer are refused while one runs.
    bool refusedWhileBusy(const QString& caption);
    void buildGridMenu();
    void wireGrid();
    void ReverseMessageList();
    // Sorts the rows listed as the kept sort says and marks its title.
    void applyKeptSort();
    void restoreSort();
    void startMessageDrag();
    // A message window owned by this window, deleted when closed.
    TRichDialog* newMessageWindow();
    enum class RowCommand { Show, Reply, Forward };
    void openSelectedMessage(RowCommand command);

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
    QAction* AideIndex = nullptr;
    QAction* menuMessages = nullptr;
    QAction* Ouvrirlemessageavecunditeurexterne1 = nullptr;
    QAction* Ouvrirlemessagesouswordpad1 = nullptr;
    QAction* Choisirunrpertoire1 = nullptr;
    QAction* AideAPropos = nullptr;
    QAction* Viderlacorbeille1 = nullptr;
    QAction* Petites1 = nullptr;
    QAction* Grandes1 = nullptr;
    QAction* Ajouter1 = nullptr;
    QAction* Supprimer1 = nullptr;
    QAction* messageSupprimer = nullptr;
    QAction* Voir1 = nullptr;
    QAction* Rpondre1 = nullptr;
    QAction* Transfrer1 = nullptr;
    QAction* AccepterExpediteur1 = nullptr;
    QAction* menuRejets = nullptr;

    // Marks the folder pane's standard items, which are never rebuilt.
    static constexpr int StandardFolderRole = Qt::UserRole + 1;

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
    TervaneCore& Core;
    TCompte* Compte;
    std::unique_ptr<WidgetProgressIndicator> fileProgress;
    std::unique_ptr<WidgetProgressIndicator> stepProgress;
    std::unique_ptr<WidgetStatusLine> statusLine;
    bool shownOnce = false;
    bool receiving = false;
    QPoint dragStart;
    bool dragArmed = false;
    TAdresseDial* recipientsDialog = nullptr;
    RejectionLogViewer* rejectionLog = nullptr;
    MessageWindowGeometryRecord* messageGeometry;
};

// The main window of the running program.
extern TDialMain* DialMain;
