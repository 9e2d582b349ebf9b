/*
 * Checks the spelling help of the message editor: the choice of dictionary, the red wavy marks
 * under wrong words, and the suggestions in the context menu. Each test builds a small Window
 * holding an editor, a combo and a SpellingSupport, then reads the marks from the text layout or
 * compares menus by their action texts. The tests that need real dictionaries begin with the
 * REQUIRE macro, which skips by returning and so has to stand in the test body itself. The cases
 * without Aspell pass a library path that does not exist, and the word splitting cases need no
 * dictionary at all.
 */
#include "message/gui/SpellingSupport.h"
#include "message/gui/SpellingHighlighter.h"
#include "platform/Speller.h"

#include "tests/support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failures.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The checks need Aspell with its French and English dictionaries; without
// them there is nothing to check against.
#define REQUIRE_FRENCH_AND_ENGLISH()                                                               \
    do {                                                                                           \
        const Speller probe;                                                                       \
        if (!probe.isLoaded()) {                                                                   \
            GTEST_SKIP() << "Aspell (libaspell.so.15) is not installed";                           \
        }                                                                                          \
        if (!probe.dictionaries().contains(QStringLiteral("fr")) ||                                \
            !probe.dictionaries().contains(QStringLiteral("en"))) {                                \
            GTEST_SKIP() << "the Aspell dictionaries fr and en are not installed";                 \
        }                                                                                          \
    } while (false)

// The directory is emptied for the purpose, so loading a library from it must fail even on a
// machine where Aspell is installed.
QString missingLibrary() {
    return TestEnvironment::freshDir("spelling-no-aspell") + "/libaspell.so.15";
}

// Gives -1 for a dictionary that is not installed, so call it only after the REQUIRE check. The
// position depends on the machine, which is why it is looked up and not written as a number.
int dictionaryIndex(const QString& name) {
    return int(Speller().dictionaries().indexOf(name));
}

// A message window's part in miniature: an editor and a dictionary combo.
struct Window {
    // Has to be the first member: it is the parent passed to the editor and the combo, and it
    // deletes both.
    QWidget window;
    QTextEdit* editor = new QTextEdit(&window);
    QComboBox* dictionaries = new QComboBox(&window);
    // Declared last so that it is destroyed first, while the editor and the combo it works on
    // still exist.
    std::unique_ptr<SpellingSupport> spelling;

    explicit Window(const QString& accountDictionary, const QString& library = QString()) {
        // Shown, so that the editor lays its text out and points find words.
        window.resize(500, 300);
        editor->resize(500, 300);
        window.show();
        spelling = std::make_unique<SpellingSupport>(editor, dictionaries, accountDictionary,
                                                     nullptr, library);
    }

    // The live marks of the first block: (start, length) of each.
    QList<std::pair<int, int>> marks() const {
        // A syntax highlighter leaves its formats in the block's layout and not in the document,
        // so this is where the marks can be seen. Only the first block is read, so the test texts
        // are single paragraphs.
        QList<std::pair<int, int>> found;
        const QList<QTextLayout::FormatRange> ranges =
            editor->document()->firstBlock().layout()->formats();
        for (const QTextLayout::FormatRange& range : ranges) {
            EXPECT_EQ(range.format.underlineStyle(), QTextCharFormat::WaveUnderline);
            EXPECT_EQ(range.format.underlineColor(), QColor(Qt::red));
            found.append({range.start, range.length});
        }
        return found;
    }

    // The point of the editor's viewport in the middle of the word at
    // position.
    QPoint pointOf(int position) const {
        // One character past the start puts the cursor inside the word and not on its edge, where
        // the point could fall to the space before it. The word needs at least two letters.
        QTextCursor cursor(editor->document());
        cursor.setPosition(position + 1);
        return editor->cursorRect(cursor).center();
    }
};

QStringList actionTexts(const QMenu& menu) {
    QStringList texts;
    const QList<QAction*> actions = menu.actions();
    for (const QAction* action : actions) {
        // Separators have no text of their own, so they become "|" and a comparison of two menus
        // covers their place as well.
        texts.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    return texts;
}

// ----------------------------------------------------------- no Aspell at all

TEST(SpellingWithoutAspell, NoCheckerNoComboNoMarksNoSuggestions) {
    // The account asks for "fr", yet with no library there is no speller, and every later step has
    // to cope with that null.
    Window w(QStringLiteral("fr"), missingLibrary());
    EXPECT_EQ(w.spelling->speller(), nullptr);
    EXPECT_TRUE(w.dictionaries->isHidden());
    EXPECT_EQ(w.dictionaries->count(), 0);

    w.editor->setPlainText(QStringLiteral("bonjpur xqzvw"));
    EXPECT_TRUE(w.marks().isEmpty());
    // True means the word is wrong, so false here says that nothing is reported, not that the word
    // was found correct.
    EXPECT_FALSE(w.spelling->RichViewEdit1SpellingCheck(QStringLiteral("bonjpur")));
    EXPECT_TRUE(
        w.spelling->RVAPopupMenu1LiveSpellGetSuggestions(QStringLiteral("bonjpur")).isEmpty());

    const std::unique_ptr<QMenu> standard(w.editor->createStandardContextMenu());
    const std::unique_ptr<QMenu> menu(w.spelling->createContextMenu(w.pointOf(0)));
    // With no suggestions there is no extra separator either: the menu is exactly the editor's
    // standard one.
    EXPECT_EQ(actionTexts(*menu), actionTexts(*standard));
    // There is no speller and no entry to select, so the call only has to return.
    w.spelling->ComboBoxDictionnaireSelect();
}

TEST(SpellingWithoutAspell, ComboOnAToolbarLeavesTheBar) {
    QToolBar bar;
    auto* combo = new QComboBox;
    // A toolbar shows and hides its widgets through the action that wraps them. Hiding the combo
    // alone is not enough, so the test watches the action.
    QAction* shown = bar.addWidget(combo);
    QTextEdit editor;
    SpellingSupport spelling(&editor, combo, QString(), nullptr, missingLibrary());
    EXPECT_FALSE(shown->isVisible());
}

// ------------------------------------------------------- dictionary choice

struct AccountCase {
    const char* accountDictionary;
    const char* selected; // null: the checker's first dictionary
};

class SpellingAccountDictionary : public ::testing::TestWithParam<AccountCase> {};

TEST_P(SpellingAccountDictionary, OpensWithTheAccountsDictionaryOrTheFirst) {
    REQUIRE_FRENCH_AND_ENGLISH();
    const AccountCase& c = GetParam();
    Window w(QString::fromUtf8(c.accountDictionary));
    ASSERT_NE(w.spelling->speller(), nullptr);
    // The installed dictionaries differ from one machine to the next, so the expected index is
    // worked out from the checker's own list.
    const QStringList names = w.spelling->speller()->dictionaries();
    const int expected = c.selected ? int(names.indexOf(QString::fromUtf8(c.selected))) : 0;

    EXPECT_FALSE(w.dictionaries->isHidden());
    EXPECT_FALSE(w.dictionaries->isEditable());
    EXPECT_EQ(w.dictionaries->accessibleName(), QStringLiteral("Dictionnaire"));
    QStringList items;
    for (int i = 0; i < w.dictionaries->count(); ++i) {
        items.append(w.dictionaries->itemText(i));
    }
    // The combo lists the dictionaries in the speller's order, which lets a combo index serve
    // directly as a dictionary index.
    EXPECT_EQ(items, names);
    EXPECT_EQ(w.dictionaries->currentIndex(), expected);
    EXPECT_EQ(w.spelling->speller()->dictIndex(), expected);
    EXPECT_EQ(w.spelling->speller()->currentDictionary(), names.at(expected));
}

// "EN" finds "en", so case does not matter. An empty setting and the unknown "xx" both fall back
// to index 0.
INSTANTIATE_TEST_SUITE_P(Spelling, SpellingAccountDictionary,
                         ::testing::Values(AccountCase{"fr", "fr"}, AccountCase{"EN", "en"},
                                           AccountCase{"", nullptr}, AccountCase{"xx", nullptr}));

// A pick applies to its own window: the other keeps its dictionary.
TEST(SpellingDictionaryChoice, PickingChecksAgainstTheNewDictionaryInThatWindowOnly) {
    REQUIRE_FRENCH_AND_ENGLISH();
    // Both windows start with French; the names tell which dictionary each one has at the end.
    Window english(QStringLiteral("fr"));
    Window french(QStringLiteral("fr"));
    english.editor->setPlainText(QStringLiteral("the maison"));
    // French rejects "the", at 0 with length 3, and accepts "maison".
    EXPECT_EQ(english.marks(), (QList<std::pair<int, int>>{{0, 3}}));

    const int en = dictionaryIndex(QStringLiteral("en"));
    english.dictionaries->setCurrentIndex(en);
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the signal is
    // sent by hand.
    Q_EMIT english.dictionaries->activated(en);

    EXPECT_EQ(english.spelling->speller()->currentDictionary(), QStringLiteral("en"));
    // Now "maison", at 4 with length 6, is the wrong word, and the text was checked again without
    // being edited.
    EXPECT_EQ(english.marks(), (QList<std::pair<int, int>>{{4, 6}}));
    EXPECT_EQ(french.spelling->speller()->currentDictionary(), QStringLiteral("fr"));
    // The other window still rejects "the", so the two spellers share no current dictionary.
    EXPECT_TRUE(french.spelling->RichViewEdit1SpellingCheck(QStringLiteral("the")));
}

// ------------------------------------------------------------- live check

struct WordsCase {
    const char* text;
    std::vector<const char*> words;
};

class SpellingWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(SpellingWords, SplitsProseAndLeavesTheRestAlone) {
    const QString text = QString::fromUtf8(GetParam().text);
    QStringList words;
    // wordsOf gives positions and not text, so each word is cut out of the original string to be
    // compared.
    for (const SpellingHighlighter::Word& word : SpellingHighlighter::wordsOf(text)) {
        words.append(text.mid(word.start, word.length));
    }
    QStringList expected;
    for (const char* word : GetParam().words) {
        expected.append(QString::fromUtf8(word));
    }
    EXPECT_EQ(words, expected) << GetParam().text;
}

// Apostrophes and hyphens stay inside a word but are dropped at its ends: "fin-" gives "fin" and
// "'cité'" gives "cité". Mail addresses, web addresses, file names, words with digits such as
// "3ème" and words all in capitals such as "TVA" are left out altogether.
INSTANTIATE_TEST_SUITE_P(
    Spelling, SpellingWords,
    ::testing::Values(WordsCase{"Bonjour, «madame» !", {"Bonjour", "madame"}},
                      WordsCase{"aujourd'hui l’école porte-monnaie",
                                {"aujourd'hui", "l’école", "porte-monnaie"}},
                      WordsCase{"fin- -début 'cité'", {"fin", "début", "cité"}},
                      WordsCase{"jean@exemple.fr https://exemple.fr/a devis.pdf le 3ème", {"le"}},
                      WordsCase{"la TVA et le SMTP à payer", {"la", "et", "le", "à", "payer"}},
                      WordsCase{"", {}}));

TEST(SpellingLiveCheck, MarksTheWordsTheDictionaryRejects) {
    REQUIRE_FRENCH_AND_ENGLISH();
    Window w(QStringLiteral("fr"));
    // "dit-il" is unknown to Aspell as a whole, but each part is a word.
    w.editor->setPlainText(QStringLiteral("Bonjour bonjpur, dit-il à l'école xqzvw-là."));
    // "bonjpur" starts at 8 and has 7 letters. "xqzvw-là" starts at 34 and is marked over its full
    // 8 characters, although "là" alone is a word: one bad part condemns the whole.
    EXPECT_EQ(w.marks(), (QList<std::pair<int, int>>{{8, 7}, {34, 8}}));
    EXPECT_TRUE(w.spelling->RichViewEdit1SpellingCheck(QStringLiteral("bonjpur")));
    EXPECT_FALSE(w.spelling->RichViewEdit1SpellingCheck(QStringLiteral("bonjour")));

    // Switching off clears the marks at once, and switching on brings both back without any edit
    // to the text.
    w.spelling->setLiveSpelling(false);
    EXPECT_TRUE(w.marks().isEmpty());
    w.spelling->setLiveSpelling(true);
    EXPECT_EQ(w.marks().size(), 2);
}

// The marks are drawn over the text, never written into it: the message saved
// or sent carries none, and they are no change for undo or for the window's
// question whether to save a draft.
TEST(SpellingLiveCheck, MarksAreNotPartOfTheDocument) {
    REQUIRE_FRENCH_AND_ENGLISH();
    Window w(QStringLiteral("fr"));
    w.editor->setPlainText(QStringLiteral("bonjpur"));
    // A clean starting point: a modified flag found after the forced pass below could only come
    // from the marking.
    w.editor->document()->setModified(false);
    w.spelling->highlighter()->rehighlight();
    // Makes sure there is a mark at all, since the checks that follow would also pass if nothing
    // had been drawn.
    ASSERT_EQ(w.marks().size(), 1);
    EXPECT_FALSE(w.editor->document()->isModified());
    EXPECT_FALSE(w.editor->document()->isUndoAvailable());
    EXPECT_FALSE(w.editor->toHtml().contains(QStringLiteral("underline")));
}

// ------------------------------------------------------------ suggestions

TEST(SpellingSuggestions, MenuOffersThemFirstAndPickingReplacesTheWord) {
    REQUIRE_FRENCH_AND_ENGLISH();
    Window w(QStringLiteral("fr"));
    w.editor->setPlainText(QStringLiteral("Il dit bonjpur ce matin."));
    // The editor's standard menu serves as the reference for what must follow the suggestions.
    const std::unique_ptr<QMenu> standard(w.editor->createStandardContextMenu());
    // "bonjpur" starts at 7 in this sentence.
    const std::unique_ptr<QMenu> menu(w.spelling->createContextMenu(w.pointOf(7)));

    const QStringList suggestions =
        w.spelling->RVAPopupMenu1LiveSpellGetSuggestions(QStringLiteral("bonjpur"));
    ASSERT_TRUE(suggestions.contains(QStringLiteral("bonjour")));
    EXPECT_LE(suggestions.size(), 10);
    // Suggestions, then one separator, then the unchanged standard entries.
    EXPECT_EQ(actionTexts(*menu),
              suggestions + QStringList{QStringLiteral("|")} + actionTexts(*standard));

    // The suggestions come first in the menu, so a position in their list is also the position of
    // the action.
    menu->actions().at(int(suggestions.indexOf(QStringLiteral("bonjour"))))->trigger();
    EXPECT_EQ(w.editor->toPlainText(), QStringLiteral("Il dit bonjour ce matin."));
    // A single undo brings the old word back, so the replacement has to be one step and not a
    // deletion followed by an insertion.
    w.editor->document()->undo();
    EXPECT_EQ(w.editor->toPlainText(), QStringLiteral("Il dit bonjpur ce matin."));
}

TEST(SpellingSuggestions, RightClickPopsTheMenuUp) {
    REQUIRE_FRENCH_AND_ENGLISH();
    Window w(QStringLiteral("fr"));
    w.editor->setPlainText(QStringLiteral("bonjpur"));
    const QPoint point = w.pointOf(0);
    // The event goes to the viewport, as a real click would, and carries the point both in the
    // viewport's coordinates and in the screen's.
    QContextMenuEvent click(QContextMenuEvent::Mouse, point,
                            w.editor->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(w.editor->viewport(), &click);
    // sendEvent has already returned here, so the menu was opened without blocking; a menu that
    // ran its own loop would hang the test.
    QPointer<QMenu> popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->actions().value(0)->text(), QStringLiteral("bonjour"));
    popup->close();
    // The closed menu is deleted through a deferred delete. No event loop is running to handle it,
    // so it is flushed here and the QPointer then turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(popup, nullptr);
}

// "ecole" has some thirty suggestions.
TEST(SpellingSuggestions, AtMostTen) {
    REQUIRE_FRENCH_AND_ENGLISH();
    Window w(QStringLiteral("fr"));
    w.editor->setPlainText(QStringLiteral("ecole"));
    const std::unique_ptr<QMenu> standard(w.editor->createStandardContextMenu());
    const std::unique_ptr<QMenu> menu(w.spelling->createContextMenu(w.pointOf(0)));
    // Ten suggestions, one separator, then the standard entries. The equality holds because the
    // word has more than ten suggestions, so the limit is really reached.
    EXPECT_EQ(menu->actions().size(), 10 + 1 + standard->actions().size());
}

TEST(SpellingSuggestions, NoneOnARightWordOrInAReadOnlyEditor) {
    REQUIRE_FRENCH_AND_ENGLISH();
    Window w(QStringLiteral("fr"));
    w.editor->setPlainText(QStringLiteral("bonjour bonjpur"));
    const std::unique_ptr<QMenu> standard(w.editor->createStandardContextMenu());
    // Position 1 lies inside "bonjour", which is correct, so nothing is put before the standard
    // entries.
    const std::unique_ptr<QMenu> onRightWord(w.spelling->createContextMenu(w.pointOf(1)));
    EXPECT_EQ(actionTexts(*onRightWord), actionTexts(*standard));

    w.editor->setReadOnly(true);
    // The standard menu itself changes when the editor becomes read-only, so the reference has to
    // be made again.
    const std::unique_ptr<QMenu> readOnlyStandard(w.editor->createStandardContextMenu());
    // Position 9 lies inside "bonjpur": the word is wrong, and only the read-only state keeps the
    // suggestions away.
    const std::unique_ptr<QMenu> readOnly(w.spelling->createContextMenu(w.pointOf(9)));
    EXPECT_EQ(actionTexts(*readOnly), actionTexts(*readOnlyStandard));
}

// A word changed while the menu was open is not overwritten.
TEST(SpellingSuggestions, WordChangedMeanwhileIsLeftAlone) {
    REQUIRE_FRENCH_AND_ENGLISH();
    Window w(QStringLiteral("fr"));
    w.editor->setPlainText(QStringLiteral("Il dit bonjpur."));
    const std::unique_ptr<QMenu> menu(w.spelling->createContextMenu(w.pointOf(7)));
    QTextCursor edit(w.editor->document());
    // A new cursor stands at 0, so these 6 characters move the word from 7 to 13. The insertion at
    // 13 + 3 then falls after "bon" and makes it "bonxjpur".
    edit.insertText(QStringLiteral("Alors "));
    edit.setPosition(13 + 3);
    edit.insertText(QStringLiteral("x"));
    // The suggestion was made for "bonjpur", which is no longer there, so triggering it must
    // change nothing.
    menu->actions().at(0)->trigger();
    EXPECT_EQ(w.editor->toPlainText(), QStringLiteral("Alors Il dit bonxjpur."));
}

} // namespace
