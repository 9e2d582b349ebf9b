/*
 * Turns mouse and paste events into link clicks and document pictures. A press notes the link
 * under the pointer and the release reports it if the pointer is still on that link, while moves
 * only update the pointer's shape. All three ask opensLinks first, so the hand appears just where
 * a click would open. Image data is encoded, given to the document, then shown by the name the
 * document returned.
 */
#include "message/gui/MessageEditor.h"

#include "message/gui/MessageDocument.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextImageFormat>

MessageEditor::MessageEditor(QWidget* parent)
    : QTextEdit(parent), messageDoc(new MessageDocument(this)) {
    setDocument(messageDoc);
    // Without tracking, moves arrive only while a button is held, and the pointer would not change
    // over a link.
    setMouseTracking(true);
}

MessageEditor::~MessageEditor() = default;

QString MessageEditor::linkAt(const QPoint& viewportPosition) const {
    return anchorAt(viewportPosition);
}

bool MessageEditor::opensLinks(Qt::KeyboardModifiers modifiers) const {
    return isReadOnly() || modifiers.testFlag(Qt::ControlModifier);
}

void MessageEditor::mousePressEvent(QMouseEvent* event) {
    // Any press that cannot open a link empties pressedLink, so no older target waits for the
    // release.
    pressedLink = event->button() == Qt::LeftButton && opensLinks(event->modifiers())
                      ? linkAt(event->position().toPoint())
                      : QString();
    QTextEdit::mousePressEvent(event);
}

void MessageEditor::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || pressedLink.isEmpty()) {
        return;
    }
    const QString link = linkAt(event->position().toPoint());
    // Emptied before the signal goes out, so one press reports at most one click.
    const QString pressed = std::exchange(pressedLink, QString());
    if (link == pressed && opensLinks(event->modifiers())) {
        Q_EMIT linkClicked(link);
    }
}

void MessageEditor::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    const bool overLink =
        opensLinks(event->modifiers()) && !linkAt(event->position().toPoint()).isEmpty();
    viewport()->setCursor(overLink ? Qt::PointingHandCursor
                                   : (isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor));
}

bool MessageEditor::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasImage() || QTextEdit::canInsertFromMimeData(source);
}

void MessageEditor::insertFromMimeData(const QMimeData* source) {
    // HTML wins over an image offered with it, as its text would otherwise be lost.
    if (!source->hasImage() || source->hasHtml()) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    // Image data of the clipboard has no file of its own: it goes into the
    // document as PNG bytes, like an inserted picture.
    const QImage image = qvariant_cast<QImage>(source->imageData());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        return;
    }
    const QString name = messageDoc->addPicture(PictureData{bytes, QStringLiteral("image/png")});
    if (name.isEmpty()) {
        return;
    }
    QTextImageFormat format;
    format.setName(name);
    textCursor().insertImage(format);
}
