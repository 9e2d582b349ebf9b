// The main window's life: its construction (controls, menus, wiring, the
// layout and the account of the last session), its destruction, its first
// showing and the events it watches on its panes.

#include "app/TDialMain.h"
#include "account/TervaneCore.h"

#include "account/TCompte.h"
#include "account/gui/TLstConf.h"
#include "app/LayoutRecords.h"
#include "app/WidgetProgressIndicator.h"
#include "app/WidgetStatusLine.h"
#include "app/WidgetUserInterface.h"
#include "console/gui/TconsoleDial.h"

#include <QAction>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>

// Builds the main window in two stages and routes the raw events of its panes. The constructor
// creates the controls, puts back the stored layout and reopens the most recent account, but lists
// no messages. The first show event then runs FormShow, which sets up the message grid and fills
// it. From then on menu and button signals go straight to the command methods, while drops on the
// folder pane and mouse and key events of the grid pass through eventFilter. The account object
// belongs to the core, so the destructor detaches the grid from it.
TDialMain* DialMain = nullptr;

namespace {

constexpr int HistoryCapacity = 8;
constexpr int DesignWidth = 673;
constexpr int DesignHeight = 413;
constexpr int DesignLeft = 41;
constexpr int DesignTop = 108;
constexpr int DesignFolderPaneWidth = 89;
} // namespace

// A window built without stored settings or a recent account is still usable: it keeps the design
// layout and opens no account.
TDialMain::TDialMain(TervaneCore& core, UserInterface* externalUi, QWidget* parent)
    : QMainWindow(parent), Core(core), Compte(&core.Compte),
      messageGeometry(&MessageWindowGeometry) {
    // A caller's interface is used but not owned; without one, ownUi holds the window's own, and
    // ui is only a plain pointer to whichever applies.
    if (externalUi) {
        ui = externalUi;
    } else {
        ownUi = std::make_unique<WidgetUserInterface>(this);
        ui = ownUi.get();
    }
    setWindowTitle(QStringLiteral("Tervane"));
    // Must come before wireControls, because the control and action pointers are null until they
    // are built and a connect on a null sender does nothing.
    buildControls();
    buildMenus();
    wireControls();
    // The design geometry goes in first, so it stands wherever nothing stored replaces it. The
    // splitter gets 89 for the folder pane and 673 - 89 = 584 for the right side.
    resize(DesignWidth, DesignHeight);
    move(DesignLeft, DesignTop);
    Splitter1->setSizes({DesignFolderPaneWidth, DesignWidth - DesignFolderPaneWidth});

    AccountRef.clear();
    SelectedFolder.clear();
    if (Registry.openKey(SettingsStore::ApplicationKey(), true)) {
        // History exists only if the settings key opened; otherwise it stays null, hence the test
        // before the recent account is looked up.
        History = std::make_unique<TLstConf>(
            MenuCompte, FichierSeparateur, this, &Registry, HistoryCapacity,
            [this](QAction* item) { FichierSeparateurClick(item); });
        restoreLayout();
        restoreLanguage();
        restoreSort();
        Registry.closeKey();
    }
    // Outside the block above, so that it covers the design position as well as a restored one.
    keepOnScreen();

    fileProgress = std::make_unique<WidgetProgressIndicator>(ProgressBarFile);
    stepProgress = std::make_unique<WidgetProgressIndicator>(ProgressBarStep);
    statusLine = std::make_unique<WidgetStatusLine>(StatusBar1);
    if (History) {
        AccountRef = History->MostRecentEntry().value_or(QString());
    }
    // AccountRef was cleared above and is filled here only from History, so a non-empty one also
    // means that History can be used below.
    if (!AccountRef.isEmpty()) {
        if (OpenAccount(AccountRef)) {
            History->AddEntry(Compte->NomDuCompte);
        } else {
            FichierNouveauClick();
        }
    }
}

TDialMain::~TDialMain() {
    Compte->ClearMessageList();
    // Done in the destructor's body, while the child widgets still exist; Qt deletes them later,
    // in the base class destructor.
    writeSettings();
    History.reset();
    if (Compte) {
        Compte->MessageGrid = nullptr;
    }
    // Cleared only when it points to this window, so that destroying another instance leaves the
    // program's pointer alone.
    if (DialMain == this) {
        DialMain = nullptr;
    }
}

void TDialMain::wireControls() {
    connect(FichierNouveau, &QAction::triggered, this, &TDialMain::FichierNouveauClick);
    connect(Modifier1, &QAction::triggered, this, &TDialMain::Modifier1Click);
    connect(FichierOuvrir, &QAction::triggered, this, &TDialMain::FichierOuvrirClick);
    connect(FichierQuitter, &QAction::triggered, this, &QWidget::close);
    connect(ButtonSendReceive, &QToolButton::clicked, this, &TDialMain::ButtonSendReceiveClick);
    connect(AideIndex, &QAction::triggered, this, &TDialMain::AideIndexClick);
    connect(menuMessages, &QAction::triggered, this, &TDialMain::menuMessagesClick);
    wireTools();
    connect(menuRejets, &QAction::triggered, this, &TDialMain::menuRejetsClick);
    connect(ListView1, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem*) {
                // The current item is null when the list has none left; that reaches the handler
                // as a deselection.
                ListView1SelectItem(current, current != nullptr);
            });
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenuList->popup(ListView1->mapToGlobal(at)); });
    connect(Petites1, &QAction::triggered, this, &TDialMain::Petites1Click);
    connect(Grandes1, &QAction::triggered, this, &TDialMain::Grandes1Click);
    connect(Ajouter1, &QAction::triggered, this, &TDialMain::Ajouter1Click);
    connect(Supprimer1, &QAction::triggered, this, &TDialMain::Supprimer1Click);
    connect(Viderlacorbeille1, &QAction::triggered, this, &TDialMain::Viderlacorbeille1Click);
    // An item view receives drag and drop events on its viewport, not on the view itself, so both
    // the drop flag and the filter go there.
    ListView1->viewport()->setAcceptDrops(true);
    ListView1->viewport()->installEventFilter(this);
    PanelRight->installEventFilter(this);

    connect(messageSupprimer, &QAction::triggered, this, &TDialMain::messageSupprimerClick);
    connect(Voir1, &QAction::triggered, this, &TDialMain::StringGrid1DblClick);
    connect(Rpondre1, &QAction::triggered, this, &TDialMain::Rpondre1Click);
    connect(Transfrer1, &QAction::triggered, this, &TDialMain::Transfrer1Click);
    connect(AccepterExpediteur1, &QAction::triggered, this, &TDialMain::AccepterExpediteur1Click);
    // Only a message of "Indésirables" has a sender to accept.
    connect(PopupMenuGrid, &QMenu::aboutToShow, this, [this] {
        // Decided at each opening of the menu, because the selected folder changes while the menu
        // object stays the same.
        AccepterExpediteur1->setVisible(
            SelectedFolder.compare(FolderNames::Junk, Qt::CaseInsensitive) == 0);
    });
    connect(BitBtnEcrire, &QToolButton::clicked, this, &TDialMain::BitBtnEcrireClick);
    connect(BitBtn1, &QToolButton::clicked, this, &TDialMain::BitBtn1Click);
}

void TDialMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce) {
        // Set before the call, so that a show event arriving during FormShow cannot run it again.
        // A second run would connect the double click twice and open each message twice.
        shownOnce = true;
        FormShow();
    }
}

void TDialMain::FormShow() {
    // Entries made before this point are lost: nothing showed them.
    if (consoleDial) {
        consoleDial->attachMainConsole();
    }
    // Comes first because the steps below work on the grid: the folder's rows are listed in it,
    // and the connect at the end needs it to exist.
    SetupMessageGrid();
    if (!AccountRef.isEmpty()) {
        SelectedFolder = FolderNames::Inbox;
        Compte->ShowFolder(SelectedFolder);
        selectFirstFolder();
        RefreshFolderPane();
    }
    // After ShowFolder, since it sorts the rows already listed.
    applyKeptSort();
    connect(MessageGrid, &QAbstractItemView::doubleClicked, this, &TDialMain::StringGrid1DblClick);
}

bool TDialMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (ListView1DragOver(drag->mimeData())) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
            // Ends the event here: the list's own drag handling would otherwise run too and could
            // change the answer just given.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            ListView1DragDrop(drop->position().toPoint(), drop->mimeData());
            drop->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    } else if (watched == PanelRight && event->type() == QEvent::Resize) {
        PanelRightResize();
    } else if (MessageGrid && watched == MessageGrid->viewport()) {
        // The viewport gets every kind of event: a mouse event only once its type says so.
        const auto mouse = [event] { return static_cast<QMouseEvent*>(event); };
        if (event->type() == QEvent::MouseButtonPress) {
            StringGrid1MouseDown(mouse()->button(), mouse()->position().toPoint());
        } else if (event->type() == QEvent::MouseMove && dragArmed &&
                   (mouse()->buttons() & Qt::LeftButton) &&
                   (mouse()->position().toPoint() - dragStart).manhattanLength() >= 20) {
            startMessageDrag();
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            dragArmed = false;
        }
    } else if (MessageGrid && watched == MessageGrid && event->type() == QEvent::KeyPress) {
        // Keys are watched on the grid itself, which holds the focus, not on its viewport. The
        // event is then passed on, so the grid's own key handling still runs.
        StringGrid1KeyDown(static_cast<QKeyEvent*>(event)->key());
    }
    return QMainWindow::eventFilter(watched, event);
}
