#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QComboBox;
class QTextCharFormat;
class QTextEdit;

// The font name and font size combos of the message window's toolbar
// (cmbFont, cmbFontSize). They follow the format at the editor's caret and
// apply a choice to the editor's selection, or to the typing position when
// nothing is selected: on picking an item, on Enter (which the combo
// swallows) and on leaving the combo. A name that matches no installed font,
// or a size that is not a whole number of points from 1 to 1638, beeps and
// changes nothing.
//
// On construction it makes both combos editable, lists the installed fonts in
// cmbFont and the sizes of the caret's font in cmbFontSize, names them for
// accessibility ("Police", "Taille du texte"), wires them and shows the
// caret's format. The editor and the combos are not owned; the window owns
// this object (as its QObject parent or otherwise).
class FontControls : public QObject {
    Q_OBJECT

public:
    FontControls(QTextEdit* editor, QComboBox* fonts, QComboBox* sizes, QObject* parent = nullptr);

    // Shows the font name and size of the caret's format in the combos (done
    // on construction and whenever the caret's format changes; the window
    // calls it again after loading a message).
    void showCaretFormat();

    // The user chose a font name / a size: applied to the editor, the focus
    // goes back to the editor. Nothing while the combos are being set.
    void cmbFontClick();
    void cmbFontSizeClick();

    // What a bad value does; QApplication::beep until a test replaces it, and
    // nothing when given an empty function.
    void setBeep(std::function<void()> beepHook);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wireControls();
    void showFormat(const QTextCharFormat& format);
    // cmbFontSize's font name: its items become that font's sizes.
    void setSizeFontName(const QString& family);
    void signalBadValue();
    void giveFocusToEditor();

    QPointer<QTextEdit> editor;
    QPointer<QComboBox> cmbFont;
    QPointer<QComboBox> cmbFontSize;
    std::function<void()> beep;
    // True while code sets the combos, so that their handlers do not act.
    bool FontUpdating = false;
    // True while a handler hands the focus back to the editor, so that the
    // combo's leaving does not run the handler a second time.
    bool returningFocus = false;
};
