// The message window's opening (OpenMessage): the stored message loaded into
// WorkMessage, the header fields, a reply's or a forward's preparation, the
// attachments extracted into the window's temporary folder, the text put into
// the editor with its pictures, and the controls of the mode.

#include "message/gui/TRichDialog.h"

#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "console/TConsole.h"
#include "message/AttachmentExtractor.h"
#include "message/HtmlBounds.h"
#include "message/MessageLoader.h"
#include "message/MessageTempFolder.h"
#include "message/QuoteHeader.h"
#include "message/ReplyPreparation.h"
#include "message/gui/FontControls.h"
#include "message/gui/MessageDocument.h"
#include "message/gui/MessageEditor.h"
#include "message/gui/SpellingSupport.h"
#include "mime/MailMessage.h"
#include "platform/DateText.h"
#include "platform/UserInterface.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>

namespace {

const QString OpenCaption = QStringLiteral("Lecture du message");

QDateTime nowToTheSecond() {
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}

} // namespace

bool TRichDialog::OpenMessage(const QString& folder, const MailMessage* source) {
    ui->setBusyCursor(true);
    ProgressBar1->hide();
    Account = &core.Compte;
    accountDirAtOpen = Account->AccountDir;

    Speller = new SpellingSupport(RichViewEdit1, ComboBoxDictionnaire, Account->Dictionnaire, this,
                                  aspellLibrary);
    ui->processEvents();

    WorkMessage = std::make_unique<MailMessage>();
    MessageFolder = folder;
    MessageLoader::LoadReport report;
    if (source || !externalFile.isEmpty()) {
        QString error;
        const bool loaded =
            externalFile.isEmpty()
                ? MessageLoader::loadStored(*Account, MessageFolder, *source, *WorkMessage, &report,
                                            &error)
                : MessageLoader::loadFile(externalFile, *WorkMessage, &report, &error);
        SavedKey = TCompte::MessageKey(*WorkMessage);
        attachmentSender = WorkMessage->from.text();
        if (!loaded) {
            ui->setBusyCursor(false);
            ui->showMessage(QStringLiteral("Le message ne peut pas être lu : ") + error,
                            OpenCaption, UserInterface::Icon::Error);
            closeAfterSend = true; // nothing of the user's to ask about
            close();
            return false;
        }
    } else {
        WorkMessage->date = nowToTheSecond();
        WorkMessage->from = MailAddress::fromText(Account->FromAddress());
        SavedKey.clear();
    }
    setWindowTitle(modeCaption(WindowMode) + QStringLiteral(" / ") +
                   DateText::format(WorkMessage->date));
    // Whose pictures may be fetched is the loaded message's sender's
    // business, before a reply makes the account its sender.
    const bool knownSender = core.Carnet.IsKnownSender(WorkMessage->from.text());
    fillHeaderTexts();

    show();
    shownOnce = true;
    applyModeStates();
    fitToolBar();

    // A file opened from outside may come while no account is open.
    const QString tempDir =
        Account->TempDir.isEmpty() && !externalFile.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                  QStringLiteral("/tervane")
            : Account->TempDir;
    tempFolder = std::make_unique<MessageTempFolder>(tempDir, TCompte::MessageKey(*WorkMessage));
    TempKey = tempFolder->name();
    MessageTempDir = tempFolder->path();
    ListView1->clear();
    ToolBarJointes->hide();
    QStringList warnings;
    if (!tempFolder->isValid()) {
        warnings.append(QStringLiteral("Le dossier temporaire de la fenêtre n'a pas pu être "
                                       "créé : les pièces jointes ne sont pas extraites."));
    } else if (!extractAttachments()) {
        report.partsLeftOut = true;
    }

    activateWindow();
    RichViewEdit1->setFocus();
    TextPart = MessageLoader::ChooseTextPart(*WorkMessage);
    document()->setSourceMessage(WorkMessage.get());
    document()->setRemoteAllowed(knownSender);
    // A message only read is not spell-checked: off before its text comes,
    // or every word of it would go to the checker as it is laid out.
    if (WindowMode == ModeView) {
        RichViewEdit1->setReadOnly(true);
        Speller->setLiveSpelling(false);
    }
    const QStringList textWarnings = loadText();
    if (WindowMode == ModeForward || WindowMode == ModeReply) {
        insertQuoteHeader();
    }

    if (report.partsLeftOut) {
        warnings.append(QStringLiteral("Ce message compte trop de parties : les suivantes ne "
                                       "sont ni affichées ni listées."));
    }
    if (report.tooDeep) {
        warnings.append(QStringLiteral("Ce message est trop profondément imbriqué : une partie "
                                       "de son contenu n'est pas affichée."));
    }
    warnings.append(textWarnings);
    if (!warnings.isEmpty()) {
        showStructureWarning(warnings.join(QLatin1Char('\n')));
    }
    if (!document()->blockedSources().isEmpty()) {
        showRemoteBar();
    }
    fontControls->showCaretFormat();
    // What the opening put in is the starting point, not a change.
    document()->setModified(false);
    headerOrListChanged = false;
    ui->setBusyCursor(false);
    return true;
}

bool TRichDialog::OpenViewFile(const QString& path) {
    externalFile = path;
    if (!open(ModeView, QString(), nullptr)) {
        return false;
    }
    ToolButtonRepondre->setVisible(false);
    ToolButtonTransferer->setVisible(false);
    return true;
}

void TRichDialog::fillHeaderTexts() {
    ReplyPreparation::Kind kind = ReplyPreparation::Kind::AsStored;
    if (WindowMode == ModeReply) {
        kind = ReplyPreparation::Kind::Reply;
    } else if (WindowMode == ModeForward) {
        kind = ReplyPreparation::Kind::Forward;
    }
    const HeaderTexts texts =
        ReplyPreparation::prepareFields(*WorkMessage, kind, Account->FromAddress(), MessageFolder);
    if (kind != ReplyPreparation::Kind::AsStored) {
        // Stored nowhere yet.
        SavedKey.clear();
    }
    EditFrom->setText(WindowMode == ModeNew ? Account->FromAddress() : texts.from);
    EditTo->setText(texts.to);
    EditCopie->setText(texts.cc);
    EditCopieCachee->setText(texts.bcc);
    EditObjet->setText(texts.subject);
    for (QLineEdit* field : {EditFrom, EditTo, EditCopie, EditCopieCachee, EditObjet}) {
        field->setCursorPosition(0);
    }
}

bool TRichDialog::extractAttachments() {
    const AttachmentExtractor::Result result =
        AttachmentExtractor::extractAttachments(*WorkMessage, MessageTempDir);
    for (const AttachmentExtractor::Attachment& attachment : result.attachments) {
        addAttachmentEntry(attachment.fileName);
        if (!attachment.written) {
            ConsolePrintColor(core.MainConsole, ConsoleRed, "pièce jointe non extraite : %s\n",
                              qUtf8Printable(attachment.fileName));
        }
    }
    return !result.stoppedAtLimit;
}

QStringList TRichDialog::loadText() {
    RichViewEdit1->clear();
    const MessageLoader::ShownText shown = MessageLoader::textToShow(*WorkMessage, TextPart);
    switch (shown.kind) {
    case MessageLoader::TextKind::Html:
        document()->setMessageHtml(shown.text);
        break;
    case MessageLoader::TextKind::Plain:
        RichViewEdit1->setPlainText(shown.text);
        break;
    case MessageLoader::TextKind::None:
        break;
    }
    document()->resolveAllPictures();
    QStringList warnings;
    if (shown.htmlCut) {
        warnings.append(QStringLiteral("Ce message est trop long : seule une partie de son "
                                       "texte HTML est affichée."));
    }
    if (shown.picturesLeftOut) {
        warnings.append(QStringLiteral("Ce message compte trop d'images : seules les %1 "
                                       "premières sont affichées.")
                            .arg(HtmlBounds::DefaultMaxPictureSources));
    }
    return warnings;
}

void TRichDialog::insertQuoteHeader() {
    // The header goes into a plain paragraph of its own: written into the
    // text's first paragraph it would take that paragraph's format (a
    // heading's size and margins).
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::Start);
    cursor.insertBlock();
    cursor.movePosition(QTextCursor::Start);
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
    cursor.setCharFormat(QTextCharFormat());
    QuoteHeader::insert(cursor, WorkMessage->from.text(), WorkMessage->to.text(),
                        WorkMessage->subject);
    // What is left of that paragraph is empty: the header's own empty line
    // is the only one before the text.
    cursor.deletePreviousChar();
    cursor.endEditBlock();
    RichViewEdit1->setTextCursor(QTextCursor(document()));
    // What the user types above the header is plain text, not the bold of
    // its first line.
    RichViewEdit1->setCurrentCharFormat(QTextCharFormat());
}

void TRichDialog::showStructureWarning(const QString& text) {
    LabelAvertissement->setText(text);
    LabelAvertissement->setAccessibleDescription(text);
    LabelAvertissement->show();
}

QString TRichDialog::structureWarning() const {
    return LabelAvertissement->isVisibleTo(this) ? LabelAvertissement->text() : QString();
}

// ---------------------------------------------------------------- remote pictures

void TRichDialog::showRemoteBar() {
    if (!document()->remoteAllowed() && !document()->blockedSources().isEmpty()) {
        PanelImages->show();
    }
}

void TRichDialog::ButtonAfficherClick() {
    PanelImages->hide();
    document()->setRemoteAllowed(true);
}

void TRichDialog::pictureFetchStarted(const QString& source) {
    if (sendRunning || document()->pendingFetches() == 0) {
        return;
    }
    StatusBar1->show();
    StatusBar1->showMessage(QStringLiteral("Chargement de l'image ") + source);
}

void TRichDialog::pictureFetchesFinished() {
    if (sendRunning || document()->pendingFetches() != 0) {
        return;
    }
    StatusBar1->clearMessage();
    // After a send the bar keeps its outcome.
    if (!progressShown) {
        StatusBar1->hide();
    }
}
