// The message window: its construction, controls, modes and their control
// states, the formatting commands, and the close. Opening is in
// TRichDialogOpen.cpp, save and send in TRichDialogSend.cpp, the attachment
// list in TRichDialogAttachments.cpp.

#include "message/gui/TRichDialog.h"

#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "addressbook/gui/TAdresseDial.h"
#include "desktop/gui/TFilesDrop.h"
#include "mail/MailMessage.h"
#include "message/MessageTempFolder.h"
#include "message/gui/FontControls.h"
#include "message/gui/MessageDocument.h"
#include "message/gui/MessageEditor.h"
#include "message/gui/ProgressBarIndicator.h"
#include "message/gui/SpellingSupport.h"
#include "platform/HelpViewer.h"
#include "platform/UserInterface.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The form's design size (client area), used until a window has been closed.
constexpr int DesignWidth = 745;
constexpr int DesignHeight = 444;

const QString RecipientHint = QStringLiteral("Choisir dans le carnet d'adresses");

} // namespace

TRichDialog::TRichDialog(TervaneCore& coreObject, UserInterface* boxes,
                         MessageWindowGeometryRecord& record, TAdresseDial* dialog, QWidget* parent)
    : QMainWindow(parent, Qt::Window), core(coreObject), ui(boxes), geometry(record),
      adresseDial(dialog) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("RichDialog"));
    resize(DesignWidth, DesignHeight);
    applyGeometry();
    buildControls();
    nameControls();
    wireControls();
    fontControls = new FontControls(RichViewEdit1, cmbFont, cmbFontSize, this);
    // Made now, attached only in the editable modes (OpenMessage).
    dropHigh = new TFilesDrop(this);
    dropList = new TFilesDrop(this);
    dropToolBar = new TFilesDrop(this);

    chooseAttachmentFile = [this] {
        return QFileDialog::getOpenFileName(this,
                                            QStringLiteral("Sélectionner un fichier à joindre"),
                                            QString(), QStringLiteral("Tous les fichiers (*)"));
    };
    choosePictureFile = [this] {
        return QFileDialog::getOpenFileName(
            this, QStringLiteral("Insérer une image"), QString(),
            QStringLiteral(
                "Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp);;Tous les fichiers (*)"));
    };
    chooseSaveFile = [this](const QString& proposed, const QString& filter) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Enregistrer sous"), proposed,
                                            filter);
    };
    askSaveDraft = [this] { return askSaveDraftInBox(); };
    askLinkTarget = [this](const QString& current) {
        return ui->askText(QStringLiteral("Lien vers"), QStringLiteral("Adresse du lien :"),
                           current);
    };
    chooseTextColour = [this](const QColor& current) -> std::optional<QColor> {
        const QColor colour =
            QColorDialog::getColor(current, this, QStringLiteral("Couleur du texte"));
        if (!colour.isValid()) {
            return std::nullopt;
        }
        return colour;
    };
    askOpenRunnable = [this](const QString& question) { return askOpenRunnableInBox(question); };
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

TRichDialog::~TRichDialog() {
    storeGeometry();
    // The helpers watch the combos and the editor: they go before the
    // controls do, so that no event of a control being destroyed reaches
    // them.
    delete fontControls;
    fontControls = nullptr;
    delete Speller;
    Speller = nullptr;
    if (Account && Account->FileProgress == progress.get() && progress) {
        Account->SetFileProgress(nullptr);
    }
    if (RichViewEdit1) {
        document()->setSourceMessage(nullptr);
    }
}

MessageDocument* TRichDialog::document() const {
    return RichViewEdit1->messageDocument();
}

QString TRichDialog::modeCaption(Mode mode) {
    switch (mode) {
    case ModeView:
        return QStringLiteral("Affichage de message");
    case ModeNew:
        return QStringLiteral("Nouveau message");
    case ModeModify:
        return QStringLiteral("Modification de message");
    case ModeForward:
        return QStringLiteral("Transfert de message");
    case ModeReply:
        return QStringLiteral("Répondre au message");
    }
    return QString();
}

// ---------------------------------------------------------------- geometry

void TRichDialog::applyGeometry() {
    if (!geometry.Known) {
        return;
    }
    move(geometry.Left, geometry.Top);
    resize(geometry.Width, geometry.Height);
}

// The design width leaves the full toolbar too little room in most fonts,
// and its overflow would hide "Envoyer" behind a chevron: a first window,
// with no size of the user's yet, is widened until every button shows.
void TRichDialog::fitToolBar() {
    if (geometry.Known) {
        return;
    }
    const int wanted = ToolBar1->sizeHint().width() + (width() - ToolBar1->width());
    if (wanted > width()) {
        resize(wanted, height());
    }
}

void TRichDialog::storeGeometry() {
    // A window that was never shown (its message could not be read) has no
    // place of its own to leave.
    if (!shownOnce) {
        return;
    }
    geometry.Top = y();
    geometry.Left = x();
    geometry.Height = height();
    geometry.Width = width();
    geometry.Known = true;
}

// ---------------------------------------------------------------- controls

void TRichDialog::buildControls() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    setCentralWidget(central);

    buildHeaderPanel();
    column->addWidget(PanelHigh);

    PanelImages = new QFrame(central);
    PanelImages->setObjectName(QStringLiteral("PanelImages"));
    PanelImages->setFrameShape(QFrame::StyledPanel);
    PanelImages->setAutoFillBackground(true);
    auto* imagesRow = new QHBoxLayout(PanelImages);
    imagesRow->setContentsMargins(6, 2, 6, 2);
    LabelImages = new QLabel(QStringLiteral("Images distantes bloquées"), PanelImages);
    LabelImages->setObjectName(QStringLiteral("LabelImages"));
    ButtonAfficher = new QPushButton(QStringLiteral("Afficher"), PanelImages);
    ButtonAfficher->setObjectName(QStringLiteral("ButtonAfficher"));
    imagesRow->addWidget(LabelImages, 1);
    imagesRow->addWidget(ButtonAfficher);
    PanelImages->hide();
    column->addWidget(PanelImages);

    LabelAvertissement = new QLabel(central);
    LabelAvertissement->setObjectName(QStringLiteral("LabelAvertissement"));
    LabelAvertissement->setWordWrap(true);
    LabelAvertissement->setFrameShape(QFrame::StyledPanel);
    LabelAvertissement->hide();
    column->addWidget(LabelAvertissement);

    RichViewEdit1 = new MessageEditor(central);
    RichViewEdit1->setObjectName(QStringLiteral("RichViewEdit1"));
    column->addWidget(RichViewEdit1, 1);

    ProgressBar1 = new QProgressBar(central);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(12);
    ProgressBar1->hide();
    column->addWidget(ProgressBar1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);
    StatusBar1->hide();

    buildToolBar();
    buildAttachmentBand();
}

void TRichDialog::buildHeaderPanel() {
    PanelHigh = new QWidget(this);
    PanelHigh->setObjectName(QStringLiteral("PanelHigh"));
    auto* grid = new QGridLayout(PanelHigh);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    const auto edit = [this](const QString& name, const QString& hint) {
        auto* field = new QLineEdit(PanelHigh);
        field->setObjectName(name);
        field->setToolTip(hint);
        return field;
    };
    const auto button = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, PanelHigh);
        b->setObjectName(name);
        b->setToolTip(RecipientHint);
        b->setAutoDefault(false);
        return b;
    };
    LabelFrom = new QLabel(QStringLiteral("De :"), PanelHigh);
    LabelFrom->setObjectName(QStringLiteral("LabelFrom"));
    EditFrom = edit(QStringLiteral("EditFrom"), QStringLiteral("Expéditeur du message"));
    LabelFrom->setBuddy(EditFrom);
    BitBtnAdresse = button(QStringLiteral("BitBtnAdresse"), QStringLiteral("A:"));
    EditTo = edit(QStringLiteral("EditTo"),
                  QStringLiteral("Marie Dupont <marie@exemple.fr>, Paul Martin <paul@exemple.fr>"));
    BitBtnCopy = button(QStringLiteral("BitBtnCopy"), QStringLiteral("Copie:"));
    EditCopie = edit(QStringLiteral("EditCopie"), QStringLiteral("Personnes en copie"));
    BitBtnCopieCachee = button(QStringLiteral("BitBtnCopieCachee"), QStringLiteral("Cachée :"));
    EditCopieCachee =
        edit(QStringLiteral("EditCopieCachee"), QStringLiteral("Personnes en copie cachée"));
    LabelObjet = new QLabel(QStringLiteral("Objet :"), PanelHigh);
    LabelObjet->setObjectName(QStringLiteral("LabelObjet"));
    EditObjet = edit(QStringLiteral("EditObjet"), QString());
    LabelObjet->setBuddy(EditObjet);

    grid->addWidget(LabelFrom, 0, 0);
    grid->addWidget(EditFrom, 0, 1);
    grid->addWidget(BitBtnAdresse, 1, 0);
    grid->addWidget(EditTo, 1, 1);
    grid->addWidget(BitBtnCopy, 2, 0);
    grid->addWidget(EditCopie, 2, 1);
    grid->addWidget(BitBtnCopieCachee, 3, 0);
    grid->addWidget(EditCopieCachee, 3, 1);
    grid->addWidget(LabelObjet, 4, 0);
    grid->addWidget(EditObjet, 4, 1);
    grid->setColumnStretch(1, 1);
}

void TRichDialog::buildToolBar() {
    ToolBar1 = new QToolBar(QStringLiteral("Mise en forme"), this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // Each button shows the theme's icon when there is one, else a short
    // text; its hint is its tool tip and its accessible name.
    const auto action = [this](const QString& name, const QString& hint, const QString& shortText,
                               const QString& themeIcon, bool checkable = false) {
        auto* a = new QAction(QIcon::fromTheme(themeIcon), shortText, this);
        a->setObjectName(name);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        a->setCheckable(checkable);
        ToolBar1->addAction(a);
        return a;
    };
    ActionBold = action(QStringLiteral("ActionBold"), QStringLiteral("Texte en gras"),
                        QStringLiteral("G"), QStringLiteral("format-text-bold"), true);
    ActionItalic = action(QStringLiteral("ActionItalic"), QStringLiteral("Texte en italic"),
                          QStringLiteral("I"), QStringLiteral("format-text-italic"), true);
    ActionUnderline = action(QStringLiteral("ActionUnderline"), QStringLiteral("Texte souligné"),
                             QStringLiteral("S"), QStringLiteral("format-text-underline"), true);
    ActionStrikeOut =
        action(QStringLiteral("ActionStrikeOut"), QStringLiteral("Texte barré"),
               QStringLiteral("B"), QStringLiteral("format-text-strikethrough"), true);
    ActionTextColour =
        action(QStringLiteral("ActionTextColour"), QStringLiteral("Couleur du texte"),
               QStringLiteral("Couleur"), QStringLiteral("format-text-color"));
    ActionBackColour = action(QStringLiteral("ActionBackColour"), QStringLiteral("Couleur du fond"),
                              QStringLiteral("Fond"), QStringLiteral("format-fill-color"));
    ActionBackColour->setVisible(false);

    cmbFont = new QComboBox(ToolBar1);
    cmbFont->setObjectName(QStringLiteral("cmbFont"));
    cmbFont->setToolTip(QStringLiteral("Police"));
    cmbFont->setMinimumContentsLength(12);
    cmbFontAction = ToolBar1->addWidget(cmbFont);
    cmbFontSize = new QComboBox(ToolBar1);
    cmbFontSize->setObjectName(QStringLiteral("cmbFontSize"));
    cmbFontSize->setToolTip(QStringLiteral("Taille du texte"));
    cmbFontSize->setMinimumContentsLength(3);
    cmbFontSizeAction = ToolBar1->addWidget(cmbFontSize);
    ComboBoxDictionnaire = new QComboBox(ToolBar1);
    ComboBoxDictionnaire->setObjectName(QStringLiteral("ComboBoxDictionnaire"));
    ComboBoxDictionnaire->setToolTip(QStringLiteral("Dictionnaire"));
    ComboBoxDictionnaireAction = ToolBar1->addWidget(ComboBoxDictionnaire);

    ActionUndo = action(QStringLiteral("ActionUndo"), QStringLiteral("Annuler la dernière action"),
                        QStringLiteral("Annuler"), QStringLiteral("edit-undo"));
    ActionUndo->setEnabled(false);
    ActionBullets = action(QStringLiteral("ActionBullets"), QStringLiteral("Liste"),
                           QStringLiteral("Liste"), QStringLiteral("format-list-unordered"));
    ActionNumbering = action(QStringLiteral("ActionNumbering"), QStringLiteral("Liste numérotée"),
                             QStringLiteral("1."), QStringLiteral("format-list-ordered"));
    ActionInsertPicture =
        action(QStringLiteral("ActionInsertPicture"), QStringLiteral("Insérer une image"),
               QStringLiteral("Image"), QStringLiteral("insert-image"));
    ToolButtonJoindre = action(QStringLiteral("ToolButtonJoindre"), QStringLiteral("Joindre"),
                               QStringLiteral("Joindre"), QStringLiteral("mail-attachment"));
    ActionInsertLink = action(QStringLiteral("ActionInsertLink"), QStringLiteral("Lien vers"),
                              QStringLiteral("Lien"), QStringLiteral("insert-link"));
    ToolButtonEnregistrer =
        action(QStringLiteral("ToolButtonEnregistrer"), QStringLiteral("Enregistrer"),
               QStringLiteral("Enregistrer"), QStringLiteral("document-save"));
    ActionPrint = action(QStringLiteral("ActionPrint"), QStringLiteral("Imprimer"),
                         QStringLiteral("Imprimer"), QStringLiteral("document-print"));
    ToolButtonEnvoyer = action(QStringLiteral("ToolButtonEnvoyer"), QStringLiteral("Envoyer"),
                               QStringLiteral("Envoyer"), QStringLiteral("mail-send"));
    ToolButtonRepondre = action(QStringLiteral("ToolButtonRepondre"), QStringLiteral("Répondre"),
                                QStringLiteral("Répondre"), QStringLiteral("mail-reply-sender"));
    ToolButtonTransferer =
        action(QStringLiteral("ToolButtonTransferer"), QStringLiteral("Transférer"),
               QStringLiteral("Transférer"), QStringLiteral("mail-forward"));
    ToolButtonStop =
        action(QStringLiteral("ToolButtonStop"), QStringLiteral("Arrêter l'envoi en cours"),
               QStringLiteral("Arrêter"), QStringLiteral("process-stop"));
    ToolButtonStop->setVisible(false);
}

void TRichDialog::buildAttachmentBand() {
    addToolBarBreak(Qt::TopToolBarArea);
    ToolBarJointes = new QToolBar(QStringLiteral("Documents attachées"), this);
    ToolBarJointes->setObjectName(QStringLiteral("ToolBarJointes"));
    ToolBarJointes->setMovable(false);
    addToolBar(Qt::TopToolBarArea, ToolBarJointes);
    ListView1 = new QListWidget(ToolBarJointes);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setToolTip(QStringLiteral("Documents attachées"));
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setFlow(QListView::LeftToRight);
    ListView1->setWrapping(true);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setMovement(QListView::Static);
    ListView1->setWordWrap(true);
    ListView1->setGridSize(QSize(110, 56));
    ListView1->setFixedHeight(64);
    // The band is as wide as the window; the list follows it.
    ListView1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ToolBarJointes->addWidget(ListView1);
    ToolBarJointes->hide();

    PopupMenuAttachements = new QMenu(this);
    PopupMenuAttachements->setObjectName(QStringLiteral("PopupMenuAttachements"));
    Ouvrir1 = PopupMenuAttachements->addAction(QStringLiteral("Ouvrir"));
    Ouvrir1->setObjectName(QStringLiteral("Ouvrir1"));
    Enregistrersous1 = PopupMenuAttachements->addAction(QStringLiteral("Enregistrer sous"));
    Enregistrersous1->setObjectName(QStringLiteral("Enregistrersous1"));
    Supprimer1 = PopupMenuAttachements->addAction(QStringLiteral("Supprimer"));
    Supprimer1->setObjectName(QStringLiteral("Supprimer1"));
}

// What a screen reader says for each control: the label a sighted user reads
// next to it, or the button's hint.
void TRichDialog::nameControls() {
    EditFrom->setAccessibleName(QStringLiteral("De :"));
    EditFrom->setAccessibleDescription(EditFrom->toolTip());
    EditTo->setAccessibleName(QStringLiteral("A:"));
    EditTo->setAccessibleDescription(EditTo->toolTip());
    EditCopie->setAccessibleName(QStringLiteral("Copie:"));
    EditCopie->setAccessibleDescription(EditCopie->toolTip());
    EditCopieCachee->setAccessibleName(QStringLiteral("Cachée :"));
    EditCopieCachee->setAccessibleDescription(EditCopieCachee->toolTip());
    EditObjet->setAccessibleName(QStringLiteral("Objet :"));
    for (QPushButton* b : {BitBtnAdresse, BitBtnCopy, BitBtnCopieCachee}) {
        b->setAccessibleName(b->text() + QStringLiteral(" ") + RecipientHint.toLower());
        b->setAccessibleDescription(RecipientHint);
    }
    LabelFrom->setAccessibleName(LabelFrom->text());
    LabelObjet->setAccessibleName(LabelObjet->text());
    RichViewEdit1->setAccessibleName(QStringLiteral("Texte du message"));
    LabelImages->setAccessibleName(LabelImages->text());
    ButtonAfficher->setAccessibleName(QStringLiteral("Afficher"));
    ButtonAfficher->setAccessibleDescription(QStringLiteral("Afficher les images distantes"));
    PanelImages->setAccessibleName(LabelImages->text());
    LabelAvertissement->setAccessibleName(QStringLiteral("Avertissement"));
    ProgressBar1->setAccessibleName(QStringLiteral("Progression de l'envoi"));
    StatusBar1->setAccessibleName(QStringLiteral("Etat de l'envoi"));
    ToolBar1->setAccessibleName(ToolBar1->windowTitle());
    ToolBarJointes->setAccessibleName(ToolBarJointes->windowTitle());
    ListView1->setAccessibleName(QStringLiteral("Documents attachées"));
    cmbFont->setAccessibleName(QStringLiteral("Police"));
    cmbFontSize->setAccessibleName(QStringLiteral("Taille du texte"));
    ComboBoxDictionnaire->setAccessibleName(QStringLiteral("Dictionnaire"));
    for (QAction* a : ToolBar1->actions()) {
        if (QWidget* w = ToolBar1->widgetForAction(a);
            w && !a->toolTip().isEmpty() && qobject_cast<QToolButton*>(w)) {
            w->setObjectName(a->objectName() + QStringLiteral("Button"));
            w->setAccessibleName(a->toolTip());
        }
    }
}

void TRichDialog::wireControls() {
    connect(ActionBold, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        mergeFormat(format);
    });
    connect(ActionItalic, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontItalic(on);
        mergeFormat(format);
    });
    connect(ActionUnderline, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontUnderline(on);
        mergeFormat(format);
    });
    connect(ActionStrikeOut, &QAction::triggered, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontStrikeOut(on);
        mergeFormat(format);
    });
    connect(ActionTextColour, &QAction::triggered, this, &TRichDialog::textColourClick);
    connect(ActionUndo, &QAction::triggered, RichViewEdit1, &QTextEdit::undo);
    connect(RichViewEdit1, &QTextEdit::undoAvailable, ActionUndo, &QAction::setEnabled);
    connect(ActionBullets, &QAction::triggered, this, [this] { toggleList(false); });
    connect(ActionNumbering, &QAction::triggered, this, [this] { toggleList(true); });
    connect(ActionInsertPicture, &QAction::triggered, this, &TRichDialog::insertPictureClick);
    connect(ToolButtonJoindre, &QAction::triggered, this, &TRichDialog::ToolButtonJoindreClick);
    connect(ActionInsertLink, &QAction::triggered, this, &TRichDialog::insertLinkClick);
    connect(ToolButtonEnregistrer, &QAction::triggered, this,
            [this] { ToolButtonEnregistrerClick(); });
    connect(ActionPrint, &QAction::triggered, this, &TRichDialog::printClick);
    connect(ToolButtonEnvoyer, &QAction::triggered, this, &TRichDialog::BitBtnEnvoyerClick);
    connect(ToolButtonRepondre, &QAction::triggered, this, [this] { ToolButtonRepondreClick(); });
    connect(ToolButtonTransferer, &QAction::triggered, this,
            [this] { ToolButtonTransfererClick(); });
    connect(ToolButtonStop, &QAction::triggered, this, &TRichDialog::ToolButtonStopClick);
    for (QPushButton* b : {BitBtnAdresse, BitBtnCopy, BitBtnCopieCachee}) {
        connect(b, &QPushButton::clicked, this, &TRichDialog::BitBtnAdresseClick);
    }
    for (QLineEdit* field : {EditFrom, EditTo, EditCopie, EditCopieCachee, EditObjet}) {
        connect(field, &QLineEdit::textEdited, this, [this] { headerOrListChanged = true; });
    }
    connect(RichViewEdit1, &MessageEditor::linkClicked, this, &TRichDialog::RichViewEdit1Jump);
    connect(RichViewEdit1, &QTextEdit::currentCharFormatChanged, this,
            &TRichDialog::updateFormatActions);
    connect(ButtonAfficher, &QPushButton::clicked, this, &TRichDialog::ButtonAfficherClick);
    // The window's help topic.
    auto* help = new QAction(this);
    help->setShortcut(QKeySequence::HelpContents);
    addAction(help);
    connect(help, &QAction::triggered, this,
            [this] { HelpViewer::showKeyword(QStringLiteral("Ecrire"), ui); });

    // The document may ask for a picture while it is being laid out or
    // painted: the window answers on the next turn of the event loop.
    MessageDocument* doc = document();
    connect(doc, &MessageDocument::remotePicturesBlocked, this, &TRichDialog::showRemoteBar,
            Qt::QueuedConnection);
    connect(doc, &MessageDocument::fetchStarted, this, &TRichDialog::pictureFetchStarted,
            Qt::QueuedConnection);
    connect(doc, &MessageDocument::fetchesFinished, this, &TRichDialog::pictureFetchesFinished,
            Qt::QueuedConnection);

    connect(ListView1, &QListWidget::itemDoubleClicked, this, &TRichDialog::ListView1DblClick);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            &TRichDialog::showAttachmentMenu);
    connect(Ouvrir1, &QAction::triggered, this, &TRichDialog::ListView1DblClick);
    connect(Enregistrersous1, &QAction::triggered, this, &TRichDialog::Enregistrersous1Click);
    connect(Supprimer1, &QAction::triggered, this, &TRichDialog::Supprimer1Click);
    ListView1->installEventFilter(this);
}

bool TRichDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        Supprimer1Click();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- modes

bool TRichDialog::OpenNew() {
    return open(ModeNew, TCompte::Drafts, nullptr);
}

bool TRichDialog::OpenView(const QString& folder, const MailMessage& source) {
    return open(ModeView, folder, &source);
}

bool TRichDialog::OpenModify(const QString& folder, const MailMessage& source) {
    return open(ModeModify, folder, &source);
}

bool TRichDialog::OpenForward(const QString& folder, const MailMessage& source) {
    return open(ModeForward, folder, &source);
}

bool TRichDialog::OpenReply(const QString& folder, const MailMessage& source) {
    return open(ModeReply, folder, &source);
}

bool TRichDialog::open(Mode mode, const QString& folder, const MailMessage* source) {
    WindowMode = mode;
    setWindowTitle(modeCaption(mode));
    return OpenMessage(folder, source);
}

void TRichDialog::ShowEditTools(bool visible) {
    for (QAction* a : {ActionBold, ActionItalic, ActionUnderline, ActionStrikeOut, ActionTextColour,
                       cmbFontAction, cmbFontSizeAction, ActionBullets, ActionNumbering,
                       ActionInsertPicture, ToolButtonJoindre, ActionInsertLink, ToolButtonEnvoyer,
                       ToolButtonEnregistrer, ActionUndo, ComboBoxDictionnaireAction}) {
        a->setVisible(visible);
    }
    // The background colour has no use in a mail: always hidden.
    ActionBackColour->setVisible(false);
}

void TRichDialog::applyModeStates() {
    if (editable()) {
        ToolButtonRepondre->setVisible(false);
        ToolButtonTransferer->setVisible(false);
        dropHigh->SetParentControl(PanelHigh);
        dropList->SetParentControl(ListView1);
        dropToolBar->SetParentControl(ToolBar1);
        for (TFilesDrop* drop : {dropHigh, dropList, dropToolBar}) {
            connect(drop, &TFilesDrop::OnDrop, this, &TRichDialog::FilesDropped,
                    Qt::UniqueConnection);
            drop->SetEnabled(true);
        }
        return;
    }
    ShowEditTools(false);
    for (QPushButton* b : {BitBtnAdresse, BitBtnCopy, BitBtnCopieCachee}) {
        b->setEnabled(false);
    }
    // Read-only rather than disabled: the sender's address and the subject
    // can still be selected and copied, and a screen reader still reads them.
    for (QLineEdit* field : {EditFrom, EditTo, EditCopie, EditCopieCachee, EditObjet}) {
        field->setReadOnly(true);
    }
}

// ---------------------------------------------------------------- formatting

void TRichDialog::mergeFormat(const QTextCharFormat& format) {
    QTextCursor cursor = RichViewEdit1->textCursor();
    if (!cursor.hasSelection()) {
        cursor.select(QTextCursor::WordUnderCursor);
    }
    cursor.mergeCharFormat(format);
    RichViewEdit1->mergeCurrentCharFormat(format);
    RichViewEdit1->setFocus();
}

void TRichDialog::updateFormatActions(const QTextCharFormat& format) {
    ActionBold->setChecked(format.fontWeight() >= QFont::Bold);
    ActionItalic->setChecked(format.fontItalic());
    ActionUnderline->setChecked(format.fontUnderline());
    ActionStrikeOut->setChecked(format.fontStrikeOut());
}

void TRichDialog::textColourClick() {
    const std::optional<QColor> colour = chooseTextColour(
        RichViewEdit1->textColor().isValid() ? RichViewEdit1->textColor() : QColor(Qt::black));
    if (!colour) {
        return;
    }
    QTextCharFormat format;
    format.setForeground(*colour);
    mergeFormat(format);
}

void TRichDialog::toggleList(bool numbered) {
    QTextCursor cursor = RichViewEdit1->textCursor();
    const QTextListFormat::Style style =
        numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
    cursor.beginEditBlock();
    if (QTextList* list = cursor.currentList(); list && list->format().style() == style) {
        // The same button again takes the paragraphs out of the list.
        const int first = cursor.selectionStart();
        const int last = cursor.selectionEnd();
        for (QTextBlock block = RichViewEdit1->document()->findBlock(first);
             block.isValid() && block.position() <= last; block = block.next()) {
            if (QTextList* own = block.textList()) {
                own->remove(block);
                QTextBlockFormat plain = block.blockFormat();
                plain.setIndent(0);
                QTextCursor(block).setBlockFormat(plain);
            }
        }
    } else {
        QTextListFormat format;
        format.setStyle(style);
        format.setIndent(1);
        cursor.createList(format);
    }
    cursor.endEditBlock();
    RichViewEdit1->setFocus();
}

void TRichDialog::insertLinkClick() {
    QTextCursor cursor = RichViewEdit1->textCursor();
    const QString current = cursor.charFormat().anchorHref();
    const std::optional<QString> target =
        askLinkTarget(current.isEmpty() ? QStringLiteral("http://") : current);
    if (!target || target->trimmed().isEmpty()) {
        return;
    }
    const QString href = target->trimmed();
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(href);
    link.setForeground(QColor(Qt::blue));
    link.setFontUnderline(true);
    cursor.beginEditBlock();
    if (cursor.hasSelection()) {
        cursor.mergeCharFormat(link);
    } else {
        cursor.insertText(href, link);
        // What is typed after the link is not part of it.
        QTextCharFormat after = cursor.charFormat();
        after.setAnchor(false);
        after.setAnchorHref(QString());
        after.clearForeground();
        after.setFontUnderline(false);
        cursor.setCharFormat(after);
        RichViewEdit1->setTextCursor(cursor);
    }
    cursor.endEditBlock();
    RichViewEdit1->setFocus();
}

void TRichDialog::printClick() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimer"));
    if (dialog.exec() == QDialog::Accepted) {
        RichViewEdit1->print(&printer);
    }
}

void TRichDialog::RichViewEdit1Jump(const QString& target) {
    const QUrl url = QUrl::fromUserInput(target.trimmed());
    static const QStringList opened = {QStringLiteral("http"), QStringLiteral("https"),
                                       QStringLiteral("mailto"), QStringLiteral("ftp")};
    if (!url.isValid() || !opened.contains(url.scheme().toLower())) {
        return;
    }
    openUrl(url);
}

// ---------------------------------------------------------------- other windows

void TRichDialog::BitBtnAdresseClick() {
    if (!adresseDial || !editable()) {
        return;
    }
    adresseDial->RecipientsTo = EditTo->text();
    adresseDial->RecipientsCopy = EditCopie->text();
    adresseDial->RecipientsCopyCachee = EditCopieCachee->text();
    adresseDial->SelectRecipients = true;
    if (adresseDial->exec() != QDialog::Accepted) {
        return;
    }
    EditTo->setText(adresseDial->RecipientsTo);
    EditCopie->setText(adresseDial->RecipientsCopy);
    EditCopieCachee->setText(adresseDial->RecipientsCopyCachee);
    headerOrListChanged = true;
}

TRichDialog* TRichDialog::makeSibling() const {
    return new TRichDialog(core, ui, geometry, adresseDial, parentWidget());
}

TRichDialog* TRichDialog::openSibling(bool (TRichDialog::*opening)(const QString&,
                                                                   const MailMessage&)) {
    if (!WorkMessage || !Account) {
        return nullptr;
    }
    QPointer<TRichDialog> window = makeSibling();
    if (!(window.data()->*opening)(MessageFolder, *WorkMessage)) {
        return nullptr;
    }
    return window;
}

TRichDialog* TRichDialog::ToolButtonRepondreClick() {
    return openSibling(&TRichDialog::OpenReply);
}

TRichDialog* TRichDialog::ToolButtonTransfererClick() {
    return openSibling(&TRichDialog::OpenForward);
}

// ---------------------------------------------------------------- close

TRichDialog::DraftAnswer TRichDialog::askSaveDraftInBox() {
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    QStringLiteral("Enregistrer le brouillon ?"), QMessageBox::NoButton, this);
    QPushButton* yes = box.addButton(QStringLiteral("Oui"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Non"), QMessageBox::NoRole);
    box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    if (box.clickedButton() == yes) {
        return DraftAnswer::Save;
    }
    if (box.clickedButton() == no) {
        return DraftAnswer::Discard;
    }
    return DraftAnswer::Cancel;
}

void TRichDialog::saveBeforeExit() {
    if (!sendRunning && !closeAfterSend && editable() && changedSinceSave()) {
        ToolButtonEnregistrerClick();
    }
}

void TRichDialog::closeEvent(QCloseEvent* event) {
    if (sendRunning) {
        // The message is being handed to the server from this window's own
        // object: closing now would free it under the send.
        StatusBar1->show();
        StatusBar1->showMessage(
            QStringLiteral("Envoi en cours : arrêtez l'envoi avant de fermer la fenêtre"));
        event->ignore();
        return;
    }
    if (!closeAfterSend && editable() && changedSinceSave()) {
        switch (askSaveDraft()) {
        case DraftAnswer::Cancel:
            event->ignore();
            return;
        case DraftAnswer::Save:
            if (!ToolButtonEnregistrerClick()) {
                event->ignore();
                return;
            }
            break;
        case DraftAnswer::Discard:
            break;
        }
    }
    FormClose();
    QMainWindow::closeEvent(event);
}
