#include "FontControls.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextCharFormat>
#include <QTextEdit>
#include <cmath>

namespace {

// The largest size word processors offer; anything above only makes Qt
// lay out glyphs larger than any page.
constexpr int largestSize = 1638;

// The item the combo's text is, or -1 when the user typed something else.
int selectedItem(const QComboBox& combo) {
    const int index = combo.currentIndex();
    return index >= 0 && combo.itemText(index) == combo.currentText() ? index : -1;
}

// Shows text in an editable combo: its item when there is one.
void showText(QComboBox& combo, const QString& text) {
    const int index = combo.findText(text, Qt::MatchFixedString);
    if (index >= 0) {
        combo.setCurrentIndex(index);
    } else {
        combo.setCurrentIndex(-1);
        combo.setEditText(text);
    }
}

void makeEditable(QComboBox& combo, const QString& accessibleName) {
    combo.setEditable(true);
    combo.setInsertPolicy(QComboBox::NoInsert);
    combo.setAccessibleName(accessibleName);
}

bool isEnter(const QEvent& event) {
    if (event.type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<const QKeyEvent&>(event).key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Leaving the combo for another control; not a popup opening or the user
// switching to another program.
bool isLeaving(const QEvent& event) {
    if (event.type() != QEvent::FocusOut) {
        return false;
    }
    const Qt::FocusReason reason = static_cast<const QFocusEvent&>(event).reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

bool typedInto(const QComboBox& combo) {
    return combo.lineEdit() && combo.lineEdit()->isModified();
}

void forgetTyping(QComboBox& combo) {
    if (combo.lineEdit()) {
        combo.lineEdit()->setModified(false);
    }
}

} // namespace

FontControls::FontControls(QTextEdit* textEditor, QComboBox* fonts, QComboBox* sizes,
                           QObject* parent)
    : QObject(parent), editor(textEditor), cmbFont(fonts), cmbFontSize(sizes),
      beep([] { QApplication::beep(); }) {
    if (!editor || !cmbFont || !cmbFontSize) {
        return;
    }
    makeEditable(*cmbFont, QStringLiteral("Police"));
    makeEditable(*cmbFontSize, QStringLiteral("Taille du texte"));
    cmbFont->addItems(QFontDatabase::families());
    wireControls();
    showCaretFormat();
}

void FontControls::setBeep(std::function<void()> beepHook) {
    beep = std::move(beepHook);
}

void FontControls::wireControls() {
    connect(cmbFont, &QComboBox::activated, this, [this] { cmbFontClick(); });
    connect(cmbFontSize, &QComboBox::activated, this, [this] { cmbFontSizeClick(); });
    connect(editor, &QTextEdit::currentCharFormatChanged, this, &FontControls::showFormat);
    // The combo has the focus and hands its keys to its line edit; the line
    // edit is watched too in case it ever gets them first.
    for (QComboBox* combo : {cmbFont.data(), cmbFontSize.data()}) {
        combo->installEventFilter(this);
        combo->lineEdit()->installEventFilter(this);
    }
}

bool FontControls::eventFilter(QObject* watched, QEvent* event) {
    // The casts go through each object's own type information: a combo (or
    // its line edit) being destroyed still sends events, and is then no
    // longer a combo, so nothing of a combo may be asked of it.
    QComboBox* combo = qobject_cast<QComboBox*>(watched);
    if (!combo) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            combo = qobject_cast<QComboBox*>(edit->parentWidget());
        }
    }
    if (!combo || (combo != cmbFont.data() && combo != cmbFontSize.data())) {
        return QObject::eventFilter(watched, event);
    }
    const bool font = combo == cmbFont.data();
    if (isEnter(*event)) {
        font ? cmbFontClick() : cmbFontSizeClick();
        return true;
    }
    // Leaving runs the handler only for what was typed: tabbing through the
    // combo must not flatten a selection of several fonts into one.
    if (watched == combo && isLeaving(*event) && !returningFocus && typedInto(*combo)) {
        font ? cmbFontClick() : cmbFontSizeClick();
    }
    return QObject::eventFilter(watched, event);
}

void FontControls::showCaretFormat() {
    if (editor) {
        showFormat(editor->currentCharFormat());
    }
}

void FontControls::showFormat(const QTextCharFormat& format) {
    if (!editor || !cmbFont || !cmbFontSize) {
        return;
    }
    const QFont font = format.font().resolve(editor->document()->defaultFont());
    // A size given in pixels (HTML's "px") has no point size of its own.
    qreal points = font.pointSizeF();
    if (points <= 0) {
        points = QFontInfo(font).pointSizeF();
    }
    const bool updating = FontUpdating;
    FontUpdating = true;
    showText(*cmbFont, font.family());
    setSizeFontName(font.family());
    showText(*cmbFontSize, QString::number(std::lround(points)));
    FontUpdating = updating;
}

void FontControls::setSizeFontName(const QString& family) {
    const bool updating = FontUpdating;
    FontUpdating = true;
    const QString shown = cmbFontSize->currentText();
    QList<int> sizes = QFontDatabase::pointSizes(family);
    if (sizes.isEmpty()) {
        sizes = QFontDatabase::standardSizes();
    }
    cmbFontSize->clear();
    for (const int size : sizes) {
        cmbFontSize->addItem(QString::number(size));
    }
    showText(*cmbFontSize, shown);
    FontUpdating = updating;
}

void FontControls::cmbFontClick() {
    if (!editor || !cmbFont || !cmbFontSize) {
        return;
    }
    const QString name = cmbFont->currentText().trimmed();
    if (FontUpdating) {
        return;
    }
    int index = selectedItem(*cmbFont);
    if (index < 0) {
        index = cmbFont->findText(name, Qt::MatchFixedString);
        if (index >= 0) {
            cmbFont->setCurrentIndex(index);
        }
    }
    setSizeFontName(index >= 0 ? cmbFont->itemText(index) : name);
    if (index < 0) {
        signalBadValue();
    } else {
        QTextCharFormat family;
        family.setFontFamilies({cmbFont->itemText(index)});
        editor->mergeCurrentCharFormat(family);
    }
    forgetTyping(*cmbFont);
    giveFocusToEditor();
}

void FontControls::cmbFontSizeClick() {
    if (!editor || !cmbFontSize || FontUpdating) {
        return;
    }
    bool number = false;
    const int size = cmbFontSize->currentText().trimmed().toInt(&number, 10);
    if (!number || size < 1 || size > largestSize) {
        signalBadValue();
    } else {
        QTextCharFormat points;
        points.setFontPointSize(size);
        editor->mergeCurrentCharFormat(points);
        // Its item, when it has one, so that Qt's own handling of the combo's
        // leaving finds nothing left to pick.
        showText(*cmbFontSize, QString::number(size));
    }
    forgetTyping(*cmbFontSize);
    giveFocusToEditor();
}

void FontControls::signalBadValue() {
    if (beep) {
        beep();
    }
}

void FontControls::giveFocusToEditor() {
    returningFocus = true;
    editor->setFocus(Qt::OtherFocusReason);
    returningFocus = false;
}
