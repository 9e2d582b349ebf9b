/*
 * Checks what the program reads from its settings and mail store when it starts, and what it
 * leaves there when it ends. A test prepares stored values or account files, builds a core and
 * then a main window on it, and looks at the window, the global layout records and the recorded
 * boxes. Tests that need the written values, or a second start, put the first window in an inner
 * block so that it is gone before they go on. The globals survive that block, so a test resets
 * them itself where the next start must load them.
 */
#include "MainWindowFixture.h"
#include "RecordingUserInterface.h"
#include "TestEnvironment.h"
#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "account/gui/MessageGridModel.h"
#include "account/gui/TLstConf.h"
#include "app/LayoutRecords.h"
#include "app/TDialMain.h"
#include "console/TConsole.h"
#include "console/gui/TconsoleDial.h"
#include "mime/MailMessage.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test starts as a first start: empty settings, empty store.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { storeRoot = resetToFirstStart(); }

    static QVariant stored(const QString& name) {
        QSettings settings(QStringLiteral("Brenix"), QStringLiteral("Tervane"));
        return settings.value(name);
    }

    // The sync pushes the value out before the program's own objects come to read it.
    static void store(const QString& name, const QVariant& value) {
        QSettings settings(QStringLiteral("Brenix"), QStringLiteral("Tervane"));
        settings.setValue(name, value);
        settings.sync();
    }

    // An account file and a message in its inbox, as a user would have them.
    QString makeAccount(const QString& name) {
        QDir().mkpath(storeRoot);
        IniFile file(storeRoot + '/' + name + ".tev");
        file.writeString("General", "NomDuCompte", name);
        file.writeString("General", "Adresse", name + "@example.org");
        EXPECT_TRUE(file.save());
        // The inbox folder has to exist before the message can be saved into it.
        QDir().mkpath(storeRoot + '/' + name + "/Réception");
        MailMessage m;
        m.messageId = "bienvenue@example.net";
        m.subject = "Bienvenue";
        m.from = MailAddress::fromText("Ami <ami@example.net>");
        m.date = QDateTime(QDate(2024, 3, 1), QTime(9, 30, 0));
        m.body = {"Bonjour"};
        EXPECT_TRUE(m.saveToFile(storeRoot + '/' + name + "/Réception/x.eml"));
        return file.path();
    }

    RecordingUserInterface ui;
    QString storeRoot;
};

TEST_F(StartupTest, FirstStartUsesTheDesignLayoutAndWritesItBack) {
    {
        // Nothing closes the window explicitly: the values checked after this block have been
        // written by the time the window and the core are destroyed.
        TervaneCore core(&ui, storeRoot);
        TDialMain window(core, &ui);
        EXPECT_EQ(window.size(), QSize(673, 413));
        EXPECT_EQ(window.pos(), QPoint(41, 108));
        EXPECT_EQ(window.folderPane()->viewMode(), QListView::IconMode);
        EXPECT_EQ(window.windowTitle(), "Tervane");
        EXPECT_TRUE(window.compte()->AccountDir.isEmpty());
        window.show();
        EXPECT_EQ(window.folderPane()->count(), 5);
        EXPECT_EQ(window.folderPane()->item(0)->text(), "Réception");
        EXPECT_EQ(window.folderPane()->item(3)->text(), "Corbeille");
        EXPECT_EQ(window.folderPane()->item(4)->text(), "Indésirables");
        EXPECT_EQ(window.messageGridModel()->title(0), "De/à");
        EXPECT_EQ(window.messageGridModel()->title(1), "Date");
        EXPECT_EQ(window.messageGridModel()->title(2), "Objet");
        // With no message to list, the grid still has one row. messageRowCount, used in other
        // tests, counts the messages alone.
        EXPECT_EQ(window.messageGridModel()->rowCount(), 1);
        EXPECT_TRUE(QFileInfo(storeRoot).isDir());
    }
    for (const char* name : {"Height", "Left", "Top", "Width", "Col0", "Col1", "Col2",
                             "ListViewWidth", "ListViewStyle", "French", "TailleHistorique"}) {
        EXPECT_TRUE(stored(name).isValid()) << name;
    }
    // Style 0 stands for the icon view seen above; the second-start test covers the list view.
    EXPECT_EQ(stored("ListViewStyle").toInt(), 0);
    EXPECT_EQ(stored("French").toInt(), 1);
    EXPECT_EQ(stored("TailleHistorique").toInt(), 0);
    // Neither the message window nor the address book has a known layout yet, so nothing is stored
    // for their groups.
    EXPECT_FALSE(stored("rHeight").isValid());
    EXPECT_FALSE(stored("aHeight").isValid());
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(StartupTest, SecondStartRestoresTheLayoutAndReopensTheAccount) {
    const QString accountFile = makeAccount("jean");
    {
        TervaneCore core(&ui, storeRoot);
        TDialMain window(core, &ui);
        window.show();
        window.OpenChosenAccountFile(accountFile);
        window.folderPane()->setCurrentRow(0);
        EXPECT_EQ(window.windowTitle(), "Tervane - jean");
        EXPECT_EQ(window.messageGridModel()->messageRowCount(), 1);
        window.resize(700, 500);
        window.move(60, 70);
        window.messageGrid()->setColumnWidth(0, 150);
        window.messageGrid()->setColumnWidth(1, 120);
        window.folderPane()->setViewMode(QListView::ListMode);
        // The order is Top, Left, Height, Width, Known, as the checks after the second start show:
        // 10, 20, 300, 400, true.
        MessageWindowGeometry = {10, 20, 300, 400, true};
    }
    EXPECT_EQ(stored("Emplacement0").toString(), "jean");
    EXPECT_EQ(stored("rWidth").toInt(), 400);
    // Without this reset the checks below would pass on the values left in memory, even if nothing
    // were loaded from the settings.
    MessageWindowGeometry = {};

    TervaneCore core(&ui, storeRoot);

    TDialMain window(core, &ui);
    EXPECT_EQ(window.size(), QSize(700, 500));
    EXPECT_EQ(window.pos(), QPoint(60, 70));
    EXPECT_EQ(window.folderPane()->viewMode(), QListView::ListMode);
    EXPECT_TRUE(MessageWindowGeometry.Known);
    EXPECT_EQ(MessageWindowGeometry.Top, 10);
    EXPECT_EQ(MessageWindowGeometry.Left, 20);
    EXPECT_EQ(MessageWindowGeometry.Height, 300);
    EXPECT_EQ(MessageWindowGeometry.Width, 400);
    // The first run never gave the address book a layout, so its group is still absent.
    EXPECT_FALSE(AddressBookLayout.Known);
    // The account is open as soon as the window is built, before it is shown.
    EXPECT_EQ(window.compte()->NomDuCompte, "jean");
    EXPECT_EQ(window.windowTitle(), "Tervane - jean");
    window.show();
    EXPECT_EQ(window.selectedFolder(), "Réception");
    EXPECT_EQ(window.folderPane()->currentRow(), 0);
    ASSERT_EQ(window.messageGridModel()->messageRowCount(), 1);
    EXPECT_EQ(window.messageGridModel()->cell(0, 2), "Bienvenue");
    EXPECT_EQ(window.messageGrid()->columnWidth(0), 150);
    EXPECT_EQ(window.messageGrid()->columnWidth(1), 120);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// The main window's values are read in the order Height, Left, Top, Width. The first two are taken
// (450 and 30), the missing Top stays at 108, and Width stays at 673 although 900 is stored. The
// groups with prefixes "r" and "a" are judged separately, so a gap in one does not stop the next.
TEST_F(StartupTest, AMissingValueStopsItsGroupThere) {
    store("Height", 450);
    store("Left", 30);
    // "Top" is missing: it and everything after it keep their defaults.
    store("Width", 900);
    store("rHeight", 1);
    store("rLeft", 2);
    store("rTop", 3);
    store("rWidth", 4);
    // This is the only address book value stored, so that group is incomplete and its record stays
    // unknown.
    store("aHeight", 1);
    TervaneCore core(&ui, storeRoot);
    TDialMain window(core, &ui);
    EXPECT_EQ(window.height(), 450);
    EXPECT_EQ(window.x(), 30);
    EXPECT_EQ(window.y(), 108);
    EXPECT_EQ(window.width(), 673);
    EXPECT_TRUE(MessageWindowGeometry.Known) << "its group is whole";
    EXPECT_EQ(MessageWindowGeometry.Width, 4);
    EXPECT_FALSE(AddressBookLayout.Known) << "its group lacks values";
}

TEST_F(StartupTest, TheAddressBookLayoutComesBackWithoutAMessageWindowLayout) {
    const char* names[] = {"aHeight",      "aLeft", "aTop",          "aWidth",
                           "aCarnetWidth", "aCol0", "aPanel1Height", "aPanel2Height"};
    // The values follow the order of the names: aHeight gets 100, aTop gets 102 and aPanel2Height
    // gets 107, so a value read into the wrong field would show.
    for (int i = 0; i < 8; ++i) {
        store(names[i], 100 + i);
    }
    TervaneCore core(&ui, storeRoot);
    TDialMain window(core, &ui);
    EXPECT_FALSE(MessageWindowGeometry.Known);
    ASSERT_TRUE(AddressBookLayout.Known);
    EXPECT_EQ(AddressBookLayout.Height, 100);
    EXPECT_EQ(AddressBookLayout.Top, 102);
    EXPECT_EQ(AddressBookLayout.Panel2Height, 107);
}

TEST_F(StartupTest, TheLanguageFallsBackToTheMachineSetting) {
    // The machine-wide value is kept in the system scope under "french" in lower case, while the
    // user's own is "French". With no user value stored, the machine's 0 decides.
    QSettings machine(QSettings::NativeFormat, QSettings::SystemScope, "Brenix", "Tervane");
    machine.setValue("french", 0);
    machine.sync();
    {
        TervaneCore core(&ui, storeRoot);
        TDialMain window(core, &ui);
        EXPECT_FALSE(French);
        window.FichierNouveauClick();
        EXPECT_EQ(window.windowTitle(), "Tervane - New");
    }
    machine.clear();
    machine.sync();
    // The first window stored the user's "French" when it ended, and that value would hide the
    // fallback. The global is put back too, so this start has neither scope to read and French
    // stays true.
    QSettings(QStringLiteral("Brenix"), QStringLiteral("Tervane")).remove("French");
    French = true;
    TervaneCore core(&ui, storeRoot);
    TDialMain window(core, &ui);
    EXPECT_TRUE(French);
    window.FichierNouveauClick();
    EXPECT_EQ(window.windowTitle(), "Tervane - Nouveau");
}

TEST_F(StartupTest, AHistoryNamingADeletedAccountStartsWithNoAccount) {
    // A history of one entry whose account file does not exist. The start reports it in a single
    // box and goes on with a new, unnamed account, and the entry stays in the history.
    store("TailleHistorique", 1);
    store("Emplacement0", "disparu");
    TervaneCore core(&ui, storeRoot);
    TDialMain window(core, &ui);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].caption, "Fichier configuration introuvable");
    EXPECT_TRUE(window.compte()->AccountDir.isEmpty());
    EXPECT_TRUE(window.accountRef().isEmpty());
    EXPECT_EQ(window.windowTitle(), "Tervane - Nouveau");
    EXPECT_EQ(window.history()->entries(), QStringList({"disparu"}));
    window.show();
    EXPECT_EQ(window.messageGridModel()->messageRowCount(), 0);
}

TEST_F(StartupTest, AWindowStoredOffEveryScreenComesBackOntoThePrimaryOne) {
    // Left and Top lie far outside any ordinary screen, and the width is larger than the screen.
    // The width is cut down to the screen's, while the height of 300 fits and is kept.
    store("Height", 300);
    store("Left", -5000);
    store("Top", 40000);
    store("Width", 20000);
    TervaneCore core(&ui, storeRoot);
    TDialMain window(core, &ui);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(QRect(window.pos(), window.size())));
    EXPECT_EQ(window.height(), 300);
    EXPECT_EQ(window.width(), screen.width());
}

TEST_F(StartupTest, OpeningAnAccountListsItsInboxAndUserFolders) {
    const QString accountFile = makeAccount("paul");
    QDir().mkpath(storeRoot + "/paul/Factures");
    // TEMP must not appear among the captions, although its name is in capitals; transit is listed
    // like any user folder.
    QDir().mkpath(storeRoot + "/paul/TEMP");
    QDir().mkpath(storeRoot + "/paul/transit");
    TervaneCore core(&ui, storeRoot);
    TDialMain window(core, &ui);
    window.show();
    // The row is selected before the account is opened, so opening it has to fill the grid for the
    // folder already selected.
    window.folderPane()->setCurrentRow(0);
    window.OpenChosenAccountFile(accountFile);
    QStringList captions;
    for (int i = 0; i < window.folderPane()->count(); ++i) {
        captions.append(window.folderPane()->item(i)->text());
    }
    // The five standard folders come first, even though only Réception was created on disk by the
    // helper; the user's folders follow.
    EXPECT_EQ(captions, QStringList({"Réception", "Envoyés", "Brouillons", "Corbeille",
                                     "Indésirables", "Factures", "transit"}));
    EXPECT_EQ(window.messageGridModel()->messageRowCount(), 1);
    EXPECT_EQ(window.history()->MostRecentEntry().value_or(""), "paul");
}

TEST_F(StartupTest, TheConsoleWindowShowsWhatTheListingReports) {
    const QString accountFile = makeAccount("jean");
    // A link to a target that does not exist: the listing meets a name ending in .eml that it
    // cannot read.
    ASSERT_TRUE(QFile::link(storeRoot + "/jean/Réception/nulle-part",
                            storeRoot + "/jean/Réception/casse.eml"));
    TervaneCore core(&ui, storeRoot);
    TconsoleDial console(core.MainConsole);
    // This global points at a local object, so it is set back to null before the test returns.
    consoleDial = &console;
    {
        TDialMain window(core, &ui);
        window.show();
        // Printed while the console window is still hidden; the text must be there once it is
        // opened.
        ConsolePrint(core.MainConsole, "avant\n");
        window.OpenChosenAccountFile(accountFile);
        window.folderPane()->setCurrentRow(0);
        // The broken link is left out of the grid and reported on the console instead.
        EXPECT_EQ(window.messageGridModel()->messageRowCount(), 1);
        window.menuMessagesClick();
        EXPECT_TRUE(console.isVisible());
    }
    // Read after the main window is gone, which the console dialog outlives.
    const QString text = console.sortie()->toPlainText();
    EXPECT_TRUE(text.contains("avant"));
    EXPECT_TRUE(text.contains("casse.eml"));
    consoleDial = nullptr;
}

} // namespace
