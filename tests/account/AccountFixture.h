/*
 * Gives the account tests a TervaneCore on a store root of its own, with its TCompte wired to a
 * recording grid and its boxes kept in ui. SetUp opens no account, so a test calls openAccount
 * before it works with folders. Files laid by writeFile reach the grid only when the account lists
 * their folder; filesIn and subjects then read back the disk and the rows for comparison.
 */
#pragma once

#include "RecordingMessageList.h"
#include "RecordingUserInterface.h"
#include "TestEnvironment.h"
#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "mime/MailMessage.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

// An account object on a fresh store root, with a message list attached and
// the message boxes recorded.
class AccountFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const QString name =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A parameterised test's name has a slash before its case name, which would make a nested
        // path of the root.
        root =
            TestEnvironment::freshDir(QStringLiteral("store-") + QString(name).replace('/', '_'));
        core = std::make_unique<TervaneCore>(&ui, root);
        // Points into core, so it must be set again whenever core is replaced.
        compte = &core->Compte;
        compte->MessageGrid = &grid;
    }

    // Opens (creating) the account "name" with the given own address.
    void openAccount(const QString& name = QStringLiteral("jean"),
                     const QString& address = QStringLiteral("jean@example.org")) {
        compte->Adresse = address;
        ASSERT_TRUE(compte->SetNomDuCompte(name));
    }

    static MailMessage message(const QString& id, const QString& subject,
                               const QString& from = QStringLiteral("Ami <ami@example.net>"),
                               const QDateTime& date = QDateTime(QDate(2010, 5, 8),
                                                                 QTime(7, 39, 59))) {
        MailMessage m;
        m.messageId = id;
        m.subject = subject;
        m.from = MailAddress::fromText(from);
        m.to.setText(QStringLiteral("Jean <jean@example.org>"));
        m.date = date;
        m.body = {QStringLiteral("Bonjour")};
        return m;
    }

    // Writes a message file under an arbitrary name.
    void writeFile(const QString& folder, const QString& fileName, const MailMessage& m) {
        ASSERT_TRUE(m.saveToFile(compte->FolderPath(folder) + '/' + fileName));
    }

    // Sorted by name, so that a test can compare with a fixed list.
    QStringList filesIn(const QString& folder) const {
        return QDir(compte->FolderPath(folder)).entryList(QDir::Files, QDir::Name);
    }

    QStringList subjects() const {
        QStringList result;
        for (int r = 0; r < grid.rowCount(); ++r) {
            result.append(grid.message(r) ? grid.cell(r, 2) : QStringLiteral("<empty>"));
        }
        return result;
    }

    RecordingUserInterface ui;
    RecordingMessageList grid;
    // Declared after ui and grid, which it holds pointers to, so that it is destroyed before them.
    std::unique_ptr<TervaneCore> core;
    TCompte* compte = nullptr;
    QString root;
};
