/*
 * Checks how a TFilesDrop turns drags over a control into a list of local paths, a drop point and
 * an OnDrop signal. The helpers build the drag's data and send the enter and drop events straight
 * to a widget, returning whether they were accepted and with which action. The fixture attaches
 * the object to a panel through SetParentControl, and the tests then look at its file list, at the
 * signal count and at the control's own acceptDrops flag. They also cover changing controls,
 * disabling, and either side being destroyed first.
 */
#include "desktop/gui/TFilesDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Drags as the desktop delivers them: a list of URLs in the drag's data.
std::unique_ptr<QMimeData> urlData(const QStringList& urls) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& url : urls) {
        list.append(QUrl(url));
    }
    data->setUrls(list);
    return data;
}

// Takes plain paths, so accents and spaces need no URL escaping; urlData above takes whole URLs
// and can therefore carry other schemes.
std::unique_ptr<QMimeData> fileData(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& path : paths) {
        list.append(QUrl::fromLocalFile(path));
    }
    data->setUrls(list);
    return data;
}

struct DragOutcome {
    bool accepted;
    Qt::DropAction action;
};

// sendEvent returns only once the event has been handled, so the event can live on the stack and
// its result can be read at once.
DragOutcome dragEnter(QWidget* widget, const QMimeData& data,
                      Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    QDragEnterEvent event(QPoint(5, 5), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
    return {event.isAccepted(), event.dropAction()};
}

// A whole drag: Qt delivers a drop only to a widget that took the drag's entry.
DragOutcome drop(QWidget* widget, const QMimeData& data, QPoint at = QPoint(7, 9),
                 Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    // The result is not needed here: if the entry is refused, the drop does not reach the widget
    // and the outcome below reports it as not accepted.
    dragEnter(widget, data, actions);
    QDropEvent event(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
    return {event.isAccepted(), event.dropAction()};
}

class FilesDrop : public ::testing::Test {
protected:
    QWidget window;
    // The panel and the TFilesDrop are children of the window, which deletes them. A test may
    // still delete one earlier, as a QObject leaves its parent when destroyed.
    QWidget* panel = new QWidget(&window);
    TFilesDrop* filesDrop = new TFilesDrop(&window);
    QSignalSpy drops{filesDrop, &TFilesDrop::OnDrop};
};

TEST_F(FilesDrop, NewObjectIsUnattachedAndEmpty) {
    EXPECT_TRUE(filesDrop->Files().isEmpty());
    EXPECT_EQ(filesDrop->FileCount(), 0);
    EXPECT_EQ(filesDrop->DropPoint(), QPoint(0, 0));
    EXPECT_EQ(filesDrop->DropControl(), nullptr);
    EXPECT_FALSE(filesDrop->EnableDrop());
    // Without a control, enabling is not even remembered.
    filesDrop->SetEnabled(true);
    EXPECT_FALSE(filesDrop->EnableDrop());
}

TEST_F(FilesDrop, AttachingEnablesTheControl) {
    filesDrop->SetParentControl(panel);
    EXPECT_EQ(filesDrop->DropControl(), panel);
    EXPECT_TRUE(filesDrop->EnableDrop());
    EXPECT_TRUE(panel->acceptDrops());
}

// Folders, long paths and paths of any characters all come through whole, in
// the drag's order.
TEST_F(FilesDrop, DropListsEveryPathInOrderAndRaisesOnDrop) {
    filesDrop->SetParentControl(panel);
    // The last path is 5 + 200 + 1 + 150 + 4 = 360 characters long. The test creates none of these
    // files: only the paths in the drag matter.
    const QStringList paths = {
        QStringLiteral("/home/léa/Documents/devis été.pdf"),
        QStringLiteral("/home/léa/Images"),
        "/tmp/" + QString(200, u'a') + "/" + QString(150, u'b') + ".txt",
    };
    const auto data = fileData(paths);
    EXPECT_TRUE(dragEnter(panel, *data).accepted);
    const DragOutcome outcome = drop(panel, *data, QPoint(12, 34));
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(filesDrop->Files(), paths);
    EXPECT_EQ(filesDrop->FileCount(), 3);
    EXPECT_EQ(filesDrop->DropPoint(), QPoint(12, 34));
    // One signal for the whole drop, not one for each of the three files.
    ASSERT_EQ(drops.count(), 1);
    EXPECT_EQ(drops.at(0).at(0).value<TFilesDrop*>(), filesDrop);
}

// A file manager proposes a move when Shift is held; taking it would delete
// the user's file once attached.
TEST_F(FilesDrop, DropIsTakenAsACopyNeverAMove) {
    filesDrop->SetParentControl(panel);
    const auto data = fileData({QStringLiteral("/tmp/a.txt")});
    struct Case {
        Qt::DropActions offered;
        bool accepted;
        Qt::DropAction taken;
    };
    // Copy is taken whenever it is offered, link when copy is not, and a drag that offers only a
    // move is refused.
    const Case cases[] = {
        {Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, true, Qt::CopyAction},
        {Qt::MoveAction | Qt::LinkAction, true, Qt::LinkAction},
        {Qt::MoveAction, false, Qt::IgnoreAction},
    };
    for (const Case& c : cases) {
        const DragOutcome entered = dragEnter(panel, *data, c.offered);
        const DragOutcome dropped = drop(panel, *data, QPoint(1, 1), c.offered);
        EXPECT_EQ(entered.accepted, c.accepted) << int(c.offered);
        EXPECT_EQ(dropped.accepted, c.accepted) << int(c.offered);
        // The action means something only for an accepted drag, so the refused case skips it.
        if (c.accepted) {
            EXPECT_EQ(entered.action, c.taken) << int(c.offered);
            EXPECT_EQ(dropped.action, c.taken) << int(c.offered);
        }
    }
    // Two of the three cases are accepted, with one drop each. Entering alone raises no signal.
    EXPECT_EQ(drops.count(), 2);
}

TEST_F(FilesDrop, DragsThatAreNotAllLocalFilesAreRefused) {
    filesDrop->SetParentControl(panel);
    // A good drop comes first, so that the end of the test can show that refused drags leave the
    // earlier list alone.
    const auto first = fileData({QStringLiteral("/tmp/first.txt")});
    drop(panel, *first);
    ASSERT_EQ(drops.count(), 1);

    // The last entry mixes a local file with a web address: one URL that is not a local file
    // refuses the whole drag.
    const QStringList refused[] = {
        {QStringLiteral("https://exemple.fr/image.png")},
        {QStringLiteral("ftp://exemple.fr/a.txt")},
        {QStringLiteral("file:///tmp/b.txt"), QStringLiteral("http://exemple.fr/")},
    };
    for (const QStringList& urls : refused) {
        const auto data = urlData(urls);
        EXPECT_FALSE(dragEnter(panel, *data).accepted) << urls.join(u' ').toStdString();
        EXPECT_FALSE(drop(panel, *data).accepted) << urls.join(u' ').toStdString();
    }
    // Text that looks like a path is not a URL list and does not count as a file.
    QMimeData text;
    text.setText(QStringLiteral("/tmp/b.txt"));
    EXPECT_FALSE(dragEnter(panel, text).accepted);
    EXPECT_FALSE(drop(panel, text).accepted);

    EXPECT_EQ(drops.count(), 1);
    EXPECT_EQ(filesDrop->Files(), QStringList{QStringLiteral("/tmp/first.txt")});
}

TEST_F(FilesDrop, SecondDropReplacesTheFirst) {
    filesDrop->SetParentControl(panel);
    // The temporary drag data lives until the end of the statement, which is after both events
    // have been handled.
    drop(panel, *fileData({QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")}));
    drop(panel, *fileData({QStringLiteral("/tmp/c")}));
    EXPECT_EQ(filesDrop->Files(), QStringList{QStringLiteral("/tmp/c")});
    EXPECT_EQ(filesDrop->FileCount(), 1);
}

TEST(FilesDropWithoutHandler, DropIsReadAnyway) {
    QWidget panel;
    TFilesDrop filesDrop;
    filesDrop.SetParentControl(&panel);
    // Nothing is connected to OnDrop here, yet the paths are still read and kept.
    EXPECT_TRUE(drop(&panel, *fileData({QStringLiteral("/tmp/a")})).accepted);
    EXPECT_EQ(filesDrop.Files(), QStringList{QStringLiteral("/tmp/a")});
}

TEST_F(FilesDrop, DisablingRefusesDropsAndEnablingRestores) {
    filesDrop->SetParentControl(panel);
    const auto data = fileData({QStringLiteral("/tmp/a")});
    filesDrop->SetEnabled(false);
    EXPECT_FALSE(filesDrop->EnableDrop());
    EXPECT_FALSE(panel->acceptDrops());
    EXPECT_FALSE(dragEnter(panel, *data).accepted);
    EXPECT_FALSE(drop(panel, *data).accepted);
    EXPECT_EQ(drops.count(), 0);

    filesDrop->SetEnabled(true);
    EXPECT_TRUE(panel->acceptDrops());
    EXPECT_TRUE(drop(panel, *data).accepted);
    EXPECT_EQ(drops.count(), 1);
}

TEST_F(FilesDrop, SameControlTwiceHooksOnce) {
    filesDrop->SetParentControl(panel);
    // A second hook on the same control would show up as a second signal for the one drop.
    filesDrop->SetParentControl(panel);
    drop(panel, *fileData({QStringLiteral("/tmp/a")}));
    EXPECT_EQ(drops.count(), 1);
}

// Letting go of a control leaves it as it was: its own drops, if it took any,
// still work, and ours no longer happen.
TEST_F(FilesDrop, LettingGoRestoresTheControl) {
    QWidget* ownDrops = new QWidget(&window);
    ownDrops->setAcceptDrops(true);
    filesDrop->SetParentControl(ownDrops);
    // Disabling puts back the flag the control had before it was attached, here true, and does not
    // simply clear it.
    filesDrop->SetEnabled(false);
    EXPECT_TRUE(ownDrops->acceptDrops());

    // Attaching to a new control enables it, although the object had been disabled on the previous
    // one.
    filesDrop->SetParentControl(panel);
    EXPECT_TRUE(ownDrops->acceptDrops());
    EXPECT_TRUE(panel->acceptDrops());
    // The old control still accepts drags on its own account, but they no longer reach this
    // object.
    drop(ownDrops, *fileData({QStringLiteral("/tmp/a")}));
    EXPECT_EQ(drops.count(), 0);

    filesDrop->SetParentControl(nullptr);
    EXPECT_EQ(filesDrop->DropControl(), nullptr);
    EXPECT_FALSE(filesDrop->EnableDrop());
    EXPECT_FALSE(panel->acceptDrops());
    drop(panel, *fileData({QStringLiteral("/tmp/a")}));
    EXPECT_EQ(drops.count(), 0);

    filesDrop->SetParentControl(panel);
    // Deleting the object while attached must also restore the panel. The drop that follows would
    // reach a dead object if the hook were still in place.
    delete filesDrop;
    EXPECT_FALSE(panel->acceptDrops());
    drop(panel, *fileData({QStringLiteral("/tmp/a")}));
}

// The message window's attachment list is a scroll area: Qt delivers its drags
// to the viewport, and the drop point is given in the list's coordinates.
TEST_F(FilesDrop, ScrollAreaTakesDropsOnItsViewport) {
    auto* list = new QListWidget(&window);
    // The frame shifts the viewport inside the list, so the two coordinate systems differ and the
    // last check can tell them apart.
    list->setFrameStyle(QFrame::Box);
    list->setLineWidth(3);
    list->resize(200, 100);
    filesDrop->SetParentControl(list);
    EXPECT_TRUE(list->viewport()->acceptDrops());
    EXPECT_TRUE(
        drop(list->viewport(), *fileData({QStringLiteral("/tmp/a")}), QPoint(10, 10)).accepted);
    ASSERT_EQ(drops.count(), 1);
    EXPECT_EQ(filesDrop->DropPoint(), list->viewport()->mapTo(list, QPoint(10, 10)));
    EXPECT_NE(filesDrop->DropPoint(), QPoint(10, 10));
}

TEST(FilesDropLifetime, ControlDestroyedFirst) {
    TFilesDrop filesDrop;
    {
        QWidget panel;
        // The panel dies at the end of this block while still attached, so the object has to
        // forget it.
        filesDrop.SetParentControl(&panel);
    }
    EXPECT_EQ(filesDrop.DropControl(), nullptr);
    // There is no control left to act on; this must do nothing, and the object must still accept a
    // new control afterwards.
    filesDrop.SetEnabled(false);
    QWidget other;
    filesDrop.SetParentControl(&other);
    EXPECT_TRUE(drop(&other, *fileData({QStringLiteral("/tmp/a")})).accepted);
    EXPECT_EQ(filesDrop.FileCount(), 1);
}

} // namespace
