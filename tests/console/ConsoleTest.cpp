/*
 * Runs TConsole against in-memory targets and checks what reaches them. Formatted entries go
 * through ConsolePrint or ConsolePrintColor to the attached target: a line target, where an open
 * line is continued or, on a carriage return, replaced, or a rich target, where text is appended
 * with a colour and style. The recording classes keep the result so that the tests can compare it
 * afterwards. Further tests cover attaching and detaching, the thread a logger belongs to, a
 * target that throws, and the count that printing returns.
 */
#include "console/ConsoleLineTarget.h"
#include "console/ConsoleTarget.h"
#include "console/TConsole.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> toStd(const QStringList& lines) {
    std::vector<std::string> result;
    for (const QString& line : lines) {
        result.push_back(line.toStdString());
    }
    return result;
}

// A memo as a list of lines; with a capacity it refuses lines once full.
class RecordingLineTarget : public ConsoleLineTarget {
public:
    // A negative limit, the default, means no limit; 0 makes a memo that takes no line at all.
    explicit RecordingLineTarget(int limit = -1) : capacity(limit) {}

    int lineCount() const override { return int(lines.size()); }
    // A full memo refuses silently, so a caller can tell only from lineCount() staying the same,
    // and has to delete a line before it tries again.
    void appendLine(const QString& line) override {
        if (capacity < 0 || lines.size() < capacity) {
            lines.append(line);
        }
    }
    // QList::value gives an empty string for an index out of range instead of asserting.
    QString line(int index) const override { return lines.value(index); }
    void replaceLine(int index, const QString& line) override {
        if (index >= 0 && index < lines.size()) {
            lines[index] = line;
        }
    }
    void deleteLine(int index) override {
        if (index >= 0 && index < lines.size()) {
            lines.removeAt(index);
        }
    }

    QStringList lines;

private:
    int capacity;
};

struct TextRun {
    std::string text;
    std::uint32_t colour;
    ConsoleStyles style;
    bool operator==(const TextRun& other) const {
        return text == other.text && colour == other.colour && style == other.style;
    }
};

// gtest finds this by argument-dependent lookup for its failure messages. std::hex stays set on
// the stream, so the style is written in hexadecimal as well as the colour.
void PrintTo(const TextRun& run, std::ostream* os) {
    *os << '"' << run.text << "\" colour " << std::hex << run.colour << " style "
        << run.style.toInt();
}

// A rich pane that keeps each character's colour and style.
class RecordingRichTarget : public ConsoleTarget {
public:
    static constexpr std::uint32_t PaneColour = 0x00404040;

    explicit RecordingRichTarget(ConsoleStyles initialStyle = {})
        : paneStyle(initialStyle), colour(PaneColour), style(initialStyle) {}

    qsizetype textLength() const override { return text.size(); }
    qsizetype caretPosition() const override { return caret; }
    void setCaretPosition(qsizetype position) override {
        // Clamped to 0..size, so insertText() has a valid position to insert at.
        caret = std::clamp<qsizetype>(position, 0, text.size());
    }
    // Keeps attributes in step with text, one element per UTF-16 unit, and leaves the caret behind
    // the inserted text. Inserting "ab" at caret 3 puts attributes at 3 and 4 and moves the caret
    // to 5.
    void insertText(const QString& inserted) override {
        text.insert(caret, inserted);
        for (qsizetype i = 0; i < inserted.size(); ++i) {
            attributes.insert(caret + i, {colour, style});
        }
        caret += inserted.size();
    }
    std::uint32_t insertionColour() const override { return colour; }
    void setInsertionColour(std::uint32_t value) override { colour = value; }
    ConsoleStyles insertionStyle() const override { return style; }
    void setInsertionStyle(ConsoleStyles value) override { style = value; }
    std::uint32_t defaultColour() const override { return PaneColour; }
    ConsoleStyles defaultStyle() const override { return paneStyle; }
    // Notes where the caret was at the call, so a test can see whether it was shown after the
    // insertion.
    void showCaret() override { shownAt.append(caret); }
    void clear() override {
        text.clear();
        attributes.clear();
        caret = 0;
    }

    // The text cut where colour or style changes.
    std::vector<TextRun> runs() const {
        std::vector<TextRun> result;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const Attributes& a = attributes[i];
            // A new run starts at the first character and wherever the attributes differ from the
            // previous character's, so two insertions with equal attributes come out as one run.
            // An empty pane gives no runs.
            if (i == 0 || !(attributes[i - 1] == a)) {
                result.push_back({{}, a.colour, a.style});
            }
            result.back().text += QString(text[i]).toStdString();
        }
        return result;
    }

    QString text;
    QList<qsizetype> shownAt;

private:
    struct Attributes {
        std::uint32_t colour;
        ConsoleStyles style;
        bool operator==(const Attributes& other) const {
            return colour == other.colour && style == other.style;
        }
    };
    ConsoleStyles paneStyle;
    std::uint32_t colour;
    ConsoleStyles style;
    qsizetype caret = 0;
    QList<Attributes> attributes;
};

// Plays a target whose write fails: the exception leaves appendLine() before anything is stored.
class ThrowingLineTarget : public RecordingLineTarget {
public:
    void appendLine(const QString&) override { throw std::runtime_error("plein"); }
};

// ------------------------------------------------------------------ memo table

struct Entry {
    std::string text;
    bool green = false;
};

// One row of the memo table: the entries to print in order, then the lines the memo must hold and
// whether the last one is still open. A capacity of -1 means unlimited.
struct LineCase {
    const char* name;
    int capacity;
    std::vector<Entry> entries;
    std::vector<std::string> lines;
    bool open;
};

void PrintTo(const LineCase& value, std::ostream* os) {
    *os << value.name;
}

class ConsoleLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ConsoleLines, BuildsTheMemoLineByLine) {
    const LineCase& c = GetParam();
    TConsole console;
    RecordingLineTarget memo(c.capacity);
    ConsoleAttachPlain(console, &memo);
    for (const Entry& entry : c.entries) {
        if (entry.green) {
            // Printed through "%s", since a text such as "12 %" would otherwise be read as a
            // format.
            ConsolePrintColor(console, ConsoleGreen, "%s", entry.text.c_str());
        } else {
            ConsolePrint(console, "%s", entry.text.c_str());
        }
    }
    EXPECT_EQ(toStd(memo.lines), c.lines);
    EXPECT_EQ(console.lineOpen(), c.open);
}

// In FullMemoStillReplacesTheOpenLine, "1\n2\n" fills both places, "3" pushes out 1 and stays
// open, and "\r4\n" replaces 3, which leaves 2 and 4 with no open line. With capacity 0 nothing is
// stored, yet the unended "b" still counts as an open line. The last argument makes each row's
// name a part of its test's name, so the names must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleLines,
    ::testing::Values(
        LineCase{"TwoPartsMakeOneLine", -1, {{"Copie x "}, {"ok\n", true}}, {"Copie x ok"}, false},
        LineCase{"EachEndedEntryIsOneLine", -1, {{"a\n"}, {"b\n"}}, {"a", "b"}, false},
        LineCase{"CarriageReturnReplacesTheOpenLine",
                 -1,
                 {{"avant\n"}, {"Réception 12 %"}, {"\rRéception 100 %\n"}},
                 {"avant", "Réception 100 %"},
                 false},
        LineCase{"CarriageReturnWithoutOpenLineIsSkipped",
                 -1,
                 {{"a\n"}, {"\rsuite\n"}},
                 {"a", "suite"},
                 false},
        LineCase{"OnlyTheFirstSegmentReplaces",
                 -1,
                 {{"12 %"}, {"\rfini\nensuite"}},
                 {"fini", "ensuite"},
                 true},
        LineCase{"EmptySegmentsAreEmptyLines", -1, {{"a\n\nb"}}, {"a", "", "b"}, true},
        LineCase{"EmptyEntryOpensAnEmptyLine", -1, {{"a\n"}, {""}}, {"a", ""}, true},
        LineCase{"EmptyEntryKeepsTheOpenLine", -1, {{"a"}, {""}}, {"a"}, true},
        LineCase{"OpenLineIsContinued", -1, {{"a"}, {"b"}, {"c\nd\n"}}, {"abc", "d"}, false},
        LineCase{
            "FullMemoLosesItsOldestLines", 3, {{"1\n2\n3\n4\n"}, {"5\n"}}, {"3", "4", "5"}, false},
        LineCase{"FullMemoStillReplacesTheOpenLine",
                 2,
                 {{"1\n2\n"}, {"3"}, {"\r4\n"}},
                 {"2", "4"},
                 false},
        LineCase{"MemoThatTakesNoLineStaysEmpty", 0, {{"a\n"}, {"b"}}, {}, true}),
    [](const ::testing::TestParamInfo<LineCase>& test) { return std::string(test.param.name); });

// ------------------------------------------------------------------ rich pane

TEST(ConsoleRich, TwoPartLineKeepsEachPartsColour) {
    TConsole console;
    RecordingRichTarget pane;
    ConsoleAttachRich(console, &pane);
    ConsolePrint(console, "Copie %s ", "x");
    ConsolePrintColor(console, ConsoleGreen, "ok\n");
    // The parentheses around the vector keep the commas in its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(pane.runs(), (std::vector<TextRun>{{"Copie x ", RecordingRichTarget::PaneColour, {}},
                                                 {"ok\n", ConsoleGreen, {}}}));
}

TEST(ConsoleRich, ColouredEntryLeavesTheInsertionAttributesAsTheyWere) {
    TConsole console;
    RecordingRichTarget pane;
    // Neither the pane's default nor the red of the entry, so a mix-up with the caller's own
    // attributes shows.
    const std::uint32_t blue = 0x00FF0000;
    pane.setInsertionColour(blue);
    pane.setInsertionStyle(ConsoleStyle::Underline);
    ConsoleAttachRich(console, &pane);
    ConsolePrintColor(console, ConsoleRed, "erreur %d\n", 5);
    // A plain entry takes the pane's default colour, not the blue that is current for insertion.
    ConsolePrint(console, "suite\n");
    EXPECT_EQ(pane.runs(),
              (std::vector<TextRun>{{"erreur 5\n", ConsoleRed, {}},
                                    {"suite\n", RecordingRichTarget::PaneColour, {}}}));
    EXPECT_EQ(pane.insertionColour(), blue);
    EXPECT_EQ(pane.insertionStyle(), ConsoleStyles(ConsoleStyle::Underline));
}

TEST(ConsoleRich, DefaultEntriesTakeThePaneStyleColouredOnesTheRegularStyle) {
    TConsole console;
    const ConsoleStyles paneStyle = ConsoleStyle::Bold | ConsoleStyle::Italic;
    RecordingRichTarget pane(paneStyle);
    ConsoleAttachRich(console, &pane);
    ConsolePrint(console, "a");
    ConsolePrintColor(console, ConsoleRed, "b");
    // The regular style of the coloured entry must not stick: this one is bold and italic again.
    ConsolePrint(console, "c");
    EXPECT_EQ(pane.runs(),
              (std::vector<TextRun>{{"a", RecordingRichTarget::PaneColour, paneStyle},
                                    {"b", ConsoleRed, {}},
                                    {"c", RecordingRichTarget::PaneColour, paneStyle}}));
}

TEST(ConsoleRich, EntriesGoToTheEndWhereverTheCaretIs) {
    TConsole console;
    RecordingRichTarget pane;
    ConsoleAttachRich(console, &pane);
    ConsolePrint(console, "premier\n");
    ConsolePrint(console, "second\n");
    // Puts the caret inside "premier"; the next entry must still go to the end, and the caret must
    // be shown there after the insertion.
    pane.setCaretPosition(3);
    ConsolePrint(console, "troisième\n");
    EXPECT_EQ(pane.text, QStringLiteral("premier\nsecond\ntroisième\n"));
    ASSERT_FALSE(pane.shownAt.isEmpty());
    EXPECT_EQ(pane.shownAt.last(), pane.textLength());
}

// ------------------------------------------------------------------ dispatch

TEST(ConsoleDispatch, EntriesWhileDetachedAreDropped) {
    TConsole console;
    RecordingLineTarget memo;
    // The count is returned even with no target; the text itself is lost and is not replayed on a
    // later attach.
    EXPECT_EQ(ConsolePrint(console, "avant\n"), 6);
    console.attachPlain(&memo);
    console.detach();
    ConsolePrint(console, "pendant\n");
    console.attachPlain(&memo);
    ConsolePrint(console, "après\n");
    EXPECT_EQ(toStd(memo.lines), std::vector<std::string>{"après"});
}

TEST(ConsoleDispatch, TheLatestTargetWins) {
    TConsole console;
    RecordingRichTarget first;
    RecordingRichTarget second;
    RecordingLineTarget memo;
    console.attach(&first);
    ConsoleAttachRich(console, &second);
    ConsolePrint(console, "a\n");
    ConsoleAttachPlain(console, &memo);
    ConsolePrint(console, "b\n");
    EXPECT_TRUE(first.text.isEmpty());
    EXPECT_EQ(second.text, QStringLiteral("a\n"));
    EXPECT_EQ(toStd(memo.lines), std::vector<std::string>{"b"});
    EXPECT_EQ(console.richTarget(), nullptr);
}

TEST(ConsoleDispatch, AttachingForgetsTheOpenLine) {
    TConsole console;
    RecordingLineTarget memo;
    console.attachPlain(&memo);
    ConsolePrint(console, "12 %%");
    // Attaching again, even the same target, ends the open line, so the carriage return has
    // nothing to replace and "fini" becomes a line of its own.
    console.attachPlain(&memo);
    ConsolePrint(console, "\rfini\n");
    EXPECT_EQ(toStd(memo.lines), (std::vector<std::string>{"12 %", "fini"}));
}

TEST(ConsoleDispatch, EntriesFromAnotherThreadAreDropped) {
    TConsole console;
    RecordingLineTarget memo;
    console.attachPlain(&memo);
    std::thread([&console] {
        ConsolePrint(console, "du fil\n");
        ConsolePrintColor(console, ConsoleRed, "du fil\n");
    }).join();
    ConsolePrint(console, "d'ici\n");
    EXPECT_EQ(toStd(memo.lines), std::vector<std::string>{"d'ici"});
}

TEST(ConsoleDispatch, ALoggerBelongsToTheThreadThatBuiltIt) {
    std::unique_ptr<TConsole> other;
    RecordingLineTarget there;
    std::thread([&] {
        // Built in the worker, the logger accepts entries there and drops those printed here, even
        // though a target is attached from this thread.
        other = std::make_unique<TConsole>();
        other->attachPlain(&there);
        ConsolePrint(*other, "%s\n", "là-bas");
    }).join();
    EXPECT_EQ(toStd(there.lines), std::vector<std::string>{"là-bas"});
    RecordingLineTarget here;
    other->attachPlain(&here);
    ConsolePrint(*other, "ici\n");
    EXPECT_TRUE(here.lines.isEmpty());
}

TEST(ConsoleDispatch, AFailingTargetDoesNotReachTheCaller) {
    TConsole console;
    ThrowingLineTarget memo;
    console.attachPlain(&memo);
    // The exception stops inside the logger, and the length of the entry comes back as if it had
    // been written.
    EXPECT_EQ(ConsolePrint(console, "a\n"), 2);
    EXPECT_EQ(ConsolePrintColor(console, ConsoleRed, "b\n"), 2);
}

// ------------------------------------------------------------------ formatting

TEST(ConsoleFormat, LongEntriesAreKeptWhole) {
    TConsole console;
    RecordingRichTarget pane;
    RecordingLineTarget memo;
    const std::string longText(5000, 'x');
    console.attachRich(&pane);
    // 5000 characters plus the line end; the two brackets below make 5002.
    EXPECT_EQ(ConsolePrint(console, "%s\n", longText.c_str()), 5001);
    console.attachPlain(&memo);
    EXPECT_EQ(ConsolePrintColor(console, ConsoleGreen, "<%s>", longText.c_str()), 5002);
    EXPECT_EQ(pane.text, QString::fromStdString(longText + "\n"));
    EXPECT_EQ(toStd(memo.lines), std::vector<std::string>{"<" + longText + ">"});
}

TEST(ConsoleFormat, FormatCharactersInArgumentsArePrintedLiterally) {
    TConsole console;
    RecordingRichTarget pane;
    console.attachRich(&pane);
    // "%n%s" is only an argument; formatting the result a second time would interpret it.
    ConsolePrint(console, "[%s]\n", "%n%s");
    EXPECT_EQ(pane.text, QStringLiteral("[%n%s]\n"));
}

TEST(ConsoleFormat, TextIsUtf8AndTheResultCountsAsPrintfDoes) {
    TConsole console;
    RecordingLineTarget memo;
    console.attachPlain(&memo);
    const char* folder = "Réception";
    const int count = ConsolePrint(console, "« %s » : %d messages\n", folder, 3);
    EXPECT_EQ(toStd(memo.lines), std::vector<std::string>{"« Réception » : 3 messages"});
    // The count is in UTF-8 bytes, not characters: é, « and » take two each, so 27 characters give
    // 30.
    EXPECT_EQ(count, int(std::string("« Réception » : 3 messages\n").size()));
}

} // namespace
