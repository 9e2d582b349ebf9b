/*
 * Turns drags of local files over one widget into a path list and a signal. SetParentControl()
 * picks the widget to watch, saves its own drop setting, installs the event filter and enables
 * drops. The filter accepts suitable drags, and on a drop stores the paths and position before
 * emitting OnDrop. Letting go removes the filter and restores the saved setting.
 */
#include "TFilesDrop.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// The local paths of a drag whose URLs are all local files; empty for any
// other drag (text, a link from a browser, a mix of both).
QStringList localFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) {
        return paths;
    }
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty()) {
            // One URL that is not a local file discards the paths gathered so far, so a mixed drag
            // is refused whole.
            return {};
        }
        paths.append(path);
    }
    return paths;
}

} // namespace

TFilesDrop::TFilesDrop(QObject* owner) : QObject(owner) {}

TFilesDrop::~TFilesDrop() {
    DestroyControl();
    SetEnabled(false);
}

void TFilesDrop::SetEnabled(bool enable) {
    QWidget* watched = dropTarget();
    if (!control || !watched) {
        return;
    }
    enabled = enable;
    // Disabling restores the widget's own setting, so a control that took drops by itself goes on
    // doing so.
    watched->setAcceptDrops(enable || targetAcceptedDrops);
}

void TFilesDrop::SetParentControl(QWidget* newControl) {
    if (newControl == control) {
        return;
    }
    // Both calls work through control and target, so they must come before the pointers are
    // cleared.
    if (control) {
        DestroyControl();
        SetEnabled(false);
    }
    control = nullptr;
    target = nullptr;
    if (!newControl) {
        return;
    }
    control = newControl;
    InitControl();
    SetEnabled(true);
}

void TFilesDrop::InitControl() {
    auto* scrollArea = qobject_cast<QAbstractScrollArea*>(control.data());
    target = scrollArea ? scrollArea->viewport() : control.data();
    // Must be read before SetEnabled(true) changes it, or the original setting would be lost.
    targetAcceptedDrops = target->acceptDrops();
    target->installEventFilter(this);
}

void TFilesDrop::DestroyControl() {
    if (target) {
        target->removeEventFilter(this);
    }
}

QWidget* TFilesDrop::dropTarget() const {
    return target;
}

bool TFilesDrop::takeDrop(QDropEvent& event) const {
    // Copy is preferred: copy and move gives copy, link and move gives link, and move alone is
    // refused.
    if (event.possibleActions() & Qt::CopyAction) {
        event.setDropAction(Qt::CopyAction);
    } else if (event.possibleActions() & Qt::LinkAction) {
        event.setDropAction(Qt::LinkAction);
    } else {
        event.ignore();
        return false;
    }
    event.accept();
    return true;
}

bool TFilesDrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target || !enabled) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Drag enter and move events both derive from QDropEvent, so one cast serves both.
        auto& drag = static_cast<QDropEvent&>(*event);
        if (localFiles(drag.mimeData()).isEmpty()) {
            return false;
        }
        takeDrop(drag);
        return true;
    }
    case QEvent::Drop: {
        auto& drop = static_cast<QDropEvent&>(*event);
        if (localFiles(drop.mimeData()).isEmpty()) {
            return false;
        }
        if (takeDrop(drop)) {
            // The position is relative to the viewport for a scroll area, so it is converted to
            // the control's coordinates.
            DropFiles(*drop.mimeData(), target->mapTo(control, drop.position().toPoint()));
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void TFilesDrop::DropFiles(const QMimeData& data, QPoint point) {
    files = localFiles(&data);
    dropPoint = point;
    Q_EMIT OnDrop(this);
}
