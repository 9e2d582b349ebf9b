#pragma once

#include "message/gui/MessageWindowGeometryRecord.h"

#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class FontControls;
class MailMessage;
class MessageDocument;
class MessageEditor;
class MessageTempFolder;
class ProgressBarIndicator;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTextCharFormat;
class QToolBar;
class QUrl;
class SpellingSupport;
class TAdresseDial;
class TCompte;
class TervaneCore;
class TFilesDrop;
class UserInterface;

// The message window: shows one stored message or composes one outgoing
// message in a rich-text editor. Every opening makes a new, non-modal window
// that deletes itself when closed; any number can be open at once, each with
// its own working message (WorkMessage) and its own temporary folder, which
// it removes when it goes. A window works in one of five modes, fixed when it
// is opened; its creator constructs it and calls one of the five Open
// operations at once.
//
// It is handed what it works on: the core (the open account, the address
// book that says whose remote pictures are fetched), the user-interface port
// for its boxes, the geometry record it takes its position from and leaves
// it in, and the address book dialog for picking recipients. What it shows
// comes from the message window's core (MessageLoader, ReplyPreparation,
// AttachmentExtractor, QuoteHeader); what it saves and sends is built by
// MessageComposer; where its pictures come from is MessageDocument's
// business.
//
// Guards: while it sends, the send button is off, a close is refused (the
// stop button is the way out) and nothing it sends can be freed. An editable
// window changed since its last save asks "Enregistrer le brouillon ?"
// before it closes. A save or a send made after another account was opened
// is refused: the window's folder is no longer the open account's.
class TRichDialog : public QMainWindow {
    Q_OBJECT

public:
    enum Mode {
        ModeView = 0,
        ModeNew = 1,
        ModeModify = 2,
        ModeForward = 3,
        ModeReply = 4,
    };
    enum class DraftAnswer { Save, Discard, Cancel };

    // core, ui, geometry and adresseDial outlive the window; ui is where its
    // boxes go (not null). adresseDial may be null (the recipient buttons
    // then do nothing).
    TRichDialog(TervaneCore& core, UserInterface* ui, MessageWindowGeometryRecord& geometry,
                TAdresseDial* adresseDial, QWidget* parent = nullptr);
    // Stores the window's position and size into the geometry record.
    ~TRichDialog() override;

    // ---- opening. Each sets the mode and its caption, then OpenMessage
    // loads, fills the controls and shows the window. source holds at least
    // the Message-ID and the date of a message stored in folder (a list row,
    // or another window's WorkMessage); it is read only during the call.
    // When the stored file cannot be read the reason is shown in a box and
    // the window closes (it deletes itself later): the result is false and
    // the caller must not use the window again.
    bool OpenNew();
    bool OpenView(const QString& folder, const MailMessage& source);
    bool OpenModify(const QString& folder, const MailMessage& source);
    bool OpenForward(const QString& folder, const MailMessage& source);
    bool OpenReply(const QString& folder, const MailMessage& source);
    // A message file from outside the store (the program started on a .eml
    // file), in view mode. It is in no folder of the account: Répondre and
    // Transférer are hidden, and without an open account the attachments go
    // to a folder of the user's runtime directory.
    bool OpenViewFile(const QString& path);

    // The composing tools (formatting, font and dictionary combos, lists,
    // picture, Joindre, link, Envoyer, Enregistrer, undo) shown or hidden.
    void ShowEditTools(bool visible);

    // ---- commands
    // Builds and stores the message in MessageFolder in place of its previous
    // copy; nothing is shown. False when nothing could be stored.
    bool ToolButtonEnregistrerClick();
    // The send: refused without a word while a transfer runs, with a box
    // while To is empty; else the message is built, stored in MessageFolder,
    // sent when every recipient resolved, and the window closes after a
    // send. A send whose copy could not be filed in "Envoyés" keeps the copy
    // in "Brouillons" and says so.
    void BitBtnEnvoyerClick();
    void ToolButtonStopClick();
    // A new window on this one's WorkMessage, owned by this window's owner
    // (the main window), so that it outlives this one; null when it could
    // not open.
    TRichDialog* ToolButtonRepondreClick();
    TRichDialog* ToolButtonTransfererClick();
    // The address book dialog in recipient mode on the three recipient
    // texts; they change only when it closes with OK.
    void BitBtnAdresseClick();
    // Opens a link's target with the system ("http", "https", "mailto",
    // "ftp" only: a link of a stranger's message must not run a program or
    // open a local file); nothing is said when that fails.
    void RichViewEdit1Jump(const QString& target);
    // Fetches the remote pictures of this window and hides the bar.
    void ButtonAfficherClick();

    // ---- attachments (ListView1). An entry is a full path (a file picked or
    // dropped) or a bare file name (extracted from the loaded message, in
    // MessageTempDir). Opening a file of the message that may run asks
    // first (askOpenRunnable); a file the user attached is the user's own.
    void ToolButtonJoindreClick();
    void addAttachmentEntry(const QString& entry);
    void FilesDropped(TFilesDrop* sender);
    void ListView1DblClick();
    void Enregistrersous1Click();
    void Supprimer1Click();
    QStringList attachmentEntries() const;
    // The file of an entry.
    QString attachmentPath(const QString& entry) const;
    // The file types the save dialog offers for an entry, in Qt's filter
    // form: "Fichiers pdf (*.pdf);;Tous les fichiers (*)".
    static QString saveFilter(const QString& entry);

    // ---- the editor's own commands
    void insertPictureClick();
    // Inserts the picture file at the caret; false when it is no picture
    // Qt decodes or is larger than the picture limit.
    bool insertPictureFile(const QString& path);
    void insertLinkClick();
    void textColourClick();
    void printClick();
    void toggleList(bool numbered);

    // ---- what the window holds
    Mode mode() const { return WindowMode; }
    const QString& messageFolder() const { return MessageFolder; }
    const QString& savedKey() const { return SavedKey; }
    const QString& tempKey() const { return TempKey; }
    const QString& messageTempDir() const { return MessageTempDir; }
    const QString& exportDir() const { return ExportDir; }
    MailMessage* workMessage() const { return WorkMessage.get(); }
    MessageEditor* editor() const { return RichViewEdit1; }
    MessageDocument* document() const;
    bool editable() const { return WindowMode != ModeView; }
    bool sending() const { return sendRunning; }
    // Changed by the user (texts, fields, attachments) since the opening or
    // the last save.
    bool changedSinceSave() const;
    // Saves a changed message as its draft without asking, for a program
    // that ends; a message being sent is left to its send.
    void saveBeforeExit();
    // The warning shown above the text (too many parts, too deeply nested,
    // HTML too long or of too many pictures); empty when none.
    QString structureWarning() const;
    static QString modeCaption(Mode mode);

    // ---- what the window asks the user; each runs a dialog unless a test
    // replaces it. An empty text or no value means cancelled.
    std::function<QString()> chooseAttachmentFile; // OpenDialog1
    std::function<QString()> choosePictureFile;
    std::function<QString(const QString& proposed, const QString& filter)> chooseSaveFile;
    std::function<DraftAnswer()> askSaveDraft;
    std::function<std::optional<QString>(const QString& current)> askLinkTarget;
    std::function<std::optional<QColor>(const QColor& current)> chooseTextColour;
    // Whether an attachment of the message that may run (RunnableFile) is
    // opened all the same: question names the file and its sender. True:
    // open it.
    std::function<bool(const QString& question)> askOpenRunnable;
    // How a link or an attachment is handed to the system.
    std::function<void(const QUrl& url)> openUrl;
    // The Aspell library each opening's spell checker loads; empty: the
    // system's. Tests name a missing one.
    QString aspellLibrary;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The Delete key of the attachment list (ListView1KeyDown).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TRichDialog.cpp: construction, the body's controls, geometry, modes,
    // the windows it opens, the close. Building, naming and wiring each call
    // the header's, the toolbar's and the attachment band's own.
    void buildControls();
    void wireControls();
    void nameControls();
    void applyGeometry();
    void storeGeometry();
    void applyModeStates();
    bool open(Mode mode, const QString& folder, const MailMessage* source);
    TRichDialog* makeSibling() const;
    // A window of its own for a reply or a forward of this message; none
    // when it could not be opened.
    TRichDialog* openSibling(bool (TRichDialog::*opening)(const QString&, const MailMessage&));
    DraftAnswer askSaveDraftInBox();

    // TRichDialogHeader.cpp: the header fields and their address-book
    // buttons.
    void buildHeaderPanel();
    void nameHeaderFields();
    void wireHeaderFields();
    // A message shown rather than composed: its buttons off, its fields
    // read-only.
    void lockHeaderFields();

    // TRichDialogToolbar.cpp: the toolbar, its actions and the formatting
    // they apply.
    void buildToolBar();
    void nameToolBar();
    void wireToolBar();
    void fitToolBar();
    void updateFormatActions(const QTextCharFormat& format);
    void mergeFormat(const QTextCharFormat& format);

    // TRichDialogOpen.cpp: OpenMessage (loading into the editor).
    bool OpenMessage(const QString& folder, const MailMessage* source);
    void fillHeaderTexts();
    // False when the message had more parts than are listed.
    bool extractAttachments();
    // Puts the text into the editor; returns the warnings of what its
    // bounds left out.
    QStringList loadText();
    void insertQuoteHeader();
    void showStructureWarning(const QString& text);
    void showRemoteBar();
    void pictureFetchStarted(const QString& source);
    void pictureFetchesFinished();

    // TRichDialogSend.cpp: build, save, send, close.
    bool BuildMessage();
    bool storeWorkMessage(qint64* size);
    bool accountStillOpen();
    // False, with a box under that caption, when the window's temporary
    // folder is gone and no message can be built.
    bool tempFolderUsable(const QString& caption);
    void FormClose();

    // TRichDialogAttachments.cpp
    void buildAttachmentBand();
    void nameAttachmentBand();
    void wireAttachmentBand();
    void showAttachmentMenu(const QPoint& at);
    QString selectedEntry() const;
    bool askOpenRunnableInBox(const QString& question);

    TervaneCore& core;
    UserInterface* ui;
    MessageWindowGeometryRecord& geometry;
    TAdresseDial* adresseDial;

    // ---- the window's own fields
    QString MessageFolder;
    // The file that OpenViewFile shows; empty for a message of the store.
    QString externalFile;
    QString SavedKey;
    std::unique_ptr<MailMessage> WorkMessage;
    // Who sent the message loaded, as its From field reads before a reply
    // or a forward makes the account the sender: its attachments are that
    // sender's.
    QString attachmentSender;
    TCompte* Account = nullptr;
    int TextPart = -1;
    QString TempKey;
    QString MessageTempDir;
    QString ExportDir;
    SpellingSupport* Speller = nullptr;
    TFilesDrop* dropHigh = nullptr;
    TFilesDrop* dropList = nullptr;
    TFilesDrop* dropToolBar = nullptr;
    Mode WindowMode = ModeNew;
    FontControls* fontControls = nullptr;

    std::unique_ptr<MessageTempFolder> tempFolder;
    std::unique_ptr<ProgressBarIndicator> progress;
    // The account's directory when the window opened: its folder names mean
    // something only while that account is open.
    QString accountDirAtOpen;
    bool sendRunning = false;
    bool closeAfterSend = false;
    bool headerOrListChanged = false;
    bool shownOnce = false;
    // The send's progress bar and status line were shown: they stay.
    bool progressShown = false;

    // ---- controls, named as the window's form names them
    QWidget* PanelHigh = nullptr;
    QLabel* LabelFrom = nullptr;
    QLineEdit* EditFrom = nullptr;
    QPushButton* BitBtnAdresse = nullptr;
    QLineEdit* EditTo = nullptr;
    QPushButton* BitBtnCopy = nullptr;
    QLineEdit* EditCopie = nullptr;
    QPushButton* BitBtnCopieCachee = nullptr;
    QLineEdit* EditCopieCachee = nullptr;
    QLabel* LabelObjet = nullptr;
    QLineEdit* EditObjet = nullptr;
    QFrame* PanelImages = nullptr;
    QLabel* LabelImages = nullptr;
    QPushButton* ButtonAfficher = nullptr;
    QLabel* LabelAvertissement = nullptr;
    MessageEditor* RichViewEdit1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    QToolBar* ToolBar1 = nullptr;
    QAction* ActionBold = nullptr;
    QAction* ActionItalic = nullptr;
    QAction* ActionUnderline = nullptr;
    QAction* ActionStrikeOut = nullptr;
    QAction* ActionTextColour = nullptr;
    QAction* ActionBackColour = nullptr;
    QComboBox* cmbFont = nullptr;
    QAction* cmbFontAction = nullptr;
    QComboBox* cmbFontSize = nullptr;
    QAction* cmbFontSizeAction = nullptr;
    QComboBox* ComboBoxDictionnaire = nullptr;
    QAction* ComboBoxDictionnaireAction = nullptr;
    QAction* ActionUndo = nullptr;
    QAction* ActionBullets = nullptr;
    QAction* ActionNumbering = nullptr;
    QAction* ActionInsertPicture = nullptr;
    QAction* ToolButtonJoindre = nullptr;
    QAction* ActionInsertLink = nullptr;
    QAction* ToolButtonEnregistrer = nullptr;
    QAction* ActionPrint = nullptr;
    QAction* ToolButtonEnvoyer = nullptr;
    QAction* ToolButtonRepondre = nullptr;
    QAction* ToolButtonTransferer = nullptr;
    QAction* ToolButtonStop = nullptr;

    QToolBar* ToolBarJointes = nullptr;
    QListWidget* ListView1 = nullptr;
    QMenu* PopupMenuAttachements = nullptr;
    QAction* Ouvrir1 = nullptr;
    QAction* Enregistrersous1 = nullptr;
    QAction* Supprimer1 = nullptr;
};
