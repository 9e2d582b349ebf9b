// The message window: its construction, the body's controls (remote-picture
// bar, warning, editor, progress and status), its geometry, modes, the
// windows it opens, and the close. The header fields are in
// TRichDialogHeader.cpp, the toolbar and its formatting in
// TRichDialogToolbar.cpp, opening in TRichDialogOpen.cpp, save and send in
// TRichDialogSend.cpp, the attachment band in TRichDialogAttachments.cpp.

#include "message/gui/TRichDialog.h"

#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "desktop/gui/TFilesDrop.h"
#include "message/MessageTempFolder.h"
#include "message/gui/FontControls.h"
#include "message/gui/MessageDocument.h"
#include "message/gui/MessageEditor.h"
#include "message/gui/ProgressBarIndicator.h"
#include "message/gui/SpellingSupport.h"
#include "mime/MailMessage.h"
#include "platform/HelpViewer.h"
#include "platform/UserInterface.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The form's design size (client area), used until a window has been closed.
constexpr int DesignWidth = 745;
constexpr int DesignHeight = 444;

} // namespace

TRichDialog::TRichDialog(TervaneCore& coreObject, UserInterface* boxes,
                         MessageWindowGeometryRecord& record, TAdresseDial* dialog, QWidget* parent)
    : QMainWindow(parent, Qt::Window), core(coreObject), ui(boxes), geometry(record),
      adresseDial(dialog) {
    // An accepted close deletes the window, so each one must be made with new, as makeSibling
    // does, and a pointer kept to it goes stale after the close. A close refused in closeEvent
    // leaves it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("RichDialog"));
    resize(DesignWidth, DesignHeight);
    // Comes after the resize to the design size, so that a known record replaces that size and an
    // unknown one leaves it.
    applyGeometry();
    // The order matters: building creates the widgets that naming and wiring dereference, and
    // FontControls takes the editor and the two combos as they exist at this point.
    buildControls();
    nameControls();
    wireControls();
    fontControls = new FontControls(RichViewEdit1, cmbFont, cmbFontSize, this);
    // Made now, attached only in the editable modes (OpenMessage).
    dropHigh = new TFilesDrop(this);
    dropList = new TFilesDrop(this);
    dropToolBar = new TFilesDrop(this);

    // The window asks the user through callables it holds, each given a default here that opens a
    // real dialog; assigning another one answers without a dialog. They capture this, so they must
    // not be copied to anything that outlives the window. A cancelled file dialog gives an empty
    // name.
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
        // A cancelled colour dialog returns an invalid QColor; it becomes an empty optional, so a
        // caller cannot mistake a cancel for a chosen colour.
        if (!colour.isValid()) {
            return std::nullopt;
        }
        return colour;
    };
    askOpenRunnable = [this](const QString& question) { return askOpenRunnableInBox(question); };
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

TRichDialog::~TRichDialog() {
    // Done while the widget still has its position and size. The record is held by reference and
    // written here, so it must outlive every window made with it.
    storeGeometry();
    // The helpers watch the combos and the editor: they go before the
    // controls do, so that no event of a control being destroyed reaches
    // them.
    delete fontControls;
    fontControls = nullptr;
    delete Speller;
    Speller = nullptr;
    // The account's progress port is cleared only when it is this window's own; one set by another
    // window stays. The last test covers the case where both pointers are null: they compare
    // equal, but there is nothing to detach.
    if (Account && Account->FileProgress == progress.get() && progress) {
        Account->SetFileProgress(nullptr);
    }
    if (RichViewEdit1) {
        // The editor and its document are children, destroyed by the base class after this class's
        // own members. The document does not own the message it looks "cid:" parts up in, so the
        // pointer is dropped before the members go.
        document()->setSourceMessage(nullptr);
    }
}

// Usable only once buildControls has made the editor: it dereferences RichViewEdit1 without a
// test. wireControls relies on that order.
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
    // Reached only by a value outside the enumerators above, which gets an empty caption. A new
    // mode needs its own case.
    return QString();
}

// ---------------------------------------------------------------- geometry

void TRichDialog::applyGeometry() {
    if (!geometry.Known) {
        return;
    }
    // Position and size use the same measures as storeGeometry: move, x and y count the window
    // frame, while resize, width and height leave it out. A window closed at 100, 50 with a client
    // area of 745 by 444 therefore reopens exactly there, without creeping by the height of a
    // title bar.
    move(geometry.Left, geometry.Top);
    resize(geometry.Width, geometry.Height);
}

void TRichDialog::storeGeometry() {
    // A window that was never shown (its message could not be read) has no
    // place of its own to leave.
    if (!shownOnce) {
        // Leaving the record untouched keeps the place of the last window that was really shown,
        // or keeps the record unknown if there was none.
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
    // The column is filled from top to bottom, so the order of the addWidget calls below is the
    // order on screen.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    setCentralWidget(central);

    // Must run before the next line, which puts the panel it creates at the top of the column.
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
    // An explicit hide is needed: a child that was not hidden itself appears along with its
    // window. The warning, the progress bar and the status bar are hidden below for the same
    // reason.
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
    // The only item of the column with a stretch factor, so the editor takes the height left over
    // when the window grows or a hidden bar gives up its place.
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

// What a screen reader says for each control: the label a sighted user reads
// next to it, or the button's hint.
void TRichDialog::nameControls() {
    nameHeaderFields();
    RichViewEdit1->setAccessibleName(QStringLiteral("Texte du message"));
    // The accessible name is a copy of the text at this moment, here and for PanelImages: code
    // that changes the label's text later has to set both names again.
    LabelImages->setAccessibleName(LabelImages->text());
    ButtonAfficher->setAccessibleName(QStringLiteral("Afficher"));
    ButtonAfficher->setAccessibleDescription(QStringLiteral("Afficher les images distantes"));
    PanelImages->setAccessibleName(LabelImages->text());
    LabelAvertissement->setAccessibleName(QStringLiteral("Avertissement"));
    ProgressBar1->setAccessibleName(QStringLiteral("Progression de l'envoi"));
    StatusBar1->setAccessibleName(QStringLiteral("Etat de l'envoi"));
    nameToolBar();
    nameAttachmentBand();
}

void TRichDialog::wireControls() {
    wireToolBar();
    wireHeaderFields();
    connect(RichViewEdit1, &MessageEditor::linkClicked, this, &TRichDialog::RichViewEdit1Jump);
    connect(ButtonAfficher, &QPushButton::clicked, this, &TRichDialog::ButtonAfficherClick);
    // The window's help topic.
    auto* help = new QAction(this);
    help->setShortcut(QKeySequence::HelpContents);
    // An action's shortcut works only once the action belongs to a widget; being a child object of
    // the window is not enough.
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
    // Since the call is queued, the state may have moved on when the slot runs: if the last fetch
    // ends and another starts in the same turn, the slot is called with pendingFetches() at 1. The
    // slot cannot take the signal as proof that nothing is running.
    connect(doc, &MessageDocument::fetchesFinished, this, &TRichDialog::pictureFetchesFinished,
            Qt::QueuedConnection);

    wireAttachmentBand();
}

// ---------------------------------------------------------------- modes

bool TRichDialog::OpenNew() {
    // A new message has no source, hence the null pointer, and belongs to the drafts folder. The
    // four other openings pass the caller's folder and message.
    return open(ModeNew, FolderNames::Drafts, nullptr);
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

// The common path of the five openings. The mode and the title are set before OpenMessage runs, so
// what it calls can already rely on them; its result goes back to the caller unchanged.
bool TRichDialog::open(Mode mode, const QString& folder, const MailMessage* source) {
    WindowMode = mode;
    setWindowTitle(modeCaption(mode));
    return OpenMessage(folder, source);
}

void TRichDialog::applyModeStates() {
    if (editable()) {
        // Replying and forwarding start from a message being read, so an editable window does not
        // offer them.
        ToolButtonRepondre->setVisible(false);
        ToolButtonTransferer->setVisible(false);
        dropHigh->SetParentControl(PanelHigh);
        dropList->SetParentControl(ListView1);
        dropToolBar->SetParentControl(ToolBar1);
        for (TFilesDrop* drop : {dropHigh, dropList, dropToolBar}) {
            // UniqueConnection makes a second pass through this function harmless: without it one
            // drop would call FilesDropped twice and handle the same files twice.
            connect(drop, &TFilesDrop::OnDrop, this, &TRichDialog::FilesDropped,
                    Qt::UniqueConnection);
            drop->SetEnabled(true);
        }
        return;
    }
    // Reached only in a mode that is not editable. The drop targets stay unattached, so files
    // dropped on the window are not taken.
    ShowEditTools(false);
    lockHeaderFields();
}

// ---------------------------------------------------------------- links

void TRichDialog::RichViewEdit1Jump(const QString& target) {
    // fromUserInput completes what was typed loosely: a host name without a scheme gets "http",
    // and an absolute local path becomes a "file:" URL, which the list below then refuses.
    const QUrl url = QUrl::fromUserInput(target.trimmed());
    // Only these schemes are handed to the system. A link with any other one does nothing and
    // shows no message.
    static const QStringList opened = {QStringLiteral("http"), QStringLiteral("https"),
                                       QStringLiteral("mailto"), QStringLiteral("ftp")};
    if (!url.isValid() || !opened.contains(url.scheme().toLower())) {
        return;
    }
    openUrl(url);
}

// ---------------------------------------------------------------- other windows

TRichDialog* TRichDialog::makeSibling() const {
    // The sibling gets this window's parent, not this window, as its parent: closing the message
    // that was being read does not destroy the reply being written. Both share the same geometry
    // record.
    return new TRichDialog(core, ui, geometry, adresseDial, parentWidget());
}

TRichDialog* TRichDialog::openSibling(bool (TRichDialog::*opening)(const QString&,
                                                                   const MailMessage&)) {
    // Without a message loaded and an account there is nothing to reply to or forward, and no
    // window is made.
    if (!WorkMessage || !Account) {
        return nullptr;
    }
    // QPointer turns null if the window is destroyed during the opening or after it, so the caller
    // gets null rather than a dangling pointer.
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
    // Enter saves the draft, the answer that loses nothing.
    box.setDefaultButton(yes);
    box.exec();
    if (box.clickedButton() == yes) {
        return DraftAnswer::Save;
    }
    if (box.clickedButton() == no) {
        return DraftAnswer::Discard;
    }
    // Covers "Annuler" and also Escape or closing the box, so leaving the question without an
    // answer keeps the message window open.
    return DraftAnswer::Cancel;
}

// Saves under the same conditions as closeEvent, but without asking. The result of the save is not
// passed on, so the caller cannot tell whether it succeeded.
void TRichDialog::saveBeforeExit() {
    if (!sendRunning && !closeAfterSend && editable() && changedSinceSave()) {
        ToolButtonEnregistrerClick();
    }
}

// Decides in order: a running send refuses the close, then unsaved changes are put to the user,
// and only then is the window closed. Each refusal ignores the event and returns before FormClose.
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
    // closeAfterSend skips the question, as does a window that is only reading or has no change
    // since the last save.
    if (!closeAfterSend && editable() && changedSinceSave()) {
        switch (askSaveDraft()) {
        case DraftAnswer::Cancel:
            event->ignore();
            return;
        case DraftAnswer::Save:
            // A save that fails cancels the close, so the text stays in the window and the user
            // can try again.
            if (!ToolButtonEnregistrerClick()) {
                event->ignore();
                return;
            }
            break;
        case DraftAnswer::Discard:
            break;
        }
    }
    // Runs only when nothing can refuse the close any more. The base class then handles the event,
    // and its acceptance leads to the deletion of the window and to the destructor, which records
    // the geometry.
    FormClose();
    QMainWindow::closeEvent(event);
}
