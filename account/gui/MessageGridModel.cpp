/*
 * Serves a message table to the views from rows stored bottom-up, where pushing at the back of the
 * deque puts a message on top. Changes start by delivering the arrivals still held, so that row
 * numbers and the selected row are counted over the full list. Outside a bulk update each change
 * sends its own model notification; inside one, a single reset covers them all. New keys are
 * counted by hash in fillRow, even for rows still held, which lets putRow choose between
 * replacing, holding and inserting without a scan. Sorts compute a permutation of row numbers and
 * leave the moving to applyOrder.
 */
#include "account/gui/MessageGridModel.h"

#include "account/TCompte.h"
#include "mime/MailMessage.h"
#include "platform/DateText.h"

#include <algorithm>
#include <numeric>
#include <utility>

MessageGridModel::MessageGridModel(QObject* parent) : QAbstractTableModel(parent) {
    // Style 0 must exist before any row does: it is the default style, and a new Row refers to it
    // by index.
    styles.emplace_back();
    rows.emplace_back(); // the empty row
    arrivalTimer.setSingleShot(true);
    arrivalTimer.setInterval(arrivalIntervalMs);
    connect(&arrivalTimer, &QTimer::timeout, this, &MessageGridModel::deliverArrivals);
}

// Defined here, where MailMessage is a complete type; the header only declares it, and the rows'
// unique_ptr needs the full type to delete it.
MessageGridModel::~MessageGridModel() = default;

int MessageGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows.size());
}

int MessageGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString MessageGridModel::cellOf(const Row& row, int column) {
    return row.message ? cellText(*row.message, row.party, column) : QString();
}

QVariant MessageGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !validRow(index.row()) || index.column() >= ColumnCount) {
        return {};
    }
    const Row& row = modelRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cellOf(row, index.column());
    case Qt::FontRole:
        return styles[row.style].font;
    case Qt::ForegroundRole: {
        const QColor& color = styles[row.style].color;
        // An empty variant leaves the text colour to the view's own palette.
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
        return styles[0].font;
    }
    return {};
}

Qt::ItemFlags MessageGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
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

void MessageGridModel::setDefaultStyle(const TextStyle& style) {
    // Rows hold an index and not a copy, so those at index 0 take the new style without being
    // touched; they only need a repaint.
    styles[0] = style;
    if (rowCount() > 0) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1),
                           {Qt::FontRole, Qt::ForegroundRole});
    }
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

MailMessage* MessageGridModel::message(int row) const {
    return validRow(row) ? modelRow(row).message.get() : nullptr;
}

QString MessageGridModel::cell(int row, int column) const {
    return validRow(row) ? cellOf(modelRow(row), column) : QString();
}

TextStyle MessageGridModel::rowStyle(int row) const {
    return validRow(row) ? styles[modelRow(row).style] : styles[0];
}

int MessageGridModel::emptyRow() const {
    // Searched for, because a sort or a reversal can leave the empty row anywhere.
    for (int r = 0; r < rowCount(); ++r) {
        if (!modelRow(r).message) {
            return r;
        }
    }
    return -1;
}

// FNV-1a over the case-folded UTF-16 units, folded one by one: a listing
// hashes every key, and folding a copy of each would cost an allocation.
quint64 MessageGridModel::hashOfKey(const QString& key) {
    quint64 hash = 14695981039346656037ull;
    for (const QChar c : key) {
        // Folding case here keeps the hash in step with findKey's case-insensitive comparison:
        // keys that differ only in case must hash alike, or the lookup would miss them.
        hash = (hash ^ c.toCaseFolded().unicode()) * 1099511628211ull;
    }
    return hash;
}

int MessageGridModel::findKey(const QString& key) const {
    const quint64 hash = hashOfKey(key);
    // Most misses end here without a scan. Held arrivals are counted but are not in rows, so a
    // caller that needs to find them has to deliver them first.
    if (!keyCounts.contains(hash)) {
        return -1;
    }
    for (int r = 0; r < rowCount(); ++r) {
        const Row& row = modelRow(r);
        // The cheap hash test comes first, so that the key's text is built only for a likely
        // match; the text comparison then rules out a collision.
        if (row.message && row.keyHash == hash &&
            TCompte::MessageKey(*row.message).compare(key, Qt::CaseInsensitive) == 0) {
            return r;
        }
    }
    return -1;
}

void MessageGridModel::countKey(quint64 hash, int delta) {
    // A hash not seen before starts at 0. Two rows with the same key give 2, and removing one
    // leaves 1, so the key still counts as listed.
    int& count = keyCounts[hash];
    count += delta;
    if (count <= 0) {
        // Dropping the entry at zero is what lets contains() alone answer whether a key is listed.
        keyCounts.remove(hash);
    }
}

quint8 MessageGridModel::styleIndex(const TextStyle& style) {
    // Searched from the latest style back. A style equal to the default yields 0 if no later entry
    // matches, and such a row then follows later changes of the default.
    for (std::size_t i = styles.size(); i-- > 0;) {
        if (styles[i] == style) {
            return quint8(i);
        }
    }
    // A row's index is a quint8, so the table stops at 256 styles (0 to 255); a further new style
    // falls back to the default.
    if (styles.size() > 255) {
        return 0;
    }
    styles.push_back(style);
    return quint8(styles.size() - 1);
}

void MessageGridModel::fillRow(Row& row, std::unique_ptr<MailMessage> message, const QString& key,
                               Party party, const TextStyle& style) {
    // The old key is uncounted before keyHash is overwritten, since the count is found through
    // that hash.
    if (row.message) {
        countKey(row.keyHash, -1);
    }
    row.message = std::move(message);
    row.keyHash = hashOfKey(key);
    row.party = party;
    row.style = styleIndex(style);
    if (row.message) {
        countKey(row.keyHash, +1);
    }
}

int MessageGridModel::insertMessageRow(std::unique_ptr<MailMessage> message, const QString& key,
                                       Party party, const TextStyle& style) {
    // Earlier arrivals go in first, so that this message lands above them and is row 0 when the
    // call returns.
    deliverArrivals();
    if (bulkDepth == 0) {
        beginInsertRows(QModelIndex(), 0, 0);
    }
    Row row;
    fillRow(row, std::move(message), key, party, style);
    rows.push_back(std::move(row));
    if (selected >= 0) {
        // The selection stays on the same message, which the new top row pushes down by one.
        ++selected;
    }
    if (bulkDepth == 0) {
        endInsertRows();
    }
    return 0;
}

void MessageGridModel::replaceMessageRow(int row, std::unique_ptr<MailMessage> message,
                                         const QString& key, Party party, const TextStyle& style) {
    deliverArrivals();
    if (!validRow(row)) {
        return;
    }
    fillRow(rows[storageIndex(row)], std::move(message), key, party, style);
    if (bulkDepth == 0) {
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

void MessageGridModel::removeMessageRow(int row) {
    deliverArrivals();
    // Also covers the -1 that findKey gives for an unknown key, and refuses to remove the empty
    // row.
    if (!validRow(row) || !modelRow(row).message) {
        return;
    }
    if (bulkDepth == 0) {
        beginRemoveRows(QModelIndex(), row, row);
    }
    countKey(modelRow(row).keyHash, -1);
    rows.erase(rows.begin() + std::ptrdiff_t(storageIndex(row)));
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
    held.clear();
    arrivalTimer.stop();
    if (rows.size() == 1 && !rows.front().message) {
        // Held rows were counted when they were put, so their hashes can remain here even though
        // no message row was ever delivered.
        keyCounts.clear();
        return;
    }
    if (bulkDepth == 0) {
        beginResetModel();
    }
    rows.clear();
    rows.emplace_back();
    keyCounts.clear();
    // Keeps only the default style; no row is left that refers to the others.
    styles.resize(1);
    selected = -1;
    if (bulkDepth == 0) {
        endResetModel();
    }
}

void MessageGridModel::exchangeRows(int a, int b) {
    deliverArrivals();
    if (!validRow(a) || !validRow(b) || a == b) {
        return;
    }
    std::swap(rows[storageIndex(a)], rows[storageIndex(b)]);
    if (bulkDepth == 0) {
        Q_EMIT dataChanged(index(a, 0), index(a, ColumnCount - 1));
        Q_EMIT dataChanged(index(b, 0), index(b, ColumnCount - 1));
    }
}

void MessageGridModel::setSelectedRow(int row) {
    selected = validRow(row) ? row : -1;
}

void MessageGridModel::beginBulkUpdate() {
    // Calls nest: only the outermost begin and its matching end reset the views.
    if (bulkDepth++ == 0) {
        beginResetModel();
    }
}

void MessageGridModel::endBulkUpdate() {
    if (bulkDepth > 0 && --bulkDepth == 0) {
        endResetModel();
    }
}

void MessageGridModel::deliverArrivals() {
    arrivalTimer.stop();
    if (held.empty()) {
        return;
    }
    const int count = int(held.size());
    if (bulkDepth == 0) {
        beginInsertRows(QModelIndex(), 0, count - 1);
    }
    // Held rows run from oldest to newest, so the newest ends on top: A, B, C put in that order
    // become rows 2, 1, 0. Their keys are already counted.
    for (Row& row : held) {
        rows.push_back(std::move(row));
    }
    held.clear();
    if (selected >= 0) {
        // With three arrivals, selected row 4 becomes row 7, the same message.
        selected += count;
    }
    if (bulkDepth == 0) {
        endInsertRows();
    }
}

void MessageGridModel::holdArrivals() {
    ++holdDepth;
}

void MessageGridModel::releaseArrivals() {
    if (holdDepth > 0 && --holdDepth == 0) {
        deliverArrivals();
    }
}

bool MessageGridModel::listsKey(const QString& key) const {
    return keyCounts.contains(hashOfKey(key));
}

MailMessage* MessageGridModel::putRow(std::unique_ptr<MailMessage> message, Party party,
                                      const TextStyle& style) {
    if (!message) {
        return nullptr;
    }
    // Taken before the pointer is moved; moving a unique_ptr does not change the address of the
    // message it owns.
    MailMessage* kept = message.get();
    const QString key = message->storeKey;
    if (keyCounts.contains(hashOfKey(key))) {
        // The listed key may belong to a held row, which findKey does not scan; without this
        // delivery it would return -1 and the replacement would be dropped.
        deliverArrivals();
        replaceMessageRow(findKey(key), std::move(message), key, party, style);
    } else if (holdDepth > 0 && bulkDepth == 0) {
        Row row;
        fillRow(row, std::move(message), key, party, style);
        held.push_back(std::move(row));
        // A running timer is not restarted, or a steady stream of arrivals would keep postponing
        // the delivery. Arrivals at 0, 10 and 20 ms show together at about 33 ms.
        if (!arrivalTimer.isActive()) {
            arrivalTimer.start();
        }
    } else {
        insertMessageRow(std::move(message), key, party, style);
    }
    return kept;
}

void MessageGridModel::removeRow(const QString& key) {
    // Must precede findKey, which sees only delivered rows.
    deliverArrivals();
    removeMessageRow(findKey(key));
}

// newOrder must be a permutation of all current rows, because each row is moved out of its old
// place exactly once.
void MessageGridModel::applyOrder(const std::vector<int>& newOrder) {
    const int count = rowCount();
    if (bulkDepth == 0) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // The inverse of newOrder, from old row to new. For newOrder {2, 0, 1} it is {1, 2, 0}: old
    // row 2 is now row 0, so a selection on 2 becomes 0.
    std::vector<int> newRowOf(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        newRowOf[std::size_t(newOrder[std::size_t(i)])] = i;
    }
    std::deque<Row> reordered(static_cast<std::size_t>(count));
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
        // Views keep their selection and current cell in persistent indexes; these are remapped to
        // follow their messages before layoutChanged tells the views to read again.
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

namespace {

std::vector<int> identityOrder(int count) {
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    return order;
}

} // namespace

void MessageGridModel::sortByText(int column, bool ascending) {
    // Comes before rowCount is read, so that the texts and the order cover the arrivals too.
    deliverArrivals();
    if (column < 0 || column >= ColumnCount) {
        return;
    }
    // The texts are made once for the sort, not at each comparison.
    std::vector<QString> texts(static_cast<std::size_t>(rowCount()));
    for (int r = 0; r < rowCount(); ++r) {
        texts[std::size_t(r)] = cellOf(modelRow(r), column);
    }
    std::vector<int> order = identityOrder(rowCount());
    // std::sort is O(n log n) whatever the input order, works in place, and its
    // recursion depth does not grow with the row count.
    std::sort(order.begin(), order.end(), [&texts, ascending](int a, int b) {
        const int cmp =
            QString::compare(texts[std::size_t(a)], texts[std::size_t(b)], Qt::CaseSensitive);
        // Equal texts give false both ways, as std::sort requires; their relative order is not
        // kept.
        return ascending ? cmp < 0 : cmp > 0;
    });
    applyOrder(order);
}

void MessageGridModel::sortByDateDescending() {
    deliverArrivals();
    // Comparing local date-times converts each through the time zone, so each
    // row's instant is computed once, not once per comparison.
    const qint64 oldest = DateText::zeroDate().toMSecsSinceEpoch();
    std::vector<qint64> instants(static_cast<std::size_t>(rowCount()));
    for (int r = 0; r < rowCount(); ++r) {
        const MailMessage* message = modelRow(r).message.get();
        // The empty row and messages without a valid date share the oldest instant, so they sort
        // after messages with later dates.
        instants[std::size_t(r)] =
            message && message->date.isValid() ? message->date.toMSecsSinceEpoch() : oldest;
    }
    std::vector<int> order = identityOrder(rowCount());
    std::sort(order.begin(), order.end(), [&instants](int a, int b) {
        return instants[std::size_t(a)] > instants[std::size_t(b)];
    });
    applyOrder(order);
}

void MessageGridModel::reverseRows() {
    deliverArrivals();
    std::vector<int> order = identityOrder(rowCount());
    // Three rows give {2, 1, 0}; an empty row at the bottom moves to the top.
    std::reverse(order.begin(), order.end());
    applyOrder(order);
}
