// The main window's folder pane: the standard and user folders of the open
// account, their popup menu, and messages dropped onto them.

#include "account/gui/MessageGridModel.h"
#include "account/TCompte.h"
#include "app/TDialMain.h"
#include "app/TervaneIcons.h"
#include "platform/PrivateFiles.h"
#include "platform/UserInterface.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>

void TDialMain::setFolderPaneStyle(int style) {
    if (style == 1) {
        ListView1->setViewMode(QListView::ListMode);
        ListView1->setIconSize(QSize(16, 16));
    } else {
        ListView1->setViewMode(QListView::IconMode);
        ListView1->setIconSize(QSize(32, 32));
    }
    ListView1->setMovement(QListView::Static);
    ListView1->setWrapping(true);
}

int TDialMain::folderPaneStyle() const {
    return ListView1->viewMode() == QListView::IconMode ? 0 : 1;
}

void TDialMain::RefreshFolderPane() {
    // Taking away the selected item would move the selection onto its
    // neighbour, often another user folder of the account just left, and list
    // that folder in the account now open. A user folder selected goes
    // unselected first, and nothing is listed.
    const QListWidgetItem* current = ListView1->currentItem();
    if (current && !current->data(StandardFolderRole).toBool()) {
        ListView1->setCurrentItem(nullptr);
        ListView1->clearSelection();
        showNoFolder();
    }
    for (int i = ListView1->count() - 1; i >= 0; --i) {
        if (!ListView1->item(i)->data(StandardFolderRole).toBool()) {
            delete ListView1->takeItem(i);
        }
    }
    if (Compte->AccountDir.isEmpty()) {
        return;
    }
    static const QStringList hidden = {FolderNames::Trash, FolderNames::Transit, FolderNames::Inbox,
                                       FolderNames::Sent,  FolderNames::Drafts,  FolderNames::Junk};
    const QStringList dirs =
        QDir(Compte->AccountDir)
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& name : dirs) {
        if (hidden.contains(name) || name.compare(FolderNames::Temp, Qt::CaseInsensitive) == 0) {
            continue;
        }
        ListView1->addItem(new QListWidgetItem(TervaneIcons::image(TervaneIcons::Folder), name));
    }
}

void TDialMain::ListView1SelectItem(QListWidgetItem* item, bool selected) {
    if (Compte->AccountDir.isEmpty() || !selected || !item) {
        return;
    }
    // Listing a folder makes its directory when missing: a user folder that is
    // not (or no longer) in the open account is not listed, so that it never
    // appears there.
    if (!item->data(StandardFolderRole).toBool() &&
        !QFileInfo(Compte->FolderPath(item->text())).isDir()) {
        showNoFolder();
        return;
    }
    ui->setBusyCursor(true);
    SelectedFolder = item->text();
    Viderlacorbeille1->setEnabled(SelectedFolder.compare(FolderNames::Trash, Qt::CaseInsensitive) ==
                                  0);
    // The folder already shown is not listed again, and its rows are still
    // in the order of the kept sort.
    const bool listing = Compte->CurrentFolder.isEmpty() ||
                         Compte->CurrentFolder.compare(SelectedFolder, Qt::CaseInsensitive) != 0;
    Compte->ShowFolder(SelectedFolder);
    if (listing) {
        applyKeptSort();
    }
    ui->setBusyCursor(false);
}

void TDialMain::showNoFolder() {
    SelectedFolder.clear();
    Viderlacorbeille1->setEnabled(false);
    Compte->CurrentFolder.clear();
    Compte->ClearMessageList();
}

void TDialMain::selectFirstFolder() {
    if (ListView1->count() > 0) {
        ListView1->setCurrentRow(0);
    }
}

void TDialMain::Petites1Click() {
    setFolderPaneStyle(1);
}

void TDialMain::Grandes1Click() {
    setFolderPaneStyle(0);
}

namespace {

bool isValidFolderName(const QString& name) {
    return TCompte::IsValidAccountName(name);
}

bool folderExists(const QString& accountDir, const QString& name) {
    const QStringList dirs =
        QDir(accountDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& dir : dirs) {
        if (dir.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

void TDialMain::Ajouter1Click() {
    if (Compte->AccountDir.isEmpty()) {
        return;
    }
    const QString caption = QStringLiteral("Création de dossier");
    const auto name = ui->askText(caption, QStringLiteral("Nom du nouveau dossier"), QString());
    if (!name) {
        return;
    }
    // The name becomes a directory of the account: it must stay inside it.
    if (!isValidFolderName(*name)) {
        ui->showMessage(QStringLiteral("Nom de dossier invalide : ") + *name, caption,
                        UserInterface::Icon::Error);
        return;
    }
    if (folderExists(Compte->AccountDir, *name)) {
        ui->showMessage(QStringLiteral("Ce dossier existe déjà"), caption,
                        UserInterface::Icon::Error);
        return;
    }
    PrivateFiles::makeDirectory(Compte->AccountDir + QLatin1Char('/') + *name);
    ListView1->addItem(new QListWidgetItem(TervaneIcons::image(TervaneIcons::Folder), *name));
}

void TDialMain::Supprimer1Click() {
    QListWidgetItem* item = ListView1->currentItem();
    if (!item || !item->isSelected() || Compte->AccountDir.isEmpty()) {
        return;
    }
    const QString caption = QStringLiteral("Suppression de dossier");
    if (refusedWhileBusy(caption)) {
        return;
    }
    if (!QDir(Compte->AccountDir).rmdir(item->text())) {
        ui->showMessage(QStringLiteral("Le dossier doit être vide"), caption,
                        UserInterface::Icon::Error);
        return;
    }
    delete ListView1->takeItem(ListView1->row(item));
    selectFirstFolder();
}

void TDialMain::Viderlacorbeille1Click() {
    if (Compte->AccountDir.isEmpty()) {
        return;
    }
    QDir trash(Compte->FolderPath(FolderNames::Trash));
    const QStringList files = trash.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& file : files) {
        trash.remove(file);
    }
    if (SelectedFolder == FolderNames::Trash) {
        // Showing the folder already shown does nothing: go through another.
        Compte->ShowFolder(FolderNames::Inbox);
        Compte->ShowFolder(SelectedFolder);
    }
}

bool TDialMain::ListView1DragOver(const QMimeData* mime) const {
    return mime && mime->hasFormat(MessageDragType);
}

void TDialMain::ListView1DragDrop(const QPoint& at, const QMimeData* mime) {
    if (!ListView1DragOver(mime)) {
        return;
    }
    QListWidgetItem* item = ListView1->itemAt(at);
    if (item) {
        Compte->MoveSelectedMessage(item->text());
    }
}
