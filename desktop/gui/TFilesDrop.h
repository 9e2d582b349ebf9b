#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QDropEvent;
class QMimeData;

// Makes one control accept files dragged from the desktop or a file manager.
// It watches the control's drag and drop events as an event filter (on the
// viewport for a scroll area, where Qt delivers them) and takes a drag whose
// URLs are all local files or folders; any other drag is left to the control
// itself, so the control's own drag and drop keeps working. A drop is always
// taken as a copy (a link when the source offers no copy), never as a move:
// accepting a move would have the file manager delete the user's file.
//
// After a drop, Files holds the full paths in the order the drag gave them and
// OnDrop is emitted with this object as the sender. The object is owned by its
// QObject parent; it holds the control through a guarded pointer, so either
// may be destroyed first. When it lets go of a control (another control, none,
// or its own destruction) the control accepts drops again exactly as it did
// before it was attached.
class TFilesDrop : public QObject {
    Q_OBJECT

public:
    explicit TFilesDrop(QObject* owner = nullptr);
    ~TFilesDrop() override;

    // Full paths of the last drop; empty before the first.
    const QStringList& Files() const { return files; }
    int FileCount() const { return int(files.size()); }
    // Where the last drop happened, in the drop control's coordinates; 0, 0
    // before the first.
    QPoint DropPoint() const { return dropPoint; }

    bool EnableDrop() const { return enabled; }
    // Whether the control accepts file drops. Without a control this does
    // nothing, and the flag keeps its value.
    void SetEnabled(bool enable);

    QWidget* DropControl() const { return control; }
    // Attaches to control and enables drops; the control attached before, if
    // any, is let go first. The control already attached: nothing. Null: lets
    // go of the current control and disables drops.
    void SetParentControl(QWidget* newControl);

Q_SIGNALS:
    // A drop has been read into Files and DropPoint.
    void OnDrop(TFilesDrop* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitControl();
    void DestroyControl();
    void DropFiles(const QMimeData& data, QPoint point);
    // The widget Qt sends the control's drag events to.
    QWidget* dropTarget() const;
    bool takeDrop(QDropEvent& event) const;

    QStringList files;
    QPoint dropPoint;
    bool enabled = false;
    QPointer<QWidget> control;
    // The widget watched (the control, or its viewport) and whether it
    // accepted drops before we came.
    QPointer<QWidget> target;
    bool targetAcceptedDrops = false;
};
