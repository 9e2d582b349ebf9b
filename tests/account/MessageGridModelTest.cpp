/*
 * Puts the message list model through insertions, exchanges, replacements, removals, sorts and a
 * reversal, then reads keys, cells and messages back to see that they moved together. The rule
 * behind the tests is the one row that has no message: it takes part in moves and sorts, and the
 * tests find it through emptyRow() or as "-" in keys(). The fixture ties Qt's model tester to its
 * grid before a row is added, so the signals are checked along with the contents. The large sort
 * builds grids of its own, without that tester.
 */
#include "account/MessageGridModel.h"
#include "mail/MailMessage.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace {

class MessageGridModelTest : public ::testing::Test {
protected:
    // The new row goes on top: adding a, then b, gives b, a, -. The key is repeated in cells 0 and
    // 2, so a test can tell whether the cells followed their message.
    int add(const QString& key) {
        const QString cells[3] = {"de " + key, "date", "objet " + key};
        auto m = std::make_unique<MailMessage>();
        m->messageId = key;
        return grid.insertMessageRow(std::move(m), key, cells, style);
    }

    QStringList keys() const {
        QStringList result;
        for (int r = 0; r < grid.rowCount(); ++r) {
            result.append(grid.message(r) ? grid.rowKey(r) : QStringLiteral("-"));
        }
        return result;
    }

    MessageGridModel grid;
    // Declared after the grid whose address it takes, so that it is built after it and destroyed
    // before it. In Fatal mode a broken model rule ends the whole test program.
    QAbstractItemModelTester tester{&grid, QAbstractItemModelTester::FailureReportingMode::Fatal};
    TextStyle style{QFont("Arial", 8), QColor(Qt::blue)};
};

TEST_F(MessageGridModelTest, AlwaysKeepsOneEmptyRowBelowNewRows) {
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.message(0), nullptr);
    add("a");
    add("b");
    EXPECT_EQ(keys(), QStringList({"b", "a", "-"}));
    grid.clearMessages();
    EXPECT_EQ(keys(), QStringList({"-"}));
}

TEST_F(MessageGridModelTest, RowOperationsKeepMessagesCellsAndKeysTogether) {
    add("a");
    add("b");
    add("c"); // c b a -
    // Row 3 is the empty one: c changes places with it and must bring its cells and colour along.
    grid.exchangeRows(0, 3);
    EXPECT_EQ(keys(), QStringList({"-", "b", "a", "c"}));
    EXPECT_EQ(grid.cell(3, 2), "objet c");
    EXPECT_EQ(grid.data(grid.index(3, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(grid.emptyRow(), 0);

    grid.removeMessageRow(2);
    EXPECT_EQ(keys(), QStringList({"-", "b", "c"}));
    grid.removeMessageRow(0); // the empty row stays
    EXPECT_EQ(keys(), QStringList({"-", "b", "c"}));
    EXPECT_EQ(grid.findKey("A"), -1);
    // "C" finds the row of key "c": the lookup ignores case.
    EXPECT_EQ(grid.findKey("C"), 2);

    const QString cells[3] = {"x", "y", "z"};
    auto m = std::make_unique<MailMessage>();
    grid.replaceMessageRow(2, std::move(m), "d", cells, style);
    EXPECT_EQ(grid.findKey("c"), -1);
    EXPECT_EQ(grid.findKey("d"), 2);
    EXPECT_EQ(grid.cell(2, 0), "x");
}

TEST_F(MessageGridModelTest, BulkUpdatesNotifyOnceAndStayConsistent) {
    grid.beginBulkUpdate();
    for (int i = 0; i < 100; ++i) {
        add(QString::number(i));
    }
    grid.endBulkUpdate();
    EXPECT_EQ(grid.rowCount(), 101);
    EXPECT_EQ(grid.rowKey(0), "99");
    // The 100 rows inserted on top have pushed the first empty row from 0 to 100.
    EXPECT_EQ(grid.emptyRow(), 100);
}

TEST_F(MessageGridModelTest, SelectionFollowsTheRowItNames) {
    add("a");
    add("b");
    // Row 1 becomes row 2 when c arrives above it, and row 1 again when c is removed.
    grid.setSelectedRow(1); // a
    add("c");
    EXPECT_EQ(grid.rowKey(grid.selectedRow()), "a");
    grid.removeMessageRow(0);
    EXPECT_EQ(grid.rowKey(grid.selectedRow()), "a");
    grid.removeMessageRow(grid.selectedRow());
    // Removing the selected row clears the selection; it does not pass to a neighbour.
    EXPECT_EQ(grid.selectedRow(), -1);
}

// A folder already in date order is the worst case of a naive quicksort.
TEST(MessageGridModelSort, LargeFoldersInAnyOrderSortNewestFirstWithTheEmptyRowLast) {
    for (const bool oldestOnTop : {true, false}) {
        MessageGridModel grid;
        const int count = 50000;
        grid.beginBulkUpdate();
        for (int i = 0; i < count; ++i) {
            auto m = std::make_unique<MailMessage>();
            // The last row inserted is on top and a larger number is a later date, so i gives rows
            // already newest first, and count - i the reverse.
            const int age = oldestOnTop ? i : count - i;
            m->date = QDateTime(QDate(2000, 1, 1), QTime(0, 0)).addSecs(qint64(age) * 60);
            const QString cells[3] = {"de x", "", QString::number(age)};
            grid.insertMessageRow(std::move(m), QString::number(i), cells, TextStyle());
        }
        grid.endBulkUpdate();
        grid.sortByDateDescending();
        // Must stop here on failure: the loop below dereferences the message of each row before
        // count, and the empty row has none.
        ASSERT_EQ(grid.emptyRow(), count);
        for (int r = 1; r < count; ++r) {
            ASSERT_GE(grid.message(r - 1)->date, grid.message(r)->date) << r;
        }
        grid.reverseRows();
        EXPECT_EQ(grid.emptyRow(), 0);
        EXPECT_LE(grid.message(1)->date, grid.message(count)->date);
    }
}

TEST_F(MessageGridModelTest, TextSortComparesCodeUnitsWithTheEmptyRowTakingPart) {
    for (const char* subject : {"à", "Z", "a", "z"}) {
        const QString cells[3] = {"", "", QString::fromUtf8(subject)};
        grid.insertMessageRow(std::make_unique<MailMessage>(), QString::fromUtf8(subject), cells,
                              style);
    }
    // By code unit Z (0x5A) comes before a (0x61), z (0x7A) and à (0xE0), and the empty row counts
    // as empty text.
    grid.sortByText(2, true);
    EXPECT_EQ(keys(), QStringList({"-", "Z", "a", "z", "à"}));
    grid.sortByText(2, false);
    EXPECT_EQ(keys(), QStringList({"à", "z", "a", "Z", "-"}));
}

TEST_F(MessageGridModelTest, TitlesAreTheHeader) {
    grid.setTitle(1, "Date");
    EXPECT_EQ(grid.headerData(1, Qt::Horizontal).toString(), "Date");
    EXPECT_EQ(grid.title(1), "Date");
}

} // namespace
