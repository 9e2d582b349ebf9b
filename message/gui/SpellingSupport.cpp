/*
 * Ties a spell checker to a combo of dictionaries, to live marks in an editor and to its context
 * menu. The constructor loads the checker and selects a dictionary before it makes the
 * highlighter, so the first marking already has one in use. A later choice in the combo changes
 * the checker, then has the highlighter go over the text again. The menu asks that same
 * highlighter which word is marked before it asks the checker for suggestions.
 */
#include "SpellingSupport.h"

#include "SpellingHighlighter.h"
#include "platform/Speller.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>

namespace {

// The context menu offers at most this many suggestions.
constexpr int maxSuggestions = 10;

// Gives null when the library did not load. A null checker is the one sign of that state, and the
// other methods test for it.
std::unique_ptr<Speller> makeSpeller(const QString& library) {
    auto speller =
        library.isEmpty() ? std::make_unique<Speller>() : std::make_unique<Speller>(library);
    if (!speller->isLoaded()) {
        speller.reset();
    }
    return speller;
}

int indexIgnoringCase(const QStringList& names, const QString& name) {
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

} // namespace

SpellingSupport::SpellingSupport(QTextEdit* textEditor, QComboBox* dictionaryCombo,
                                 const QString& accountDictionary, QObject* parent,
                                 const QString& aspellLibrary)
    : QObject(parent), editor(textEditor), dictionaries(dictionaryCombo),
      checker(makeSpeller(aspellLibrary)) {
    if (dictionaries) {
        dictionaries->setEditable(false);
        dictionaries->setAccessibleName(QStringLiteral("Dictionnaire"));
        // activated comes from the user's choice only, so the setCurrentIndex calls below do not
        // lead back into the handler.
        connect(dictionaries, &QComboBox::activated, this,
                [this] { ComboBoxDictionnaireSelect(); });
    }
    if (checker) {
        fillDictionaries(accountDictionary);
    } else {
        hideDictionaries();
    }
    if (editor) {
        // Ours rather than the document's, so that it never outlives the
        // checker it asks.
        liveCheck = new SpellingHighlighter(editor->document(), checker.get());
        // The highlighter's constructor made the document its parent; this takes it over.
        liveCheck->setParent(this);
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(editor, &QWidget::customContextMenuRequested, this,
                &SpellingSupport::showContextMenu);
    }
}

SpellingSupport::~SpellingSupport() {
    // Deleted by hand because checker, a member, is destroyed before QObject deletes its children:
    // the highlighter would be left with a pointer to a freed speller.
    delete liveCheck;
}

// Needs a checker. The combo is filled in the order of the checker's list, so one index serves
// both: with "en" and "fr" listed, an account naming "FR" selects 1 in each. An unknown name falls
// back to the checker's own index.
void SpellingSupport::fillDictionaries(const QString& accountDictionary) {
    const QStringList names = checker->dictionaries();
    int index = checker->dictIndex();
    if (!accountDictionary.isEmpty()) {
        const int named = indexIgnoringCase(names, accountDictionary);
        index = named >= 0 ? named : checker->dictIndex();
    }
    if (dictionaries) {
        dictionaries->clear();
        dictionaries->addItems(names);
    }
    if (index >= 0 && !names.isEmpty()) {
        checker->selectDictionary(index);
        if (dictionaries) {
            dictionaries->setCurrentIndex(index);
        }
    }
}

// A toolbar shows its widgets through actions: hiding the widget itself
// would not take it off the bar.
void SpellingSupport::hideDictionaries() {
    if (!dictionaries) {
        return;
    }
    if (auto* bar = qobject_cast<QToolBar*>(dictionaries->parentWidget())) {
        const QList<QAction*> actions = bar->actions();
        for (QAction* action : actions) {
            if (bar->widgetForAction(action) == dictionaries) {
                action->setVisible(false);
                return;
            }
        }
    }
    dictionaries->hide();
}

void SpellingSupport::ComboBoxDictionnaireSelect() {
    if (!checker || !dictionaries) {
        return;
    }
    const QStringList names = checker->dictionaries();
    const QString text = dictionaries->currentText();
    // A text missing from the list falls back to the dictionary in use.
    int index = text.isEmpty() ? -1 : int(names.indexOf(text));
    if (index < 0) {
        index = checker->dictIndex();
    }
    if (index < 0 || names.isEmpty()) {
        return;
    }
    if (!checker->selectDictionary(index)) {
        // Aspell could not open it: the combo goes back to the one in use.
        dictionaries->setCurrentIndex(checker->dictIndex());
    }
    if (liveCheck) {
        // The same speller is passed again to have the text rechecked with the new dictionary.
        liveCheck->setSpeller(checker.get());
    }
}

bool SpellingSupport::RichViewEdit1SpellingCheck(const QString& word) const {
    return liveCheck ? liveCheck->isMisspelt(word) : false;
}

QStringList SpellingSupport::RVAPopupMenu1LiveSpellGetSuggestions(const QString& word) const {
    return checker ? checker->suggestions(word, maxSuggestions) : QStringList();
}

void SpellingSupport::setLiveSpelling(bool on) {
    if (liveCheck) {
        liveCheck->setActive(on);
    }
}

QMenu* SpellingSupport::createContextMenu(const QPoint& viewportPosition) {
    if (!editor) {
        // Even with the editor gone the caller gets a menu to own, an empty one.
        return new QMenu;
    }
    // Qt's standard menu wants the point in document coordinates.
    const QPoint documentPosition =
        viewportPosition +
        QPoint(editor->horizontalScrollBar()->value(), editor->verticalScrollBar()->value());
    // Only this call takes the scrolled point: a click at (40, 10) with the text scrolled down by
    // 300 becomes (40, 310). cursorForPosition below wants the viewport point as it came.
    QMenu* menu = editor->createStandardContextMenu(documentPosition);
    if (editor->isReadOnly() || !liveCheck || !liveCheck->isActive()) {
        return menu;
    }

    const QTextCursor clicked = editor->cursorForPosition(viewportPosition);
    const QTextBlock block = clicked.block();
    const SpellingHighlighter::Word word =
        SpellingHighlighter::wordAt(block.text(), clicked.positionInBlock());
    if (!word.isValid()) {
        return menu;
    }
    const QString text = block.text().mid(word.start, word.length);
    if (!RichViewEdit1SpellingCheck(text)) {
        return menu;
    }
    const QStringList suggestions = RVAPopupMenu1LiveSpellGetSuggestions(text);
    if (suggestions.isEmpty()) {
        return menu;
    }

    // The cursor follows edits made while the menu is open; a word changed
    // meanwhile is left as it is.
    QTextCursor misspelt(editor->document());
    // Word offsets count from the block, cursor positions from the document: in a block at 120, a
    // word at 5 of length 7 is selected from 125 to 132.
    misspelt.setPosition(block.position() + word.start);
    misspelt.setPosition(block.position() + word.start + word.length, QTextCursor::KeepAnchor);
    QAction* first = menu->actions().value(0);
    for (const QString& suggestion : suggestions) {
        // A single "&" would be taken as a shortcut mark. Only the label is changed; the lambda
        // inserts the suggestion as the checker gave it.
        auto* action = new QAction(QString(suggestion).replace(u'&', QStringLiteral("&&")), menu);
        connect(action, &QAction::triggered, this, [misspelt, text, suggestion]() mutable {
            if (misspelt.selectedText() == text) {
                misspelt.insertText(suggestion);
            }
        });
        // Each one goes before the same standard action, which keeps the checker's order.
        menu->insertAction(first, action);
    }
    if (first) {
        menu->insertSeparator(first);
    }
    return menu;
}

void SpellingSupport::showContextMenu(const QPoint& viewportPosition) {
    if (!editor) {
        return;
    }
    QMenu* menu = createContextMenu(viewportPosition);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(editor->viewport()->mapToGlobal(viewportPosition));
}
