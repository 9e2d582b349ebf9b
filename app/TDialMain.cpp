#include "app/TDialMain.h"
#include "account/TervaneCore.h"

#include "account/TCompte.h"
#include "account/gui/MessageGridModel.h"
#include "account/gui/TLstConf.h"
#include "account/gui/TParam.h"
#include "app/LayoutRecords.h"
#include "app/LayoutSettingNames.h"
#include "app/TervaneIcons.h"
#include "app/WidgetProgressIndicator.h"
#include "app/WidgetStatusLine.h"
#include "app/WidgetUserInterface.h"
#include "console/TConsole.h"
#include "console/gui/RejectionLogViewer.h"
#include "console/gui/TconsoleDial.h"
#include "message/MessageTempFolder.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

TDialMain* DialMain = nullptr;

namespace {

constexpr int HistoryCapacity = 8;
constexpr int DesignWidth = 673;
constexpr int DesignHeight = 413;
constexpr int DesignLeft = 41;
constexpr int DesignTop = 108;
constexpr int DesignFolderPaneWidth = 89;
} // namespace

TDialMain::TDialMain(TervaneCore& core, UserInterface* externalUi, QWidget* parent)
    : QMainWindow(parent), Core(core), Compte(&core.Compte),
      messageGeometry(&MessageWindowGeometry) {
    if (externalUi) {
        ui = externalUi;
    } else {
        ownUi = std::make_unique<WidgetUserInterface>(this);
        ui = ownUi.get();
    }
    setWindowTitle(QStringLiteral("Tervane"));
    buildControls();
    buildMenus();
    wireControls();
    resize(DesignWidth, DesignHeight);
    move(DesignLeft, DesignTop);
    Splitter1->setSizes({DesignFolderPaneWidth, DesignWidth - DesignFolderPaneWidth});

    AccountRef.clear();
    SelectedFolder.clear();
    if (Registry.openKey(SettingsStore::ApplicationKey(), true)) {
        History = std::make_unique<TLstConf>(
            MenuCompte, FichierSeparateur, this, &Registry, HistoryCapacity,
            [this](QAction* item) { FichierSeparateurClick(item); });
        restoreLayout();
        restoreLanguage();
        restoreSort();
        Registry.closeKey();
    }
    keepOnScreen();

    fileProgress = std::make_unique<WidgetProgressIndicator>(ProgressBarFile);
    stepProgress = std::make_unique<WidgetProgressIndicator>(ProgressBarStep);
    statusLine = std::make_unique<WidgetStatusLine>(StatusBar1);
    if (History) {
        AccountRef = History->MostRecentEntry().value_or(QString());
    }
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
    if (Registry.openKey(SettingsStore::ApplicationKey(), true)) {
        writeLayout();
        History.reset();
        Registry.writeBool(LayoutSettings::French, French);
        if (MessageWindowGeometry.Known) {
            Registry.writeInteger(LayoutSettings::rHeight, MessageWindowGeometry.Height);
            Registry.writeInteger(LayoutSettings::rLeft, MessageWindowGeometry.Left);
            Registry.writeInteger(LayoutSettings::rTop, MessageWindowGeometry.Top);
            Registry.writeInteger(LayoutSettings::rWidth, MessageWindowGeometry.Width);
        }
        if (AddressBookLayout.Known) {
            Registry.writeInteger(LayoutSettings::aHeight, AddressBookLayout.Height);
            Registry.writeInteger(LayoutSettings::aLeft, AddressBookLayout.Left);
            Registry.writeInteger(LayoutSettings::aTop, AddressBookLayout.Top);
            Registry.writeInteger(LayoutSettings::aWidth, AddressBookLayout.Width);
            Registry.writeInteger(LayoutSettings::aCarnetWidth, AddressBookLayout.CarnetWidth);
            Registry.writeInteger(LayoutSettings::aCol0, AddressBookLayout.Col0);
            Registry.writeInteger(LayoutSettings::aPanel1Height, AddressBookLayout.Panel1Height);
            Registry.writeInteger(LayoutSettings::aPanel2Height, AddressBookLayout.Panel2Height);
        }
        if (!Registry.flush()) {
            // The window is going: the console is where the cause can still be read.
            ConsolePrintColor(Core.MainConsole, ConsoleRed, "réglages non enregistrés : %s\n",
                              qUtf8Printable(Registry.errorString()));
        }
        Registry.closeKey();
    }
    History.reset();
    if (Compte) {
        Compte->MessageGrid = nullptr;
    }
    if (DialMain == this) {
        DialMain = nullptr;
    }
}

void TDialMain::buildControls() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    PanelTop = new QFrame(central);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    PanelTop->setFixedHeight(73);
    PanelTop->setFrameShape(QFrame::StyledPanel);
    auto makeButton = [this](const QString& name, const QString& caption, const QString& hint,
                             const QString& icon, QStyle::StandardPixmap fallback, int x) {
        auto* button = new QToolButton(PanelTop);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolTip(hint);
        button->setIcon(QIcon::fromTheme(icon, style()->standardIcon(fallback)));
        button->setIconSize(QSize(32, 32));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setGeometry(x, 8, 57, 57);
        return button;
    };
    ButtonSendReceive =
        makeButton(QStringLiteral("ButtonSendReceive"), QStringLiteral("Recevoir"),
                   QStringLiteral("Envoyer/Recevoir les messages en cours"),
                   QStringLiteral("mail-send-receive"), QStyle::SP_BrowserReload, 8);
    BitBtnEcrire = makeButton(QStringLiteral("BitBtnEcrire"), QStringLiteral("Ecrire"),
                              QStringLiteral("Ecrire un nouveau message"),
                              QStringLiteral("mail-message-new"), QStyle::SP_FileIcon, 72);
    BitBtn1 =
        makeButton(QStringLiteral("BitBtn1"), QStringLiteral("Adresses"),
                   QStringLiteral("Modifier le carnet d'adresses"),
                   QStringLiteral("x-office-address-book"), QStyle::SP_FileDialogContentsView, 136);
    column->addWidget(PanelTop);

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    ListView1 = new QListWidget(Splitter1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setMovement(QListView::Static);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setWrapping(true);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setAccessibleName(QStringLiteral("Dossiers"));
    const struct {
        const char* caption;
        int image;
    } standardFolders[] = {{"Réception", TervaneIcons::Inbox},
                           {"Envoyés", TervaneIcons::Sent},
                           {"Brouillons", TervaneIcons::Drafts},
                           {"Corbeille", TervaneIcons::Trash},
                           {"Indésirables", TervaneIcons::Junk}};
    for (const auto& folder : standardFolders) {
        auto* item = new QListWidgetItem(TervaneIcons::image(folder.image),
                                         QString::fromUtf8(folder.caption));
        item->setData(StandardFolderRole, true);
        ListView1->addItem(item);
    }
    setFolderPaneStyle(0);
    PanelRight = new QWidget(Splitter1);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    auto* right = new QVBoxLayout(PanelRight);
    right->setContentsMargins(0, 0, 0, 0);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    column->addWidget(Splitter1, 1);

    ProgressBarFile = new QProgressBar(central);
    ProgressBarFile->setObjectName(QStringLiteral("ProgressBarFile"));
    ProgressBarFile->setFixedHeight(8);
    ProgressBarFile->setTextVisible(false);
    ProgressBarFile->setValue(0);
    ProgressBarFile->setAccessibleName(QStringLiteral("Progression du message en cours"));
    column->addWidget(ProgressBarFile);
    ProgressBarStep = new QProgressBar(central);
    ProgressBarStep->setObjectName(QStringLiteral("ProgressBarStep"));
    ProgressBarStep->setFixedHeight(16);
    ProgressBarStep->setTextVisible(false);
    ProgressBarStep->setValue(0);
    ProgressBarStep->setAccessibleName(QStringLiteral("Progression de la réception"));
    column->addWidget(ProgressBarStep);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setAccessibleName(QStringLiteral("Ligne d'état"));
    setStatusBar(StatusBar1);

    OpenDialog1 = new QFileDialog(this, QStringLiteral("Lire le compte sous ..."));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setNameFilter(QStringLiteral("Compte (*.tev)"));
    OpenDialog1->setDefaultSuffix(QStringLiteral("tev"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setSizeGripEnabled(true);
}

void TDialMain::buildMenus() {
    MenuCompte = menuBar()->addMenu(QStringLiteral("&Compte"));
    MenuCompte->setObjectName(QStringLiteral("MenuCompte"));
    FichierNouveau = MenuCompte->addAction(QStringLiteral("&Nouveau"));
    FichierNouveau->setObjectName(QStringLiteral("FichierNouveau"));
    FichierNouveau->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    Modifier1 = MenuCompte->addAction(QStringLiteral("&Modifier"));
    Modifier1->setObjectName(QStringLiteral("Modifier1"));
    FichierOuvrir = MenuCompte->addAction(QStringLiteral("&Ouvrir..."));
    FichierOuvrir->setObjectName(QStringLiteral("FichierOuvrir"));
    FichierOuvrir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    FichierSeparateur = MenuCompte->addSeparator();
    FichierSeparateur->setObjectName(QStringLiteral("FichierSeparateur"));
    N1 = MenuCompte->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    FichierQuitter = MenuCompte->addAction(QStringLiteral("&Quitter"));
    FichierQuitter->setObjectName(QStringLiteral("FichierQuitter"));

    QMenu* language = menuBar()->addMenu(QStringLiteral("Langage"));
    language->setObjectName(QStringLiteral("Langage"));
    QAction* english = language->addAction(QStringLiteral("English"));
    english->setObjectName(QStringLiteral("English1"));
    QAction* french = language->addAction(QStringLiteral("Français"));
    french->setObjectName(QStringLiteral("Franais1"));
    french->setCheckable(true);
    french->setChecked(true);
    language->setEnabled(false);
    language->menuAction()->setEnabled(false);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Aide"));
    help->setObjectName(QStringLiteral("Aide"));
    AideIndex = help->addAction(QStringLiteral("&Index"));
    AideIndex->setObjectName(QStringLiteral("AideIndex"));
    QMenu* debug = help->addMenu(QStringLiteral("Debug"));
    debug->menuAction()->setObjectName(QStringLiteral("SOS1"));
    Ouvrirlemessageavecunditeurexterne1 =
        debug->addAction(QStringLiteral("Ouvrir le message avec un éditeur externe"));
    Ouvrirlemessageavecunditeurexterne1->setObjectName(
        QStringLiteral("Ouvrirlemessageavecunditeurexterne1"));
    Ouvrirlemessagesouswordpad1 =
        debug->addAction(QStringLiteral("Ouvrir le message sous wordpad"));
    Ouvrirlemessagesouswordpad1->setObjectName(QStringLiteral("Ouvrirlemessagesouswordpad1"));
    menuMessages = debug->addAction(QStringLiteral("Console"));
    menuMessages->setObjectName(QStringLiteral("menuMessages"));
    Choisirunrpertoire1 = debug->addAction(QStringLiteral("Changer le répertoire outil"));
    Choisirunrpertoire1->setObjectName(QStringLiteral("Choisirunrpertoire1"));
    menuRejets = debug->addAction(QStringLiteral("Journal des rejets"));
    menuRejets->setObjectName(QStringLiteral("menuRejets"));
    AideAPropos = help->addAction(QStringLiteral("&A propos..."));
    AideAPropos->setObjectName(QStringLiteral("AideAPropos"));

    PopupMenuGrid = new QMenu(this);
    PopupMenuGrid->setObjectName(QStringLiteral("PopupMenuGrid"));
    messageSupprimer =
        PopupMenuGrid->addAction(TervaneIcons::image(3), QStringLiteral("Supprimer"));
    messageSupprimer->setObjectName(QStringLiteral("messageSupprimer"));
    Voir1 = PopupMenuGrid->addAction(QStringLiteral("Voir"));
    Voir1->setObjectName(QStringLiteral("Voir1"));
    Rpondre1 = PopupMenuGrid->addAction(TervaneIcons::image(6), QStringLiteral("Répondre"));
    Rpondre1->setObjectName(QStringLiteral("Rpondre1"));
    Transfrer1 = PopupMenuGrid->addAction(TervaneIcons::image(7), QStringLiteral("Transférer"));
    Transfrer1->setObjectName(QStringLiteral("Transfrer1"));
    AccepterExpediteur1 = PopupMenuGrid->addAction(QStringLiteral("Accepter l'expéditeur"));
    AccepterExpediteur1->setObjectName(QStringLiteral("AccepterExpediteur1"));
    AccepterExpediteur1->setVisible(false);

    PopupMenuList = new QMenu(this);
    PopupMenuList->setObjectName(QStringLiteral("PopupMenuList"));
    QMenu* view = PopupMenuList->addMenu(QStringLiteral("Icônes"));
    view->menuAction()->setObjectName(QStringLiteral("Vue1"));
    Petites1 = view->addAction(QStringLiteral("Petites"));
    Petites1->setObjectName(QStringLiteral("Petites1"));
    Grandes1 = view->addAction(QStringLiteral("Grandes"));
    Grandes1->setObjectName(QStringLiteral("Grandes1"));
    QMenu* folder = PopupMenuList->addMenu(QStringLiteral("Dossier"));
    folder->menuAction()->setObjectName(QStringLiteral("Dossier1"));
    Ajouter1 = folder->addAction(QStringLiteral("Ajouter"));
    Ajouter1->setObjectName(QStringLiteral("Ajouter1"));
    Supprimer1 = folder->addAction(QStringLiteral("Supprimer"));
    Supprimer1->setObjectName(QStringLiteral("Supprimer1"));
    Viderlacorbeille1 = PopupMenuList->addAction(QStringLiteral("Vider la corbeille"));
    Viderlacorbeille1->setObjectName(QStringLiteral("Viderlacorbeille1"));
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
                ListView1SelectItem(current, current != nullptr);
            });
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenuList->popup(ListView1->mapToGlobal(at)); });
    connect(Petites1, &QAction::triggered, this, &TDialMain::Petites1Click);
    connect(Grandes1, &QAction::triggered, this, &TDialMain::Grandes1Click);
    connect(Ajouter1, &QAction::triggered, this, &TDialMain::Ajouter1Click);
    connect(Supprimer1, &QAction::triggered, this, &TDialMain::Supprimer1Click);
    connect(Viderlacorbeille1, &QAction::triggered, this, &TDialMain::Viderlacorbeille1Click);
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
        AccepterExpediteur1->setVisible(
            SelectedFolder.compare(TCompte::Junk, Qt::CaseInsensitive) == 0);
    });
    connect(BitBtnEcrire, &QToolButton::clicked, this, &TDialMain::BitBtnEcrireClick);
    connect(BitBtn1, &QToolButton::clicked, this, &TDialMain::BitBtn1Click);
}

QList<int> TDialMain::readLayoutGroup(std::initializer_list<QString> names) const {
    QList<int> values;
    for (const QString& name : names) {
        const auto value = Registry.readInteger(name);
        if (!value) {
            break;
        }
        values.append(*value);
    }
    return values;
}

// Each group of values is read in its order and the first value that cannot
// be read ends that group: the values read before it apply, the rest keep
// their defaults. The groups stand apart, so that the address book keeps its
// layout even while no message window was ever closed.
void TDialMain::restoreLayout() {
    using namespace LayoutSettings;
    const QList<int> main =
        readLayoutGroup({Height, Left, Top, Width, LayoutSettings::Col0, LayoutSettings::Col1,
                         LayoutSettings::Col2, ListViewWidth, ListViewStyle});
    const std::function<void(int)> apply[] = {
        [this](int v) { resize(width(), v); },
        [this](int v) { move(v, y()); },
        [this](int v) { move(x(), v); },
        [this](int v) { resize(v, height()); },
        [this](int v) { Col0 = v; },
        [this](int v) { Col1 = v; },
        [this](int v) { Col2 = v; },
        [this](int v) {
            const int total = std::max(Splitter1->width(), width());
            Splitter1->setSizes({v, std::max(1, total - v)});
        },
        [this](int v) { setFolderPaneStyle(v); },
    };
    Col0 = Col1 = Col2 = 0;
    for (qsizetype i = 0; i < main.size(); ++i) {
        apply[i](main[i]);
    }
    const QList<int> r = readLayoutGroup({rHeight, rLeft, rTop, rWidth});
    if (r.size() == 4) {
        MessageWindowGeometry = {r[2], r[1], r[0], r[3], true};
    }
    const QList<int> a = readLayoutGroup(
        {aHeight, aLeft, aTop, aWidth, aCarnetWidth, aCol0, aPanel1Height, aPanel2Height});
    if (a.size() == 8) {
        AddressBookLayout = {a[2], a[1], a[0], a[3], a[4], a[5], a[6], a[7], true};
    }
}

void TDialMain::restoreLanguage() {
    if (const auto value = Registry.readBool(LayoutSettings::French)) {
        French = *value;
        return;
    }
    SettingsStore machine(SettingsStore::Scope::LocalMachine);
    if (machine.openKey(SettingsStore::ApplicationKey(), true)) {
        if (const auto value = machine.readBool(LayoutSettings::MachineFrench)) {
            French = *value;
        }
    }
    machine.closeKey();
}

// A stored position may lie on a screen that is no longer there.
void TDialMain::keepOnScreen() {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return;
    }
    const QRect frame(pos(), size());
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        const QRect visible = screen->availableGeometry().intersected(frame);
        if (visible.width() >= 40 && visible.height() >= 40) {
            return;
        }
    }
    const QRect area = primary->availableGeometry();
    const QSize fitted = size().boundedTo(area.size());
    resize(fitted);
    move(area.left() + (area.width() - fitted.width()) / 2,
         area.top() + (area.height() - fitted.height()) / 2);
}

void TDialMain::writeLayout() {
    using namespace LayoutSettings;
    Registry.writeInteger(Height, height());
    Registry.writeInteger(Left, x());
    Registry.writeInteger(Top, y());
    Registry.writeInteger(Width, width());
    Registry.writeInteger(LayoutSettings::Col0, columnSetting(0));
    Registry.writeInteger(LayoutSettings::Col1, columnSetting(1));
    Registry.writeInteger(LayoutSettings::Col2, columnSetting(2));
    Registry.writeInteger(ListViewWidth, Splitter1->sizes().value(0, ListView1->width()));
    Registry.writeInteger(ListViewStyle, folderPaneStyle());
    Registry.writeInteger(ListSortColumn, SortColumn);
    Registry.writeBool(ListSortAscending, SortAscending);
}

int TDialMain::columnSetting(int column) const {
    if (MessageGrid) {
        return MessageGrid->columnWidth(column);
    }
    const int stored[] = {Col0, Col1, Col2};
    return stored[column];
}

void TDialMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce) {
        shownOnce = true;
        FormShow();
    }
}

void TDialMain::FormShow() {
    // Entries made before this point are lost: nothing showed them.
    if (consoleDial) {
        consoleDial->attachMainConsole();
    }
    SetupMessageGrid();
    if (!AccountRef.isEmpty()) {
        SelectedFolder = TCompte::Inbox;
        Compte->ShowFolder(SelectedFolder);
        selectFirstFolder();
        RefreshFolderPane();
    }
    applyKeptSort();
    connect(MessageGrid, &QAbstractItemView::doubleClicked, this, &TDialMain::StringGrid1DblClick);
}

bool TDialMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (ListView1DragOver(drag->mimeData())) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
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
        StringGrid1KeyDown(static_cast<QKeyEvent*>(event)->key());
    }
    return QMainWindow::eventFilter(watched, event);
}

// While a reception runs the button stops it: the reception ends after the
// message in hand and commits the deletions of the messages stored.
void TDialMain::ButtonSendReceiveClick() {
    if (Compte->Busy) {
        if (receiving) {
            Compte->RequestStop();
            ButtonSendReceive->setEnabled(false);
        }
        return;
    }
    receiving = true;
    ui->setBusyCursor(true);
    ButtonSendReceive->setText(QStringLiteral("Arrêter"));
    ButtonSendReceive->setAccessibleName(QStringLiteral("Arrêter"));
    ui->processEvents();
    // Received messages join the list shown: it must be the inbox.
    if (ListView1->currentRow() != 0) {
        ListView1->setCurrentRow(0);
    }
    Compte->ShowFolder(TCompte::Inbox);
    Compte->SetFileProgress(fileProgress.get());
    Compte->ReceiveMessages(stepProgress.get(), statusLine.get());
    fileProgress->flush();
    stepProgress->flush();
    statusLine->flush();
    ButtonSendReceive->setText(QStringLiteral("Recevoir"));
    ButtonSendReceive->setAccessibleName(QStringLiteral("Recevoir"));
    ButtonSendReceive->setEnabled(true);
    ui->setBusyCursor(false);
    receiving = false;
}

// Closing while a transfer runs would destroy the account under it.
void TDialMain::closeEvent(QCloseEvent* event) {
    if (refusedWhileBusy(QStringLiteral("Tervane"))) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TDialMain::menuMessagesClick() {
    if (consoleDial) {
        consoleDial->show();
        consoleDial->raise();
    }
}

void TDialMain::menuRejetsClick() {
    if (!rejectionLog) {
        rejectionLog = new RejectionLogViewer(this);
    }
    rejectionLog->showLog(Compte->RejectionLogPath());
}

bool TDialMain::refusedWhileBusy(const QString& caption) {
    if (!Compte || !Compte->Busy) {
        return false;
    }
    ui->showMessage(QStringLiteral("Une réception ou un envoi est en cours : attendez qu'il "
                                   "se termine."),
                    caption, UserInterface::Icon::Warning);
    return true;
}

void TDialMain::SetupMessageGrid() {
    GridModel = new MessageGridModel(this);
    GridModel->setTitle(0, QStringLiteral("De/à"));
    GridModel->setTitle(1, QStringLiteral("Date"));
    GridModel->setTitle(2, QStringLiteral("Objet"));
    QFont gridFont(QStringLiteral("Arial"));
    gridFont.setPointSize(8);
    GridModel->setDefaultStyle({gridFont, QColor(Qt::black)});

    MessageGrid = new QTableView(PanelRight);
    MessageGrid->setObjectName(QStringLiteral("MessageGrid"));
    MessageGrid->setModel(GridModel);
    MessageGrid->setFont(gridFont);
    MessageGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    MessageGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    MessageGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MessageGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MessageGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MessageGrid->verticalHeader()->hide();
    MessageGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(gridFont).height() + 6);
    MessageGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    MessageGrid->horizontalHeader()->setHighlightSections(false);
    MessageGrid->setWordWrap(false);
    MessageGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    MessageGrid->setAccessibleName(QStringLiteral("Messages"));
    // Tab goes on to the next control: stepping through every cell of a
    // folder of thousands of messages would trap the keyboard in the list.
    MessageGrid->setTabKeyNavigation(false);
    PanelRight->layout()->addWidget(MessageGrid);

    if (Col0 != 0) {
        MessageGrid->setColumnWidth(0, Col0);
    }
    if (Col1 != 0) {
        MessageGrid->setColumnWidth(1, Col1);
    }
    if (Col2 != 0) {
        MessageGrid->setColumnWidth(2, PanelRight->width() - Col0 - Col1);
    }
    connect(MessageGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                GridModel->setSelectedRow(current.isValid() ? current.row() : -1);
            });
    Compte->MessageGrid = GridModel;
    wireGrid();
}

void TDialMain::selectFirstFolder() {
    if (ListView1->count() > 0) {
        ListView1->setCurrentRow(0);
    }
}

QString TDialMain::newAccountWord() const {
    return French ? QStringLiteral("Nouveau") : QStringLiteral("New");
}

bool TDialMain::OpenAccount(const QString& ref) {
    if (!Compte->LoadAccount(ref)) {
        return false;
    }
    // Windows of an earlier run that ended without closing them (a crash,
    // the program's end) left their folders; those of windows still open
    // hold a lock and stay.
    MessageTempFolder::removeLeftFolders(Compte->TempDir);
    return true;
}

void TDialMain::SaveCurrentAccount() {
    Compte->SaveAccount();
}

void TDialMain::FichierNouveauClick() {
    if (refusedWhileBusy(QStringLiteral("Nouveau compte"))) {
        return;
    }
    AccountRef.clear();
    if (History) {
        History->SetWindowTitle(newAccountWord());
    }
    Compte->SetNomDuCompte(QString());
    bool confirmed = false;
    // While the main window is being built the settings dialog does not exist
    // yet: the program then simply starts with no account open.
    if (Param) {
        confirmed = Param->exec() == QDialog::Accepted;
        Compte->ClearMessageList();
    }
    if (confirmed) {
        AccountRef = Compte->NomDuCompte;
        if (History) {
            History->AddEntry(AccountRef);
        }
    }
    RefreshFolderPane();
}

void TDialMain::Modifier1Click() {
    if (!Param || refusedWhileBusy(QStringLiteral("Modification du compte"))) {
        return;
    }
    if (Param->exec() == QDialog::Accepted) {
        AccountRef = Compte->NomDuCompte;
        if (History) {
            History->AddEntry(AccountRef);
        }
    }
}

void TDialMain::FichierOuvrirClick() {
    if (refusedWhileBusy(QStringLiteral("Ouverture de compte"))) {
        return;
    }
    OpenDialog1->setDirectory(Compte->StoreRoot);
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) {
        return;
    }
    OpenChosenAccountFile(OpenDialog1->selectedFiles().constFirst());
}

void TDialMain::OpenChosenAccountFile(const QString& path) {
    AccountRef = path;
    if (!OpenAccount(AccountRef)) {
        return;
    }
    if (History) {
        History->AddEntry(Compte->NomDuCompte);
    }
    RefreshFolderPane();
    QListWidgetItem* item = ListView1->currentItem();
    if (item && item->isSelected()) {
        SelectedFolder = item->text();
        Viderlacorbeille1->setEnabled(SelectedFolder.compare(TCompte::Trash, Qt::CaseInsensitive) ==
                                      0);
        Compte->ShowFolder(SelectedFolder);
        applyKeptSort();
    }
}

void TDialMain::FichierSeparateurClick(QAction* item) {
    if (!item || item == FichierSeparateur) {
        return;
    }
    if (refusedWhileBusy(QStringLiteral("Ouverture de compte"))) {
        return;
    }
    const QString caption = item->text();
    if (!OpenAccount(caption)) {
        return;
    }
    AccountRef = caption;
    if (History) {
        History->AddEntry(caption);
    }
    RefreshFolderPane();
    if (ListView1->currentRow() == 0) {
        // Already selected: the selection event does not come again.
        ListView1SelectItem(ListView1->item(0), true);
    } else {
        selectFirstFolder();
    }
}
