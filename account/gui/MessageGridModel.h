#pragma once

#include "account/MessageListSink.h"
#include "platform/TextStyle.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QTimer>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

class MailMessage;

// The rows of the main window's message list. It owns each row's message
// object (header only) and always keeps exactly one empty row. The three
// columns are read from the message when asked for: the other party ("de "
// and the sender, or "à " and the recipients of a message the user sent), the
// date text and the subject. Rows are numbered from 0 in the model; the column
// titles are the header data. New message rows go on top (row 0), so a
// listing puts the empty row last.
//
// A listed folder may hold tens of thousands of messages, so a row is kept
// small: no cell texts, a style index, and a hash of its key. Rows are stored
// bottom-up, so that the listing's stream of insertions on top costs O(1)
// each, and the key hashes are counted so that asking whether a key is listed
// does not scan the rows.
//
// It is the account's message list: while a reception holds the arrivals,
// the rows it puts wait and reach the model (and the view) together, about
// thirty times a second, so that a reception of thousands of messages does
// not relayout and repaint the list for each of them.
class MessageGridModel : public QAbstractTableModel, public MessageListSink {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 3;
    // Between two deliveries of held arrivals.
    static constexpr int arrivalIntervalMs = 33;

    using Party = MessageListSink::Party;

    explicit MessageGridModel(QObject* parent = nullptr);
    ~MessageGridModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QString title(int column) const;
    void setTitle(int column, const QString& text);
    // Font of the titles and of rows without a style of their own.
    void setDefaultStyle(const TextStyle& style);

    // The message of a row; null for the empty row or a row out of range.
    MailMessage* message(int row) const;
    // A cell's text; empty for the empty row.
    QString cell(int row, int column) const;
    TextStyle rowStyle(int row) const;
    int emptyRow() const;
    int messageRowCount() const { return rowCount() - 1; }

    // Row of the first message whose key is the given one (ignoring case), or -1.
    int findKey(const QString& key) const;

    // Puts a message on top under its key; the model takes ownership.
    int insertMessageRow(std::unique_ptr<MailMessage> message, const QString& key, Party party,
                         const TextStyle& style);
    // Replaces the message and style of a message row; the old message is freed.
    void replaceMessageRow(int row, std::unique_ptr<MailMessage> message, const QString& key,
                           Party party, const TextStyle& style);
    // Removes a message row and frees its message; the empty row stays.
    void removeMessageRow(int row);
    // Removes every message row; the titles and the empty row stay.
    void clearMessages();
    void exchangeRows(int a, int b);

    // Orders the rows (the empty row included) by a column's text, comparing
    // UTF-16 code units: no locale rules, letter case counts.
    void sortByText(int column, bool ascending);
    // Newest first by the messages' dates; the empty row counts as the oldest.
    void sortByDateDescending();
    // Puts the rows in the opposite order.
    void reverseRows();

    // The row the view shows selected (-1: none); kept here so that the core
    // can act on "the selected message" without a view.
    int selectedRow() const { return selected; }
    void setSelectedRow(int row);

    // Between begin and end of a bulk update rows change without per-row
    // notifications; the end resets the views once.
    void beginBulkUpdate();
    void endBulkUpdate();
    // Puts the held arrivals on top now; the count of rows then includes them.
    void deliverArrivals();
    int heldArrivals() const { return int(held.size()); }

    // ---- the account's list
    void clearRows() override { clearMessages(); }
    void beginListing() override { beginBulkUpdate(); }
    void endListing() override { endBulkUpdate(); }
    void holdArrivals() override;
    void releaseArrivals() override;
    bool listsKey(const QString& key) const override;
    MailMessage* putRow(std::unique_ptr<MailMessage> message, Party party,
                        const TextStyle& style) override;
    void removeRow(const QString& key) override;
    const MailMessage* selectedMessage() const override { return message(selected); }

private:
    struct Row {
        std::unique_ptr<MailMessage> message;
        quint64 keyHash = 0;
        quint8 style = 0; // index in styles; 0 is the default style
        Party party = Party::Sender;
    };

    // Model row r is rows[rows.size() - 1 - r].
    std::size_t storageIndex(int row) const { return rows.size() - 1 - std::size_t(row); }
    bool validRow(int row) const { return row >= 0 && row < rowCount(); }
    const Row& modelRow(int row) const { return rows[storageIndex(row)]; }
    static quint64 hashOfKey(const QString& key);
    static QString cellOf(const Row& row, int column);
    void countKey(quint64 hash, int delta);
    quint8 styleIndex(const TextStyle& style);
    void fillRow(Row& row, std::unique_ptr<MailMessage> message, const QString& key, Party party,
                 const TextStyle& style);
    // newOrder[i] is the current model row that becomes row i.
    void applyOrder(const std::vector<int>& newOrder);

    std::deque<Row> rows;
    // Arrivals put while held, oldest first; their keys are counted.
    std::vector<Row> held;
    int holdDepth = 0;
    QTimer arrivalTimer;
    QHash<quint64, int> keyCounts;
    std::vector<TextStyle> styles;
    QString titles[ColumnCount];
    int selected = -1;
    int bulkDepth = 0;
};
