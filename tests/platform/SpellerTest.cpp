/*
 * Checks Speller against the Aspell library and dictionaries installed on the machine, and against
 * paths that cannot serve as Aspell. A test that needs a dictionary makes a Speller, skips when
 * the name is not listed, turns the name into a position with indexOf() and hands that to
 * selectDictionary() before it relies on a verdict. The selection belongs to the object, and each
 * test makes its own, so nothing carries over from one test to the next. The cases with an
 * unusable library need no dictionary and do not skip.
 */
#include "platform/Speller.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The tests use the installed French and English dictionaries; without them
// (or without Aspell) there is nothing to check against.
#define REQUIRE_DICTIONARY(speller, name)                                                          \
    do {                                                                                           \
        if (!(speller).isLoaded()) {                                                               \
            GTEST_SKIP() << "Aspell (libaspell.so.15) is not installed";                           \
        }                                                                                          \
        if (!(speller).dictionaries().contains(QString::fromUtf8(name))) {                         \
            GTEST_SKIP() << "the Aspell dictionary \"" << (name) << "\" is not installed";         \
        }                                                                                          \
    } while (false)

// Gives the position in dictionaries(), which is the number selectDictionary() takes. A name that
// is not listed gives -1, which selectDictionary() refuses, so an ASSERT_TRUE around the selection
// also catches a missing name.
int indexOf(const Speller& speller, const char* name) {
    return int(speller.dictionaries().indexOf(QString::fromUtf8(name)));
}

// The NUL is joined as a QChar because fromUtf8() on a plain char pointer stops at the first NUL:
// written inside one literal, it would cut off the rest. withNul("bonjour", "xqzv") has 7 + 1 + 4
// = 12 characters.
QString withNul(const char* before, const char* after) {
    return QString::fromUtf8(before) + QChar(u'\0') + QString::fromUtf8(after);
}

// ------------------------------------------------------------ dictionary list

TEST(SpellerDictionaries, OneEntryPerLanguageCode) {
    Speller speller;
    // GTEST_SKIP returns from the function it is expanded in, so the macro has to stand in the
    // test body itself, ahead of what depends on the dictionary.
    REQUIRE_DICTIONARY(speller, "fr");
    REQUIRE_DICTIONARY(speller, "en");
    QStringList names = speller.dictionaries();
    EXPECT_EQ(names.count(QStringLiteral("fr")), 1) << names.join(u' ').toStdString();
    EXPECT_EQ(names.count(QStringLiteral("en")), 1) << names.join(u' ').toStdString();
    // removeDuplicates() returns how many entries it took out, so 0 means that no name was listed
    // twice. It may change the list, hence the loop below asks the speller again.
    EXPECT_EQ(names.removeDuplicates(), 0);
    // Sizes ("fr-40"), variants ("en-variant_0") and jargons ("en_GB-ise") would
    // all show as a suffix after the language code.
    const QRegularExpression languageCode(QStringLiteral("^[a-z]{2,3}(_[A-Z]{2})?$"));
    for (const QString& name : speller.dictionaries()) {
        // The pattern is anchored at both ends: "fr" and "en_GB" match, while the hyphen in
        // "en_GB-ise" has no place in it.
        EXPECT_TRUE(languageCode.match(name).hasMatch()) << name.toStdString();
    }
}

TEST(SpellerDictionaries, NewObjectHasIndexZeroAndNoDictionaryInUse) {
    Speller speller;
    REQUIRE_DICTIONARY(speller, "fr");
    // Index 0 alone does not mean that the first dictionary is selected; the empty name is what
    // tells that none is in use.
    EXPECT_EQ(speller.dictIndex(), 0);
    EXPECT_TRUE(speller.currentDictionary().isEmpty());
    // Nothing is flagged before a dictionary is chosen.
    EXPECT_TRUE(speller.check(QStringLiteral("bonjpur")));
    EXPECT_TRUE(speller.suggestions(QStringLiteral("bonjpur")).isEmpty());
}

// ------------------------------------------------------------------- checking

struct WordCase {
    // Both strings are UTF-8. The dictionary has to be spelled as dictionaries() lists it, since
    // indexOf() looks for the exact name.
    const char* dictionary;
    const char* word;
    bool correct;
};

// Empty because TEST_P needs a class to carry the parameter. The Speller is made in the test, so
// each word starts with no dictionary selected.
class SpellerWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(SpellerWords, CheckedAgainstTheSelectedDictionary) {
    const WordCase& c = GetParam();
    Speller speller;
    REQUIRE_DICTIONARY(speller, c.dictionary);
    // Fatal on purpose: with no dictionary in use check() accepts any word, and the cases
    // expecting true would pass without having tested anything.
    ASSERT_TRUE(speller.selectDictionary(indexOf(speller, c.dictionary)));
    EXPECT_EQ(speller.check(QString::fromUtf8(c.word)), c.correct);
}

// "the" is wrong in French and right in English, which shows that the verdict follows the
// selection. "ecole" is wrong beside "école", so a missing accent counts as a mistake. Each case
// skips by itself when its dictionary is absent.
INSTANTIATE_TEST_SUITE_P(
    SpellerLanguages, SpellerWords,
    ::testing::Values(WordCase{"fr", "bonjour", true}, WordCase{"fr", "bonjpur", false},
                      // Accented words only pass when Aspell reads the text as UTF-8.
                      WordCase{"fr", "école", true}, WordCase{"fr", "déjà", true},
                      WordCase{"fr", "ecole", false}, WordCase{"fr", "the", false},
                      WordCase{"en", "hello", true}, WordCase{"en", "the", true},
                      WordCase{"en", "helo", false}, WordCase{"en", "maison", false}));

TEST(SpellerSelection, SelectingSetsIndexAndName) {
    Speller speller;
    REQUIRE_DICTIONARY(speller, "fr");
    const int fr = indexOf(speller, "fr");
    ASSERT_TRUE(speller.selectDictionary(fr));
    EXPECT_EQ(speller.dictIndex(), fr);
    // The index may well be 0, the value of a fresh object, so only the name proves that the
    // selection took place.
    EXPECT_EQ(speller.currentDictionary(), QStringLiteral("fr"));
}

TEST(SpellerSelection, SwitchingLanguageReplacesTheDictionary) {
    Speller speller;
    REQUIRE_DICTIONARY(speller, "fr");
    REQUIRE_DICTIONARY(speller, "en");
    ASSERT_TRUE(speller.selectDictionary(indexOf(speller, "fr")));
    EXPECT_FALSE(speller.check(QStringLiteral("the")));
    // Selected on the same object while French is in use. "the" must turn from wrong to right and
    // "maison" must be wrong, so French words may not linger.
    ASSERT_TRUE(speller.selectDictionary(indexOf(speller, "en")));
    EXPECT_EQ(speller.currentDictionary(), QStringLiteral("en"));
    EXPECT_TRUE(speller.check(QStringLiteral("the")));
    EXPECT_FALSE(speller.check(QStringLiteral("maison")));
}

TEST(SpellerSelection, OutOfRangeIndexKeepsThePreviousDictionary) {
    Speller speller;
    REQUIRE_DICTIONARY(speller, "fr");
    const int fr = indexOf(speller, "fr");
    ASSERT_TRUE(speller.selectDictionary(fr));
    // One below the range, the first position past it (a list of n entries ends at n - 1), and a
    // value far beyond.
    for (const int index : {-1, int(speller.dictionaries().size()), 1 << 30}) {
        EXPECT_FALSE(speller.selectDictionary(index)) << index;
        EXPECT_EQ(speller.dictIndex(), fr) << index;
        EXPECT_EQ(speller.currentDictionary(), QStringLiteral("fr")) << index;
        // Shows that the French dictionary still does the checking, and not merely that its index
        // and name were kept: without one the word would be accepted.
        EXPECT_FALSE(speller.check(QStringLiteral("bonjpur"))) << index;
    }
}

TEST(SpellerSelection, OutOfRangeIndexBeforeAnySelectionLeavesNoneInUse) {
    Speller speller;
    REQUIRE_DICTIONARY(speller, "fr");
    EXPECT_FALSE(speller.selectDictionary(-1));
    // The refused -1 is not stored; the object stays as it was when new.
    EXPECT_EQ(speller.dictIndex(), 0);
    EXPECT_TRUE(speller.currentDictionary().isEmpty());
    EXPECT_TRUE(speller.check(QStringLiteral("bonjpur")));
}

TEST(SpellerSelection, SpellersAreIndependentAndOutliveEachOther) {
    // Held by pointer so that the test can choose the moment of its destruction.
    auto french = std::make_unique<Speller>();
    REQUIRE_DICTIONARY(*french, "fr");
    REQUIRE_DICTIONARY(*french, "en");
    ASSERT_TRUE(french->selectDictionary(indexOf(*french, "fr")));
    {
        Speller english(QStringLiteral("libaspell.so.15"));
        ASSERT_TRUE(english.selectDictionary(indexOf(english, "en")));
        EXPECT_TRUE(english.check(QStringLiteral("the")));
        // Both objects are alive here and judge the same word differently, each by its own
        // dictionary.
        EXPECT_FALSE(french->check(QStringLiteral("the")));
    }
    // The English Speller has been destroyed by now, and the French one must still flag a mistake.
    EXPECT_FALSE(french->check(QStringLiteral("bonjpur")));
    french.reset();
    // The library stays usable for Spellers made after all others are gone.
    Speller later;
    ASSERT_TRUE(later.selectDictionary(indexOf(later, "fr")));
    EXPECT_TRUE(later.check(QStringLiteral("bonjour")));
}

// ---------------------------------------------------------------- suggestions

TEST(SpellerSuggestions, OffersTheIntendedWord) {
    Speller speller;
    REQUIRE_DICTIONARY(speller, "fr");
    ASSERT_TRUE(speller.selectDictionary(indexOf(speller, "fr")));
    const QStringList suggestions = speller.suggestions(QStringLiteral("bonjpur"));
    EXPECT_TRUE(suggestions.contains(QStringLiteral("bonjour")))
        << suggestions.join(u' ').toStdString();
    // With no maximum given, the list stops at ten.
    EXPECT_LE(suggestions.size(), 10);
}

TEST(SpellerSuggestions, AtMostMaxAndDecodedFromUtf8) {
    Speller speller;
    REQUIRE_DICTIONARY(speller, "fr");
    ASSERT_TRUE(speller.selectDictionary(indexOf(speller, "fr")));
    // Aspell has some thirty suggestions for "ecole", "école" among the first.
    const QStringList ten = speller.suggestions(QStringLiteral("ecole"));
    EXPECT_EQ(ten.size(), 10);
    EXPECT_TRUE(ten.contains(QStringLiteral("école"))) << ten.join(u' ').toStdString();
    // A smaller maximum gives the start of the same list, in the same order.
    EXPECT_EQ(speller.suggestions(QStringLiteral("ecole"), 3), ten.mid(0, 3));
    // Zero and negative maximums mean no suggestions, not an unlimited number.
    EXPECT_TRUE(speller.suggestions(QStringLiteral("ecole"), 0).isEmpty());
    EXPECT_TRUE(speller.suggestions(QStringLiteral("ecole"), -1).isEmpty());
}

// ------------------------------------------------------------- embedded NULs

TEST(SpellerEmbeddedNul, OnlyThePartBeforeTheNulIsChecked) {
    Speller speller;
    REQUIRE_DICTIONARY(speller, "fr");
    ASSERT_TRUE(speller.selectDictionary(indexOf(speller, "fr")));
    EXPECT_TRUE(speller.check(withNul("bonjour", "xqzv")));
    // A NUL at the end does not switch checking off: the seven letters before it are still judged.
    EXPECT_FALSE(speller.check(withNul("bonjpur", "")));
    // Nothing stands before the NUL, and an empty word counts as correct although a misspelling
    // follows.
    EXPECT_TRUE(speller.check(withNul("", "bonjpur")));
    EXPECT_TRUE(
        speller.suggestions(withNul("bonjpur", "xqzv")).contains(QStringLiteral("bonjour")));
    EXPECT_TRUE(speller.suggestions(withNul("", "bonjpur")).isEmpty());
}

// ---------------------------------------------------------- missing library

enum class Absence { MissingFile, NotALibrary, NotAspell };

class SpellerWithoutAspell : public ::testing::TestWithParam<Absence> {
protected:
    QString libraryPath() const {
        switch (GetParam()) {
        case Absence::MissingFile:
            return TestEnvironment::freshDir("speller-missing") + "/libaspell.so.15";
        case Absence::NotALibrary: {
            const QString path = TestEnvironment::freshDir("speller-garbage") + "/libaspell.so.15";
            QFile file(path);
            // ADD_FAILURE records the failure and goes on, as the fatal macros cannot be used in a
            // function that returns a value.
            if (!file.open(QIODevice::WriteOnly) || file.write("not a shared object\n") < 0) {
                ADD_FAILURE() << "cannot write " << path.toStdString();
            }
            // The file is closed by its destructor on leaving this block, so the text is written
            // out before Speller opens the path.
            return path;
        }
        case Absence::NotAspell:
            // Already loaded in every process, and has none of Aspell's functions.
            return QStringLiteral("libc.so.6");
        }
        return QString();
    }
};

TEST_P(SpellerWithoutAspell, SpellingIsOffAndNothingFails) {
    Speller speller(libraryPath());
    // The C library does open, so being loaded has to mean that Aspell's functions were found too.
    EXPECT_FALSE(speller.isLoaded());
    EXPECT_TRUE(speller.dictionaries().isEmpty());
    EXPECT_EQ(speller.dictIndex(), 0);
    // Even 0 is out of range when the list is empty.
    EXPECT_FALSE(speller.selectDictionary(0));
    EXPECT_EQ(speller.dictIndex(), 0);
    EXPECT_TRUE(speller.currentDictionary().isEmpty());
    EXPECT_TRUE(speller.check(QStringLiteral("bonjpur")));
    EXPECT_TRUE(speller.suggestions(QStringLiteral("bonjpur")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(SpellerLibraries, SpellerWithoutAspell,
                         ::testing::Values(Absence::MissingFile, Absence::NotALibrary,
                                           Absence::NotAspell),
                         [](const ::testing::TestParamInfo<Absence>& test) {
                             // Names the cases after their enumerator instead of a number.
                             // GoogleTest wants these names unique and made of letters, digits and
                             // underscores.
                             switch (test.param) {
                             case Absence::MissingFile:
                                 return std::string("MissingFile");
                             case Absence::NotALibrary:
                                 return std::string("NotALibrary");
                             case Absence::NotAspell:
                                 return std::string("NotAspell");
                             }
                             return std::string("Unknown");
                         });

TEST(SpellerLibrary, FailedPathDoesNotAffectTheDefaultLibrary) {
    // Lives until the end of the test, so the working Speller is made and used beside the failed
    // one.
    Speller missing(TestEnvironment::freshDir("speller-other") + "/libaspell.so.15");
    ASSERT_FALSE(missing.isLoaded());
    Speller speller;
    REQUIRE_DICTIONARY(speller, "fr");
    ASSERT_TRUE(speller.selectDictionary(indexOf(speller, "fr")));
    EXPECT_FALSE(speller.check(QStringLiteral("bonjpur")));
}

} // namespace
