/*
 * Gives the window tests a main window over empty stores, with helpers that set up an account, put
 * messages in its folders and read back the captions and cells on display. The reset clears the
 * settings, the global layout records and the mail folder, then returns the root on which the core
 * is built, and the window is built on that core. addMessage writes into a folder of the current
 * account, so openAccount comes first.
 */
#pragma once

#include "RecordingUserInterface.h"
#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "account/gui/MessageGridModel.h"
#include "app/LayoutRecords.h"
#include "app/TDialMain.h"
#include "mime/MailMessage.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QListWidget>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>

// Puts the program back to a first start: empty settings, default layout
// records, no mail store. Returns the store root the program will use.
inline QString resetToFirstStart() {
    QSettings settings(QStringLiteral("Brenix"), QStringLiteral("Tervane"));
    settings.clear();
    settings.sync();
    // These globals outlive a test: clearing only the settings would let one test's layout reach
    // the next.
    MessageWindowGeometry = {};
    AddressBookLayout = {};
    French = true;
    const QString storeRoot =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/Tervane");
    QDir(storeRoot).removeRecursively();
    return storeRoot;
}

// A main window on an empty settings store and an empty mail store, shown.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        storeRoot = resetToFirstStart();
        core = std::make_unique<TervaneCore>(&ui, storeRoot);
        window = std::make_unique<TDialMain>(*core, &ui);
        window->show();
    }

    void TearDown() override {
        // The window was built on *core, so it goes while the core still exists.
        window.reset();
        core.reset();
    }

    TCompte& compte() { return *window->compte(); }
    MessageGridModel& grid() { return *window->messageGridModel(); }

    // A failed ASSERT leaves only this helper; the calling test goes on.
    void openAccount(const QString& name = QStringLiteral("jean")) {
        IniFile file(storeRoot + '/' + name + ".tev");
        file.writeString("General", "NomDuCompte", name);
        file.writeString("General", "Adresse", name + "@example.org");
        ASSERT_TRUE(file.save());
        window->OpenChosenAccountFile(file.path());
        window->folderPane()->setCurrentRow(0);
        ASSERT_EQ(window->selectedFolder(), "Réception");
    }

    void addMessage(const QString& folder, const QString& id, const QString& subject,
                    const QString& from, const QDateTime& date) {
        MailMessage m;
        m.messageId = id;
        m.subject = subject;
        m.from = MailAddress::fromText(from);
        m.date = date;
        ASSERT_TRUE(m.saveToFile(compte().FolderPath(folder) + '/' + id + ".eml"));
    }

    QStringList folderCaptions() const {
        QStringList result;
        for (int i = 0; i < window->folderPane()->count(); ++i) {
            result.append(window->folderPane()->item(i)->text());
        }
        return result;
    }

    QStringList column(int c) {
        QStringList result;
        for (int r = 0; r < grid().rowCount(); ++r) {
            // A row that holds no message comes out as "<vide>", so comparisons show it.
            result.append(grid().message(r) ? grid().cell(r, c) : QStringLiteral("<vide>"));
        }
        return result;
    }

    // Declared before the core and the window, which were given its address, so it is destroyed
    // after them.
    RecordingUserInterface ui;
    QString storeRoot;
    std::unique_ptr<TervaneCore> core;
    std::unique_ptr<TDialMain> window;
};
