// The main window's controls and menus: the button panel, the folder pane
// with its standard folders, the pane that will hold the message list, the
// progress bars, the status line, the account file dialog, the menu bar and
// the popup menus of both panes.

#include "app/TDialMain.h"
#include "app/TervaneIcons.h"

#include <QAction>
#include <QFileDialog>
#include <QFrame>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the widgets and menus that the main window's other methods work on. One method makes the
// button panel, the folder pane, the right-hand pane, the progress bars, the status line and the
// file dialog; the other makes the menu bar and two popup menus. Both keep what they make in
// members of TDialMain, and neither connects a signal, so the entries do nothing until they are
// wired to handlers. Folder selection touches both the list and a popup entry, so both methods
// must have run before a folder is selected.
void TDialMain::buildControls() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    PanelTop = new QFrame(central);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    PanelTop->setFixedHeight(73);
    PanelTop->setFrameShape(QFrame::StyledPanel);
    // Captures this to reach PanelTop, which must already exist as the parent. Buttons are placed
    // by hand, not by a layout: a width of 57 at x = 8 ends at 65, and the next starts at 72,
    // leaving a gap of 7. Vertically 8 + 57 + 8 fills the panel's fixed 73, so a larger button
    // needs a higher panel.
    auto makeButton = [this](const QString& name, const QString& caption, const QString& hint,
                             const QString& icon, QStyle::StandardPixmap fallback, int x) {
        auto* button = new QToolButton(PanelTop);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolTip(hint);
        // The standard pixmap of the current style stands in when the icon theme has no icon of
        // that name.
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
    // Children of a splitter take their index from the order of creation: this list becomes pane 0
    // and PanelRight pane 1. The stretch factors below and the sizes that restoreLayout and
    // writeLayout handle rely on that order.
    ListView1 = new QListWidget(Splitter1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setMovement(QListView::Static);
    // Items are laid out again whenever the pane changes width, so the wrapped icons follow the
    // splitter handle.
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setWrapping(true);
    // With this policy Qt emits customContextMenuRequested instead of showing a menu itself.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setAccessibleName(QStringLiteral("Dossiers"));
    // The order counts: selectFirstFolder takes row 0, so "Réception" is the folder selected after
    // an account from the menu is opened. The captions are more than labels, since
    // ListView1SelectItem passes the item's text to ShowFolder as the folder name.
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
        // This mark separates the fixed entries from user folders. RefreshFolderPane deletes the
        // items without it when the account changes, and ListView1SelectItem checks that the
        // directory exists only for those.
        item->setData(StandardFolderRole, true);
        ListView1->addItem(item);
    }
    // Starts with 32-pixel icons; restoreLayout replaces this when a style was stored.
    setFolderPaneStyle(0);
    PanelRight = new QWidget(Splitter1);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    auto* right = new QVBoxLayout(PanelRight);
    right->setContentsMargins(0, 0, 0, 0);
    // Extra width goes to pane 1 when the window grows, so the folder pane keeps the width the
    // user gave it.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The only stretch in the column: the panel and both bars have fixed heights, so the splitter
    // takes the remaining height.
    column->addWidget(Splitter1, 1);

    ProgressBarFile = new QProgressBar(central);
    ProgressBarFile->setObjectName(QStringLiteral("ProgressBarFile"));
    ProgressBarFile->setFixedHeight(8);
    ProgressBarFile->setTextVisible(false);
    ProgressBarFile->setValue(0);
    // The bar shows no text, so this name is what tells a screen reader which progress it reports.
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

    // One dialog serves for the window's whole life. FichierOuvrirClick sets its directory before
    // each use.
    OpenDialog1 = new QFileDialog(this, QStringLiteral("Lire le compte sous ..."));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setNameFilter(QStringLiteral("Compte (*.tev)"));
    OpenDialog1->setDefaultSuffix(QStringLiteral("tev"));
    // Limits the choice to one file that exists, which fits FichierOuvrirClick taking just the
    // first selected path.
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
    // Kept in a member because FichierSeparateurClick compares against it: this action is ignored,
    // while another action's text is taken as the account to open.
    FichierSeparateur = MenuCompte->addSeparator();
    FichierSeparateur->setObjectName(QStringLiteral("FichierSeparateur"));
    // While nothing stands between the two separators, QMenu by default draws them as one.
    N1 = MenuCompte->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    FichierQuitter = MenuCompte->addAction(QStringLiteral("&Quitter"));
    FichierQuitter->setObjectName(QStringLiteral("FichierQuitter"));

    QMenu* language = menuBar()->addMenu(QStringLiteral("Langage"));
    language->setObjectName(QStringLiteral("Langage"));
    QAction* english = language->addAction(QStringLiteral("English"));
    english->setObjectName(QStringLiteral("English1"));
    QAction* french = language->addAction(QStringLiteral("Français"));
    // The object name lacks the accented letter; a lookup by name must use this exact spelling.
    french->setObjectName(QStringLiteral("Franais1"));
    french->setCheckable(true);
    french->setChecked(true);
    // The entries cannot be chosen, so the check mark on French is fixed. The French member gets
    // its value from the settings in restoreLanguage, not from here.
    language->setEnabled(false);
    language->menuAction()->setEnabled(false);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Aide"));
    help->setObjectName(QStringLiteral("Aide"));
    AideIndex = help->addAction(QStringLiteral("&Index"));
    AideIndex->setObjectName(QStringLiteral("AideIndex"));
    QMenu* debug = help->addMenu(QStringLiteral("Debug"));
    // The name goes on the submenu's action, not on the QMenu, so findChild must look for a
    // QAction here. Vue1 and Dossier1 below follow the same pattern, whereas Langage and Aide name
    // the menu itself.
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
    // Images 3, 6 and 7 are fetched by bare number, while the folder items use TervaneIcons names.
    // Renumbering the images would change these icons without any compile error.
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
    // Stays hidden until other code makes it visible.
    AccepterExpediteur1->setVisible(false);

    PopupMenuList = new QMenu(this);
    PopupMenuList->setObjectName(QStringLiteral("PopupMenuList"));
    QMenu* view = PopupMenuList->addMenu(QStringLiteral("Icônes"));
    view->menuAction()->setObjectName(QStringLiteral("Vue1"));
    // Petites1Click applies style 1, a list with 16-pixel icons, and Grandes1Click style 0,
    // 32-pixel icons. folderPaneStyle reads the same numbers back for the settings.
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
    // ListView1SelectItem enables this entry only when the selected folder is FolderNames::Trash,
    // and showNoFolder disables it. Both use the pointer without a null check, so it must be set
    // before either runs.
    Viderlacorbeille1 = PopupMenuList->addAction(QStringLiteral("Vider la corbeille"));
    Viderlacorbeille1->setObjectName(QStringLiteral("Viderlacorbeille1"));
}
