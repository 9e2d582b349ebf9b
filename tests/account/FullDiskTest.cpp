// Every file the account writes, on a disk that is full: the box or the error
// text names the file and gives the system's words for the cause, and the
// store is as it was before, the earlier copy of each file in place, with no
// file cut short and nothing left behind.

#include "FullDisk.h"
#include "AccountFixture.h"
#include "RecordingSubmission.h"

#include "addressbook/AddressBook.h"
#include "net/TransferFailure.h"

#include <QDirIterator>
#include <QMap>
#include <cerrno>
#include <functional>

namespace {

// Puts the account on a disk that the test can fill. The base SetUp runs first for its own
// members, then the core is built a second time with its root on that disk.
class FullDiskFixture : public AccountFixture {
public:
    // For the table's functions.
    using AccountFixture::compte;
    using AccountFixture::core;

protected:
    void SetUp() override {
        AccountFixture::SetUp();
        disk = std::make_unique<FullDisk>();
        if (!disk->isValid()) {
            // The skip returns from SetUp and the test body does not run, but TearDown still does;
            // its resets work on whatever was built so far.
            GTEST_SKIP() << "no disk of the test's own: " << disk->failure().toStdString();
        }
        root = disk->path() + QStringLiteral("/store");
        ASSERT_TRUE(QDir().mkpath(root));
        // The assignment destroys the core the base made, and compte with it, so the pointer, the
        // grid, the account and the submission factory are all set anew below.
        core = std::make_unique<TervaneCore>(&ui, root);
        compte = &core->Compte;
        compte->MessageGrid = &grid;
        openAccount();
        compte->SetServeurSmtp(QStringLiteral("smtp.local:2525"));
        compte->setSubmissionFactory([this] { return std::make_unique<RecordingSubmission>(log); });
    }

    void TearDown() override {
        // The core lets go of its files before the disk goes.
        core.reset();
        disk.reset();
    }

    // Every file below the store root and what it holds.
    QMap<QString, QByteArray> storeFiles() const {
        QMap<QString, QByteArray> files;
        // Hidden files are included, so that a temporary file whose name starts with a dot would
        // also show up as left behind.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            files.insert(QDir(root).relativeFilePath(file.fileName()),
                         file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
        }
        return files;
    }

public:
    // The Message-ID is the same at each call, so the draft of a later call has the key, and thus
    // the file, of the one saved before.
    MailMessage draft() const {
        MailMessage m = message(QStringLiteral("brouillon@example.org"), QStringLiteral("Projet"),
                                compte->FromAddress());
        m.to.setText(QStringLiteral("Paul <paul@example.net>"));
        m.body = QStringList(50, QStringLiteral("une ligne du brouillon"));
        return m;
    }

    // Without a box the text names no file, so the test fails with a readable message instead of
    // calling last() on an empty list.
    QString lastBox() const {
        return ui.boxes.isEmpty() ? QStringLiteral("<no box>") : ui.boxes.last().text;
    }

    static MailMessage junk() {
        return message(QStringLiteral("p1@spam.example"), QStringLiteral("Offre"),
                       QStringLiteral("Vendeur <promo@spam.example>"));
    }

    std::unique_ptr<FullDisk> disk;
    std::shared_ptr<RecordingSubmission::Log> log = std::make_shared<RecordingSubmission::Log>();
};

// One way of writing to the store. The test calls prepare, takes a snapshot, fills the disk, then
// calls write and file.
struct WritePath {
    const char* name;
    // Lays the earlier copies, on a disk with room.
    std::function<void(FullDiskFixture&)> prepare;
    // Writes on the full disk; returns the box or error text.
    std::function<QString(FullDiskFixture&)> write;
    // The file the text must name.
    std::function<QString(FullDiskFixture&)> file;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const WritePath& value, std::ostream* os) {
    *os << value.name;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the fixture's.
class FullDiskTest : public FullDiskFixture, public ::testing::WithParamInterface<WritePath> {};

void saveDraft(FullDiskFixture& f) {
    MailMessage m = f.draft();
    ASSERT_GT(f.compte->SaveMessage(FolderNames::Drafts, m), 0);
}

// The functions take the fixture as an argument because the table is built before any fixture
// exists.
const WritePath writePaths[] = {
    {"CopyOfASentMessageInEnvoyes", saveDraft,
     [](FullDiskFixture& f) {
         // The sending itself succeeds through the recorder, so the result must tell a sent
         // message without its copy from one that was not sent. The expected text is only the
         // folder's path, which the path of a file in it contains.
         EXPECT_EQ(f.compte->SendMessage(f.draft(), true, 10), TCompte::SendResult::SentNotFiled);
         return f.lastBox();
     },
     [](FullDiskFixture& f) { return f.compte->FolderPath(FolderNames::Sent); }},
    {"DraftSavedAgainInBrouillons", saveDraft,
     [](FullDiskFixture& f) {
         // Same key as the copy laid by prepare, but one more line, so a replaced or shortened
         // file would differ from the snapshot. SaveMessage tells failure by returning 0.
         MailMessage m = f.draft();
         m.body.append(QStringLiteral("une ligne de plus"));
         QString error;
         EXPECT_EQ(f.compte->SaveMessage(FolderNames::Drafts, m, &error), 0);
         return error;
     },
     [](FullDiskFixture& f) {
         return f.compte->MessagePath(FolderNames::Drafts, TCompte::MessageKey(f.draft()));
     }},
    {"AcceptingASenderOfIndesirables",
     [](FullDiskFixture& f) {
         ASSERT_TRUE(FullDiskFixture::junk().saveToFile(f.compte->FolderPath(FolderNames::Junk) +
                                                        QStringLiteral("/p1.eml")));
         AddressBook& book = f.core->Carnet;
         book.appendRow(QStringLiteral("Ami"), QStringLiteral("ami@example.net"));
         ASSERT_TRUE(book.SaveCarnet(nullptr));
     },
     [](FullDiskFixture& f) {
         // The junk message must stay where it is too: the snapshot comparison would notice p1.eml
         // missing here or new in the inbox.
         EXPECT_EQ(f.compte->acceptSender(FullDiskFixture::junk(), f.core->Carnet), -1);
         EXPECT_FALSE(f.core->Carnet.IsKnownSender(QStringLiteral("promo@spam.example")))
             << "the book in memory is the file's";
         return f.lastBox();
     },
     [](FullDiskFixture& f) { return f.core->Carnet.FilePath(); }},
    {"AccountFile", [](FullDiskFixture& f) { ASSERT_TRUE(f.compte->SaveAccount()); },
     [](FullDiskFixture& f) {
         // Changes the content, so that an account file written after all would not equal the
         // earlier one.
         f.compte->NomPresente = QStringLiteral("Jean Nouveau");
         EXPECT_FALSE(f.compte->SaveAccount());
         return f.lastBox();
     },
     [](FullDiskFixture& f) {
         return f.compte->StoreRoot + QLatin1Char('/') + f.compte->NomDuCompte +
                QStringLiteral(".tev");
     }},
};

TEST_P(FullDiskTest, NamesTheFileAndTheCauseAndKeepsTheEarlierCopy) {
    const WritePath& path = GetParam();
    path.prepare(*this);
    // An ASSERT inside prepare leaves only that function, so its failure has to be asked for here
    // before going on.
    ASSERT_FALSE(HasFatalFailure());
    // Taken after prepare has laid its files and before the write; the boxes are cleared so that
    // lastBox can only return one from the write.
    const QMap<QString, QByteArray> before = storeFiles();
    ui.boxes.clear();
    ASSERT_TRUE(disk->fill());

    const QString text = path.write(*this);
    const QString file = QDir::toNativeSeparators(path.file(*this));
    EXPECT_TRUE(text.contains(file)) << text.toStdString() << "\nnames not " << file.toStdString();
    // The expected words come from the same function the program has for them, so the check holds
    // in whatever language the system speaks.
    EXPECT_TRUE(text.contains(TransferFailure::systemReason(ENOSPC))) << text.toStdString();
    for (const char* generic : {"Erreur inconnue", "Unknown error"}) {
        EXPECT_FALSE(text.contains(QString::fromUtf8(generic))) << text.toStdString();
    }
    EXPECT_EQ(storeFiles(), before) << "every earlier file whole, no new one, nothing left behind";
}

INSTANTIATE_TEST_SUITE_P(WritePaths, FullDiskTest, ::testing::ValuesIn(writePaths),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
