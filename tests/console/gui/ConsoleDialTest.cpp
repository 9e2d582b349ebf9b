/*
 * Tests the Qt widgets that a logger writes to: the log window with its rich text pane, and the
 * two adapters that connect a QTextEdit or a QPlainTextEdit to the logger. Entries are printed
 * through TConsole and then read back from the widgets, for the rich pane with colour and weight.
 * The fixture attaches the window's pane to its own logger before each test and detaches it
 * afterwards. The panes differ on a carriage return: the rich pane drops it, while the memo
 * replaces its open line.
 */
#include "console/gui/PlainTextConsoleTarget.h"
#include "console/gui/RichTextConsoleTarget.h"
#include "console/TConsole.h"
#include "console/gui/TconsoleDial.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Fragment {
    std::string text;
    QColor colour;
    bool bold;
    bool operator==(const Fragment& other) const {
        return text == other.text && colour == other.colour && bold == other.bold;
    }
};

void PrintTo(const Fragment& value, std::ostream* os) {
    *os << '"' << value.text << "\" " << value.colour.name().toStdString()
        << (value.bold ? " bold" : "");
}

// The pane's text, one list of fragments per paragraph.
std::vector<std::vector<Fragment>> fragments(const QTextDocument* document) {
    std::vector<std::vector<Fragment>> result;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Added before the fragments are walked, so an empty paragraph still has its empty list;
        // text that ends in a newline therefore ends in {}.
        std::vector<Fragment>& paragraph = result.emplace_back();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Any weight above Medium counts as bold, so the comparison does not depend on the
            // exact weight.
            paragraph.push_back({fragment.text().toStdString(),
                                 fragment.charFormat().foreground().color(),
                                 fragment.charFormat().fontWeight() > QFont::Medium});
        }
    }
    return result;
}

const QColor Green(0, 0x80, 0);
const QColor Red(0xFF, 0, 0);

// MainConsole is declared before dial because the window takes it by reference and detaches it
// when destroyed. Members are destroyed in reverse order, so the logger outlives the window.
class ConsoleDialTest : public ::testing::Test {
protected:
    void SetUp() override { dial.attachMainConsole(); }
    void TearDown() override { MainConsole.detach(); }

    // Read from the widget's palette, since the text colour depends on the style and theme in use.
    QColor paneColour() const { return dial.sortie()->palette().color(QPalette::Text); }

    TConsole MainConsole;
    TconsoleDial dial{MainConsole};
};

TEST_F(ConsoleDialTest, LooksAsDesigned) {
    EXPECT_EQ(dial.windowTitle(), QStringLiteral("Messages internes"));
    EXPECT_FALSE(dial.isModal());
    EXPECT_EQ(dial.size(), QSize(696, 480));
    EXPECT_EQ(dial.pos(), QPoint(233, 114));
    auto* panel = dial.findChild<QFrame*>(QStringLiteral("Panel1"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->maximumHeight(), 41);
    QToolButton* button = dial.speedButtonEffacer();
    EXPECT_EQ(button->objectName(), QStringLiteral("SpeedButtonEffacer"));
    EXPECT_EQ(button->parent(), panel);
    EXPECT_EQ(button->text(), QStringLiteral("Effacer les message"));
    EXPECT_EQ(button->geometry(), QRect(11, 8, 150, 25));
    EXPECT_TRUE(button->isCheckable());
    EXPECT_TRUE(button->autoRaise());
    EXPECT_TRUE(button->toolTip().isEmpty());
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(dial.sortie()->objectName(), QStringLiteral("Sortie"));
    EXPECT_TRUE(dial.sortie()->isReadOnly());
    EXPECT_EQ(MainConsole.richTarget(), dial.richTarget());
}

TEST_F(ConsoleDialTest, SortieShowsTheEntriesInTheirColours) {
    ConsolePrint(MainConsole, "Copie %s ", "x");
    ConsolePrintColor(MainConsole, ConsoleGreen, "ok\n");
    ConsolePrintColor(MainConsole, ConsoleRed, "erreur %d\n", 3);
    ConsolePrint(MainConsole, "suite\n");
    const std::vector<std::vector<Fragment>> expected = {
        {{"Copie x ", paneColour(), false}, {"ok", Green, false}},
        {{"erreur 3", Red, false}},
        {{"suite", paneColour(), false}},
        {}};
    EXPECT_EQ(fragments(dial.sortie()->document()), expected);
}

TEST_F(ConsoleDialTest, EntriesGoToTheEndAfterTheUserMovedTheCaret) {
    ConsolePrint(MainConsole, "premier\n");
    QTextCursor cursor = dial.sortie()->textCursor();
    cursor.setPosition(3);
    // textCursor() returns a copy, so the move takes effect only once the cursor is set back.
    dial.sortie()->setTextCursor(cursor);
    ConsolePrintColor(MainConsole, ConsoleRed, "second\n");
    EXPECT_EQ(dial.sortie()->toPlainText(), QStringLiteral("premier\nsecond\n"));
    // characterCount() includes the final paragraph separator, so the end position is one less: 16
    // - 1 = 15 here.
    EXPECT_EQ(dial.sortie()->textCursor().position(),
              dial.sortie()->document()->characterCount() - 1);
}

TEST_F(ConsoleDialTest, CarriageReturnMakesNoParagraph) {
    // Both carriage returns vanish, the one before the newline too; only the newline makes a
    // second, empty block.
    ConsolePrint(MainConsole, "12 %%\r100 %%\r\n");
    EXPECT_EQ(dial.sortie()->document()->blockCount(), 2);
    EXPECT_EQ(dial.sortie()->document()->firstBlock().text(), QStringLiteral("12 %100 %"));
}

TEST_F(ConsoleDialTest, EffacerEmptiesThePaneForTheNextEntries) {
    dial.show();
    // Red text comes first, so a colour left over after clearing would show in "nouveau ".
    ConsolePrintColor(MainConsole, ConsoleRed, "ancien\n");
    QToolButton* button = dial.speedButtonEffacer();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(dial.sortie()->toPlainText().isEmpty());
    // The button is checkable, so a click by itself would leave it down; it has to come up again.
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(MainConsole.richTarget(), dial.richTarget());

    ConsolePrint(MainConsole, "nouveau ");
    ConsolePrintColor(MainConsole, ConsoleGreen, "ok\n");
    const std::vector<std::vector<Fragment>> expected = {
        {{"nouveau ", paneColour(), false}, {"ok", Green, false}}, {}};
    EXPECT_EQ(fragments(dial.sortie()->document()), expected);
}

TEST_F(ConsoleDialTest, ClosingOnlyHidesTheWindow) {
    QPointer<TconsoleDial> guard(&dial);
    dial.show();
    ConsolePrint(MainConsole, "gardé\n");
    EXPECT_TRUE(dial.close());
    // Runs any deletion that close() may have queued; without this the guard would still be set
    // and the check below would prove nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(dial.isVisible());
    EXPECT_EQ(dial.sortie()->toPlainText(), QStringLiteral("gardé\n"));
    ConsolePrint(MainConsole, "encore\n");
    EXPECT_EQ(dial.sortie()->toPlainText(), QStringLiteral("gardé\nencore\n"));
}

TEST(ConsoleDialLifetime, DestroyingTheWindowDetachesTheLogger) {
    TConsole MainConsole;
    {
        // The window ends before the logger, which must then hold no pointer to the destroyed
        // pane; later entries are dropped but still counted.
        TconsoleDial dial(MainConsole);
        dial.attachMainConsole();
        ConsolePrint(MainConsole, "a\n");
    }
    EXPECT_EQ(MainConsole.richTarget(), nullptr);
    EXPECT_EQ(ConsolePrint(MainConsole, "b\n"), 2);
}

TEST(RichTextConsoleTarget, DefaultEntriesTakeThePaneFont) {
    QTextEdit edit;
    QFont font = edit.font();
    // With a bold pane font, default entries come out bold while the coloured one takes the
    // regular weight.
    font.setBold(true);
    edit.setFont(font);
    RichTextConsoleTarget pane(&edit);
    TConsole console;
    ConsoleAttachRich(console, &pane);
    ConsolePrint(console, "gras ");
    ConsolePrintColor(console, ConsoleRed, "rouge ");
    ConsolePrint(console, "gras");
    const QColor text = edit.palette().color(QPalette::Text);
    const std::vector<std::vector<Fragment>> expected = {
        {{"gras ", text, true}, {"rouge ", Red, false}, {"gras", text, true}}};
    EXPECT_EQ(fragments(edit.document()), expected);
}

// ------------------------------------------------------------------ a real memo

struct MemoCase {
    const char* name;
    // 0 is Qt's value for no limit.
    int maximumBlockCount;
    std::vector<std::string> entries;
    // The whole content after the last entry. A finished line leaves no trailing newline here,
    // unlike in the rich pane, so open is what tells a finished line from an open one.
    const char* text;
    bool open;
};

void PrintTo(const MemoCase& value, std::ostream* os) {
    *os << value.name;
}

class PlainTextConsoleLines : public ::testing::TestWithParam<MemoCase> {};

TEST_P(PlainTextConsoleLines, BuildTheMemo) {
    const MemoCase& c = GetParam();
    QPlainTextEdit edit;
    edit.setMaximumBlockCount(c.maximumBlockCount);
    PlainTextConsoleTarget memo(&edit);
    TConsole console;
    ConsoleAttachPlain(console, &memo);
    for (const std::string& entry : c.entries) {
        ConsolePrint(console, "%s", entry.c_str());
    }
    EXPECT_EQ(edit.toPlainText().toStdString(), c.text);
    EXPECT_EQ(console.lineOpen(), c.open);
}

// In FullMemoLosesItsOldestLines the three blocks keep 2, 3, 4 of the first entry; "5" pushes out
// 2 and stays open; "\r6\n" then replaces 5, which gives 3, 4, 6.
INSTANTIATE_TEST_SUITE_P(
    Console, PlainTextConsoleLines,
    ::testing::Values(
        MemoCase{"TwoPartsMakeOneLine", 0, {"a\n", "Copie x ", "ok\n"}, "a\nCopie x ok", false},
        MemoCase{"CarriageReturnReplacesTheLastLine",
                 0,
                 {"avant\n", "12 %", "\r100 %\n", "après\n"},
                 "avant\n100 %\naprès",
                 false},
        MemoCase{"CarriageReturnReplacesTheOnlyLine", 0, {"12 %", "\r100 %"}, "100 %", true},
        MemoCase{"EmptySegmentsAreEmptyLines", 0, {"a\n\nb"}, "a\n\nb", true},
        MemoCase{
            "FullMemoLosesItsOldestLines", 3, {"1\n2\n3\n4\n", "5", "\r6\n"}, "3\n4\n6", false}),
    [](const ::testing::TestParamInfo<MemoCase>& test) { return std::string(test.param.name); });

} // namespace
