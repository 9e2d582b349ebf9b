/*
 * Drives a BufferedConsoleTarget that sits in front of a RecordingConsole and checks when the held
 * text moves on to the pane. Text waits until the next frame, until the caret leaves the end or
 * until the buffer is destroyed; clear() drops it instead. The pane is declared before the buffer
 * in each test, so it is still alive when the buffer's destructor writes to it.
 */
#include "RecordingConsole.h"

#include "console/BufferedConsoleTarget.h"
#include "console/TConsole.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(BufferedConsoleTarget, EntriesReachThePaneTogetherInTheirColours) {
    RecordingConsole pane;
    BufferedConsoleTarget buffered(&pane);
    TConsole console;
    console.attach(&buffered);
    ConsolePrint(console, "> RETR %d\n", 1);
    ConsolePrint(console, "< +OK\n");
    ConsolePrintColor(console, ConsoleRed, "message %d illisible\n", 1);
    ConsolePrint(console, "> QUIT\n");

    // Nothing reached the pane yet, but the logger sees the whole text.
    EXPECT_TRUE(pane.entries.isEmpty());
    EXPECT_TRUE(buffered.waiting());
    // 9 + 6 + 20 + 7 characters for the four entries, counted while the pane is still empty.
    EXPECT_EQ(buffered.textLength(), 42);

    // The next frame hands them over, one insertion per run of a colour.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !buffered.waiting(); }, 5000));
    // Four entries make three insertions: the first two share the pane's colour and are joined,
    // the red one stands alone.
    ASSERT_EQ(pane.entries.size(), 3);
    EXPECT_EQ(pane.entries[0].text, "> RETR 1\n< +OK\n");
    EXPECT_EQ(pane.entries[0].colour, RecordingConsole::PaneColour);
    EXPECT_EQ(pane.entries[1].text, "message 1 illisible\n");
    EXPECT_EQ(pane.entries[1].colour, ConsoleRed);
    EXPECT_EQ(pane.entries[2].text, "> QUIT\n");
    EXPECT_EQ(pane.insertionColour(), RecordingConsole::PaneColour);
    console.detach();
}

TEST(BufferedConsoleTarget, ClearingDropsWhatWaitsAndMovingTheCaretHandsItOver) {
    RecordingConsole pane;
    BufferedConsoleTarget buffered(&pane);
    buffered.insertText("perdu\n");
    buffered.clear();
    EXPECT_FALSE(buffered.waiting());
    EXPECT_EQ(buffered.textLength(), 0);

    buffered.insertText("gardé\n");
    buffered.setCaretPosition(buffered.textLength()); // still at the end: waits
    EXPECT_TRUE(buffered.waiting());
    buffered.setCaretPosition(0);
    EXPECT_FALSE(buffered.waiting());
    EXPECT_EQ(pane.text(), "gardé\n");
}

TEST(BufferedConsoleTarget, DestroyingItHandsOverWhatWaits) {
    RecordingConsole pane;
    {
        BufferedConsoleTarget buffered(&pane);
        buffered.insertText("dernier\n");
    }
    EXPECT_EQ(pane.text(), "dernier\n");
}

} // namespace
