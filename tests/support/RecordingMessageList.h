#pragma once

#include "account/MessageListSink.h"
#include "mime/MailMessage.h"

#include <QString>
#include <deque>
#include <memory>

// The account's message list without a view: the rows in order, top first,
// with one empty row below them as the window's list has, and a count of the
// listings and holds the account asked for. Held arrivals are shown at once:
// when they reach a view is the window's business.
class RecordingMessageList : public MessageListSink {
public:
    struct Row {
        std::unique_ptr<MailMessage> message;
        Party party = Party::Sender;
        TextStyle style;
    };

    void clearRows() override {
        rows.clear();
        selected = -1;
    }
    void beginListing() override { ++listings; }
    void endListing() override {}
    void holdArrivals() override { ++holds; }
    void releaseArrivals() override { ++releases; }
    bool listsKey(const QString& key) const override { return findKey(key) >= 0; }
    MailMessage* putRow(std::unique_ptr<MailMessage> message, Party party,
                        const TextStyle& style) override {
        MailMessage* kept = message.get();
        const int row = findKey(message->storeKey);
        if (row >= 0) {
            rows[std::size_t(row)] = {std::move(message), party, style};
        } else {
            rows.push_front({std::move(message), party, style});
            if (selected >= 0) {
                ++selected;
            }
        }
        return kept;
    }
    void removeRow(const QString& key) override {
        const int row = findKey(key);
        if (row < 0) {
            return;
        }
        rows.erase(rows.begin() + row);
        selected = selected == row ? -1 : selected > row ? selected - 1 : selected;
    }
    const MailMessage* selectedMessage() const override { return message(selected); }

    // Rows counted with the empty one.
    int rowCount() const { return int(rows.size()) + 1; }
    int messageRowCount() const { return int(rows.size()); }
    int emptyRow() const { return messageRowCount(); }
    MailMessage* message(int row) const {
        return row >= 0 && row < messageRowCount() ? rows[std::size_t(row)].message.get()
                                                   : nullptr;
    }
    QString cell(int row, int column) const {
        const MailMessage* m = message(row);
        return m ? cellText(*m, rows[std::size_t(row)].party, column) : QString();
    }
    TextStyle rowStyle(int row) const {
        return message(row) ? rows[std::size_t(row)].style : TextStyle();
    }
    int findKey(const QString& key) const {
        for (int r = 0; r < messageRowCount(); ++r) {
            if (rows[std::size_t(r)].message->storeKey.compare(key, Qt::CaseInsensitive) == 0) {
                return r;
            }
        }
        return -1;
    }
    int selectedRow() const { return selected; }
    void setSelectedRow(int row) { selected = message(row) ? row : -1; }

    int listings = 0;
    int holds = 0;
    int releases = 0;

private:
    std::deque<Row> rows;
    int selected = -1;
};
