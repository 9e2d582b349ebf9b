#pragma once

#include <QList>
#include <QSyntaxHighlighter>

class Speller;

// The live spelling check of the message editor: marks with a red wavy
// underline every word its speller rejects, block by block as the text
// changes. The marks live in the document's layout, not in its character
// formats, so they never reach the saved or sent message, the undo history or
// the document's modified flag.
//
// The editor's question "is this word misspelt?" is answered by the speller
// itself, rather than "yes" for every word: a mark then means something, and
// the suggestions menu is offered on exactly the words marked. Without a
// speller, or while it has no dictionary in use, nothing is marked. Words are
// runs of letters, with an apostrophe or a hyphen inside ("aujourd'hui",
// "porte-monnaie"); words in capitals (acronyms) and any stretch of text
// holding a digit, an "@", a "/" or a dot before a letter (a number, an
// address, a link, a file name) are left alone.
class SpellingHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    struct Word {
        int start = -1;
        int length = 0;
        bool isValid() const { return start >= 0; }
    };

    // speller may be null; it is not owned and must outlive this object or be
    // replaced first.
    SpellingHighlighter(QTextDocument* document, const Speller* speller);

    // Sets the speller (null: none) and checks the whole document again; also
    // the call to make after the speller changed its dictionary.
    void setSpeller(const Speller* newSpeller);
    // Turns the marks on or off (on at construction) and redraws them.
    void setActive(bool on);
    bool isActive() const { return active; }

    // Whether the live check marks word: the speller rejects it (and, for a
    // compound with hyphens, one of its parts). Never without a speller or
    // while it has no dictionary in use.
    bool isMisspelt(const QString& word) const;

    // The words of text that get checked, in order.
    static QList<Word> wordsOf(const QString& text);
    // The checked word that holds position or ends there; invalid when none.
    static Word wordAt(const QString& text, int position);

protected:
    void highlightBlock(const QString& text) override;

private:
    const Speller* speller = nullptr;
    bool active = true;
};
