#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QComboBox;
class QMenu;
class QPoint;
class QTextEdit;
class Speller;
class SpellingHighlighter;

// The spelling of one message window: its own spell checker (Speller), the
// dictionary combo, the live check of the editor and the suggestions of the
// editor's context menu. The window makes one at every opening, before the
// message is loaded, and owns it (as its QObject parent or otherwise); a
// dictionary picked in the combo applies to this window only and leaves the
// account's Dictionnaire alone.
//
// When Aspell cannot be loaded there is no checker: the combo is hidden,
// nothing is marked and no suggestion is offered; nothing is shown to the
// user. With no dictionary installed the combo is empty and nothing is
// marked either.
//
// On construction it fills and wires the combo (a drop-down list without free
// text, accessible name "Dictionnaire"), puts a SpellingHighlighter on the
// editor's document and becomes the editor's context menu (Qt's standard
// menu, with the suggestions for a marked word at its top). The editor and the
// combo are not owned; they may be destroyed before this object.
class SpellingSupport : public QObject {
    Q_OBJECT

public:
    // accountDictionary: the account's Dictionnaire, compared ignoring case;
    // empty or unknown selects the checker's first dictionary. aspellLibrary:
    // the Aspell library to load, empty for the system's (tests pass a missing
    // one).
    SpellingSupport(QTextEdit* editor, QComboBox* dictionaries, const QString& accountDictionary,
                    QObject* parent = nullptr, const QString& aspellLibrary = QString());
    ~SpellingSupport() override;

    // The window's spell checker; null when Aspell could not be loaded.
    Speller* speller() const { return checker.get(); }
    SpellingHighlighter* highlighter() const { return liveCheck; }

    // The user picked an item of the combo: its dictionary is put into use
    // and the editor's marks are redone.
    void ComboBoxDictionnaireSelect();

    // Whether the live check marks word as misspelt: never without a checker
    // and a dictionary in use.
    bool RichViewEdit1SpellingCheck(const QString& word) const;
    // The checker's suggestions for word, best first, at most 10; none
    // without a checker.
    QStringList RVAPopupMenu1LiveSpellGetSuggestions(const QString& word) const;

    // The editor's context menu for a point of its viewport: on a word the
    // live check marks, in an editor that is not read-only, its suggestions
    // come first (picking one replaces the word, as one undo step), then Qt's
    // standard menu. The caller owns the menu.
    QMenu* createContextMenu(const QPoint& viewportPosition);

    // Live marks on or off (on at construction); a window reading a received
    // message turns them off.
    void setLiveSpelling(bool on);

private:
    void fillDictionaries(const QString& accountDictionary);
    void showContextMenu(const QPoint& viewportPosition);
    void hideDictionaries();

    QPointer<QTextEdit> editor;
    QPointer<QComboBox> dictionaries;
    std::unique_ptr<Speller> checker;
    SpellingHighlighter* liveCheck = nullptr;
};
