// "Indésirables" without a window: accepting a sender takes all of its
// messages back to "Réception" and writes the book at once; the opening of
// the account deletes what stayed there longer than the account's days.

#include "AccountFixture.h"

#include "addressbook/AddressBook.h"
#include "platform/IniFile.h"

#include <QFileInfo>

namespace {

class JunkTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        openAccount();
    }

    AddressBook& book() { return core->Carnet; }

    // The book as the next start reads it.
    QStringList bookOnDisk() const {
        AddressBook again([this] { return root; });
        again.LoadCarnet();
        QStringList rows;
        for (int i = 0; i < again.count(); ++i) {
            rows.append(again.name(i) + '=' + again.address(i));
        }
        return rows;
    }

    QByteArray bytesOf(const QString& folder, const QString& file) const {
        QFile f(compte->FolderPath(folder) + '/' + file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A junk file whose modification time lies that many days back.
    void ageFile(const QString& folder, const QString& file, int days) {
        QFile f(compte->FolderPath(folder) + '/' + file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-days).addSecs(-60),
                                  QFileDevice::FileModificationTime));
    }
};

TEST_F(JunkTest, AcceptingASenderMovesAllItsMessagesAndWritesTheBook) {
    const QString seller = QStringLiteral("Vendeur <promo@spam.example>");
    writeFile("Indésirables", "p1.eml", message("p1", "Offre", seller));
    writeFile("Indésirables", "p2.eml", message("p2", "Relance", "PROMO@spam.example"));
    writeFile("Indésirables", "o1.eml", message("o1", "Autre", "Autre <autre@spam.example>"));
    // Another message that holds the key of p2 in the inbox stays beside it;
    // the very same message as p1 is found there already.
    writeFile("Réception", "p2.eml", message("p2", "Pas la même", seller));
    ASSERT_TRUE(
        QFile::copy(compte->FolderPath("Indésirables") + "/p1.eml", compte->InboxDir + "/p1.eml"));
    // Edits a Cancel left in memory are not for the file; a row of the
    // sender's display name keeps its address.
    IniFile carnet(book().FilePath());
    carnet.writeString("Carnet", "vendeur", "ancien@example.org");
    ASSERT_TRUE(carnet.save());
    book().appendRow("Brouillon", "annule@example.org");

    compte->ShowFolder("Indésirables");
    ASSERT_EQ(grid.messageRowCount(), 3);
    MailMessage chosen = *grid.message(grid.findKey("p1"));
    EXPECT_EQ(compte->acceptSender(chosen, book()), 2);

    EXPECT_EQ(bookOnDisk(),
              QStringList({"promo@spam.example=promo@spam.example", "vendeur=ancien@example.org"}));
    EXPECT_FALSE(book().CarnetModified);
    EXPECT_TRUE(book().IsKnownSender("promo@spam.example"));
    EXPECT_EQ(filesIn("Indésirables"), QStringList({"o1.eml"}));
    EXPECT_EQ(filesIn("Réception"), QStringList({"p1.eml", "p2.eml", "p2_2.eml"}));
    EXPECT_TRUE(bytesOf("Réception", "p2_2.eml").contains("Subject: Relance"));
    EXPECT_EQ(subjects(), QStringList({"Autre", "<empty>"}))
        << "the list of the folder shown follows";
    EXPECT_TRUE(ui.boxes.isEmpty());

    // A sender the book knows already is only moved: no second row.
    writeFile("Indésirables", "p3.eml", message("p3", "Encore", seller));
    compte->ShowFolder("Réception");
    EXPECT_EQ(compte->acceptSender(message("p3", "Encore", seller), book()), 1);
    EXPECT_EQ(bookOnDisk().size(), 2);
    EXPECT_GE(grid.findKey("p3"), 0) << "the inbox shown gets the row";
}

TEST_F(JunkTest, ASenderThatCannotBeAcceptedMovesNothing) {
    writeFile("Indésirables", "p1.eml", message("p1", "Offre", "promo@spam.example"));
    struct Case {
        const char* name;
        QString from;
        bool bookIsAFolder;
        QString box;
    };
    const Case cases[] = {
        {"NoSenderAddress", QString(), false, "Ce message n'a pas d'adresse d'expéditeur"},
        {"BookNotWritable", "promo@spam.example", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        if (c.bookIsAFolder) {
            ASSERT_TRUE(QDir().mkpath(book().FilePath()));
        }
        MailMessage m = message("p1", "Offre", c.from);
        EXPECT_EQ(compte->acceptSender(m, book()), -1);
        ASSERT_EQ(ui.boxes.size(), 1);
        EXPECT_EQ(ui.boxes[0].caption, "Accepter l'expéditeur");
        if (!c.box.isEmpty()) {
            EXPECT_EQ(ui.boxes[0].text, c.box);
        }
        EXPECT_EQ(filesIn("Indésirables"), QStringList({"p1.eml"}));
        EXPECT_FALSE(book().IsKnownSender("promo@spam.example"));
    }
}

// Files aged 9, 11 and 31 days in "Indésirables", and one of 31 days in the
// trash, which no purge touches.
struct PurgeCase {
    const char* name;
    const char* key; // the account file's line, empty for none
    QStringList left;
};

class JunkPurgeTest : public JunkTest, public ::testing::WithParamInterface<PurgeCase> {};

TEST_P(JunkPurgeTest, OpeningTheAccountDeletesTheOldOnes) {
    for (const auto& [file, days] : {std::pair{"a9.eml", 9}, {"b11.eml", 11}, {"c31.eml", 31}}) {
        writeFile("Indésirables", file, message(QString(file).chopped(4), "Offre"));
        ageFile("Indésirables", file, days);
    }
    writeFile("Corbeille", "t31.eml", message("t31", "Jeté"));
    ageFile("Corbeille", "t31.eml", 31);
    QFile raw(root + "/jean.tev");
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(QByteArray("[General]\nNomDuCompte=jean\n") + GetParam().key);
    raw.close();

    ASSERT_TRUE(compte->LoadAccount("jean"));
    EXPECT_EQ(filesIn("Indésirables"), GetParam().left);
    EXPECT_EQ(filesIn("Corbeille"), QStringList({"t31.eml"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JunkPurgeTest,
    ::testing::Values(
        PurgeCase{"ThirtyDaysWithoutTheKey", "", {"a9.eml", "b11.eml"}},
        PurgeCase{"TenDays", "JoursIndesirables=10\n", {"a9.eml"}},
        PurgeCase{"ZeroKeepsThem", "JoursIndesirables=0\n", {"a9.eml", "b11.eml", "c31.eml"}}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
