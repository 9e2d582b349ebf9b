#include "AccountFixture.h"
#include "RecordingConsole.h"
#include "RecordingProgress.h"
#include "ScriptedServer.h"

#include "console/TConsole.h"

#include <QFileInfo>
#include <functional>

namespace {

class SendingTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        core = std::make_unique<TervaneCore>(&events, root);
        compte = &core->Compte;
        compte->MessageGrid = &grid;
        openAccount();
        compte->NomPresente = QStringLiteral("Jean");
        compte->Password = QStringLiteral("secret");
        compte->SetAuthentification(0);
        compte->SetFileProgress(&bar);
        core->MainConsole.attach(&console);
    }

    void useServer(const ScriptedServer& smtp) {
        compte->SetServeurSmtp(QStringLiteral("127.0.0.1:%1").arg(smtp.port()));
        compte->Smtp->idleTimeoutMs = 500;
    }

    MailMessage outgoing(const QString& subject = QStringLiteral("Bonjour")) const {
        MailMessage m;
        m.messageId = QStringLiteral("envoi@example.org");
        m.from = MailAddress::fromText(compte->FromAddress());
        m.to.setText("Paul <paul@example.net>");
        m.bcc.setText("cache@example.net");
        m.subject = subject;
        m.date = QDateTime(QDate(2024, 3, 1), QTime(9, 30));
        m.body = {"Texte"};
        return m;
    }

    RecordingUserInterface events;
    RecordingConsole console;
    RecordingBar bar;
};

TEST_F(SendingTest, ASendConnectsSendsFilesAndDisconnects) {
    ScriptedServer smtp({ScriptedServer::smtp({}), ScriptedServer::smtp({})});
    useServer(smtp);
    ASSERT_EQ(compte->SendMessage(outgoing(), true, 1234), TCompte::SendResult::Sent);
    ASSERT_EQ(compte->SendMessage(outgoing("Deuxième"), true, 1234), TCompte::SendResult::Sent);
    ASSERT_TRUE(smtp.waitUntilDone());
    EXPECT_EQ(smtp.connectionsAccepted(), 2);
    EXPECT_EQ(console.text().count("connection\n"), 2);
    EXPECT_EQ(console.text().count("enregistrement dans les envoyés\n"), 2);
    const QByteArrayList lines = smtp.lines(0);
    EXPECT_TRUE(lines.contains("MAIL FROM:<jean@example.org>"));
    EXPECT_TRUE(lines.contains("RCPT TO:<paul@example.net>"));
    EXPECT_TRUE(lines.contains("RCPT TO:<cache@example.net>"));
    EXPECT_EQ(lines.last(), "QUIT");
    ASSERT_EQ(smtp.messages().size(), 2);
    EXPECT_FALSE(smtp.messages()[0].contains("cache@example.net")) << "Bcc only in the envelope";
    EXPECT_EQ(filesIn("Envoyés").size(), 1) << "the second send replaced the first copy";
    EXPECT_GT(bar.max, 0);
    EXPECT_EQ(bar.pos, bar.max) << "a finished send shows a full bar";
    EXPECT_FALSE(compte->Busy);
}

TEST_F(SendingTest, ASentMessageThatCannotBeFiledIsReportedAsSuch) {
    ScriptedServer smtp({ScriptedServer::smtp({})});
    useServer(smtp);
    QDir(compte->FolderPath("Envoyés")).removeRecursively();
    QFile plain(compte->FolderPath("Envoyés"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::SentNotFiled);
    ASSERT_TRUE(smtp.waitUntilDone());
    EXPECT_EQ(smtp.messages().size(), 1);
    ASSERT_EQ(events.boxes.size(), 1);
    EXPECT_TRUE(events.boxes[0].text.startsWith(
        "Message envoyé, mais la copie n'a pas pu être enregistrée dans Envoyés : "))
        << events.boxes[0].text.toStdString();
    EXPECT_GT(events.boxes[0].text.size(), 75) << "the cause follows";
    EXPECT_EQ(events.boxes[0].caption, "Envoie des messages");
    EXPECT_FALSE(compte->Busy);
}

TEST_F(SendingTest, AStopDuringASendAbortsItAndTheNextSendUsesAFreshClient) {
    ScriptedServer smtp({ScriptedServer::smtp({}), ScriptedServer::smtp({})});
    useServer(smtp);
    compte->SetAuthentification(2);
    MailMessage big = outgoing();
    big.body = QStringList(60000, QStringLiteral("une ligne de texte assez longue pour peser"));
    events.duringEvents = [this] {
        if (bar.pos > 0) {
            compte->RequestStop();
        }
    };
    const SmtpClient* before = compte->Smtp.get();
    EXPECT_EQ(compte->SendMessage(big, true, 2'000'000), TCompte::SendResult::NotSent);
    EXPECT_TRUE(console.text().contains("abort demandé\n"));
    ASSERT_FALSE(events.boxes.isEmpty());
    EXPECT_EQ(events.boxes.last().text, "Arrêt demandé");
    EXPECT_EQ(bar.pos, 0);
    EXPECT_TRUE(filesIn("Envoyés").isEmpty());
    EXPECT_NE(compte->Smtp.get(), before);
    EXPECT_EQ(compte->Smtp->authenticationMode, 2);
    EXPECT_EQ(compte->Smtp->endpoint.port, int(smtp.port()));
    EXPECT_EQ(compte->Smtp->userName, "jean");
    EXPECT_EQ(compte->Smtp->password, "secret");
    EXPECT_EQ(compte->Smtp->mailAgent, "Tervane");

    events.duringEvents = nullptr;
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::Sent);
    EXPECT_EQ(bar.pos, bar.max);
    EXPECT_EQ(filesIn("Envoyés").size(), 1);
}

TEST_F(SendingTest, ARefusedRecipientIsASendErrorAndNothingIsFiled) {
    ScriptedServer::SmtpMailbox box;
    box.refusedRecipients = {"paul@example.net"};
    ScriptedServer smtp({ScriptedServer::smtp(box)});
    useServer(smtp);
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::NotSent);
    EXPECT_TRUE(console.text().contains("erreur envoi\n"));
    ASSERT_EQ(events.boxes.size(), 1);
    EXPECT_EQ(events.boxes[0].caption, "Envoie des messages");
    EXPECT_TRUE(filesIn("Envoyés").isEmpty());
    ASSERT_TRUE(smtp.waitUntilDone());
    EXPECT_EQ(smtp.lines().last(), "QUIT");
}

TEST_F(SendingTest, AnUnreachableServerIsAConnectionFailure) {
    compte->SetServeurSmtp(QStringLiteral("127.0.0.1:1"));
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::NotSent);
    ASSERT_EQ(events.boxes.size(), 1);
    EXPECT_EQ(events.boxes[0].text, "Connexion impossible");
    EXPECT_EQ(events.boxes[0].caption, "Envoie des messages");
    EXPECT_TRUE(console.text().contains("Connexion impossible\n"));
    EXPECT_EQ(console.entries.last().colour, ConsoleRed);
}

TEST_F(SendingTest, OnlyOneTransferRunsAtATime) {
    compte->Busy = true;
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::NotSent);
    EXPECT_EQ(console.text(), "transfert déjà en cours\n");
    EXPECT_TRUE(compte->Busy);
}

TEST_F(SendingTest, WorkCallbacksKeepAPresetMaximumAndEndFullOrEmpty) {
    bar.max = 500;
    compte->OnTransferWorkBegin(0);
    EXPECT_EQ(bar.max, 500);
    EXPECT_EQ(bar.pos, 0);
    EXPECT_TRUE(compte->OnTransferWork(200));
    EXPECT_EQ(bar.pos, 200);
    compte->OnTransferWorkEnd();
    EXPECT_EQ(bar.pos, 500);
    compte->RequestStop();
    EXPECT_FALSE(compte->OnTransferWork(300));
    compte->OnTransferWorkEnd();
    EXPECT_EQ(bar.pos, 0);
    compte->SetFileProgress(nullptr);
    EXPECT_FALSE(compte->OnTransferWork(10)) << "the stop holds without a bar";
}

} // namespace
