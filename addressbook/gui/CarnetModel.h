#pragma once

#include <QAbstractTableModel>
#include <functional>

class AddressBook;
class UserInterface;

// The address book as a two-column grid, name and address, every cell
// editable. An empty book still shows one blank row to type into; it becomes
// a row of the book when something is typed in it. Names stay unique: a name
// already held by another row, ignoring case, is refused with a box. The
// model works on the book in place; whoever replaces the book's rows as a
// whole does it through replaceRows() so that views follow.
class CarnetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, AddressColumn = 1 };

    CarnetModel(AddressBook& book, UserInterface* ui, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // False, with a box, for a name another row holds; false for a role other
    // than the edit role.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Empty rows; false for a position outside the grid.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Rows of the book; false for a range outside it (the blank row of an
    // empty book cannot be removed).
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // Runs change, which may replace any of the book's rows, as a reset.
    void replaceRows(const std::function<void()>& change);

    // True for a row whose name and address are both empty.
    bool isBlankRow(int row) const;

private:
    bool nameTaken(const QString& name, int exceptRow) const;

    AddressBook& book;
    UserInterface* ui;
    // The box of a refused name can make the editor commit again; one box is enough.
    bool reporting = false;
};
