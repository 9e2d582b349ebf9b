// The main window's message list: its set-up, the title-click sort, the
// commands on the selected message and the drag towards the folder pane.

#include "account/gui/MessageGridModel.h"
#include "account/TCompte.h"
#include "addressbook/gui/TAdresseDial.h"
#include "app/TDialMain.h"
#include "mail/MailMessage.h"

#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTableView>

const QString TDialMain::MessageDragType = QStringLiteral("application/x-tervane-message-row");

namespace {

// How far the mouse moves with the button down before a row is dragged.
constexpr int DragDistance = 20;

} // namespace

void TDialMain::wireGrid() {
    connect(MessageGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TDialMain::SortMessageList);
    connect(MessageGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenuGrid->popup(MessageGrid->viewport()->mapToGlobal(at));
    });
    MessageGrid->viewport()->installEventFilter(this);
    MessageGrid->installEventFilter(this);
}

void TDialMain::SortMessageList(int column) {
    if (!GridModel) {
        SortColumn = -1;
        return;
    }
    const bool sameColumn = SortColumn != -1 && column == SortColumn;
    const bool ascending = sameColumn ? !SortAscending : column != 1;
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
        ReverseMessageList();
        SortAscending = ascending;
    }
}

void TDialMain::ReverseMessageList() {
    GridModel->reverseRows();
}

void TDialMain::StringGrid1DblClick() {
    // Reading and editing open the message window, which comes with its own
    // commands; the list has nothing to do until then.
}

void TDialMain::Rpondre1Click() {}

void TDialMain::Transfrer1Click() {}

void TDialMain::messageSupprimerClick() {
    Compte->MoveSelectedMessage(TCompte::Trash);
}

void TDialMain::StringGrid1KeyDown(int key) {
    if (key == Qt::Key_Delete) {
        Compte->MoveSelectedMessage(TCompte::Trash);
    }
}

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
    dragArmed = false;
    const MailMessage* message = GridModel->message(GridModel->selectedRow());
    if (!message) {
        return;
    }
    auto* mime = new QMimeData;
    mime->setData(MessageDragType, TCompte::MessageKey(*message).toUtf8());
    auto* drag = new QDrag(MessageGrid);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

void TDialMain::BitBtnEcrireClick() {}

void TDialMain::BitBtn1Click() {
    if (Compte->AccountDir.isEmpty() || !AdresseDial) {
        return;
    }
    AdresseDial->SelectRecipients = false;
    AdresseDial->exec();
}

void TDialMain::PanelRightResize() {
    if (!MessageGrid) {
        return;
    }
    const int w = PanelRight->contentsRect().width() -
                  (MessageGrid->columnWidth(0) + MessageGrid->columnWidth(1) + 8);
    if (w > 0) {
        MessageGrid->setColumnWidth(2, w);
    }
}
