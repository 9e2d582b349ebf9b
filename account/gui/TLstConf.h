#pragma once

#include <QString>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;
class SettingsStore;

// The recent-accounts history: up to `capacity` account references, most
// recent first, shown as the items of the account menu that follow the anchor
// item, up to the next separator. The menu items are the only copy of the
// list while the program runs; it is read from the settings store when built
// and written back when destroyed. It also puts the account's name in the
// main window's title.
class TLstConf {
public:
    using ItemHandler = std::function<void(QAction*)>;

    // Loads the stored history; any error ends the load silently with the
    // entries read so far. The store must stay open-able for the destructor.
    TLstConf(QMenu* menu, QAction* anchor, QWidget* window, SettingsStore* registry, int capacity,
             ItemHandler onItem);
    // Writes the entries and their count to the store's open key.
    ~TLstConf();
    TLstConf(const TLstConf&) = delete;
    TLstConf& operator=(const TLstConf&) = delete;

    void AddEntry(const QString& text);
    std::optional<QString> MostRecentEntry() const;
    void SetWindowTitle(const QString& text);
    QStringList entries() const;

    static QString EntryValueName(int index);

private:
    QMenu* menu;
    QAction* anchor;
    QWidget* window;
    SettingsStore* registry;
    int capacity;
    ItemHandler onItem;
};
