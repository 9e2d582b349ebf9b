/*
 * Exercises the list of recently opened accounts kept in a menu, in the window's title and in the
 * settings store. Each test builds a TLstConf over the fixture's menu, window and store, then
 * looks at its entries and at what it left in those three. The menu itself holds the list:
 * removing an item from it removes the entry. The stored count, not the stored names, decides how
 * much is read back.
 */
#include "account/gui/TLstConf.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A "Compte" menu as the main window has it: commands, the anchor, the
// history items, the closing separator and "Quitter".
class HistoryTest : public ::testing::Test {
protected:
    // Empty the store before it is opened, so that no history from an earlier test is read.
    void SetUp() override {
        QSettings settings(QStringLiteral("Brenix"), QStringLiteral("Tervane"));
        settings.clear();
        settings.sync();
        window.setWindowTitle(QStringLiteral("Tervane"));
        menu.addAction(QStringLiteral("&Nouveau"));
        // History items go between this separator and the next one, newest first.
        anchor = menu.addSeparator();
        menu.addSeparator();
        menu.addAction(QStringLiteral("&Quitter"));
        ASSERT_TRUE(registry.openKey(SettingsStore::ApplicationKey(), true));
    }

    // The count is passed separately from the names so that a test can make the two disagree.
    void storeEntries(int count, const QStringList& entries) {
        registry.writeInteger(QStringLiteral("TailleHistorique"), count);
        for (int i = 0; i < entries.size(); ++i) {
            registry.writeString(TLstConf::EntryValueName(i), entries[i]);
        }
    }

    // Builds a history with room for 8 entries. It works on the fixture's own menu and store, so a
    // second load() sees what the first one left there.
    std::unique_ptr<TLstConf> load() {
        return std::make_unique<TLstConf>(&menu, anchor, &window, &registry, 8,
                                          [this](QAction* item) { clicked.append(item->text()); });
    }

    QWidget window;
    QMenu menu;
    QAction* anchor = nullptr;
    SettingsStore registry;
    QStringList clicked;
};

TEST_F(HistoryTest, LoadsAtMostTheCapacityWithoutDuplicates) {
    QStringList twelve;
    for (int i = 0; i < 12; ++i) {
        twelve.append(QStringLiteral("compte%1").arg(i));
    }
    // Slots 0 to 7 are read and slot 4 repeats compte1, so seven entries remain: compte8 is not
    // fetched to fill the gap.
    twelve[4] = twelve[1];
    storeEntries(12, twelve);
    auto history = load();
    EXPECT_EQ(history->entries(), QStringList({"compte0", "compte1", "compte2", "compte3",
                                               "compte5", "compte6", "compte7"}));
    EXPECT_EQ(history->MostRecentEntry().value_or(""), "compte0");
    EXPECT_EQ(window.windowTitle(), "Tervane - compte0");
}

TEST_F(HistoryTest, MissingOrNonNumericCountGivesAnEmptyHistory) {
    // A name without a count is not read, even though its slot is valid.
    registry.writeString(QStringLiteral("Emplacement0"), QStringLiteral("a"));
    EXPECT_FALSE(load()->MostRecentEntry().has_value());
    registry.writeString(QStringLiteral("TailleHistorique"), QStringLiteral("beaucoup"));
    auto history = load();
    EXPECT_FALSE(history->MostRecentEntry().has_value());
    EXPECT_TRUE(history->entries().isEmpty());
    EXPECT_EQ(window.windowTitle(), "Tervane");
}

TEST_F(HistoryTest, AddingMovesToTheTopAndTheNinthPushesOutTheOldest) {
    // Added from "h" to "a", so the last one added stands first.
    auto history = load();
    for (const char* name : {"h", "g", "f", "e", "d", "c", "b", "a"}) {
        history->AddEntry(QString::fromLatin1(name));
    }
    EXPECT_EQ(history->entries(), QStringList({"a", "b", "c", "d", "e", "f", "g", "h"}));
    // A known name moves up without changing the length. The new name after it is the ninth, and
    // "h" drops off the end.
    history->AddEntry("c");
    EXPECT_EQ(history->entries(), QStringList({"c", "a", "b", "d", "e", "f", "g", "h"}));
    history->AddEntry("nouveau");
    EXPECT_EQ(history->entries(), QStringList({"nouveau", "c", "a", "b", "d", "e", "f", "g"}));
    // Names are compared with case, so "C" is a new entry beside "c". The empty name and "-" that
    // follow are ignored.
    history->AddEntry("C");
    EXPECT_EQ(history->entries().mid(0, 3), QStringList({"C", "nouveau", "c"}));
    history->AddEntry("");
    history->AddEntry("-");
    EXPECT_EQ(history->entries().first(), "C");
}

TEST_F(HistoryTest, ItemsCallTheHandlerWithThemselves) {
    auto history = load();
    history->AddEntry("jean");
    const QList<QAction*> actions = menu.actions();
    // The action right after the anchor is the newest entry.
    actions[actions.indexOf(anchor) + 1]->trigger();
    EXPECT_EQ(clicked, QStringList({"jean"}));
}

TEST_F(HistoryTest, TheTitleKeepsOneDash) {
    auto history = load();
    // The second name replaces the first one instead of being added behind it.
    history->SetWindowTitle("premier");
    history->SetWindowTitle("second");
    EXPECT_EQ(window.windowTitle(), "Tervane - second");
}

TEST_F(HistoryTest, WritingBackLeavesStaleHigherIndexesUnread) {
    storeEntries(6, {"a", "b", "c", "d", "e", "f"});
    {
        auto history = load();
        QMenu* m = &menu;
        // Keep three entries: remove the oldest three items from the menu.
        for (int i = 0; i < 3; ++i) {
            const QList<QAction*> actions = m->actions();
            // With six entries the last is at anchor + 6, so the passes take "f", "e" and "d" in
            // turn.
            QAction* last = actions[actions.indexOf(anchor) + 6 - i];
            m->removeAction(last);
            // removeAction only detaches the action from the menu; it does not delete it.
            delete last;
        }
        EXPECT_EQ(history->entries(), QStringList({"a", "b", "c"}));
    }
    // The count drops to 3 while Emplacement5 still holds "f". The reload stops at the count and
    // does not bring it back.
    EXPECT_EQ(registry.readInteger("TailleHistorique").value_or(-1), 3);
    EXPECT_EQ(registry.readString("Emplacement0").value_or(""), "a");
    EXPECT_EQ(registry.readString("Emplacement5").value_or(""), "f");
    EXPECT_EQ(load()->entries(), QStringList({"a", "b", "c"}));
}

} // namespace
