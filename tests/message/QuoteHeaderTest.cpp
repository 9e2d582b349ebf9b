/*
 * Checks the block that is put in front of a quoted message: a hyphen line, sender, recipient,
 * subject and an empty line. The tests insert it at the start of a document, then read back the
 * plain text, the formatting of each line and the effect of undo. Formatting is read through
 * runsOf(), which turns a line into its runs of equal format.
 */
#include "message/QuoteHeader.h"

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

namespace {

struct TextRun {
    QString text;
    bool bold;
    bool blue;       // foreground set to the values' blue
    bool foreground; // any foreground set
};

// Qt splits a block into fragments where the character format changes. A label and its value
// therefore count as two runs only if they are formatted differently.
QList<TextRun> runsOf(const QTextBlock& block) {
    QList<TextRun> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        // A format without a foreground still returns a default colour, so the colour counts only
        // when the property is really set.
        runs.append({it.fragment().text(), format.fontWeight() == QFont::Bold,
                     format.foreground().color() == QuoteHeader::valueColour() &&
                         format.hasProperty(QTextFormat::ForegroundBrush),
                     format.hasProperty(QTextFormat::ForegroundBrush)});
    }
    return runs;
}

TEST(QuoteHeader, IsWrittenAsShownBeforeTheText) {
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText("Le texte d'origine");
    // The header is written at the cursor, so it has to stand before the text first.
    cursor.movePosition(QTextCursor::Start);
    QuoteHeader::insert(cursor, "Ami <ami@example.net>", "Jean <jean@example.org>",
                        "la <b>réunion</b>");

    QStringList lines = document.toPlainText().split('\n');
    EXPECT_EQ(lines, QStringList({"-----------------Message d'origine----------------",
                                  "De : Ami <ami@example.net>", "à : Jean <jean@example.org>",
                                  "Objet : la <b>réunion</b>", "", "Le texte d'origine"}));
    // The position of the "M" equals the number of hyphens before it, 17; after the last "e" there
    // are 16, so the line is not symmetrical.
    EXPECT_EQ(QuoteHeader::hyphenLine().indexOf('M'), 17);
    EXPECT_EQ(QuoteHeader::hyphenLine().size() - QuoteHeader::hyphenLine().lastIndexOf('e') - 1,
              16);

    QTextBlock block = document.begin();
    ASSERT_EQ(runsOf(block).size(), 1);
    EXPECT_TRUE(runsOf(block)[0].bold);
    EXPECT_FALSE(runsOf(block)[0].foreground);

    block = block.next();
    const QList<TextRun> from = runsOf(block);
    ASSERT_EQ(from.size(), 2);
    EXPECT_EQ(from[0].text, "De : ");
    EXPECT_TRUE(from[0].bold);
    EXPECT_FALSE(from[0].foreground);
    EXPECT_TRUE(from[1].bold);
    EXPECT_TRUE(from[1].blue);

    block = block.next();
    const QList<TextRun> to = runsOf(block);
    ASSERT_EQ(to.size(), 2);
    EXPECT_EQ(to[0].text, "à : ");
    EXPECT_TRUE(to[0].bold && !to[0].foreground);
    EXPECT_TRUE(to[1].blue);

    // The subject's value differs from the two addresses: neither bold nor coloured. Its tags stay
    // visible, since values go in as plain text and not as HTML.
    block = block.next();
    const QList<TextRun> subject = runsOf(block);
    ASSERT_EQ(subject.size(), 2);
    EXPECT_EQ(subject[0].text, "Objet : ");
    EXPECT_TRUE(subject[0].bold);
    EXPECT_EQ(subject[1].text, "la <b>réunion</b>");
    EXPECT_FALSE(subject[1].bold);
    EXPECT_FALSE(subject[1].foreground);

    // The original text keeps its own (default) formatting.
    block = block.next().next();
    ASSERT_EQ(runsOf(block).size(), 1);
    EXPECT_FALSE(runsOf(block)[0].bold);
}

TEST(QuoteHeader, IsOneUndoStepAndValuesStayOnOneLine) {
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText("texte");
    // Forgets the typing of "texte", so that the undo below can only take back the header.
    document.clearUndoRedoStacks();
    cursor.movePosition(QTextCursor::Start);
    QuoteHeader::insert(cursor, "a\r\nBcc: b@x", "c", "d\ne");
    // Four header lines, the empty one and the text. The line breaks inside the values add none:
    // CR and LF each become a blank, hence the two blanks before "Bcc", and a value cannot pass
    // for a line of its own.
    EXPECT_EQ(document.blockCount(), 6);
    EXPECT_EQ(document.begin().next().text(), "De : a  Bcc: b@x");
    document.undo();
    EXPECT_EQ(document.toPlainText(), "texte");
}

} // namespace
