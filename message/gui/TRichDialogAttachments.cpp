// The message window's attachment list (ListView1 on the band
// ToolBarJointes, with its menu and its Delete key) and the pictures the user
// inserts into the text.

#include "message/gui/TRichDialog.h"

#include "desktop/gui/TFilesDrop.h"
#include "message/MessageComposer.h"
#include "message/RunnableFile.h"
#include "message/gui/MessageDocument.h"
#include "message/gui/MessageEditor.h"

#include <QAction>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QToolBar>
#include <QUrl>

namespace {

// A picture larger than this is refused: it would go into the message whole.
constexpr qint64 MaxInsertedPictureBytes = 20 * 1024 * 1024;

// The item's text is only the file name, so the entry as it was added is kept under this role. The
// commands read it back from there, never from the label.
constexpr int EntryRole = Qt::UserRole;

// Either separator anywhere in the entry makes it a path; nothing checks that it is absolute or
// that the file exists. "/home/u/plan.pdf" is used as it stands, while "plan.pdf" is looked up in
// MessageTempDir.
bool isFullPath(const QString& entry) {
    return entry.contains(QLatin1Char('/')) || entry.contains(QLatin1Char('\\'));
}

} // namespace

// Must run before nameAttachmentBand and wireAttachmentBand, which use the controls made here.
void TRichDialog::buildAttachmentBand() {
    // The break has to come before addToolBar, so that the band gets a line of its own under the
    // toolbars already there.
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
    // One cell is 56 high and the list 64, so a single row shows at a time and further rows are
    // reached by scrolling.
    ListView1->setGridSize(QSize(110, 56));
    ListView1->setFixedHeight(64);
    // The band is as wide as the window; the list follows it.
    ListView1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without this policy the list does not emit customContextMenuRequested, and
    // showAttachmentMenu is not called.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ToolBarJointes->addWidget(ListView1);
    // The band stays hidden until addAttachmentEntry or FilesDropped shows it.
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

void TRichDialog::nameAttachmentBand() {
    ToolBarJointes->setAccessibleName(ToolBarJointes->windowTitle());
    ListView1->setAccessibleName(QStringLiteral("Documents attachées"));
}

void TRichDialog::wireAttachmentBand() {
    connect(ListView1, &QListWidget::itemDoubleClicked, this, &TRichDialog::ListView1DblClick);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            &TRichDialog::showAttachmentMenu);
    connect(Ouvrir1, &QAction::triggered, this, &TRichDialog::ListView1DblClick);
    connect(Enregistrersous1, &QAction::triggered, this, &TRichDialog::Enregistrersous1Click);
    connect(Supprimer1, &QAction::triggered, this, &TRichDialog::Supprimer1Click);
    // The Delete key reaches eventFilter only through this filter; the other commands come by
    // signal.
    ListView1->installEventFilter(this);
}

QString TRichDialog::attachmentPath(const QString& entry) const {
    return isFullPath(entry) ? entry : MessageTempDir + QLatin1Char('/') + entry;
}

// Returns the stored entries in list order, paths and bare names mixed; attachmentPath turns each
// into a file.
QStringList TRichDialog::attachmentEntries() const {
    QStringList entries;
    for (int i = 0; i < ListView1->count(); ++i) {
        entries.append(ListView1->item(i)->data(EntryRole).toString());
    }
    return entries;
}

// The icon and label come from the resolved file, but the entry is stored unchanged, so
// attachmentPath and the question about runnable files can still tell the user's file from the
// message's. Adding the same entry twice gives two items.
void TRichDialog::addAttachmentEntry(const QString& entry) {
    const QFileIconProvider icons;
    const QFileInfo file(attachmentPath(entry));
    // Constructing the item with the list as parent appends it and gives the list ownership.
    auto* item = new QListWidgetItem(icons.icon(file), file.fileName(), ListView1);
    item->setData(EntryRole, entry);
    item->setToolTip(entry);
    ToolBarJointes->show();
    // Set on every call, whether the entry comes from a dialog, a drop or another caller.
    headerOrListChanged = true;
}

void TRichDialog::ToolButtonJoindreClick() {
    if (!editable()) {
        return;
    }
    const QString path = chooseAttachmentFile();
    if (!path.isEmpty()) {
        addAttachmentEntry(path);
    }
}

void TRichDialog::FilesDropped(TFilesDrop* sender) {
    if (!editable() || !sender) {
        return;
    }
    ToolBarJointes->show();
    for (const QString& path : sender->Files()) {
        addAttachmentEntry(path);
    }
}

// An item can be current without being selected, for example after a Ctrl+click that deselects it.
// It then counts as no choice, and the empty result makes the commands do nothing.
QString TRichDialog::selectedEntry() const {
    const QListWidgetItem* item = ListView1->currentItem();
    if (!item || !item->isSelected()) {
        return QString();
    }
    return item->data(EntryRole).toString();
}

// Serves both the double click and the menu's Ouvrir; it acts on the selection, not on the item
// the signal carries.
void TRichDialog::ListView1DblClick() {
    const QString entry = selectedEntry();
    if (entry.isEmpty()) {
        return;
    }
    const QString path = attachmentPath(entry);
    // The desktop's opener runs launchers, scripts and programs: one that
    // came with a message runs only when the user says so.
    if (!isFullPath(entry) && RunnableFile::fileMayRun(path)) {
        const QString sender =
            attachmentSender.isEmpty() ? QStringLiteral("un expéditeur inconnu") : attachmentSender;
        // Both values go into one arg call, which replaces in a single pass: a "%2" inside a file
        // name stays text and does not take the sender's place.
        const QString question = QStringLiteral("« %1 », envoyé par %2, est un programme ou un "
                                                "script : l'ouvrir peut l'exécuter. L'ouvrir "
                                                "quand même ?")
                                     .arg(QFileInfo(entry).fileName(), sender);
        if (!askOpenRunnable(question)) {
            return;
        }
    }
    openUrl(QUrl::fromLocalFile(path));
}

// Enter and Escape both lead to Non, so the file is opened only after a deliberate Oui.
bool TRichDialog::askOpenRunnableInBox(const QString& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pièce jointe"), question,
                    QMessageBox::NoButton, this);
    QPushButton* yes = box.addButton(QStringLiteral("Oui"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Non"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

QString TRichDialog::saveFilter(const QString& entry) {
    // The type comes from the file's own name: a dot in a folder name of a
    // full path says nothing about the file.
    const QString name = QFileInfo(entry).fileName();
    // The last dot decides: "archive.tar.gz" gives "gz" and the filter "*.gz". A name without a
    // dot, or ending in one, has no extension and gets only the general filter.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1);
    const QString all = QStringLiteral("Tous les fichiers (*)");
    if (ext.isEmpty()) {
        return all;
    }
    return QStringLiteral("Fichiers ") + ext + QStringLiteral(" (*.") + ext +
           QStringLiteral(");;") + all;
}

void TRichDialog::Enregistrersous1Click() {
    const QString entry = selectedEntry();
    if (entry.isEmpty()) {
        return;
    }
    const QString target = chooseSaveFile(entry, saveFilter(entry));
    if (target.isEmpty()) {
        return;
    }
    const QString source = attachmentPath(entry);
    // Saving a file onto itself must stop here, since the removal below would delete the source.
    // Canonical paths also see through links and "..". A target that does not exist yet has an
    // empty canonical path, so it differs from an existing source.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath()) {
        return;
    }
    // The dialog asked before replacing an existing file; a failed copy is
    // not reported.
    QFile::remove(target);
    // QFile::copy does not overwrite, which is why the target is removed first.
    QFile::copy(source, target);
}

void TRichDialog::Supprimer1Click() {
    QListWidgetItem* item = ListView1->currentItem();
    if (!item || !item->isSelected()) {
        return;
    }
    // Deleting the item also takes it out of the list. The file on disk is left alone, and the
    // band stays visible even when the list becomes empty.
    delete item;
    headerOrListChanged = true;
}

// The entries are enabled afresh at each opening, because the selection may have changed since the
// last one. The position is in viewport coordinates, hence the mapping through the viewport.
void TRichDialog::showAttachmentMenu(const QPoint& at) {
    const bool onEntry = !selectedEntry().isEmpty();
    Ouvrir1->setEnabled(onEntry);
    Enregistrersous1->setEnabled(onEntry);
    Supprimer1->setEnabled(onEntry);
    PopupMenuAttachements->popup(ListView1->viewport()->mapToGlobal(at));
}

bool TRichDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        Supprimer1Click();
        // The key is consumed even when nothing is selected; other events go on to QMainWindow.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------- pictures

void TRichDialog::insertPictureClick() {
    if (!editable()) {
        return;
    }
    const QString path = choosePictureFile();
    if (!path.isEmpty()) {
        insertPictureFile(path);
    }
}

bool TRichDialog::insertPictureFile(const QString& path) {
    QFile file(path);
    // The size is tested before anything is read, so an oversized file is never loaded. The limit
    // is 20971520 bytes, and a file of exactly that size is still accepted. A missing file has
    // size 0 and fails at open.
    if (file.size() > MaxInsertedPictureBytes || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const PictureData picture{file.readAll(), MessageComposer::contentTypeForFile(path)};
    // The document keeps the picture and returns the name it is known by; an empty name means it
    // was refused, and the text is left untouched.
    const QString name = document()->addPicture(picture);
    if (name.isEmpty()) {
        return false;
    }
    QTextImageFormat format;
    // The text holds only this name, so addPicture has to come before the insertion.
    format.setName(name);
    RichViewEdit1->textCursor().insertImage(format);
    RichViewEdit1->setFocus();
    return true;
}
