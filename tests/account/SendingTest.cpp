/*
 * Sends messages through an account and checks the result code, console lines, boxes, progress bar
 * and folders that a send leaves behind. One group of tests works over loopback, where the
 * server's script decides how the dialogue ends. The other installs a factory for transports that
 * log their calls and can hold an answer, which lets a test place a stop or a second send inside a
 * chosen step. SendMessage returns when the send is over but lets events run meanwhile, so timers
 * and progress hooks act from within it, and Busy keeps a second transfer out.
 */
#include "AccountFixture.h"
#include "RecordingConsole.h"
#include "RecordingProgress.h"
#include "RecordingSubmission.h"
#include "ScriptedServer.h"

#include "console/TConsole.h"

#include <QFileInfo>
#include <QTimer>
#include <functional>
#include <string>

// A send through the account object: against a scripted SMTP server through
// the transport the account makes itself (SendingTest), and the account's own
// steps on a recording transport (SendingStepsTest).
namespace {

class SendingTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        core = std::make_unique<TervaneCore>(&events, root);
        // compte points at a member of core, so it is valid only as long as this core lives.
        compte = &core->Compte;
        compte->MessageGrid = &grid;
        openAccount();
        compte->NomPresente = QStringLiteral("Jean");
        compte->Password = QStringLiteral("secret");
        compte->SetAuthentification(0);
        compte->SetFileProgress(&bar);
        core->MainConsole.attach(&console);
    }

    // Points the account at the loopback port of smtp. The idle time-out of 500 ms keeps a test
    // with a silent server short; a test that needs a longer one must set it after this call,
    // which would overwrite it.
    void useServer(const ScriptedServer& smtp) {
        compte->SetServeurSmtp(QStringLiteral("127.0.0.1:%1").arg(smtp.port()));
        compte->Smtp->idleTimeoutMs = 500;
    }

    // The id and the date are fixed, so two messages made here are filed under one name even if
    // their subjects differ. The hidden recipient lets the tests check that it appears in the
    // envelope and in a draft, but not in the text sent.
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
    // Two scripts, one for each connection: the account disconnects after a send and does not keep
    // the session for the next one.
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
    EXPECT_TRUE(console.text().contains("> MAIL FROM:<jean@example.org>\n"))
        << "the protocol lines reach the console from the client's thread";
    ASSERT_EQ(smtp.messages().size(), 2);
    EXPECT_FALSE(smtp.messages()[0].contains("cache@example.net")) << "Bcc only in the envelope";
    EXPECT_EQ(filesIn("Envoyés").size(), 1) << "the second send replaced the first copy";
    EXPECT_GT(bar.max, 0);
    EXPECT_EQ(bar.highest, bar.max) << "the bar went full";
    EXPECT_EQ(bar.pos, 0) << "and is empty once the send is over";
    EXPECT_FALSE(compte->Busy);
}

// The first server never answers the data: the progress that asks for the
// stop comes back from the client's thread while the send is still on.
TEST_F(SendingTest, AStopDuringASendAbortsItAndTheNextSendUsesAFreshClient) {
    ScriptedServer::SmtpMailbox unanswered;
    // The server goes silent after 1000 bytes of data. The body below has 60000 lines of 42
    // characters, about 2.6 MB with line ends, so the send cannot be complete when the stop comes.
    unanswered.dataLimit = 1000;
    unanswered.atDataLimit = ScriptedServer::Then::Silence;
    ScriptedServer smtp({ScriptedServer::smtp(unanswered), ScriptedServer::smtp({})});
    useServer(smtp);
    compte->Smtp->idleTimeoutMs = 60000; // only the stop ends the wait for the answer
    compte->SetAuthentification(2);
    MailMessage big = outgoing();
    big.body = QStringList(60000, QStringLiteral("une ligne de texte assez longue pour peser"));
    events.duringEvents = [this] {
        if (bar.pos > 0) {
            compte->RequestStop();
        }
    };
    // Kept for comparison alone: the stop replaces the client, so this pointer must not be
    // followed afterwards.
    const SubmissionTransport* before = compte->Smtp.get();
    EXPECT_EQ(compte->SendMessage(big, true, 2'000'000), TCompte::SendResult::NotSent);
    EXPECT_TRUE(console.text().contains("abort demandé\n"));
    ASSERT_FALSE(events.boxes.isEmpty());
    EXPECT_EQ(events.boxes.last().text, "Arrêt demandé");
    EXPECT_EQ(bar.pos, 0);
    EXPECT_TRUE(filesIn("Envoyés").isEmpty());
    // The stopped client is not used again. Its successor has to carry the account's settings, or
    // the next send would go out without its port, login or agent name.
    EXPECT_NE(compte->Smtp.get(), before);
    EXPECT_EQ(compte->Smtp->authenticationMode, 2);
    EXPECT_EQ(compte->Smtp->endpoint.port, int(smtp.port()));
    EXPECT_EQ(compte->Smtp->userName, "jean");
    EXPECT_EQ(compte->Smtp->password, "secret");
    EXPECT_EQ(compte->Smtp->mailAgent, "Tervane");

    // Left in place, the hook would stop the second send too as soon as the bar moved. highest is
    // reset so that the peak checked below belongs to that send.
    events.duringEvents = nullptr;
    bar.highest = -1;
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::Sent);
    EXPECT_EQ(bar.highest, bar.max);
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
    // A refusal leaves the connection usable, so the session still ends with QUIT, unlike a send
    // that was stopped.
    EXPECT_EQ(smtp.lines().last(), "QUIT");
}

// The server has the whole message and its final dot, then closes the
// connection or falls silent without answering it: it may have taken the
// message. The user is told so, and the message waits in "Brouillons".
class SendingUnansweredTest : public SendingTest,
                              public ::testing::WithParamInterface<ScriptedServer::Then> {};

TEST_P(SendingUnansweredTest, KeepsTheMessageAsADraftAndSaysItMayHaveBeenSent) {
    ScriptedServer::Connection unanswered = ScriptedServer::smtp({});
    // Returns no reply lines, then closes or falls silent as the parameter says. GetParam() is
    // static in gtest, so the lambda needs no capture.
    unanswered.onData = [](const QByteArray&) { return ScriptedServer::Reply{{}, GetParam()}; };
    ScriptedServer smtp({unanswered});
    useServer(smtp);
    // With Silence the 500 ms set by useServer end the wait, with Close the lost connection does.
    // Both must give the same result, since in neither case did the server say yes or no.
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::MaybeSent);
    ASSERT_EQ(events.boxes.size(), 1);
    EXPECT_EQ(events.boxes[0].text, "Le message a peut-être été envoyé : la connexion a été "
                                    "coupée avant la réponse du serveur.");
    EXPECT_EQ(events.boxes[0].caption, "Envoie des messages");
    EXPECT_EQ(events.boxes[0].icon, UserInterface::Icon::Warning);
    EXPECT_TRUE(filesIn("Envoyés").isEmpty());
    ASSERT_EQ(filesIn("Brouillons").size(), 1);
    MailMessage draft;
    // The id is set first because nothing else tells LoadMessage which draft to read; it is the
    // one outgoing() gives.
    draft.messageId = QStringLiteral("envoi@example.org");
    ASSERT_TRUE(compte->LoadMessage("Brouillons", draft));
    EXPECT_EQ(draft.subject, "Bonjour");
    EXPECT_EQ(draft.bcc.text(), "cache@example.net") << "the draft keeps its hidden copies";
    EXPECT_TRUE(console.text().contains("envoi non confirmé : "));
    // "erreur envoi" is the line of a send known to have failed, so it must not appear beside the
    // unconfirmed one.
    EXPECT_FALSE(console.text().contains("erreur envoi"));
    EXPECT_FALSE(compte->Busy);
    EXPECT_EQ(bar.pos, 0);
    ASSERT_TRUE(smtp.waitUntilDone());
    EXPECT_EQ(smtp.messages().size(), 1);
    EXPECT_EQ(smtp.lines().count("DATA"), 1) << "the message is not sent again";
    EXPECT_EQ(smtp.connectionsAccepted(), 1);
}

// Without its draft the caller's copy is the only one: the send says NotSent
// so that nobody lets it go.
TEST_F(SendingTest, AMaybeSentMessageThatCannotBeKeptIsNotSent) {
    ScriptedServer::Connection unanswered = ScriptedServer::smtp({});
    unanswered.onData = [](const QByteArray&) {
        return ScriptedServer::Reply{{}, ScriptedServer::Then::Close};
    };
    ScriptedServer smtp({unanswered});
    useServer(smtp);
    const QString drafts = compte->FolderPath("Brouillons");
    QDir(drafts).removeRecursively();
    // A plain file under the folder's name makes the saving of the draft fail.
    QFile plain(drafts);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::NotSent);
    // The boxes come in the order of events: the doubt about the send, then the draft that could
    // not be saved.
    ASSERT_EQ(events.boxes.size(), 2);
    EXPECT_TRUE(events.boxes[0].text.startsWith("Le message a peut-être été envoyé"));
    EXPECT_TRUE(events.boxes[1].text.startsWith("Le message n'a pas pu être enregistré dans "
                                                "Brouillons : "));
}

INSTANTIATE_TEST_SUITE_P(Ends, SendingUnansweredTest,
                         ::testing::Values(ScriptedServer::Then::Close,
                                           ScriptedServer::Then::Silence),
                         [](const ::testing::TestParamInfo<ScriptedServer::Then>& test) {
                             // Gives each end a readable suffix. Any value other than Close is
                             // called "silent", so a third value in the list would clash with that
                             // name until it gets its own.
                             return std::string(
                                 test.param == ScriptedServer::Then::Close ? "closed" : "silent");
                         });

TEST_F(SendingTest, AnUnreachableServerIsAConnectionFailure) {
    // The test counts on nothing listening on port 1 of the loopback address, so that the
    // connection is refused and no scripted server is needed.
    compte->SetServeurSmtp(QStringLiteral("127.0.0.1:1"));
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::NotSent);
    ASSERT_EQ(events.boxes.size(), 1);
    EXPECT_EQ(events.boxes[0].text, "Connexion impossible\nConnexion refusée par 127.0.0.1:1");
    EXPECT_EQ(events.boxes[0].caption, "Envoie des messages");
    EXPECT_TRUE(console.text().contains("Connexion impossible\n"));
    EXPECT_EQ(console.entries.last().colour, ConsoleRed);
}

// The window goes on while the server says nothing, and a stop then ends the
// send without waiting for the time-out.
TEST_F(SendingTest, AStopWhileTheServerIsSilentEndsTheSend) {
    ScriptedServer::SmtpMailbox box;
    box.silentAt = "MAIL";
    ScriptedServer smtp({ScriptedServer::smtp(box)});
    useServer(smtp);
    compte->Smtp->idleTimeoutMs = 60000; // longer than the test may last: only a stop ends it
    int ticks = 0;
    QTimer clock;
    // Waits until the server has recorded MAIL before asking for the stop, which places it in the
    // send and not in the connection. That the handler runs at all shows that SendMessage lets the
    // event loop turn. It may ask more than once, as the clock goes on ticking.
    QObject::connect(&clock, &QTimer::timeout, [&] {
        ++ticks;
        if (smtp.lines().contains("MAIL FROM:<jean@example.org>")) {
            compte->RequestStop();
        }
    });
    clock.start(5);
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::NotSent);
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(console.text().contains("abort demandé\n"));
    ASSERT_FALSE(events.boxes.isEmpty());
    EXPECT_EQ(events.boxes.last().text, "Arrêt demandé");
    EXPECT_TRUE(filesIn("Envoyés").isEmpty());
    EXPECT_FALSE(compte->Busy);
    ASSERT_TRUE(smtp.waitUntilDone());
    // A stopped send leaves without QUIT, and the server holds no message because the dialogue
    // never got past MAIL.
    EXPECT_FALSE(smtp.lines().contains("QUIT"));
    EXPECT_TRUE(smtp.messages().isEmpty());
}

TEST_F(SendingTest, OnlyOneTransferRunsAtATime) {
    // Set by hand to stand for a running transfer. The refused call must leave it true: clearing
    // it would let another send start while the first is still on.
    compte->Busy = true;
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::NotSent);
    EXPECT_EQ(console.text(), "transfert déjà en cours\n");
    EXPECT_TRUE(compte->Busy);
}

TEST_F(SendingTest, WorkCallbacksKeepAPresetMaximumAndEndFullOrEmpty) {
    bar.max = 500;
    // A begin with 0 keeps the maximum of 500 set beforehand. Progress of 200 then puts the bar at
    // 200, and the end fills it to 500 although no more was reported.
    compte->OnTransferWorkBegin(0);
    EXPECT_EQ(bar.max, 500);
    EXPECT_EQ(bar.pos, 0);
    EXPECT_TRUE(compte->OnTransferWork(200));
    EXPECT_EQ(bar.pos, 200);
    compte->OnTransferWorkEnd();
    EXPECT_EQ(bar.pos, 500);
    // From here OnTransferWork answers false, and the end empties the bar instead of filling it.
    // No new begin is called, so the stop is still in force when the bar is taken away.
    compte->RequestStop();
    EXPECT_FALSE(compte->OnTransferWork(300));
    compte->OnTransferWorkEnd();
    EXPECT_EQ(bar.pos, 0);
    compte->SetFileProgress(nullptr);
    EXPECT_FALSE(compte->OnTransferWork(10)) << "the stop holds without a bar";
}

// ------------------------------------------------- on a recording transport

class SendingStepsTest : public SendingTest {
protected:
    // After the common set-up, the account gets its transports from this factory. The account owns
    // them, and latest is a plain pointer to the newest, so it has to be read again after a stop,
    // which can make the account ask for another.
    void SetUp() override {
        SendingTest::SetUp();
        compte->SetServeurSmtp(QStringLiteral("smtp.local:2525"));
        compte->setSubmissionFactory([this] {
            auto transport = std::make_unique<RecordingSubmission>(log);
            latest = transport.get();
            return transport;
        });
    }

    // The console's lines, as "connection | > EHLO".
    std::string consoleLines() const {
        return console.text().split('\n', Qt::SkipEmptyParts).join(" | ").toStdString();
    }
    std::string lastConsoleLine() const {
        // last() must not be called on an empty list, so a console without lines gives an empty
        // string.
        const QStringList lines = console.text().split('\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? std::string() : lines.last().toStdString();
    }

    // Shared with the transports the factory makes, so the calls of a replaced one stay readable.
    // The trace puts the transport's number before each call: "0:connect" belongs to the first,
    // "1:connect" to its successor.
    std::shared_ptr<RecordingSubmission::Log> log = std::make_shared<RecordingSubmission::Log>();
    RecordingSubmission* latest = nullptr;
};

struct PathCase {
    const char* name;
    const char* connectError; // empty: the step succeeds
    const char* sendError;
    TCompte::SendResult result;
    const char* trace;
    const char* consoleLines;
    const char* box; // empty: none
};

// gtest finds this overload by argument-dependent lookup and prints the case's name in place of
// the raw bytes of the struct.
void PrintTo(const PathCase& value, std::ostream* os) {
    *os << value.name;
}

class SendingPathTest : public SendingStepsTest, public ::testing::WithParamInterface<PathCase> {};

// Each path says its console lines in order, between the protocol lines of
// the steps, and shows its box.
TEST_P(SendingPathTest, TakesItsStepsInOrder) {
    const PathCase& path = GetParam();
    // One scripted answer for each step. In connectionFails the answer for the send stays unused,
    // as the trace ends after the connection.
    log->connectAnswers = {{QString::fromUtf8(path.connectError)}};
    log->sendAnswers = {{QString::fromUtf8(path.sendError)}};
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), path.result);
    EXPECT_EQ(log->trace(), path.trace);
    EXPECT_EQ(consoleLines(), path.consoleLines);
    if (*path.box == '\0') {
        EXPECT_TRUE(events.boxes.isEmpty());
    } else {
        ASSERT_EQ(events.boxes.size(), 1);
        EXPECT_EQ(events.boxes[0].text.toStdString(), path.box);
        EXPECT_EQ(events.boxes[0].caption, "Envoie des messages");
        EXPECT_EQ(events.boxes[0].icon, UserInterface::Icon::Error);
    }
    EXPECT_EQ(filesIn("Envoyés").size(), path.result == TCompte::SendResult::Sent ? 1 : 0);
    // Whatever the path, the transport ends disconnected and the account is free again. A plain
    // failure does not replace the transport, so the count stays at 1, whereas a stop during the
    // send raises it.
    EXPECT_FALSE(compte->Smtp->connected());
    EXPECT_FALSE(compte->Busy);
    EXPECT_EQ(log->transportsMade, 1);
}

// The text scripted as the error of sendFails. The box shows it after a line of its own and with a
// capital: "destinataire refusé" becomes "Destinataire refusé".
#define REFUSED "destinataire refusé : 550 5.1.1 <paul@example.net>"

// connectionFails has neither a disconnect in its trace nor a QUIT line, since no connection was
// made. sendFails has both, because the connection outlives the refusal.
INSTANTIATE_TEST_SUITE_P(
    Paths, SendingPathTest,
    ::testing::Values(
        PathCase{"sent", "", "", TCompte::SendResult::Sent, "0:connect 0:send 0:disconnect",
                 "connection | > EHLO | > DATA | enregistrement dans les envoyés | > QUIT", ""},
        PathCase{"connectionFails", "connexion impossible au serveur smtp.local:2525", "",
                 TCompte::SendResult::NotSent, "0:connect",
                 "connection | > EHLO | Connexion impossible",
                 "Connexion impossible\nConnexion impossible au serveur smtp.local:2525"},
        PathCase{"sendFails", "", REFUSED, TCompte::SendResult::NotSent,
                 "0:connect 0:send 0:disconnect",
                 "connection | > EHLO | > DATA | erreur envoi | > QUIT",
                 "Message non envoyé\nDestinataire refusé : 550 5.1.1 <paul@example.net>"}),
    [](const ::testing::TestParamInfo<PathCase>& test) { return std::string(test.param.name); });

#undef REFUSED

TEST_F(SendingStepsTest, TheServerGetsTheEnvelopeAndTheSettingsOfTheAccount) {
    compte->SetAuthentification(2);
    ASSERT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::Sent);
    const QList<RecordingSubmission::Call> sends = log->sends();
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends[0].sender, "jean@example.org");
    // The envelope lists the To address first and the Bcc address after it.
    EXPECT_EQ(sends[0].recipients, QStringList({"paul@example.net", "cache@example.net"}));
    EXPECT_TRUE(sends[0].message.contains("\r\nX-Mailer: Tervane\r\n"));
    EXPECT_FALSE(sends[0].message.contains("cache@example.net")) << "Bcc only in the envelope";
    const SubmissionSettings& settings = sends[0].settings;
    // The address was given as "smtp.local:2525"; the transport receives it split into host and
    // port.
    EXPECT_EQ(settings.endpoint.host, "smtp.local");
    EXPECT_EQ(settings.endpoint.port, 2525);
    EXPECT_EQ(settings.userName, "jean");
    EXPECT_EQ(settings.password, "secret");
    EXPECT_EQ(settings.authenticationMode, 2);
    EXPECT_GT(bar.max, 0);
    EXPECT_EQ(bar.highest, bar.max) << "the bar went full";
    EXPECT_EQ(bar.pos, 0) << "and is empty once the send is over";
}

TEST_F(SendingStepsTest, ASentMessageThatCannotBeFiledIsReportedAsSuch) {
    QDir(compte->FolderPath("Envoyés")).removeRecursively();
    // With a plain file in place of the folder, the send succeeds and the filing alone fails. This
    // has a result of its own, since a caller told NotSent might send the message a second time.
    QFile plain(compte->FolderPath("Envoyés"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::SentNotFiled);
    EXPECT_EQ(log->trace(), "0:connect 0:send 0:disconnect");
    ASSERT_EQ(events.boxes.size(), 1);
    EXPECT_TRUE(events.boxes[0].text.startsWith(
        "Message envoyé, mais la copie n'a pas pu être enregistrée dans Envoyés : "))
        << events.boxes[0].text.toStdString();
    // The fixed text is 73 characters long, so a size above 75 means at least three characters of
    // cause after it.
    EXPECT_GT(events.boxes[0].text.size(), 75) << "the cause follows";
    EXPECT_EQ(events.boxes[0].caption, "Envoie des messages");
    EXPECT_EQ(events.boxes[0].icon, UserInterface::Icon::Warning);
    EXPECT_FALSE(console.text().contains("enregistrement dans les envoyés"));
    // The copy is filed between the send and the disconnect, so a failure there must still let the
    // session end with QUIT.
    EXPECT_EQ(lastConsoleLine(), "> QUIT");
    EXPECT_FALSE(compte->Busy);
}

// With false as the second argument the transport gets the same calls and the result is still
// Sent; the copy is what is left out.
TEST_F(SendingStepsTest, WithoutSaveToSentNothingIsFiled) {
    EXPECT_EQ(compte->SendMessage(outgoing(), false, 10), TCompte::SendResult::Sent);
    EXPECT_EQ(log->trace(), "0:connect 0:send 0:disconnect");
    EXPECT_TRUE(filesIn("Envoyés").isEmpty());
}

// A stop while the server holds its answer, as a silent one would: stopped
// in the connection it is a connection failure; stopped in the send it is an
// abort, and a fresh transport with the same settings serves the next send.
struct StopCase {
    const char* name;
    // Names the step that is held, and with it the outcome: a transport stopped while connecting
    // is kept, one stopped while sending is replaced.
    bool inConnection;
    const char* trace;
    const char* lastLine;
    const char* box;
};

void PrintTo(const StopCase& value, std::ostream* os) {
    *os << value.name;
}

class SendingStopTest : public SendingStepsTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SendingStopTest, EndsTheHeldStepAtOnce) {
    // The conditional below picks the list to fill with one answer that has no error text and is
    // held back. The other step is left to answer at once.
    const StopCase& stop = GetParam();
    (stop.inConnection ? log->connectAnswers : log->sendAnswers) = {{{}, true}};
    compte->SetAuthentification(2);
    // A value set here alone, so finding it after the stop in the send shows that the new
    // transport received it from the old one.
    compte->Smtp->idleTimeoutMs = 12345;
    int ticks = 0;
    QTimer clock;
    // Acts on the ticks at which the transport is holding its answer, and asks for the stop on
    // each of them. After 1000 such ticks it releases the answer itself. latest is read at every
    // tick because a stop can change it.
    QObject::connect(&clock, &QTimer::timeout, [&] {
        if (!latest->holding()) {
            return;
        }
        compte->RequestStop();
        if (++ticks == 1000) {
            latest->release(); // the stop did nothing: the test fails instead of hanging
        }
    });
    clock.start(0);
    const RecordingSubmission* before = latest;
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::NotSent);
    clock.stop();
    EXPECT_EQ(log->trace(), stop.trace);
    EXPECT_EQ(lastConsoleLine(), stop.lastLine);
    ASSERT_EQ(events.boxes.size(), 1);
    EXPECT_EQ(events.boxes[0].text.toStdString(), stop.box);
    EXPECT_TRUE(filesIn("Envoyés").isEmpty());
    EXPECT_FALSE(compte->Busy);

    EXPECT_EQ(latest != before, !stop.inConnection);
    EXPECT_EQ(compte->Smtp->authenticationMode, 2);
    EXPECT_EQ(compte->Smtp->idleTimeoutMs, 12345);
    EXPECT_EQ(compte->Smtp->endpoint.port, 2525);
    EXPECT_EQ(compte->Smtp->mailAgent, "Tervane");
    // Emptied so that the trace holds the second send alone. The number expected is the count of
    // transports minus one: 0 after a stop in the connection, 1 after a stop in the send, when a
    // second transport exists.
    log->calls.clear();
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::Sent);
    const std::string next = std::to_string(log->transportsMade - 1);
    EXPECT_EQ(log->trace(), next + ":connect " + next + ":send " + next + ":disconnect");
    EXPECT_EQ(filesIn("Envoyés").size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, SendingStopTest,
                         ::testing::Values(StopCase{"inConnection", true, "0:connect 0:stop",
                                                    "Connexion impossible", "Connexion impossible"},
                                           StopCase{"inSend", false, "0:connect 0:send 0:stop",
                                                    "abort demandé", "Arrêt demandé"}),
                         [](const ::testing::TestParamInfo<StopCase>& test) {
                             return std::string(test.param.name);
                         });

// A stop asked through the progress of the send, as the window's button does
// between two screen updates, aborts it too.
TEST_F(SendingStepsTest, AStopFromTheProgressAbortsTheSend) {
    // The send is held and no timer asks for the stop, so it has to come from the progress that
    // moves the bar. Nothing releases the answer either: the stop alone can end the wait.
    log->sendAnswers = {{{}, true}};
    events.duringEvents = [this] {
        if (bar.pos > 0) {
            compte->RequestStop();
        }
    };
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 2000), TCompte::SendResult::NotSent);
    EXPECT_EQ(log->trace(), "0:connect 0:send 0:stop");
    EXPECT_EQ(lastConsoleLine(), "abort demandé");
    EXPECT_EQ(bar.pos, 0) << "a stopped send shows an empty bar";
    // The aborted transport and its successor, made although no further send follows.
    EXPECT_EQ(log->transportsMade, 2);
}

// While the server holds its answer the event loop runs: timers fire, and a
// second send asked meanwhile is refused, since one transfer runs at a time.
TEST_F(SendingStepsTest, TheWindowGoesOnWhileTheServerTakesItsTime) {
    log->connectAnswers = {{{}, true}};
    int ticks = 0;
    // Starts with the value the nested call must not return, so the check below cannot pass unless
    // that call was made.
    TCompte::SendResult meanwhile = TCompte::SendResult::Sent;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] {
        // The third tick runs inside the outer SendMessage, in the event loop that turns while the
        // connection is held. The nested send is refused and returns at once; then the answer is
        // released and the outer send goes on.
        if (++ticks == 3) {
            EXPECT_TRUE(compte->Busy);
            meanwhile = compte->SendMessage(outgoing("Autre"), true, 10);
            latest->release();
        }
    });
    clock.start(0);
    EXPECT_EQ(compte->SendMessage(outgoing(), true, 10), TCompte::SendResult::Sent);
    clock.stop();
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(meanwhile, TCompte::SendResult::NotSent);
    EXPECT_EQ(log->trace(), "0:connect 0:send 0:disconnect");
    // The refusal stands between "> EHLO" and "> DATA", which places the nested call in the
    // connection step. It leaves no other mark: one set of calls is recorded and one copy filed.
    EXPECT_EQ(consoleLines(), "connection | > EHLO | transfert déjà en cours | > DATA | "
                              "enregistrement dans les envoyés | > QUIT");
    EXPECT_EQ(filesIn("Envoyés").size(), 1);
}

} // namespace
