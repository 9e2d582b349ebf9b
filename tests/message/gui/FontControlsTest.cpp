#include "message/gui/FontControls.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The editor and the two toolbar combos of a message window, shown and active
// so that focus moves as it does for the user.
class FontCombos : public ::testing::Test {
protected:
    QWidget window;
    QTextEdit* editor = new QTextEdit(&window);
    QComboBox* cmbFont = new QComboBox(&window);
    QComboBox* cmbFontSize = new QComboBox(&window);
    std::unique_ptr<FontControls> controls;
    int beeps = 0;
    // Two installed fonts, to switch between.
    QString first;
    QString second;

    void SetUp() override {
        const QStringList families = QFontDatabase::families();
        if (families.size() < 2) {
            GTEST_SKIP() << "fewer than two fonts are installed";
        }
        first = families.at(0);
        second = families.at(1);
        editor->setHtml(QStringLiteral("<p style=\"font-family:'%1'; font-size:10pt\">un "
                                       "deux</p><p style=\"font-family:'%2'; "
                                       "font-size:15pt\">trois</p>")
                            .arg(first, second));
        editor->document()->setModified(false);
        moveTo(1);
        cmbFontSize->move(0, 40);
        editor->move(0, 80);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        controls = std::make_unique<FontControls>(editor, cmbFont, cmbFontSize);
        controls->setBeep([this] { ++beeps; });
    }

    void moveTo(int position) {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(position);
        editor->setTextCursor(cursor);
    }

    void select(int from, int to) {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }

    QFont fontAt(int position) const {
        QTextCursor cursor(editor->document());
        cursor.setPosition(position + 1);
        return cursor.charFormat().font();
    }

    // What the user types into a combo, replacing its text.
    static void type(QComboBox* combo, const QString& text) {
        combo->setFocus();
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo, text);
    }
};

TEST_F(FontCombos, ListTheFontsAndTheirSizesAndNameThemselves) {
    EXPECT_TRUE(cmbFont->isEditable());
    EXPECT_TRUE(cmbFontSize->isEditable());
    EXPECT_EQ(cmbFont->accessibleName(), QStringLiteral("Police"));
    EXPECT_EQ(cmbFontSize->accessibleName(), QStringLiteral("Taille du texte"));
    EXPECT_EQ(cmbFont->count(), QFontDatabase::families().size());
    QList<int> sizes = QFontDatabase::pointSizes(first);
    if (sizes.isEmpty()) {
        sizes = QFontDatabase::standardSizes();
    }
    ASSERT_EQ(cmbFontSize->count(), sizes.size());
    EXPECT_EQ(cmbFontSize->itemText(0), QString::number(sizes.first()));
}

// A font that is not installed is still shown by its name.
TEST_F(FontCombos, ShowTheCaretsFontAndSize) {
    EXPECT_EQ(cmbFont->currentText(), first);
    EXPECT_EQ(cmbFontSize->currentText(), QStringLiteral("10"));
    moveTo(10);
    EXPECT_EQ(cmbFont->currentText(), second);
    EXPECT_EQ(cmbFontSize->currentText(), QStringLiteral("15"));

    editor->setHtml(QStringLiteral("<p style=\"font-family:'Arial'; font-size:10pt\">Bonjour</p>"));
    moveTo(3);
    controls->showCaretFormat();
    EXPECT_EQ(cmbFont->currentText(), QStringLiteral("Arial"));
    EXPECT_EQ(cmbFontSize->currentText(), QStringLiteral("10"));
    // Following the caret changes nothing in the message.
    EXPECT_FALSE(editor->document()->isUndoAvailable());
    EXPECT_EQ(beeps, 0);
}

TEST_F(FontCombos, PickingAFontAppliesItToTheSelection) {
    select(0, 2);
    const int index = cmbFont->findText(second);
    cmbFont->setCurrentIndex(index);
    Q_EMIT cmbFont->activated(index);
    EXPECT_EQ(fontAt(0).family(), second);
    EXPECT_EQ(fontAt(3).family(), first);
    EXPECT_TRUE(editor->hasFocus());
}

struct TypedFont {
    const char* how; // "enter" or "leave"
    bool installed;
    bool lowerCase;
};

class FontCombosTyped : public FontCombos, public ::testing::WithParamInterface<TypedFont> {};

TEST_P(FontCombosTyped, TypedNameIsAppliedOrBeeps) {
    const TypedFont& c = GetParam();
    select(0, 2);
    QString name = c.installed ? second : QStringLiteral("Police Inexistante");
    type(cmbFont, c.lowerCase ? name.toLower() : name);
    if (QString::fromUtf8(c.how) == QStringLiteral("enter")) {
        QTest::keyClick(cmbFont, Qt::Key_Return);
    } else {
        editor->setFocus(Qt::TabFocusReason);
    }
    EXPECT_EQ(fontAt(0).family(), c.installed ? second : first);
    EXPECT_EQ(beeps, c.installed ? 0 : 1);
    EXPECT_EQ(cmbFont->count(), QFontDatabase::families().size());
    EXPECT_TRUE(editor->hasFocus());
    if (c.installed) {
        EXPECT_EQ(cmbFont->currentText(), second);
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontCombosTyped,
                         ::testing::Values(TypedFont{"enter", true, false},
                                           TypedFont{"enter", true, true},
                                           TypedFont{"leave", true, false},
                                           TypedFont{"enter", false, false},
                                           TypedFont{"leave", false, false}));

struct TypedSize {
    const char* text;
    const char* how;
    int applied; // 0: a beep and nothing applied
};

class FontCombosSize : public FontCombos, public ::testing::WithParamInterface<TypedSize> {};

TEST_P(FontCombosSize, TypedSizeIsAppliedOrBeeps) {
    const TypedSize& c = GetParam();
    select(0, 2);
    type(cmbFontSize, QString::fromUtf8(c.text));
    if (QString::fromUtf8(c.how) == QStringLiteral("enter")) {
        QTest::keyClick(cmbFontSize, Qt::Key_Enter);
    } else {
        editor->setFocus(Qt::MouseFocusReason);
    }
    EXPECT_EQ(fontAt(0).pointSize(), c.applied ? c.applied : 10) << c.text;
    EXPECT_EQ(fontAt(3).pointSize(), 10) << c.text;
    EXPECT_EQ(beeps, c.applied ? 0 : 1) << c.text;
    EXPECT_TRUE(editor->hasFocus()) << c.text;
    // Applied once: one undo takes it back.
    editor->document()->undo();
    EXPECT_EQ(fontAt(0).pointSize(), 10) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FontCombosSize,
    ::testing::Values(TypedSize{"14", "leave", 14}, TypedSize{"14", "enter", 14},
                      TypedSize{"72", "enter", 72}, TypedSize{"abc", "leave", 0},
                      TypedSize{"abc", "enter", 0}, TypedSize{"14.5", "enter", 0},
                      TypedSize{"0", "enter", 0}, TypedSize{"-3", "enter", 0},
                      TypedSize{"99999", "enter", 0}));

// Without a selection the size goes to the typing position: what is typed
// next takes it, the text around does not.
TEST_F(FontCombos, SizeWithoutSelectionAppliesToWhatIsTypedNext) {
    moveTo(2);
    type(cmbFontSize, QStringLiteral("20"));
    QTest::keyClick(cmbFontSize, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("X"));
    EXPECT_EQ(fontAt(2).pointSize(), 20);
    EXPECT_EQ(fontAt(1).pointSize(), 10);
    EXPECT_EQ(fontAt(4).pointSize(), 10);
}

// Passing through a combo without typing changes nothing: a selection of
// several fonts keeps them.
TEST_F(FontCombos, LeavingWithoutTypingAppliesNothing) {
    select(0, 10);
    cmbFont->setFocus();
    cmbFontSize->setFocus(Qt::TabFocusReason);
    editor->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(fontAt(0).family(), first);
    EXPECT_EQ(fontAt(8).family(), second);
    EXPECT_EQ(fontAt(8).pointSize(), 15);
    EXPECT_FALSE(editor->document()->isUndoAvailable());
    EXPECT_EQ(beeps, 0);
}

// A reply quotes HTML whose sizes are in pixels; a size picked for it must
// still take.
TEST_F(FontCombos, SizeReplacesAPixelSize) {
    editor->setHtml(QStringLiteral("<p style=\"font-size:13px\">citation</p>"));
    select(0, 8);
    controls->showCaretFormat();
    EXPECT_GT(cmbFontSize->currentText().toInt(), 0);
    type(cmbFontSize, QStringLiteral("18"));
    QTest::keyClick(cmbFontSize, Qt::Key_Return);
    EXPECT_EQ(fontAt(0).pointSize(), 18);
    EXPECT_EQ(fontAt(6).pointSize(), 18);
}

} // namespace

namespace {

// A window destroys its combos while the controls still watch them (focus
// leaves a combo as it goes): the controls must not treat what is left of it
// as a combo. The sanitizer build catches a wrong cast here.
TEST_F(FontCombos, CombosDestroyedWhileWatchedAreLeftAlone) {
    cmbFontSize->setFocus();
    type(cmbFontSize, QStringLiteral("12"));
    delete cmbFontSize;
    delete cmbFont;
    EXPECT_EQ(beeps, 0);
}

} // namespace
