// What a reception deletes on the server, against servers that misbehave:
// a DELE only for a message whose exact bytes are durable in the account,
// and the boxes say only what is true. Each case is one or more receptions
// in a row on the same store, each against its scripted server.

#include "ReceptionFixture.h"
#include "TestEnvironment.h"

#include "mime/MessageFileFormat.h"

#include <QDir>
#include <QMap>
#include <functional>

namespace {

// Two reports of the same header and size, their bodies differing.
const QByteArray Header =
    "From: Ami <ami@example.net>\r\nTo: jean@example.org\r\nSubject: Rapport\r\n"
    "Date: Sat, 08 May 2010 07:39:59 +0000\r\n\r\n";
const QByteArray Report = Header + "Tout va bien.\r\n";
const QByteArray Twin = Header + "Tout va mal!!\r\n";

QByteArray longMessage() {
    QByteArray body;
    for (int i = 1; i <= 20; ++i) {
        body += "ligne " + QByteArray::number(i) + " du message\r\n";
    }
    return mail("Ami <ami@example.net>", "long@example.net", "Long") + body;
}

// A line "." in the header (sent as ".."), with fields after it.
const QByteArray DotInHeader = TestEnvironment::sample("lone-dot-line-in-header.eml");

struct Session {
    ScriptedServer::Pop3Mailbox box;
    QStringList sent;         // commands that must go
    QStringList notSent;      // and those that must not
    QMap<QString, int> files; // files in those folders afterwards
    QString boxText;          // a part of a box shown, empty for none
    QString statusText;       // the status line at the end, empty for any
};

ScriptedServer::Pop3Mailbox
server(const QByteArrayList& messages,
       const std::function<void(ScriptedServer::Pop3Mailbox&)>& knobs = {}) {
    ScriptedServer::Pop3Mailbox box = mailbox(messages);
    if (knobs) {
        knobs(box);
    }
    return box;
}

struct ProofCase {
    const char* name;
    QList<QPair<QString, QByteArray>> stored; // files there before the first session
    QList<Session> sessions;
    // Between two sessions, what the user does (after the first one).
    std::function<void(TCompte& account, AddressBook& book)> between = {};
};

// Where the store keeps a message: under its key in the folder.
QString pathOf(const TCompte& account, const QString& folder, const QByteArray& bytes) {
    MailMessage headers;
    headers.loadFromBytes(MessageFileFormat::encode(bytes), true);
    return account.FolderPath(folder) + '/' + TCompte::MessageKey(headers) + ".eml";
}

class ReceptionProofTest : public ReceptionFixture,
                           public ::testing::WithParamInterface<ProofCase> {};

TEST_P(ReceptionProofTest, DeletesOnlyWhatIsStoredAndSaysWhatHappened) {
    for (const auto& [folder, bytes] : GetParam().stored) {
        ASSERT_TRUE(MailMessage::saveBytesToFile(bytes, pathOf(*compte, folder, bytes)));
    }
    int round = 0;
    for (const Session& session : GetParam().sessions) {
        SCOPED_TRACE(round);
        if (round++ > 0 && GetParam().between) {
            GetParam().between(*compte, book);
        }
        ui.boxes.clear();
        ScriptedServer pop3({ScriptedServer::pop3(session.box)});
        useServers(pop3);
        receive();
        ASSERT_TRUE(pop3.waitUntilDone());
        const QStringList sent = commands(pop3.lines());
        const std::string trace = sent.join(" | ").toStdString();
        for (const QString& command : session.sent) {
            EXPECT_TRUE(sent.contains(command)) << command.toStdString() << " in " << trace;
        }
        for (const QString& command : session.notSent) {
            EXPECT_FALSE(sent.contains(command)) << command.toStdString() << " in " << trace;
        }
        for (auto folder = session.files.cbegin(); folder != session.files.cend(); ++folder) {
            EXPECT_EQ(filesIn(folder.key()).size(), folder.value()) << folder.key().toStdString();
        }
        QStringList boxes;
        for (const auto& shown : std::as_const(ui.boxes)) {
            boxes.append(shown.text);
        }
        if (session.boxText.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n---\n").toStdString();
        } else {
            EXPECT_TRUE(boxes.join('\n').contains(session.boxText))
                << boxes.join("\n---\n").toStdString();
        }
        if (!session.statusText.isEmpty()) {
            EXPECT_EQ(status.texts.last().toStdString(), session.statusText.toStdString());
        }
    }
}

const QString InboxName = QStringLiteral("Réception");
const QString JunkName = QStringLiteral("Indésirables");

INSTANTIATE_TEST_SUITE_P(
    Servers, ReceptionProofTest,
    ::testing::Values(
        // Same header, same size, another body: downloaded and kept beside.
        ProofCase{"TwinsWithIds",
                  {{InboxName, Report}},
                  {{server({Twin}), {"RETR 1", "DELE 1", "QUIT"}, {}, {{InboxName, 2}}, {}, {}}}},
        ProofCase{"TwinsWithoutIds",
                  {{InboxName, Report}},
                  {{server({Twin}, [](auto& b) { b.offerUidl = false; }),
                    {"RETR 1", "DELE 1", "QUIT"},
                    {},
                    {{InboxName, 2}},
                    {},
                    {}}}},
        // The same bytes twice on the server, without ids: stored once.
        ProofCase{"TheSameMessageTwiceWithoutIds",
                  {},
                  {{server({Report, Report}, [](auto& b) { b.offerUidl = false; }),
                    {"RETR 1", "RETR 2", "DELE 1", "DELE 2", "QUIT"},
                    {},
                    {{InboxName, 1}},
                    {},
                    {}}}},
        // A message received once stays received, though its file is gone.
        ProofCase{"AnIdReceivedBeforeDoesNotComeBack",
                  {},
                  {{server({Known}, [](auto& b) { b.refuseQuit = true; }),
                    {"RETR 1", "DELE 1"},
                    {},
                    {{InboxName, 1}},
                    "Fin de session refusée par le serveur",
                    {}},
                   {server({Known}),
                    {"DELE 1", "QUIT"},
                    {"TOP 1 0", "RETR 1"},
                    {{InboxName, 0}},
                    {},
                    "aucun message"}},
                  [](TCompte& account, AddressBook&) {
                      QDir(account.InboxDir).removeRecursively();
                      QDir().mkpath(account.InboxDir);
                  }},
        // RFC 1939 forbids an id given again, but a server that does it gets
        // the other message downloaded: by its size, or because two of its
        // messages share the id.
        ProofCase{"AnIdGivenAgainToAnotherMessage",
                  {},
                  {{server({Known},
                           [](auto& b) {
                               b.uids = {"x1"};
                               b.refuseQuit = true;
                           }),
                    {"RETR 1", "DELE 1"},
                    {},
                    {{InboxName, 1}},
                    "Fin de session refusée par le serveur",
                    {}},
                   {server({Report}, [](auto& b) { b.uids = {"x1"}; }),
                    {"RETR 1", "DELE 1", "QUIT"},
                    {},
                    {{InboxName, 2}},
                    {},
                    "1 message reçu"}}},
        ProofCase{"OneIdForTwoMessages",
                  {},
                  {{server({Report},
                           [](auto& b) {
                               b.uids = {"x1"};
                               b.refuseQuit = true;
                           }),
                    {"RETR 1", "DELE 1"},
                    {},
                    {{InboxName, 1}},
                    "Fin de session refusée par le serveur",
                    {}},
                   {server({Report, Twin},
                           [](auto& b) {
                               b.uids = {"x1", "x1"};
                           }),
                    {"RETR 1", "RETR 2", "DELE 1", "DELE 2", "QUIT"},
                    {},
                    {{InboxName, 2}},
                    {},
                    "1 message reçu"}}},
        // RETR 1 answered with message 2: nothing stored, nothing deleted.
        ProofCase{"RetrAnsweredWithAnotherMessage",
                  {},
                  {{server({Known, Report},
                           [](auto& b) {
                               b.retrServes = {{1, 2}};
                           }),
                    {"RETR 1"},
                    {"DELE 1", "DELE 2", "QUIT"},
                    {{InboxName, 0}},
                    "Faute du serveur : le serveur a répondu à RETR 1 par un autre message",
                    "Echec des receptions"}}},
        // Cut to 70 %: kept and left on the server until it comes whole.
        ProofCase{"ARetrCutShort",
                  {},
                  {{server({longMessage(), Known}, [](auto& b) { b.truncatedRetr = 1; }),
                    {"RETR 1", "DELE 2", "QUIT"},
                    {"DELE 1"},
                    {{InboxName, 2}},
                    {},
                    "2 messages reçus, 1 laissé sur le serveur"},
                   {server({longMessage()}, [](auto& b) { b.truncatedRetr = 1; }),
                    {"RETR 1", "QUIT"},
                    {"DELE 1"},
                    {{InboxName, 2}},
                    {},
                    "1 message laissé sur le serveur"},
                   {server({longMessage()}),
                    {"RETR 1", "DELE 1", "QUIT"},
                    {},
                    {{InboxName, 3}},
                    {},
                    "1 message reçu"}}},
        // LIST counts a message without its last line end, RETR ends it:
        // one copy, however often the session is cut before QUIT.
        ProofCase{"AMessageWithoutItsLastLineEnd",
                  {},
                  {{server({Known.chopped(2)},
                           [](auto& b) {
                               b.offerUidl = false;
                               b.refuseQuit = true;
                           }),
                    {"RETR 1", "DELE 1"},
                    {},
                    {{InboxName, 1}},
                    "Fin de session refusée par le serveur",
                    {}},
                   {server({Known.chopped(2)}, [](auto& b) { b.offerUidl = false; }),
                    {"RETR 1", "DELE 1", "QUIT"},
                    {},
                    {{InboxName, 1}},
                    {},
                    "aucun message"}}},
        // Kept in "Indésirables", its sender then added to the book: the
        // copy there is the one the next reception finds.
        ProofCase{
            "StoredInAnotherFolder",
            {},
            {{server({Unknown},
                     [](auto& b) {
                         b.offerUidl = false;
                         b.refuseQuit = true;
                     }),
              {"RETR 1", "DELE 1"},
              {},
              {{JunkName, 1}},
              "Fin de session refusée par le serveur",
              {}},
             {server({Unknown}, [](auto& b) { b.offerUidl = false; }),
              {"RETR 1", "DELE 1", "QUIT"},
              {},
              {{JunkName, 1}, {InboxName, 0}},
              {},
              "aucun message"}},
            [](TCompte&, AddressBook& book) { book.appendRow("Vendeur", "promo@spam.example"); }},
        // No answer to QUIT: nothing refused it, and nothing is lost.
        ProofCase{"QuitUnanswered",
                  {},
                  {{server({Known}, [](auto& b) { b.silentAt = "QUIT"; }),
                    {"DELE 1", "QUIT"},
                    {},
                    {{InboxName, 1}},
                    "Tous les messages reçus sont enregistrés",
                    {}}}},
        // A line after RETR's final dot: the message may have been cut at an
        // unstuffed "." line, so nothing of it is kept, and nothing deleted.
        ProofCase{"AStrayLineAfterAnAnswer",
                  {},
                  {{server({Known, Report}, [](auto& b) { b.strayAfterRetr = 1; }),
                    {"RETR 1"},
                    {"DELE 1", "DELE 2", "QUIT"},
                    {{InboxName, 0}},
                    "Faute du serveur : réponse inattendue du serveur",
                    "Echec des receptions"}}},
        // A server, or anyone before TLS, that never ends an answer.
        ProofCase{"AnEndlessCapa",
                  {},
                  {{server({Known}, [](auto& b) { b.endlessAt = "CAPA"; }),
                    {"CAPA"},
                    {"USER jean", "QUIT"},
                    {{InboxName, 0}},
                    "trop longue (CAPA)",
                    "Echec des receptions"}}},
        ProofCase{"AServerThatDrips",
                  {},
                  {{server({Known}, [](auto& b) { b.dripAt = "RETR"; }),
                    {"RETR 1"},
                    {"DELE 1", "QUIT"},
                    {{InboxName, 0}},
                    "envoie trop lentement",
                    "Echec des receptions"}}},
        ProofCase{"ARefusedDele",
                  {},
                  {{server({Known, Report}, [](auto& b) { b.refuseDele = 1; }),
                    {"DELE 1", "DELE 2", "QUIT"},
                    {},
                    {{InboxName, 2}},
                    "1 message n'a pas pu être supprimé du serveur.",
                    "2 messages reçus, 1 non supprimé du serveur"}}},
        // A lone "." in the header is a line like another on every path:
        // the sender after it is seen, and the listing keeps the key.
        ProofCase{"ALoneDotInTheHeader",
                  {},
                  {{server({DotInHeader},
                           [](auto& b) {
                               b.offerUidl = false;
                               b.refuseQuit = true;
                           }),
                    {"RETR 1"},
                    {},
                    {{InboxName, 1}, {JunkName, 0}},
                    "Fin de session refusée par le serveur",
                    {}},
                   {server({DotInHeader}, [](auto& b) { b.offerUidl = false; }),
                    {"RETR 1", "DELE 1", "QUIT"},
                    {},
                    {{InboxName, 1}},
                    {},
                    "aucun message"}},
                  [](TCompte& account, AddressBook&) {
                      account.ShowFolder("Envoyés");
                      account.ShowFolder("Réception");
                  }}),
    [](const auto& test) { return std::string(test.param.name); });

// A message found stored is deleted only once its file is durable: a file
// that cannot be synced (gone before the group's sync) keeps it.
TEST_F(ReceptionFixture, AMessageFoundStoredIsSyncedBeforeItsDele) {
    const QString found = pathOf(*compte, "Réception", Known);
    ASSERT_TRUE(MailMessage::saveBytesToFile(Known, found));
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Known, Report}))});
    useServers(pop3);
    ui.duringEvents = [&] {
        if (status.texts.last().startsWith("lecture de l'entête du message 2")) {
            QFile::remove(found);
        }
    };
    receive();
    ASSERT_TRUE(pop3.waitUntilDone());
    const QStringList sent = commands(pop3.lines());
    EXPECT_FALSE(sent.contains("DELE 1")) << sent.join(" | ").toStdString();
    EXPECT_FALSE(sent.contains("QUIT"));
    EXPECT_EQ(status.texts.last(), "Echec des receptions");
}

// The rejection log names only messages that were kept.
TEST_F(ReceptionFixture, ARejectionIsLoggedOnceItsMessageIsKept) {
    const QString junk = compte->FolderPath("Indésirables");
    QDir(junk).removeRecursively();
    QFile plain(junk);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    ScriptedServer pop3({ScriptedServer::pop3(mailbox({Unknown}))});
    useServers(pop3);
    receive();
    ASSERT_TRUE(pop3.waitUntilDone());
    EXPECT_FALSE(commands(pop3.lines()).contains("DELE 1"));
    EXPECT_TRUE(rejectionLog().isEmpty());
}

} // namespace
