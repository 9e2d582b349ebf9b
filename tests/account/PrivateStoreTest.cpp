// The mail store is its user's alone: what the program makes there is 0700
// (directories) and 0600 (files) whatever the umask, and a store an earlier
// version left open to others is closed when it is opened, and still works.

#include "AccountFixture.h"
#include "FakeMailbox.h"

#include "account/ForwardLedger.h"
#include "addressbook/AddressBook.h"

#include <QDirIterator>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

int modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return int(info.st_mode & 07777);
}

// Every file and directory at or below the path whose mode is not the
// private one, with that mode; empty when the whole tree is private.
QStringList notPrivate(const QString& root) {
    QStringList open;
    const auto check = [&](const QString& path) {
        const QFileInfo info(path);
        if (info.isSymLink()) {
            return;
        }
        const int expected = info.isDir() ? 0700 : 0600;
        if (modeOf(path) != expected) {
            open.append(path.mid(root.size()) + ' ' + QString::number(modeOf(path), 8));
        }
    };
    check(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        check(it.next());
    }
    return open;
}

QByteArray mail(const QByteArray& from, int n) {
    return "From: " + from + "\r\nTo: jean@example.org\r\nSubject: n" + QByteArray::number(n) +
           "\r\nMessage-ID: <p" + QByteArray::number(n) +
           "@example.net>\r\nDate: Sat, 08 May 2010 07:39:59 +0000\r\n\r\nBonjour\r\n";
}

void writeOpenFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));
}

void saveOpenMessage(const QString& path, const MailMessage& m) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(m.saveToFile(path));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));
}

// The umask most systems give a process, for one test.
class CommonUmask {
public:
    CommonUmask() : saved(::umask(022)) {}
    ~CommonUmask() { ::umask(saved); }

private:
    mode_t saved;
};

class PrivateStoreTest : public AccountFixture {
protected:
    CommonUmask umask;
};

TEST_F(PrivateStoreTest, WhatTheProgramWritesIsTheUsersAlone) {
    openAccount();
    ASSERT_TRUE(compte->SaveAccount());
    MailMessage draft = message("brouillon@example.org", "Brouillon");
    ASSERT_GT(compte->SaveMessage(FolderNames::Drafts, draft), 0);
    core->Carnet.appendRow("Ami", "ami@example.net");
    QString error;
    ASSERT_TRUE(core->Carnet.SaveCarnet(&error)) << error.toStdString();
    compte->Carnet = &core->Carnet;
    compte->SetPassword("secret");
    compte->SetServeurPop3("pop.example.net"); // never reached
    compte->setMailboxTransport(std::make_unique<FakeMailbox>(
        QByteArrayList{mail("Ami <ami@example.net>", 1), mail("Vendeur <promo@spam.example>", 2)}));
    EXPECT_EQ(compte->ReceiveMessages(nullptr, nullptr), 2);

    // What was written, so that the walk below has something to check.
    for (const QString& written :
         {QString("/jean.tev"), QString("/carnet.ini"), QString("/rejets.log")}) {
        EXPECT_TRUE(QFileInfo::exists(root + written)) << written.toStdString();
    }
    EXPECT_EQ(filesIn(FolderNames::Inbox).size(), 1);
    EXPECT_EQ(filesIn(FolderNames::Drafts).size(), 1);
    EXPECT_EQ(notPrivate(root).join(", ").toStdString(), "");
}

TEST_F(PrivateStoreTest, AnOlderStoreIsClosedWhenOpenedAndStillWorks) {
    core.reset();
    ASSERT_TRUE(QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther));
    for (const char* file : {"/jean.tev", "/paul.tev", "/carnet.ini", "/rejets.log"}) {
        writeOpenFile(root + file, "[General]\nNomDuCompte=jean\n");
    }
    MailMessage kept = message("ancien@example.org", "Ancien");
    saveOpenMessage(root + "/jean/Réception/ancien.eml", kept);
    saveOpenMessage(root + "/jean/Perso/perso.eml", message("perso@example.org", "Perso"));
    writeOpenFile(root + "/jean/renvois.log", "abc 12\n");
    saveOpenMessage(root + "/paul/Réception/autre.eml", kept);
    for (const char* dir : {"", "/jean", "/jean/Réception", "/jean/Perso", "/paul"}) {
        ASSERT_EQ(modeOf(root + dir), 0755) << dir;
    }

    // The store is closed as the object is made: its files, and every
    // account, even one not opened.
    core = std::make_unique<TervaneCore>(&ui, root);
    compte = &core->Compte;
    compte->MessageGrid = &grid;
    EXPECT_EQ(notPrivate(root).join(", ").toStdString(), "");

    // An account directory brought in by hand is closed as it is opened.
    writeOpenFile(root + "/pierre.tev", "[General]\nNomDuCompte=pierre\n");
    saveOpenMessage(root + "/pierre/Réception/apporte.eml", kept);
    ASSERT_TRUE(QFile::setPermissions(root + "/pierre", QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ExeOwner | QFile::ReadOther |
                                                            QFile::ExeOther));
    ASSERT_TRUE(compte->LoadAccount("pierre"));
    EXPECT_EQ(notPrivate(root + "/pierre").join(", ").toStdString(), "");

    ASSERT_TRUE(compte->LoadAccount("jean"));
    ASSERT_TRUE(compte->ShowFolder(FolderNames::Inbox));
    EXPECT_EQ(subjects(), QStringList({"Ancien", "<empty>"}));
    ASSERT_TRUE(compte->ShowFolder("Perso"));
    EXPECT_EQ(subjects(), QStringList({"Perso", "<empty>"}));
}

// The record of forwarded messages, appended to when new and rewritten whole
// when full: both ways it ends 0600, even over a file readable by all.
TEST_F(PrivateStoreTest, TheForwardRecordIsTheUsersAloneAppendedOrRewritten) {
    const QString fresh = root + "/fresh.log";
    QString error;
    ForwardLedger(fresh).add("d0", 1, &error);
    EXPECT_EQ(modeOf(fresh), 0600);

    const QString full = root + "/full.log";
    QByteArray lines;
    for (int i = 0; i < 2 * ForwardLedger::KeptLines; ++i) {
        lines += 'd' + QByteArray::number(i) + " 1\n";
    }
    writeOpenFile(full, lines);
    ForwardLedger ledger(full);
    ASSERT_TRUE(ledger.add("new", 2, &error)) << error.toStdString();
    EXPECT_EQ(modeOf(full), 0600);
    EXPECT_TRUE(ForwardLedger(full).contains("new", 2));
}

} // namespace
