/*
 * Serves a message list to Qt views as a flat table, each row owning its message along with its
 * key, cell texts and style. Rows are stored bottom-up, so a new message on top is a cheap
 * push_back. Inserting and removing also adjust the key counts and the selected row, while the
 * sorts only compute an order and leave the moving to applyOrder. Between beginBulkUpdate and
 * endBulkUpdate, row changes send no signals of their own: a single model reset covers them.
 */
#include "account/MessageGridModel.h"

#include "mail/MailMessage.h"

#include "platform/DateText.h"

#include <algorithm>
#include <numeric>
#include <utility>

MessageGridModel::MessageGridModel(QObject* parent) : QAbstractTableModel(parent) {
    rows.emplace_back(); // the empty row
}

MessageGridModel::~MessageGridModel() = default;

// A valid parent is a cell, and cells have no children in a table, hence 0 there.
int MessageGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows.size());
}

int MessageGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MessageGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !validRow(index.row()) || index.column() >= ColumnCount) {
        return {};
    }
    const Row& row = rows[storageIndex(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.cells[index.column()];
    case Qt::FontRole:
        return row.hasStyle ? row.style.font : defaultStyle.font;
    case Qt::ForegroundRole: {
        const QColor& color = row.hasStyle ? row.style.color : defaultStyle.color;
        // Without a valid colour the answer is an empty QVariant, which leaves the view to use its
        // own text colour.
        return color.isValid() ? QVariant(color) : QVariant();
    }
    default:
        return {};
    }
}

QVariant MessageGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        return titles[section];
    }
    if (role == Qt::FontRole) {
        return defaultStyle.font;
    }
    return {};
}

Qt::ItemFlags MessageGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QString MessageGridModel::title(int column) const {
    return column >= 0 && column < ColumnCount ? titles[column] : QString();
}

void MessageGridModel::setTitle(int column, const QString& text) {
    if (column < 0 || column >= ColumnCount) {
        return;
    }
    titles[column] = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

// Rows without a style of their own and the column headers both draw with this style, so both are
// announced as changed.
void MessageGridModel::setDefaultStyle(const TextStyle& style) {
    defaultStyle = style;
    if (rowCount() > 0) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1),
                           {Qt::FontRole, Qt::ForegroundRole});
    }
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

MailMessage* MessageGridModel::message(int row) const {
    return validRow(row) ? rows[storageIndex(row)].message.get() : nullptr;
}

QString MessageGridModel::cell(int row, int column) const {
    if (!validRow(row) || column < 0 || column >= ColumnCount) {
        return {};
    }
    return rows[storageIndex(row)].cells[column];
}

TextStyle MessageGridModel::rowStyle(int row) const {
    if (!validRow(row)) {
        return defaultStyle;
    }
    const Row& r = rows[storageIndex(row)];
    return r.hasStyle ? r.style : defaultStyle;
}

QString MessageGridModel::rowKey(int row) const {
    return validRow(row) ? rows[storageIndex(row)].key : QString();
}

// The row without a message starts at the bottom but a sort can put it anywhere, so it is searched
// for. The result is -1 once a message has replaced it.
int MessageGridModel::emptyRow() const {
    for (int r = 0; r < rowCount(); ++r) {
        if (!rows[storageIndex(r)].message) {
            return r;
        }
    }
    return -1;
}

int MessageGridModel::findKey(const QString& key) const {
    // The hash lookup spares an absent key the walk through all the rows.
    if (!containsKey(key)) {
        return -1;
    }
    for (int r = 0; r < rowCount(); ++r) {
        const Row& row = rows[storageIndex(r)];
        if (row.message && row.key.compare(key, Qt::CaseInsensitive) == 0) {
            return r;
        }
    }
    return -1;
}

bool MessageGridModel::containsKey(const QString& key) const {
    return keyCounts.value(key.toCaseFolded()) > 0;
}

// Counts rows per case-folded key instead of keeping a plain set, since two rows may share a key:
// "Ab" and "aB" give "ab" a count of 2, and removing one must leave the other findable. An entry
// that falls to 0 is dropped.
void MessageGridModel::countKey(const QString& key, int delta) {
    const QString folded = key.toCaseFolded();
    int& count = keyCounts[folded];
    count += delta;
    if (count <= 0) {
        keyCounts.remove(folded);
    }
}

// Takes ownership of the message and puts it at model row 0, the end of the storage. The other
// rows move down by one, so a selection on row 3 becomes 4.
int MessageGridModel::insertMessageRow(std::unique_ptr<MailMessage> message, const QString& key,
                                       const QString (&cells)[ColumnCount],
                                       const TextStyle& style) {
    if (bulkDepth == 0) {
        beginInsertRows(QModelIndex(), 0, 0);
    }
    Row row;
    row.message = std::move(message);
    row.key = key;
    for (int c = 0; c < ColumnCount; ++c) {
        row.cells[c] = cells[c];
    }
    row.style = style;
    row.hasStyle = true;
    rows.push_back(std::move(row));
    countKey(key, +1);
    if (selected >= 0) {
        ++selected;
    }
    if (bulkDepth == 0) {
        endInsertRows();
    }
    return 0;
}

void MessageGridModel::replaceMessageRow(int row, std::unique_ptr<MailMessage> message,
                                         const QString& key, const QString (&cells)[ColumnCount],
                                         const TextStyle& style) {
    if (!validRow(row)) {
        return;
    }
    Row& r = rows[storageIndex(row)];
    // The old key is uncounted before it is overwritten. Only rows with a message are counted,
    // here and below, so filling the empty row adds a key without taking one away.
    if (r.message) {
        countKey(r.key, -1);
    }
    r.message = std::move(message);
    r.key = key;
    for (int c = 0; c < ColumnCount; ++c) {
        r.cells[c] = cells[c];
    }
    r.style = style;
    r.hasStyle = true;
    if (r.message) {
        countKey(key, +1);
    }
    if (bulkDepth == 0) {
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

// The empty row is refused, so it survives a removal by number.
void MessageGridModel::removeMessageRow(int row) {
    if (!validRow(row) || !rows[storageIndex(row)].message) {
        return;
    }
    if (bulkDepth == 0) {
        beginRemoveRows(QModelIndex(), row, row);
    }
    // This must precede the erase, which destroys the key being read.
    countKey(rows[storageIndex(row)].key, -1);
    rows.erase(rows.begin() + std::ptrdiff_t(storageIndex(row)));
    // With row 5 selected, removing row 2 makes it 4, removing row 5 clears it and removing row 7
    // changes nothing.
    if (selected == row) {
        selected = -1;
    } else if (selected > row) {
        --selected;
    }
    if (bulkDepth == 0) {
        endRemoveRows();
    }
}

void MessageGridModel::clearMessages() {
    if (rows.size() == 1 && !rows.front().message) {
        return;
    }
    if (bulkDepth == 0) {
        beginResetModel();
    }
    rows.clear();
    // The list restarts as the constructor leaves it, with just the empty row.
    rows.emplace_back();
    keyCounts.clear();
    selected = -1;
    if (bulkDepth == 0) {
        endResetModel();
    }
}

void MessageGridModel::exchangeRows(int a, int b) {
    if (!validRow(a) || !validRow(b) || a == b) {
        return;
    }
    std::swap(rows[storageIndex(a)], rows[storageIndex(b)]);
    if (bulkDepth == 0) {
        // Views hear of changed contents, not of moved rows, so persistent indexes keep their row
        // numbers.
        Q_EMIT dataChanged(index(a, 0), index(a, ColumnCount - 1));
        Q_EMIT dataChanged(index(b, 0), index(b, ColumnCount - 1));
    }
}

void MessageGridModel::setSelectedRow(int row) {
    selected = validRow(row) ? row : -1;
}

void MessageGridModel::beginBulkUpdate() {
    // Calls may nest; the outermost one starts the reset and its matching end finishes it. Each
    // begin needs its end, or the views stay in the middle of a reset.
    if (bulkDepth++ == 0) {
        beginResetModel();
    }
}

void MessageGridModel::endBulkUpdate() {
    // An end without a begin is ignored, so the depth never falls below 0.
    if (bulkDepth > 0 && --bulkDepth == 0) {
        endResetModel();
    }
}

// newOrder[i] is the present row that is to become row i. It must hold each row number exactly
// once, because rows are moved out of the old storage and a repeated number would yield an emptied
// row.
void MessageGridModel::applyOrder(const std::vector<int>& newOrder) {
    const int count = rowCount();
    if (bulkDepth == 0) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // The inverse of newOrder, needed to follow a row to its new place. For {2, 0, 1} it is {1, 2,
    // 0}: a selection on row 2 goes to row 0.
    std::vector<int> newRowOf(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        newRowOf[std::size_t(newOrder[std::size_t(i)])] = i;
    }
    std::vector<Row> reordered(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Storage is bottom-up: model row i lives at count - 1 - i.
        reordered[std::size_t(count - 1 - i)] =
            std::move(rows[storageIndex(newOrder[std::size_t(i)])]);
    }
    rows = std::move(reordered);
    if (selected >= 0) {
        selected = newRowOf[std::size_t(selected)];
    }
    if (bulkDepth == 0) {
        // Persistent indexes held by views must be remapped between the two layout signals, or
        // they would point at other messages. In a bulk update this is left out, as the reset
        // invalidates them.
        const QModelIndexList old = persistentIndexList();
        QModelIndexList moved;
        moved.reserve(old.size());
        for (const QModelIndex& index : old) {
            moved.append(this->index(newRowOf[std::size_t(index.row())], index.column()));
        }
        changePersistentIndexList(old, moved);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
}

void MessageGridModel::sortByText(int column, bool ascending) {
    if (column < 0 || column >= ColumnCount) {
        return;
    }
    // Row numbers are sorted instead of rows, so each row is moved just once, in applyOrder.
    std::vector<int> order(static_cast<std::size_t>(rowCount()));
    std::iota(order.begin(), order.end(), 0);
    // std::sort is O(n log n) whatever the input order, works in place, and its
    // recursion depth does not grow with the row count.
    std::sort(order.begin(), order.end(), [this, column, ascending](int a, int b) {
        const int cmp = QString::compare(modelRow(a).cells[column], modelRow(b).cells[column],
                                         Qt::CaseSensitive);
        // Equal texts give false in both directions, as std::sort requires; their order among
        // themselves is not guaranteed.
        return ascending ? cmp < 0 : cmp > 0;
    });
    applyOrder(order);
}

void MessageGridModel::sortByDateDescending() {
    // Comparing local date-times converts each through the time zone, so each
    // row's instant is computed once, not once per comparison.
    const qint64 oldest = DateText::zeroDate().toMSecsSinceEpoch();
    std::vector<qint64> instants(static_cast<std::size_t>(rowCount()));
    for (int r = 0; r < rowCount(); ++r) {
        const MailMessage* message = modelRow(r).message.get();
        // The empty row and messages without a valid date take the instant of zeroDate, so they
        // sort together.
        instants[std::size_t(r)] = message && message->date.isValid()
                                       ? message->date.toMSecsSinceEpoch()
                                       : oldest;
    }
    std::vector<int> order(instants.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&instants](int a, int b) {
        return instants[std::size_t(a)] > instants[std::size_t(b)];
    });
    applyOrder(order);
}

void MessageGridModel::reverseRows() {
    std::vector<int> order(static_cast<std::size_t>(rowCount()));
    // Filling from the back gives {2, 1, 0} for three rows.
    std::iota(order.rbegin(), order.rend(), 0);
    applyOrder(order);
}
