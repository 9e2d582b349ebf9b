/*
 * Presents the book's rows to Qt's views and turns what is typed, inserted or removed in the grid
 * into calls on the book, with the signals views rely on. No row is copied here: data() reads the
 * book at the moment it is asked, so a change made behind the model's back leaves the views out of
 * step. The delicate part is the empty book, which shows one row that the book does not hold.
 * setData(), insertRows() and removeRows() each cross between that state and a filled book without
 * announcing a change in the number of rows, since the grid shows one row on both sides.
 */
#include "addressbook/gui/CarnetModel.h"

#include "addressbook/AddressBook.h"
#include "platform/UserInterface.h"

#include <algorithm>

CarnetModel::CarnetModel(AddressBook& addressBook, UserInterface* userInterface, QObject* parent)
    : QAbstractTableModel(parent), book(addressBook), ui(userInterface) {}

int CarnetModel::rowCount(const QModelIndex& parent) const {
    // Cells of a table have no children, hence 0 for a valid parent. Otherwise a book of 3 rows
    // gives 3, and a book of 0 gives 1.
    return parent.isValid() ? 0 : std::max(1, book.count());
}

int CarnetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant CarnetModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) ||
        (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return QVariant();
    }
    // Only the blank row of an empty book gets here; asking the book for it would index past its
    // end.
    if (index.row() >= book.count()) {
        return QString();
    }
    return index.column() == NameColumn ? book.name(index.row()) : book.address(index.row());
}

QVariant CarnetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case NameColumn:
            return QStringLiteral("Nom");
        case AddressColumn:
            return QStringLiteral("Adresse email");
        default:
            return QVariant();
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags CarnetModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    return index.isValid() ? base | Qt::ItemIsEditable : base;
}

// exceptRow lets a row be compared with the others only, so "anna" can become "Anna" in its own
// row.
bool CarnetModel::nameTaken(const QString& name, int exceptRow) const {
    for (int i = 0; i < book.count(); ++i) {
        if (i != exceptRow && book.name(i).compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool CarnetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::EditRole) {
        return false;
    }
    const int row = index.row();
    const QString text = value.toString();
    const bool inBook = row < book.count();
    if (index.column() == NameColumn) {
        // Text that changes nothing succeeds without reaching the book: closing an editor
        // untouched neither sets CarnetModified nor turns the blank row into a real one. The
        // comparison heeds case, so a change of case alone still goes through.
        if (inBook ? book.name(row) == text : text.isEmpty()) {
            return true;
        }
        // Blank names are rows still being filled in, not names.
        if (!text.isEmpty() && nameTaken(text, row)) {
            if (!reporting && ui) {
                reporting = true;
                ui->showMessage(QStringLiteral("Ce nom existe déjà dans le carnet"),
                                QStringLiteral("Carnet d'adresse"), UserInterface::Icon::Warning);
                reporting = false;
            }
            return false;
        }
    } else if (inBook ? book.address(row) == text : text.isEmpty()) {
        return true;
    }
    // row is 0 here, as an empty book shows a single row. The append has to come first, because
    // setName() and setAddress() need an existing index.
    if (!inBook) {
        // The blank row of an empty book becomes its first row; the grid's
        // row count stays the same.
        book.appendRow(QString(), QString());
    }
    if (index.column() == NameColumn) {
        book.setName(row, text);
    } else {
        book.setAddress(row, text);
    }
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool CarnetModel::insertRows(int row, int count, const QModelIndex& parent) {
    // A row equal to the number shown is accepted and adds at the end.
    const int shown = rowCount();
    if (parent.isValid() || count < 1 || row < 0 || row > shown) {
        return false;
    }
    const int inBook = book.count();
    if (inBook == 0) {
        // The blank row turns into the first new row: only the others show up.
        if (count > 1) {
            // Inserting 3 rows into an empty book takes the grid from 1 row to 3, so rows 1 to 2
            // are announced. Inserting 1 leaves it at 1 and announces nothing.
            beginInsertRows(parent, 1, count - 1);
        }
        for (int i = 0; i < count; ++i) {
            book.insertRow(0);
        }
        if (count > 1) {
            endInsertRows();
        }
        return true;
    }
    // Qt wants the range announced before the book changes and closed after it. Inserting
    // repeatedly at the same index is fine, as the new rows are all empty.
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        book.insertRow(row);
    }
    endInsertRows();
    return true;
}

bool CarnetModel::removeRows(int row, int count, const QModelIndex& parent) {
    const int inBook = book.count();
    if (parent.isValid() || count < 1 || row < 0 || row + count > inBook) {
        return false;
    }
    // Emptying the book leaves the blank row: the last row removed shows as
    // that row being cleared rather than going.
    const bool emptying = count == inBook;
    // Removing all of 3 rows announces 2 and clears the third below; removing 2 of 3 announces
    // both.
    const int going = emptying ? count - 1 : count;
    if (going > 0) {
        beginRemoveRows(parent, row, row + going - 1);
        for (int i = 0; i < going; ++i) {
            book.removeRow(row);
        }
        endRemoveRows();
    }
    if (emptying) {
        // The range check leaves only row 0 as the start when the book is emptied, so the last
        // remaining row is at 0.
        book.removeRow(0);
        Q_EMIT dataChanged(index(0, NameColumn), index(0, AddressColumn),
                           {Qt::DisplayRole, Qt::EditRole});
    }
    return true;
}

// A reset makes views forget their current cell and selection, so the caller has to choose a
// current row again if it needs one.
void CarnetModel::replaceRows(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
}

// A negative row, as an invalid index gives, is not blank; a row past the end of the book is.
bool CarnetModel::isBlankRow(int row) const {
    if (row < 0) {
        return false;
    }
    return row >= book.count() || (book.name(row).isEmpty() && book.address(row).isEmpty());
}
