// The main window's account commands: opening an account (from a file or
// from the recent accounts of the "Compte" menu), a new account, changing the
// open one, and the history of recent accounts they keep.

#include "account/TCompte.h"
#include "account/gui/TLstConf.h"
#include "account/gui/TParam.h"
#include "app/LayoutRecords.h"
#include "app/TDialMain.h"
#include "message/MessageTempFolder.h"

#include <QAction>
#include <QFileDialog>
#include <QListWidget>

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
        Viderlacorbeille1->setEnabled(
            SelectedFolder.compare(FolderNames::Trash, Qt::CaseInsensitive) == 0);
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
