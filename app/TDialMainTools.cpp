// The main window's help menu: the help page, the About box and the "Debug"
// tools, which look at the program's data from outside (the selected message
// in another program, the console, another store root for the session).

#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "account/gui/MessageGridModel.h"
#include "account/gui/TLstConf.h"
#include "addressbook/gui/TAdresseDial.h"
#include "app/LayoutSettingNames.h"
#include "app/TDialMain.h"
#include "console/TConsole.h"
#include "console/gui/RejectionLogViewer.h"
#include "console/gui/TconsoleDial.h"
#include "desktop/gui/TAboutBox.h"
#include "install/gui/FolderBrowser.h"
#include "message/gui/TRichDialog.h"
#include "mime/MailMessage.h"
#include "platform/DesktopApplications.h"
#include "platform/HelpViewer.h"
#include "platform/UserInterface.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

// Connects the help and tool actions to their handlers and carries them out. The handlers reach
// the desktop through two function members set in wireTools, openUrl and chooseFolder, so
// wireTools has to run before any of them. Both message tools get their file from
// selectedMessageFile, where an empty path means there is nothing to open. Changing the store root
// is the one tool that alters the program's state: it leaves the window without an account and
// with an empty list.
void TDialMain::wireTools() {
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    chooseFolder = [this](const QString& caption) {
        QString dir;
        FolderBrowser::BrowseForFolder(this, caption, dir);
        return dir;
    };
    // The Help key opens the page as the index does.
    AideIndex->setShortcut(QKeySequence::HelpContents);
    connect(Ouvrirlemessageavecunditeurexterne1, &QAction::triggered, this,
            &TDialMain::Ouvrirlemessageavecunditeurexterne1Click);
    connect(Ouvrirlemessagesouswordpad1, &QAction::triggered, this,
            &TDialMain::Ouvrirlemessagesouswordpad1Click);
    connect(Choisirunrpertoire1, &QAction::triggered, this, &TDialMain::Choisirunrpertoire1Click);
    connect(AideAPropos, &QAction::triggered, this, &TDialMain::AideAProposClick);
}

// Callers test for an empty result, which stands for no grid, no open account or no selected row.
// The path is built from the folder shown and the message's key.
QString TDialMain::selectedMessageFile() const {
    if (!GridModel || Compte->AccountDir.isEmpty()) {
        return {};
    }
    const MailMessage* row = GridModel->message(GridModel->selectedRow());
    if (!row) {
        return {};
    }
    return QDir::toNativeSeparators(Compte->MessagePath(SelectedFolder, TCompte::MessageKey(*row)));
}

// The desktop's program for messages, unless that is this program itself (its
// entry declares message/rfc822): then the plain-text editor shows the file.
void TDialMain::Ouvrirlemessageavecunditeurexterne1Click() {
    const QString file = selectedMessageFile();
    if (file.isEmpty()) {
        return;
    }
    if (DesktopApplications::isOwnEntry(
            DesktopApplications::defaultApplication(QStringLiteral("message/rfc822")))) {
        // The fallback works out the file again by itself, so nothing is passed on.
        Ouvrirlemessagesouswordpad1Click();
        return;
    }
    // fromLocalFile escapes characters such as "#" or "%" that would otherwise be read as URL
    // syntax.
    openUrl(QUrl::fromLocalFile(file));
}

void TDialMain::Ouvrirlemessagesouswordpad1Click() {
    const QString file = selectedMessageFile();
    if (file.isEmpty()) {
        return;
    }
    // Stays empty when the key cannot be opened or holds no such value; plainTextEditor is then
    // called with the empty text.
    QString setting;
    if (Registry.openKey(SettingsStore::ApplicationKey(), true)) {
        setting = Registry.readString(LayoutSettings::EditeurTexte).value_or(QString());
        Registry.closeKey();
    }
    const QString editor = DesktopApplications::plainTextEditor(setting);
    if (!DesktopApplications::openWith(editor, file)) {
        ConsolePrintColor(Core.MainConsole, ConsoleRed,
                          "aucun éditeur de texte n'a pu être lancé pour %s\n",
                          qUtf8Printable(file));
    }
}

void TDialMain::menuMessagesClick() {
    if (consoleDial) {
        consoleDial->show();
        // show does nothing for a window already visible, so raise is what brings it forward from
        // behind the others.
        consoleDial->raise();
    }
}

void TDialMain::menuRejetsClick() {
    // Created at the first request and then reused. The log's path is asked for at each showing,
    // since the store root can change during the session.
    if (!rejectionLog) {
        rejectionLog = new RejectionLogViewer(this);
    }
    rejectionLog->showLog(Compte->RejectionLogPath());
}

void TDialMain::Choisirunrpertoire1Click() {
    // Checked before the folder is asked for, so that the root cannot be moved under a running
    // transfer.
    if (refusedWhileBusy(QStringLiteral("Changer le répertoire outil"))) {
        return;
    }
    const QString dir = chooseFolder(QStringLiteral("Repertoire temporaire de l'outil"));
    if (dir.isEmpty()) {
        return;
    }
    Compte->SetStoreRoot(dir);
    // The account reference and name belong to the former root. Both are emptied along with the
    // message list, so that nothing of the old store stays on show.
    AccountRef.clear();
    if (History) {
        History->SetWindowTitle(newAccountWord());
    }
    Compte->SetNomDuCompte(QString());
    Compte->ClearMessageList();
    // The same choice of dialog as in newMessageWindow: the one given to setMessageWindowParts,
    // else AdresseDial. It is reloaded once the new root is in place.
    if (TAdresseDial* book = recipientsDialog ? recipientsDialog : AdresseDial) {
        book->LoadCarnet();
    }
}

// Without a browser the page would open nowhere and nothing would say so.
void TDialMain::AideIndexClick() {
    HelpViewer::showKeyword(QStringLiteral("index"), ui, openUrl);
}

void TDialMain::AideAProposClick() {
    if (AboutBox) {
        AboutBox->show();
        AboutBox->raise();
        AboutBox->activateWindow();
    }
}

// Needs no open account, unlike the commands on the list. A missing path or a folder gives the
// error box and false; otherwise the result is that of OpenViewFile.
bool TDialMain::OpenMessageFile(const QString& path) {
    const QFileInfo file(path);
    if (!file.isFile()) {
        ui->showMessage(QStringLiteral("Le message ne peut pas être lu : le fichier %1 est "
                                       "introuvable.")
                            .arg(QDir::toNativeSeparators(path)),
                        QStringLiteral("Lecture du message"), UserInterface::Icon::Error);
        return false;
    }
    // A relative path, as typed on a command line, is resolved against the current directory here.
    return newMessageWindow()->OpenViewFile(file.absoluteFilePath());
}
