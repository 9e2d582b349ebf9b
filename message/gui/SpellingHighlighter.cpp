/*
 * Splits each block of text into words, asks the speller about them and underlines the rejected
 * ones. highlightBlock takes its words from wordsOf and its verdict from isMisspelt, and the same
 * two answer questions from outside, so marks and answers agree. Word offsets are relative to the
 * text passed in, which for a mark is one block.
 */
#include "SpellingHighlighter.h"

#include "platform/Speller.h"

#include <QTextCharFormat>

namespace {

// Marks count so that a letter followed by a separate combining accent stays one word.
bool isWordCharacter(QChar c) {
    return c.isLetter() || c.isMark();
}

// Inside a word only: "aujourd'hui", "l’école", "porte-monnaie".
bool isJoiner(QChar c) {
    return c == u'\'' || c == u'\u2019' || c == u'-';
}

// A stretch of text that is a number, an address, a link or a file name
// rather than words: Aspell would reject its pieces for no use.
bool isNotProse(QStringView stretch) {
    // One hit rejects the whole stretch: "fichier.txt" is skipped for the dot before "t", while
    // "fin." passes because nothing follows its dot.
    for (qsizetype i = 0; i < stretch.size(); ++i) {
        const QChar c = stretch.at(i);
        if (c.isDigit() || c == u'@' || c == u'/' || c == u'\\' || c == u'_') {
            return true;
        }
        if (c == u'.' && i + 1 < stretch.size() && isWordCharacter(stretch.at(i + 1))) {
            return true;
        }
    }
    return false;
}

// Acronyms ("TVA", "SMTP") are left alone, as word processors do by default.
bool isAllCapitals(QStringView word) {
    int letters = 0;
    for (const QChar c : word) {
        if (c.isLower()) {
            return false;
        }
        letters += c.isLetter() ? 1 : 0;
    }
    // A single capital is still checked: "A" counts 1 letter, "TVA" counts 3.
    return letters > 1;
}

} // namespace

SpellingHighlighter::SpellingHighlighter(QTextDocument* document, const Speller* checker)
    : QSyntaxHighlighter(document), speller(checker) {}

// Checks again even when the pointer is the same, since its dictionary may have changed.
void SpellingHighlighter::setSpeller(const Speller* newSpeller) {
    speller = newSpeller;
    rehighlight();
}

void SpellingHighlighter::setActive(bool on) {
    if (on != active) {
        active = on;
        rehighlight();
    }
}

// Cuts at spaces first, then takes the letter runs of each stretch. "Voir l'école, TVA 20%" gives
// {0,4} and {5,7}: the comma ends the second word, "TVA" is an acronym and "20%" holds digits.
QList<SpellingHighlighter::Word> SpellingHighlighter::wordsOf(const QString& text) {
    QList<Word> words;
    const int length = int(text.size());
    int i = 0;
    while (i < length) {
        while (i < length && text.at(i).isSpace()) {
            ++i;
        }
        const int stretchStart = i;
        while (i < length && !text.at(i).isSpace()) {
            ++i;
        }
        const int stretchEnd = i;
        if (isNotProse(QStringView(text).mid(stretchStart, stretchEnd - stretchStart))) {
            continue;
        }
        int j = stretchStart;
        while (j < stretchEnd) {
            if (!isWordCharacter(text.at(j))) {
                ++j;
                continue;
            }
            const int start = j;
            // A joiner counts only with a letter after it, so "porte-" yields "porte".
            while (j < stretchEnd &&
                   (isWordCharacter(text.at(j)) || (isJoiner(text.at(j)) && j + 1 < stretchEnd &&
                                                    isWordCharacter(text.at(j + 1))))) {
                ++j;
            }
            if (!isAllCapitals(QStringView(text).mid(start, j - start))) {
                words.append(Word{start, j - start});
            }
        }
    }
    return words;
}

SpellingHighlighter::Word SpellingHighlighter::wordAt(const QString& text, int position) {
    for (const Word& word : wordsOf(text)) {
        // The end is included, so a caret just after a word finds it. Two words have a character
        // between them, so one at most matches.
        if (word.start <= position && position <= word.start + word.length) {
            return word;
        }
    }
    return Word{};
}

bool SpellingHighlighter::isMisspelt(const QString& word) const {
    if (!speller || speller->currentDictionary().isEmpty() || speller->check(word)) {
        return false;
    }
    // Aspell knows "porte-monnaie" but not "dit-il": a compound passes when
    // each of its parts does.
    if (!word.contains(u'-')) {
        return true;
    }
    const QStringList parts = word.split(u'-', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!speller->check(part)) {
            return true;
        }
    }
    return false;
}

void SpellingHighlighter::highlightBlock(const QString& text) {
    // Returning without setting a format also clears the block's earlier marks, which is how
    // switching off removes them.
    if (!active || !speller || speller->currentDictionary().isEmpty()) {
        return;
    }
    QTextCharFormat mark;
    mark.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    mark.setUnderlineColor(Qt::red);
    for (const Word& word : wordsOf(text)) {
        if (isMisspelt(text.mid(word.start, word.length))) {
            setFormat(word.start, word.length, mark);
        }
    }
}
