// The main window's layout record and settings: the geometry, the column
// widths, the folder pane's width and style, the language, and the layouts of
// the message windows and the address book, read when the window is built
// and written back when it goes.

#include "account/TervaneCore.h"
#include "account/gui/TLstConf.h"
#include "app/LayoutRecords.h"
#include "app/LayoutSettingNames.h"
#include "app/TDialMain.h"
#include "console/TConsole.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <algorithm>
#include <functional>

QList<int> TDialMain::readLayoutGroup(std::initializer_list<QString> names) const {
    QList<int> values;
    for (const QString& name : names) {
        const auto value = Registry.readInteger(name);
        if (!value) {
            break;
        }
        values.append(*value);
    }
    return values;
}

// Each group of values is read in its order and the first value that cannot
// be read ends that group: the values read before it apply, the rest keep
// their defaults. The groups stand apart, so that the address book keeps its
// layout even while no message window was ever closed.
void TDialMain::restoreLayout() {
    using namespace LayoutSettings;
    const QList<int> main =
        readLayoutGroup({Height, Left, Top, Width, LayoutSettings::Col0, LayoutSettings::Col1,
                         LayoutSettings::Col2, ListViewWidth, ListViewStyle});
    const std::function<void(int)> apply[] = {
        [this](int v) { resize(width(), v); },
        [this](int v) { move(v, y()); },
        [this](int v) { move(x(), v); },
        [this](int v) { resize(v, height()); },
        [this](int v) { Col0 = v; },
        [this](int v) { Col1 = v; },
        [this](int v) { Col2 = v; },
        [this](int v) {
            const int total = std::max(Splitter1->width(), width());
            Splitter1->setSizes({v, std::max(1, total - v)});
        },
        [this](int v) { setFolderPaneStyle(v); },
    };
    Col0 = Col1 = Col2 = 0;
    for (qsizetype i = 0; i < main.size(); ++i) {
        apply[i](main[i]);
    }
    const QList<int> r = readLayoutGroup({rHeight, rLeft, rTop, rWidth});
    if (r.size() == 4) {
        MessageWindowGeometry = {r[2], r[1], r[0], r[3], true};
    }
    const QList<int> a = readLayoutGroup(
        {aHeight, aLeft, aTop, aWidth, aCarnetWidth, aCol0, aPanel1Height, aPanel2Height});
    if (a.size() == 8) {
        AddressBookLayout = {a[2], a[1], a[0], a[3], a[4], a[5], a[6], a[7], true};
    }
}

void TDialMain::restoreLanguage() {
    if (const auto value = Registry.readBool(LayoutSettings::French)) {
        French = *value;
        return;
    }
    SettingsStore machine(SettingsStore::Scope::LocalMachine);
    if (machine.openKey(SettingsStore::ApplicationKey(), true)) {
        if (const auto value = machine.readBool(LayoutSettings::MachineFrench)) {
            French = *value;
        }
    }
    machine.closeKey();
}

// A stored position may lie on a screen that is no longer there.
void TDialMain::keepOnScreen() {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        return;
    }
    const QRect frame(pos(), size());
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        const QRect visible = screen->availableGeometry().intersected(frame);
        if (visible.width() >= 40 && visible.height() >= 40) {
            return;
        }
    }
    const QRect area = primary->availableGeometry();
    const QSize fitted = size().boundedTo(area.size());
    resize(fitted);
    move(area.left() + (area.width() - fitted.width()) / 2,
         area.top() + (area.height() - fitted.height()) / 2);
}

void TDialMain::writeLayout() {
    using namespace LayoutSettings;
    Registry.writeInteger(Height, height());
    Registry.writeInteger(Left, x());
    Registry.writeInteger(Top, y());
    Registry.writeInteger(Width, width());
    Registry.writeInteger(LayoutSettings::Col0, columnSetting(0));
    Registry.writeInteger(LayoutSettings::Col1, columnSetting(1));
    Registry.writeInteger(LayoutSettings::Col2, columnSetting(2));
    Registry.writeInteger(ListViewWidth, Splitter1->sizes().value(0, ListView1->width()));
    Registry.writeInteger(ListViewStyle, folderPaneStyle());
    Registry.writeInteger(ListSortColumn, SortColumn);
    Registry.writeBool(ListSortAscending, SortAscending);
}

int TDialMain::columnSetting(int column) const {
    if (MessageGrid) {
        return MessageGrid->columnWidth(column);
    }
    const int stored[] = {Col0, Col1, Col2};
    return stored[column];
}

// The layout records, the language and the recent accounts go back to the
// settings as the window goes.
void TDialMain::writeSettings() {
    if (Registry.openKey(SettingsStore::ApplicationKey(), true)) {
        writeLayout();
        History.reset();
        Registry.writeBool(LayoutSettings::French, French);
        if (MessageWindowGeometry.Known) {
            Registry.writeInteger(LayoutSettings::rHeight, MessageWindowGeometry.Height);
            Registry.writeInteger(LayoutSettings::rLeft, MessageWindowGeometry.Left);
            Registry.writeInteger(LayoutSettings::rTop, MessageWindowGeometry.Top);
            Registry.writeInteger(LayoutSettings::rWidth, MessageWindowGeometry.Width);
        }
        if (AddressBookLayout.Known) {
            Registry.writeInteger(LayoutSettings::aHeight, AddressBookLayout.Height);
            Registry.writeInteger(LayoutSettings::aLeft, AddressBookLayout.Left);
            Registry.writeInteger(LayoutSettings::aTop, AddressBookLayout.Top);
            Registry.writeInteger(LayoutSettings::aWidth, AddressBookLayout.Width);
            Registry.writeInteger(LayoutSettings::aCarnetWidth, AddressBookLayout.CarnetWidth);
            Registry.writeInteger(LayoutSettings::aCol0, AddressBookLayout.Col0);
            Registry.writeInteger(LayoutSettings::aPanel1Height, AddressBookLayout.Panel1Height);
            Registry.writeInteger(LayoutSettings::aPanel2Height, AddressBookLayout.Panel2Height);
        }
        if (!Registry.flush()) {
            // The window is going: the console is where the cause can still be read.
            ConsolePrintColor(Core.MainConsole, ConsoleRed, "réglages non enregistrés : %s\n",
                              qUtf8Printable(Registry.errorString()));
        }
        Registry.closeKey();
    }
}
