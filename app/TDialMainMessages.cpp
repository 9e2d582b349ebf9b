// The main window's message list: its set-up, the title-click sort, the
// commands on the selected message and the drag towards the folder pane.

#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "account/gui/MessageGridModel.h"
#include "addressbook/gui/TAdresseDial.h"
#include "app/LayoutRecords.h"
#include "app/LayoutSettingNames.h"
#include "app/TDialMain.h"
#include "app/WidgetStatusLine.h"
#include "message/gui/TRichDialog.h"
#include "mime/MailMessage.h"

#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QTableView>

// Builds the message table, then turns clicks, keys and menu commands on it into calls on the
// account and on message windows. The view reports its current row to GridModel and the commands
// read it back from there, so the two have to agree on it. SortColumn, SortAscending and a
// two-character mark in the column title together describe the sort: a title click changes them,
// restoreSort loads the first two from the settings and applyKeptSort puts them on a new listing.
// SetupMessageGrid comes first; several handlers test GridModel or MessageGrid in case it has not
// run.
const QString TDialMain::MessageDragType = QStringLiteral("application/x-tervane-message-row");

namespace {

// How far the mouse moves with the button down before a row is dragged.
constexpr int DragDistance = 20;

} // namespace

void TDialMain::SetupMessageGrid() {
    GridModel = new MessageGridModel(this);
    GridModel->setTitle(0, QStringLiteral("De/à"));
    GridModel->setTitle(1, QStringLiteral("Date"));
    GridModel->setTitle(2, QStringLiteral("Objet"));
    QFont gridFont(QStringLiteral("Arial"));
    gridFont.setPointSize(8);
    GridModel->setDefaultStyle({gridFont, QColor(Qt::black)});

    MessageGrid = new QTableView(PanelRight);
    MessageGrid->setObjectName(QStringLiteral("MessageGrid"));
    MessageGrid->setModel(GridModel);
    MessageGrid->setFont(gridFont);
    MessageGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    MessageGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    MessageGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MessageGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MessageGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MessageGrid->verticalHeader()->hide();
    // The header still sets the row height while hidden: the font's height plus 6 pixels.
    MessageGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(gridFont).height() + 6);
    MessageGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    MessageGrid->horizontalHeader()->setHighlightSections(false);
    MessageGrid->setWordWrap(false);
    MessageGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    MessageGrid->setAccessibleName(QStringLiteral("Messages"));
    // Tab goes on to the next control: stepping through every cell of a
    // folder of thousands of messages would trap the keyboard in the list.
    MessageGrid->setTabKeyNavigation(false);
    PanelRight->layout()->addWidget(MessageGrid);

    if (Col0 != 0) {
        MessageGrid->setColumnWidth(0, Col0);
    }
    if (Col1 != 0) {
        MessageGrid->setColumnWidth(1, Col1);
    }
    // Col2 serves as a flag here: the subject column gets what the other two leave of the panel.
    // With a panel of 700, Col0 at 150 and Col1 at 120, it becomes 430.
    if (Col2 != 0) {
        MessageGrid->setColumnWidth(2, PanelRight->width() - Col0 - Col1);
    }
    // setModel gives the view a new selection model, so this connection has to come after it. A
    // row of -1 stands for no selection.
    connect(MessageGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                GridModel->setSelectedRow(current.isValid() ? current.row() : -1);
            });
    // The account receives the model, not the view, although both members are called MessageGrid.
    Compte->MessageGrid = GridModel;
    wireGrid();
}

// Mouse events reach a table's viewport and key events the table itself, so the event filter sits
// on both. The context menu's position is in viewport coordinates too, hence the mapping through
// the viewport.
void TDialMain::wireGrid() {
    connect(MessageGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TDialMain::SortMessageList);
    connect(MessageGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenuGrid->popup(MessageGrid->viewport()->mapToGlobal(at));
    });
    MessageGrid->viewport()->installEventFilter(this);
    MessageGrid->installEventFilter(this);
}

// A click on a new column sorts it ascending, or newest first for the date; another click on the
// same column flips the direction. From no sort, column 1 gives "- Date" with SortAscending false,
// then "+ Date" with true. Passing -1 removes the mark and forgets the sort, but leaves the rows
// in their present order.
void TDialMain::SortMessageList(int column) {
    if (!GridModel) {
        SortColumn = -1;
        return;
    }
    const bool sameColumn = SortColumn != -1 && column == SortColumn;
    const bool ascending = sameColumn ? !SortAscending : column != 1;
    // Relies on the sorted column's title starting with its mark: mid(2) turns "+ Objet" back into
    // "Objet". After restoreSort it is applyKeptSort that writes this mark.
    if (SortColumn != -1) {
        GridModel->setTitle(SortColumn, GridModel->title(SortColumn).mid(2));
    }
    if (column != -1) {
        GridModel->setTitle(column, (ascending ? QStringLiteral("+ ") : QStringLiteral("- ")) +
                                        GridModel->title(column));
    }
    if (!sameColumn) {
        SortColumn = column;
        SortAscending = ascending;
        if (column == 1) {
            GridModel->sortByDateDescending();
        } else if (column != -1) {
            GridModel->sortByText(column, SortAscending);
        }
    } else {
        // The rows are already in this column's order, so turning them round is enough.
        ReverseMessageList();
        SortAscending = ascending;
    }
}

void TDialMain::ReverseMessageList() {
    GridModel->reverseRows();
}

// The last chosen sort stays when another folder is shown and from one run
// to the next, where the list used to come unsorted with each folder: a
// new listing is sorted again and its column title marked as before.
void TDialMain::applyKeptSort() {
    if (!GridModel) {
        return;
    }
    // Each title is rebuilt from its bare text, so repeated calls do not pile up marks.
    for (int column = 0; column < MessageGridModel::ColumnCount; ++column) {
        QString title = GridModel->title(column);
        if (title.startsWith(QLatin1String("+ ")) || title.startsWith(QLatin1String("- "))) {
            title.remove(0, 2);
        }
        if (column == SortColumn) {
            title.prepend(SortAscending ? QStringLiteral("+ ") : QStringLiteral("- "));
        }
        if (title != GridModel->title(column)) {
            GridModel->setTitle(column, title);
        }
    }
    // The model's date sort runs newest first; oldest first is reached by reversing its result.
    if (SortColumn == 1) {
        GridModel->sortByDateDescending();
        if (SortAscending) {
            GridModel->reverseRows();
        }
    } else if (SortColumn != -1) {
        GridModel->sortByText(SortColumn, SortAscending);
    }
}

// With the settings key open; a column that is not one of the list's keeps
// the list unsorted.
void TDialMain::restoreSort() {
    const std::optional<int> column = Registry.readInteger(LayoutSettings::ListSortColumn);
    const std::optional<bool> ascending = Registry.readBool(LayoutSettings::ListSortAscending);
    // Both values must be present and the column in range, otherwise the two members keep what
    // they had. Titles and rows are not touched here: applyKeptSort does that.
    if (column && ascending && *column >= 0 && *column < MessageGridModel::ColumnCount) {
        SortColumn = *column;
        SortAscending = *ascending;
    }
}

// The geometry record is kept by address and handed to each new message window, so it has to
// outlive their use of it. A null recipients makes newMessageWindow fall back on AdresseDial.
void TDialMain::setMessageWindowParts(TAdresseDial* recipients,
                                      MessageWindowGeometryRecord& geometry) {
    recipientsDialog = recipients;
    messageGeometry = &geometry;
}

TRichDialog* TDialMain::newMessageWindow() {
    return new TRichDialog(Core, ui, *messageGeometry,
                           recipientsDialog ? recipientsDialog : AdresseDial, this);
}

void TDialMain::openSelectedMessage(RowCommand command) {
    if (!GridModel || Compte->AccountDir.isEmpty()) {
        return;
    }
    const MailMessage* row = GridModel->message(GridModel->selectedRow());
    if (!row) {
        return;
    }
    // The opening lets events run: a reception or a folder change may free
    // the row meanwhile, so the window reads a copy of its header.
    const MailMessage source = *row;
    // Copied for the same reason as the header: the folder must stay the one the message was
    // selected in, even if another is shown during the opening.
    const QString folder = SelectedFolder;
    TRichDialog* window = newMessageWindow();
    switch (command) {
    case RowCommand::Show:
        if (folder.compare(FolderNames::Drafts, Qt::CaseInsensitive) == 0) {
            window->OpenModify(folder, source);
        } else {
            window->OpenView(folder, source);
        }
        break;
    case RowCommand::Reply:
        window->OpenReply(folder, source);
        break;
    case RowCommand::Forward:
        window->OpenForward(folder, source);
        break;
    }
}

void TDialMain::StringGrid1DblClick() {
    openSelectedMessage(RowCommand::Show);
}

void TDialMain::Rpondre1Click() {
    openSelectedMessage(RowCommand::Reply);
}

void TDialMain::Transfrer1Click() {
    openSelectedMessage(RowCommand::Forward);
}

void TDialMain::AccepterExpediteur1Click() {
    if (!GridModel || Compte->AccountDir.isEmpty() ||
        SelectedFolder.compare(FolderNames::Junk, Qt::CaseInsensitive) != 0) {
        return;
    }
    // A reception may be filing messages in both folders meanwhile.
    if (refusedWhileBusy(QStringLiteral("Accepter l'expéditeur"))) {
        return;
    }
    const MailMessage* row = GridModel->message(GridModel->selectedRow());
    if (!row) {
        return;
    }
    // The move takes the row away: the account reads a copy of it.
    const MailMessage message = *row;
    const int moved = Compte->acceptSender(message, Core.Carnet);
    // A negative count is taken as nothing done, and the status line keeps its text.
    if (moved < 0) {
        return;
    }
    // The ending follows the count: 1 gives "1 message remis", 3 gives "3 messages remis". The
    // last arg call fills %3 and %4 together.
    statusLine->setText(QStringLiteral("%1 ajouté au carnet, %2 message%3 remis dans %4")
                            .arg(message.from.address)
                            .arg(moved)
                            .arg(moved == 1 ? "" : "s", FolderNames::Inbox));
    // The addresses are compared because the dialog may be working on a book other than the
    // core's, which the new sender did not join.
    if (AdresseDial && &AdresseDial->book() == &Core.Carnet) {
        // The book window's rows were made from the book before the sender
        // joined it.
        AdresseDial->LoadCarnet();
    }
}

void TDialMain::messageSupprimerClick() {
    Compte->MoveSelectedMessage(FolderNames::Trash);
}

void TDialMain::StringGrid1KeyDown(int key) {
    if (key == Qt::Key_Delete) {
        Compte->MoveSelectedMessage(FolderNames::Trash);
    }
}

// Whichever button is pressed, the row under the pointer becomes current first, so a command from
// the context menu acts on the row that was clicked. A press below the last row gives -1 from
// rowAt and keeps the selection.
void TDialMain::StringGrid1MouseDown(Qt::MouseButton button, const QPoint& at) {
    if (!MessageGrid) {
        return;
    }
    const int row = MessageGrid->rowAt(at.y());
    if (row >= 0) {
        MessageGrid->setCurrentIndex(GridModel->index(row, 0));
    }
    dragArmed = button == Qt::LeftButton;
    dragStart = at;
}

void TDialMain::startMessageDrag() {
    // Cleared before exec, which runs its own event loop until the drop: a flag still set could
    // let further mouse moves begin a second drag.
    dragArmed = false;
    const MailMessage* message = GridModel->message(GridModel->selectedRow());
    if (!message) {
        return;
    }
    auto* mime = new QMimeData;
    // The key names the message itself and not its row, so it still fits if the list is reordered
    // during the drag.
    mime->setData(MessageDragType, TCompte::MessageKey(*message).toUtf8());
    auto* drag = new QDrag(MessageGrid);
    // The drag owns the data from here on, and Qt disposes of the drag when it is over, so neither
    // is deleted in this method.
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

// The windows are looked up among this window's children, so one created without it as an ancestor
// would be passed over.
void TDialMain::SaveMessagesBeforeExit() {
    for (TRichDialog* window : findChildren<TRichDialog*>()) {
        window->saveBeforeExit();
    }
}

void TDialMain::BitBtnEcrireClick() {
    if (Compte->AccountDir.isEmpty()) {
        return;
    }
    newMessageWindow()->OpenNew();
}

void TDialMain::BitBtn1Click() {
    if (Compte->AccountDir.isEmpty() || !AdresseDial) {
        return;
    }
    // Set before each showing, as the same dialog may also have been handed to message windows for
    // choosing recipients.
    AdresseDial->SelectRecipients = false;
    AdresseDial->exec();
}

void TDialMain::PanelRightResize() {
    if (!MessageGrid) {
        return;
    }
    // The subject column takes the remaining width, less 8 pixels: 700 inside the panel with
    // columns of 150 and 120 leaves 422. When nothing remains, the column keeps its width.
    const int w = PanelRight->contentsRect().width() -
                  (MessageGrid->columnWidth(0) + MessageGrid->columnWidth(1) + 8);
    if (w > 0) {
        MessageGrid->setColumnWidth(2, w);
    }
}
