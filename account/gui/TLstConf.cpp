/*
 * Keeps the recent entries as actions of a menu, between the anchor and the next separator, with
 * no second list beside them. Loading and later additions both go through AddEntry, which inserts
 * just below the anchor, drops a duplicate and trims the oldest. The destructor walks the same
 * stretch of the menu to save it, so menu and anchor must still exist then.
 */
#include "account/gui/TLstConf.h"

#include "account/gui/HistorySettingNames.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace {

// A lone hyphen as text also ends the stretch, which is why AddEntry refuses it as an entry.
bool isEndOfHistory(const QAction* action) {
    return action->isSeparator() || action->text() == QLatin1String("-");
}

} // namespace

TLstConf::TLstConf(QMenu* historyMenu, QAction* historyAnchor, QWidget* parentWindow,
                   SettingsStore* settings, int maxEntries, ItemHandler itemHandler)
    : menu(historyMenu), anchor(historyAnchor), window(parentWindow), registry(settings),
      capacity(maxEntries), onItem(std::move(itemHandler)) {
    if (!registry) {
        return;
    }
    const auto stored = registry->readInteger(HistorySettings::Count);
    if (!stored) {
        return;
    }
    const int count = std::min(*stored, capacity);
    // Oldest first, since each AddEntry goes on top: a count of 3 reads 2, 1, 0, leaving entry 0
    // first and in the window title.
    for (int k = count - 1; k >= 0; --k) {
        AddEntry(registry->readString(EntryValueName(k)).value_or(QString()));
    }
}

TLstConf::~TLstConf() {
    if (!registry || !registry->isOpen()) {
        return;
    }
    const QList<QAction*> actions = menu->actions();
    int i = 0;
    for (qsizetype at = actions.indexOf(anchor) + 1; at < actions.size() && i < capacity; ++at) {
        if (isEndOfHistory(actions[at])) {
            break;
        }
        registry->writeString(EntryValueName(i), actions[at]->text());
        ++i;
    }
    registry->writeInteger(HistorySettings::Count, i);
}

QString TLstConf::EntryValueName(int index) {
    return HistorySettings::EntryPrefix + QString::number(index);
}

void TLstConf::AddEntry(const QString& text) {
    if (text.isEmpty() || text == QLatin1String("-")) {
        return;
    }
    SetWindowTitle(text);

    QList<QAction*> actions = menu->actions();
    const qsizetype anchorAt = actions.indexOf(anchor);
    QAction* before = anchorAt + 1 < actions.size() ? actions[anchorAt + 1] : nullptr;
    auto* item = new QAction(text, window);
    QObject::connect(item, &QAction::triggered, window,
                     [handler = onItem, item] { handler(item); });
    menu->insertAction(before, item);

    actions = menu->actions();
    qsizetype at = actions.indexOf(item) + 1;
    int i = 1;
    for (; at < actions.size(); ++at, ++i) {
        QAction* action = actions[at];
        if (isEndOfHistory(action)) {
            break;
        }
        // The older item with this text gives way to the new one; the list is then no longer than
        // before, so nothing is trimmed.
        if (action->text() == text) {
            menu->removeAction(action);
            delete action;
            return;
        }
    }
    // i counts the new item too: with a capacity of 4 and 4 older entries the walk stops at i = 5,
    // and the item before the separator goes.
    if (i > capacity && at < actions.size()) {
        QAction* oldest = actions[at - 1];
        menu->removeAction(oldest);
        delete oldest;
    }
}

std::optional<QString> TLstConf::MostRecentEntry() const {
    const QList<QAction*> actions = menu->actions();
    const qsizetype at = actions.indexOf(anchor) + 1;
    if (at >= actions.size() || isEndOfHistory(actions[at])) {
        return std::nullopt;
    }
    return actions[at]->text();
}

QStringList TLstConf::entries() const {
    QStringList result;
    const QList<QAction*> actions = menu->actions();
    for (qsizetype at = actions.indexOf(anchor) + 1; at < actions.size(); ++at) {
        if (isEndOfHistory(actions[at])) {
            break;
        }
        result.append(actions[at]->text());
    }
    return result;
}

void TLstConf::SetWindowTitle(const QString& text) {
    const QString title = window->windowTitle();
    // The title is kept up to its first hyphen: "Mail - A" becomes "Mail - B", and a plain "Mail"
    // becomes "Mail - B" as well.
    const qsizetype dash = title.indexOf(QLatin1Char('-'));
    const QString kept = dash >= 0 ? title.left(dash + 1) : title + QStringLiteral(" -");
    window->setWindowTitle(kept + QLatin1Char(' ') + text);
}
