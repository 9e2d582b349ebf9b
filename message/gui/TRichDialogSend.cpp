// The message window's build, save and send, and what its close removes.

#include "message/gui/TRichDialog.h"

#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "console/TConsole.h"
#include "message/MessageComposer.h"
#include "message/MessageTempFolder.h"
#include "message/gui/MessageDocument.h"
#include "message/gui/MessageEditor.h"
#include "message/gui/ProgressBarIndicator.h"
#include "mime/MailMessage.h"
#include "platform/UserInterface.h"

#include <QAction>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>

namespace {

const QString SaveCaption = QStringLiteral("Enregistrement du message");
const QString SendCaption = QStringLiteral("Envoi impossible");

} // namespace

bool TRichDialog::changedSinceSave() const {
    return headerOrListChanged || RichViewEdit1->document()->isModified();
}

bool TRichDialog::accountStillOpen() {
    if (Account && !accountDirAtOpen.isEmpty() && Account->AccountDir == accountDirAtOpen) {
        return true;
    }
    ui->showMessage(QStringLiteral("Le compte de ce message n'est plus ouvert : le message ne "
                                   "peut être ni enregistré ni envoyé."),
                    SaveCaption, UserInterface::Icon::Warning);
    return false;
}

bool TRichDialog::BuildMessage() {
    // Files lying directly in the account's temporary folder are leftovers;
    // the windows' own folders are not touched.
    Account->CleanTempDir(QString());
    ExportDir = tempFolder->exportDir();
    MessageDocument* doc = document();
    MessageComposer::Input input;
    input.document = doc;
    input.texts = {EditFrom->text(), EditTo->text(), EditCopie->text(), EditCopieCachee->text(),
                   EditObjet->text()};
    input.attachments = attachmentEntries();
    input.messageTempDir = MessageTempDir;
    input.exportDir = ExportDir;
    input.accountAddress = Account->Adresse;
    input.pictureFor = [doc](const QString& source) { return doc->pictureFor(source); };
    // The build replaces the parts the "cid:" pictures were read from; those
    // shown so far are the document's own from now on.
    doc->setSourceMessage(nullptr);
    TextPart = -1;
    QString error;
    const bool resolved =
        MessageComposer::BuildMessage(*WorkMessage, input, core.Carnet, ui, &error);
    if (!error.isEmpty()) {
        ConsolePrintColor(core.MainConsole, ConsoleRed, "%s\n", qUtf8Printable(error));
    }
    return resolved;
}

bool TRichDialog::storeWorkMessage(qint64* size) {
    QString error;
    const qint64 written = Account->SaveMessage(MessageFolder, *WorkMessage, &error);
    if (written <= 0) {
        // The previous copy is still there: it goes only once the new one is.
        ui->showMessage(QStringLiteral("Le message n'a pas pu être enregistré dans ") +
                            MessageFolder + QStringLiteral(" : ") + error,
                        SaveCaption, UserInterface::Icon::Error);
        return false;
    }
    const QString key = TCompte::MessageKey(*WorkMessage);
    if (!SavedKey.isEmpty() && SavedKey.compare(key, Qt::CaseInsensitive) != 0) {
        Account->DeleteMessageFile(MessageFolder, SavedKey);
    }
    SavedKey = key;
    RichViewEdit1->document()->setModified(false);
    headerOrListChanged = false;
    if (size) {
        *size = written;
    }
    return true;
}

bool TRichDialog::tempFolderUsable(const QString& caption) {
    if (tempFolder->isValid()) {
        return true;
    }
    ui->showMessage(QStringLiteral("Le dossier temporaire de la fenêtre n'existe pas : le "
                                   "message ne peut pas être construit."),
                    caption, UserInterface::Icon::Error);
    return false;
}

bool TRichDialog::ToolButtonEnregistrerClick() {
    if (!editable() || sendRunning || !WorkMessage || !tempFolder || !accountStillOpen()) {
        return false;
    }
    if (!tempFolderUsable(SaveCaption)) {
        return false;
    }
    BuildMessage();
    return storeWorkMessage(nullptr);
}

void TRichDialog::BitBtnEnvoyerClick() {
    if (!editable() || sendRunning || !WorkMessage || !tempFolder || Account->Busy) {
        return;
    }
    if (EditTo->text().trimmed().isEmpty()) {
        ui->showMessage(QStringLiteral("Vous devez indiquez un destinataire"), SendCaption,
                        UserInterface::Icon::Warning);
        return;
    }
    if (!accountStillOpen()) {
        return;
    }
    if (!tempFolderUsable(SendCaption)) {
        return;
    }
    sendRunning = true;
    ui->setBusyCursor(true);
    ProgressBar1->show();
    StatusBar1->show();
    progressShown = true;
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ToolButtonEnvoyer->setEnabled(false);
    progress = std::make_unique<ProgressBarIndicator>(ProgressBar1);
    Account->SetFileProgress(progress.get());
    ToolButtonStop->setVisible(true);
    ui->processEvents();

    bool ok = BuildMessage();
    qint64 size = 0;
    if (!storeWorkMessage(&size)) {
        ok = false;
    }
    if (ok) {
        StatusBar1->showMessage(QStringLiteral("Envoi en cours"));
        // The account waits for the server in an event loop of its own: the
        // window stays alive meanwhile, and closeEvent refuses to go.
        const TCompte::SendResult result = Account->SendMessage(*WorkMessage, true, size);
        ok = result != TCompte::SendResult::NotSent;
        if (!ok) {
            StatusBar1->showMessage(QStringLiteral("Envoi echec"));
        } else {
            StatusBar1->showMessage(result == TCompte::SendResult::MaybeSent
                                        ? QStringLiteral("Envoi non confirmé")
                                        : QStringLiteral("Envoi ok"));
            // A message that may have been sent stays where the account kept
            // it, in "Brouillons" with the window's copy, for the user to decide.
            if (result == TCompte::SendResult::Sent) {
                Account->DeleteMessageFile(MessageFolder, SavedKey);
                SavedKey.clear();
            } else if (result == TCompte::SendResult::SentNotFiled) {
                // Not in "Envoyés": the copy in the folder is the only one.
                ui->showMessage(QStringLiteral("Le message est envoyé ; sa copie reste dans ") +
                                    MessageFolder + QStringLiteral("."),
                                QStringLiteral("Envoie des messages"),
                                UserInterface::Icon::Information);
            }
        }
    }
    if (Account->FileProgress == progress.get()) {
        Account->SetFileProgress(nullptr);
    }
    ToolButtonEnvoyer->setEnabled(true);
    ToolButtonStop->setVisible(false);
    ui->setBusyCursor(false);
    sendRunning = false;
    if (ok) {
        closeAfterSend = true;
        close();
    }
}

void TRichDialog::ToolButtonStopClick() {
    if (sendRunning && Account) {
        Account->RequestStop();
    }
}

void TRichDialog::FormClose() {
    // The document no longer looks into the message, which goes now, with
    // the window's temporary folder and its export folder.
    document()->setSourceMessage(nullptr);
    tempFolder.reset();
    ExportDir.clear();
    WorkMessage.reset();
}
