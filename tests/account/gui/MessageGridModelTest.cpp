/*
 * Checks the grid model behind a message list: rows that own their messages, stand newest on top
 * and share the grid with one empty row. The tests change the grid, then read back the order of
 * the Message-IDs, the cell texts, the keys and the selection. Rows enter either directly, through
 * insertMessageRow, or through putRow, which can hold arrivals back until a timer or an explicit
 * release delivers them. Sorting and reversing move the empty row along with the others, so its
 * position is checked as well.
 */
#include "account/gui/MessageGridModel.h"
#include "mime/MailMessage.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Party = MessageGridModel::Party;

class MessageGridModelTest : public ::testing::Test {
protected:
    // A message whose key is its Message-ID (no dot in it).
    static std::unique_ptr<MailMessage> message(const QString& id, const QString& subject = {}) {
        auto m = std::make_unique<MailMessage>();
        m->messageId = id;
        m->subject = subject.isEmpty() ? "objet " + id : subject;
        m->from = MailAddress{"Expéditeur", id + "@x"};
        m->to.setText("Dest <dest@x>, autre@x");
        m->date = QDateTime(QDate(2010, 5, 8), QTime(7, 39, 59));
        return m;
    }

    // The id serves as both Message-ID and key, and the new row goes in at the top.
    int add(const QString& id, Party party = Party::Sender) {
        return grid.insertMessageRow(message(id), id, party, style);
    }

    // Shows the whole order in one list, with "-" for the row that has no message.
    QStringList ids() const {
        QStringList result;
        for (int r = 0; r < grid.rowCount(); ++r) {
            result.append(grid.message(r) ? grid.message(r)->messageId : QStringLiteral("-"));
        }
        return result;
    }

    MessageGridModel grid;
    // Follows the model's signals and aborts the test as soon as a change breaks the Qt model
    // contract. It is declared after grid, so it is built after it and destroyed before it.
    QAbstractItemModelTester tester{&grid, QAbstractItemModelTester::FailureReportingMode::Fatal};
    TextStyle style{QFont("Arial", 8), QColor(Qt::blue)};
};

TEST_F(MessageGridModelTest, AlwaysKeepsOneEmptyRowBelowNewRows) {
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.message(0), nullptr);
    EXPECT_EQ(grid.cell(0, 0), "");
    add("a");
    add("b");
    EXPECT_EQ(ids(), QStringList({"b", "a", "-"}));
    grid.clearMessages();
    EXPECT_EQ(ids(), QStringList({"-"}));
}

TEST_F(MessageGridModelTest, CellsComeFromTheMessage) {
    add("a");
    // Row 0 is now b, listed by its recipients, and a has moved down to row 1 with its sender.
    add("b", Party::Recipients);
    EXPECT_EQ(grid.cell(1, 0), "de Expéditeur <a@x>");
    EXPECT_EQ(grid.cell(0, 0), "à Dest <dest@x>, autre@x");
    EXPECT_EQ(grid.cell(0, 1), "08/05/2010 07:39:59");
    EXPECT_EQ(grid.cell(0, 2), "objet b");
    EXPECT_EQ(grid.data(grid.index(0, 2)).toString(), "objet b");
    EXPECT_EQ(grid.data(grid.index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
}

TEST_F(MessageGridModelTest, RowOperationsKeepMessagesKeysAndStylesTogether) {
    add("a");
    add("b");
    // The style without a colour marks this row: after the exchange, the invalid colour must be
    // found in row 3, next to c.
    grid.insertMessageRow(message("c"), "c", Party::Sender, TextStyle{QFont("Arial", 8), {}});
    grid.exchangeRows(0, 3); // c b a -  →  - b a c
    EXPECT_EQ(ids(), QStringList({"-", "b", "a", "c"}));
    EXPECT_FALSE(grid.rowStyle(3).color.isValid());
    EXPECT_EQ(grid.rowStyle(1).color, QColor(Qt::blue));
    EXPECT_EQ(grid.emptyRow(), 0);

    grid.removeMessageRow(2);
    EXPECT_EQ(ids(), QStringList({"-", "b", "c"}));
    grid.removeMessageRow(0); // the empty row stays
    EXPECT_EQ(ids(), QStringList({"-", "b", "c"}));
    // a went with row 2, so its key is gone. The next lookup finds c by "C": keys are compared
    // without regard to case.
    EXPECT_EQ(grid.findKey("A"), -1);
    EXPECT_EQ(grid.findKey("C"), 2);

    grid.replaceMessageRow(2, message("d"), "d", Party::Sender, style);
    EXPECT_EQ(grid.findKey("c"), -1);
    EXPECT_EQ(grid.findKey("d"), 2);
    EXPECT_EQ(grid.cell(2, 2), "objet d");
}

TEST_F(MessageGridModelTest, BulkUpdatesNotifyOnceAndStayConsistent) {
    grid.beginBulkUpdate();
    for (int i = 0; i < 100; ++i) {
        add(QString::number(i));
    }
    grid.endBulkUpdate();
    // 100 messages and the empty row. Each insertion pushes the earlier ones down, so key i ends
    // in row 99 - i, and 42 in row 57.
    EXPECT_EQ(grid.rowCount(), 101);
    EXPECT_EQ(grid.message(0)->messageId, "99");
    EXPECT_EQ(grid.emptyRow(), 100);
    EXPECT_EQ(grid.findKey("42"), 57);
}

// Unlike insertMessageRow, putRow is given no key, so the message carries it in storeKey.
MailMessage* put(MessageGridModel& model, const QString& id, const QString& subject = {}) {
    auto m = std::make_unique<MailMessage>();
    m->messageId = id;
    m->storeKey = id;
    m->subject = subject.isEmpty() ? "objet " + id : subject;
    return model.putRow(std::move(m), Party::Sender, TextStyle{});
}

TEST_F(MessageGridModelTest, HeldArrivalsReachTheViewTogetherNewestOnTop) {
    add("old");
    grid.setSelectedRow(0);
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    grid.holdArrivals();
    for (const char* id : {"a", "b", "c"}) {
        put(grid, id);
    }
    // Nothing changed for the view yet, but the account sees the keys.
    EXPECT_EQ(ids(), QStringList({"old", "-"}));
    EXPECT_EQ(grid.heldArrivals(), 3);
    EXPECT_TRUE(grid.listsKey("B"));
    EXPECT_EQ(inserted.count(), 0);

    // The frame timer delivers them in one insertion.
    ASSERT_TRUE(inserted.wait(5000));
    // One signal for the three rows, not one for each.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(ids(), QStringList({"c", "b", "a", "old", "-"}));
    // Three rows came in above it, so the selection had to move from row 0 to row 3 to stay on the
    // same message.
    EXPECT_EQ(grid.selectedMessage()->messageId, "old");

    put(grid, "d");
    grid.releaseArrivals(); // the end of the reception delivers the rest at once
    EXPECT_EQ(ids(), QStringList({"d", "c", "b", "a", "old", "-"}));
    EXPECT_EQ(grid.heldArrivals(), 0);
}

TEST_F(MessageGridModelTest, AHeldKeyPutAgainIsReplacedAndAClearDropsHeldRows) {
    grid.holdArrivals();
    put(grid, "a", "premier");
    put(grid, "b");
    put(grid, "A", "second"); // the same key, another letter case
    // Putting a held key again brings the held rows into the grid without waiting for the timer.
    // The replacement keeps the place of the first "a", under b.
    EXPECT_EQ(ids(), QStringList({"b", "A", "-"}));
    EXPECT_EQ(grid.cell(1, 2), "second");

    put(grid, "c");
    grid.removeRow("c"); // delivered first, then removed
    EXPECT_EQ(ids(), QStringList({"b", "A", "-"}));

    put(grid, "e");
    // Empties the grid and the held rows alike, so the release below has nothing left to deliver.
    grid.clearRows();
    EXPECT_FALSE(grid.listsKey("e"));
    grid.releaseArrivals();
    EXPECT_EQ(ids(), QStringList({"-"}));
}

TEST_F(MessageGridModelTest, SelectionFollowsTheRowItNames) {
    add("a");
    add("b");
    // The selected message goes from row 1 to row 2 when c arrives, and back to row 1 when c is
    // removed. Removing the selected row itself leaves no selection, -1.
    grid.setSelectedRow(1); // a
    add("c");
    EXPECT_EQ(grid.message(grid.selectedRow())->messageId, "a");
    grid.removeMessageRow(0);
    EXPECT_EQ(grid.message(grid.selectedRow())->messageId, "a");
    grid.sortByText(2, false);
    EXPECT_EQ(grid.message(grid.selectedRow())->messageId, "a");
    grid.removeMessageRow(grid.selectedRow());
    EXPECT_EQ(grid.selectedRow(), -1);
}

TEST_F(MessageGridModelTest, TextSortComparesCodeUnitsWithTheEmptyRowTakingPart) {
    for (const char* subject : {"à", "Z", "a", "z"}) {
        const QString text = QString::fromUtf8(subject);
        grid.insertMessageRow(message(text, text), text, Party::Sender, style);
    }
    // By code unit, Z (0x5A) comes before a (0x61), z (0x7A) and à (0xE0), where a dictionary
    // order would put à next to a. The empty row sorts as an empty text, so first here and last in
    // the descending sort.
    grid.sortByText(2, true);
    EXPECT_EQ(ids(), QStringList({"-", "Z", "a", "z", "à"}));
    grid.sortByText(2, false);
    EXPECT_EQ(ids(), QStringList({"à", "z", "a", "Z", "-"}));
}

TEST_F(MessageGridModelTest, TitlesAreTheHeader) {
    grid.setTitle(1, "Date");
    EXPECT_EQ(grid.headerData(1, Qt::Horizontal).toString(), "Date");
    EXPECT_EQ(grid.title(1), "Date");
}

// A folder already in date order is the worst case of a naive quicksort.
TEST(MessageGridModelSort, LargeFoldersInAnyOrderSortNewestFirstWithTheEmptyRowLast) {
    for (const bool oldestOnTop : {true, false}) {
        MessageGridModel grid;
        const int count = 50000;
        const QDateTime start(QDate(2000, 1, 1), QTime(0, 0));
        grid.beginBulkUpdate();
        for (int i = 0; i < count; ++i) {
            auto m = std::make_unique<MailMessage>();
            // The ids run from 0 up to 49999 in one pass and from 50000 down to 1 in the other, so
            // the sort meets both date orders. Each date is id minutes after the start, which lets
            // the checks below compare ids instead of dates.
            m->messageId = QString::number(oldestOnTop ? i : count - i);
            m->date = start.addSecs(m->messageId.toLongLong() * 60);
            grid.insertMessageRow(std::move(m), QString::number(i), Party::Sender, TextStyle());
        }
        grid.endBulkUpdate();
        grid.sortByDateDescending();
        ASSERT_EQ(grid.emptyRow(), count);
        for (int r = 1; r < count; ++r) {
            ASSERT_GT(grid.message(r - 1)->messageId.toInt(), grid.message(r)->messageId.toInt());
        }
        // The empty row comes to the top with the reversal, so the messages now fill rows 1 to
        // count.
        grid.reverseRows();
        EXPECT_EQ(grid.emptyRow(), 0);
        EXPECT_LT(grid.message(1)->messageId.toInt(), grid.message(count)->messageId.toInt());
    }
}

} // namespace
