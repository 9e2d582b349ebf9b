#pragma once

#include <QString>
#include <QTextEdit>

class MessageDocument;
class QMimeData;

// The message window's rich-text editor (RichViewEdit1): a QTextEdit on a
// MessageDocument of its own, which decides where every picture comes from.
// A click on a link reports its target (linkClicked): a plain click in a
// read-only editor, a click with Ctrl held while editing, so that placing
// the caret in a link never opens it. A picture pasted or dropped as image
// data becomes a picture of the document; pasted HTML keeps its pictures'
// sources, which the document answers by its own rules.
class MessageEditor : public QTextEdit {
    Q_OBJECT

public:
    explicit MessageEditor(QWidget* parent = nullptr);
    ~MessageEditor() override;

    MessageDocument* messageDocument() const { return messageDoc; }

    // The link target at a point of the viewport; empty when none.
    QString linkAt(const QPoint& viewportPosition) const;

Q_SIGNALS:
    void linkClicked(const QString& target);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    bool opensLinks(Qt::KeyboardModifiers modifiers) const;

    MessageDocument* messageDoc;
    // The link under the button when it went down: a release opens it only
    // when it is over the same link (a drag that selects text opens nothing).
    QString pressedLink;
};
