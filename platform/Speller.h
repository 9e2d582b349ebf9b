#pragma once

#include <QString>
#include <QStringList>

struct AspellConfig;
struct AspellSpeller;
struct AspellLibrary;

// Spell checking through Aspell, which is loaded at run time so that the
// program still starts on a machine without it; spelling is then simply off
// (every word passes, nothing is suggested). The library is opened once per
// process and never closed, so Spellers may come and go on any thread; one
// Speller, like the Aspell speller it owns, is for use from one thread at a
// time. Dictionaries are offered one per language code ("fr", "fr_CH",
// "en_GB", ...): Aspell's size and variant entries for the same code are
// folded into it and Aspell picks its default among them.
class Speller {
public:
    // Opens the system's Aspell library.
    Speller();
    // Opens the library at libraryPath (a file name searched as dlopen does, or a
    // path) instead; a library that is missing or lacks Aspell's functions leaves
    // the object unloaded.
    explicit Speller(const QString& libraryPath);
    ~Speller();

    Speller(const Speller&) = delete;
    Speller& operator=(const Speller&) = delete;

    bool isLoaded() const;

    // Installed dictionaries in the library's order, one per language code;
    // empty when the library is not loaded. Read once on construction.
    QStringList dictionaries() const { return dictionaryNames; }

    // The index in dictionaries() of the last successful selection, 0 before any.
    int dictIndex() const { return selectedIndex; }
    // Puts the dictionary at index into use. Returns false, keeping the
    // dictionary in use before, when the index is out of range, the library is
    // not loaded or Aspell cannot open the dictionary.
    bool selectDictionary(int index);
    // Name of the dictionary in use; empty while none is.
    QString currentDictionary() const;

    // True when the word is spelt correctly, and also whenever no dictionary is
    // in use or Aspell cannot tell: a word is never flagged without cause. Only
    // the part of the word before an embedded NUL is checked.
    bool check(const QString& word) const;
    // Aspell's suggestions for the word, best first, at most max of them; empty
    // without a dictionary in use.
    QStringList suggestions(const QString& word, int max = 10) const;

private:
    const AspellLibrary* library = nullptr;
    AspellConfig* config = nullptr;
    AspellSpeller* speller = nullptr;
    QStringList dictionaryNames;
    int selectedIndex = 0;
    QString selectedName;
};
