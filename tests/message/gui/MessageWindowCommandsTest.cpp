/*
 * Drives TRichDialog windows through their link, reply, attachment and picture commands and checks
 * what comes out. A test stores a message or starts an empty one, opens a window made by
 * newWindow(), then calls a slot or sends it mouse, key and drop events. Choosers and questions
 * are answered by hooks set on the window before the command runs; where the hook is left alone,
 * the real modal box appears. Results are read from the window itself, from the URLs gathered in
 * opened, or from a draft that is saved and then loaded back from disk.
 */
#include "MessageWindowFixture.h"

#include "ScriptedHttpServer.h"

#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>

namespace {

class MessageWindowCommandsTest : public MessageWindowFixture {
protected:
    // Writes into the store root, beside the account file jean.tev, so a name must not collide
    // with that one. The QFile closes and flushes as it goes out of scope, so the bytes are on
    // disk once the caller has the path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = storeRoot + '/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Valid only after the window has saved, since savedKey() names the file to read. The false
    // asks for a full load, without which the parts would not be there to check.
    MailMessage storedDraft(const TRichDialog* window) {
        MailMessage m;
        EXPECT_TRUE(m.loadFromFile(compte().MessagePath("Brouillons", window->savedKey()), false));
        return m;
    }

    // A message of an unknown sender with a document, a launcher and a
    // script under a document's name.
    MailMessage storeRunnables() {
        MailMessage m =
            plainMessage("run@example.net", "Inconnu <inconnu@example.net>", "Facture", "");
        m.contentType = "multipart/mixed";
        // plainMessage() splits the empty text into one empty line. The text of this message lives
        // in its parts, so that line is removed.
        m.body.clear();
        // The text part does not count as an attachment entry, so rows 0, 1 and 2 of the list are
        // the pdf, the launcher and the script.
        m.parts = {textPart("text/plain", "Ci-joint", -1),
                   filePart("application/pdf", "facture.pdf", "%PDF-1.4", -1),
                   filePart("application/octet-stream", "facture.desktop",
                            "[Desktop Entry]\nType=Application\nExec=sh\n", -1),
                   filePart("text/plain", "lisez.txt", "#!/bin/sh\necho\n", -1)};
        return store("Réception", m);
    }

    // The slot takes no row, so the entry to open has to be made current first.
    static void openEntry(TRichDialog* window, int row) {
        child<QListWidget>(window, "ListView1")->setCurrentRow(row);
        window->ListView1DblClick();
    }

    // Returns the first HTML part. Without one the result is empty, and a contains() check on it
    // fails cleanly.
    static QString htmlOf(const MailMessage& m) {
        for (const MessagePart& part : m.parts) {
            if (part.contentType == "text/html") {
                return part.lines.join('\n');
            }
        }
        return QString();
    }

    // Clicks the middle of the first character of the text that holds needle.
    static void clickText(TRichDialog* window, const QString& needle,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const int at = window->editor()->toPlainText().indexOf(needle);
        // A fatal assertion leaves only this helper: the calling test goes on without a click
        // having been sent.
        ASSERT_GE(at, 0);
        QTextCursor cursor(window->document());
        // The index in the plain text serves as a document position, a paragraph break counting as
        // one character in both. One further lies between the first and second characters, so the
        // click falls inside the link and not on its leading edge.
        cursor.setPosition(at + 1);
        const QPoint point = window->editor()->cursorRect(cursor).center();
        // cursorRect() gives viewport coordinates, and a scroll area takes its mouse events
        // through the viewport, so the click goes there and not to the editor itself.
        QTest::mouseClick(window->editor()->viewport(), Qt::LeftButton, modifiers, point);
    }
};

TEST_F(MessageWindowCommandsTest, ALinkOpensWithTheSystemOnlyForWebAndMailSchemes) {
    const MailMessage source =
        store("Réception", htmlMessage("links@example.net", "Alice <alice@example.net>",
                                       "<p><a href=\"https://example.net/page\">la page</a> "
                                       "<a href=\"file:///etc/passwd\">le fichier</a></p>"));
    TRichDialog* view = newWindow();
    ASSERT_TRUE(view->OpenView("Réception", source));
    clickText(view, "la page");
    clickText(view, "le fichier");
    // The whole list is compared, which shows both that the web link opened exactly once and that
    // the click on the file link opened nothing.
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.net/page")});

    // While writing a click places the caret; Ctrl and a click opens.
    opened.clear();
    TRichDialog* reply = view->ToolButtonRepondreClick();
    ASSERT_NE(reply, nullptr);
    // The window made this reply, not newWindow(), so the test must hand it to the fixture for
    // deletion and give it the recording hook itself.
    windows.append(reply);
    reply->openUrl = [this](const QUrl& url) { opened.append(url); };
    clickText(reply, "la page");
    EXPECT_TRUE(opened.isEmpty());
    clickText(reply, "la page", Qt::ControlModifier);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.net/page")});
}

TEST_F(MessageWindowCommandsTest, ReplyAndForwardFromAWindowOpenWindowsOfTheirOwn) {
    const MailMessage source = store(
        "Réception", plainMessage("rf@example.net", "Alice <alice@example.net>", "Sujet", "Texte"));
    // A QPointer turns null when its window is destroyed, which is what lets the end of the test
    // tell a live window from a dead one.
    QPointer<TRichDialog> view = newWindow();
    ASSERT_TRUE(view->OpenView("Réception", source));
    QPointer<TRichDialog> reply = view->ToolButtonRepondreClick();
    QPointer<TRichDialog> forward = view->ToolButtonTransfererClick();
    ASSERT_TRUE(reply && forward);
    windows << reply << forward;
    EXPECT_EQ(reply->mode(), TRichDialog::ModeReply);
    EXPECT_EQ(field(reply, "EditObjet")->text(), "Re:Sujet");
    EXPECT_EQ(forward->mode(), TRichDialog::ModeForward);
    EXPECT_EQ(field(forward, "EditObjet")->text(), "Tr:Sujet");
    EXPECT_EQ(field(forward, "EditTo")->text(), "");
    ASSERT_TRUE(view->close());
    // A closed window is only marked for deletion. Running the deletion here makes the next check
    // meaningful: before it, the two new windows would still exist even if they belonged to the
    // first.
    flushDeletes();
    EXPECT_TRUE(reply && forward) << "they outlive the window they came from";
}

TEST_F(MessageWindowCommandsTest, FilesComeByJoindreAndByDropAndGoByTheDeleteKey) {
    TRichDialog* window = newWindow();
    ASSERT_TRUE(window->OpenNew());
    const QString report = writeFile("rapport.pdf", "pdf");
    const QString photo = writeFile("photo.jpg", "jpg");
    window->chooseAttachmentFile = [&] { return report; };
    window->ToolButtonJoindreClick();
    EXPECT_TRUE(child<QToolBar>(window, "ToolBarJointes")->isVisible());

    // The events only point to this data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(report)});
    QWidget* panel = child<QWidget>(window, "PanelHigh");
    // Qt delivers a drop only to a widget that took the drag's entry.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &drop);
    // The first report came from the chooser, then the drop added its two files in the order of
    // its URLs. The same path twice gives two entries; duplicates are not merged.
    EXPECT_EQ(window->attachmentEntries(), QStringList({report, photo, report}));

    QListWidget* list = child<QListWidget>(window, "ListView1");
    list->setCurrentRow(0);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(window->attachmentEntries(), QStringList({photo, report}));
    // What is left is the photo at row 0 and the report at row 1. Taking row 1 first keeps the
    // photo at row 0 for the second removal.
    list->setCurrentRow(1);
    window->Supprimer1Click();
    list->setCurrentRow(0);
    window->Supprimer1Click();
    EXPECT_TRUE(window->attachmentEntries().isEmpty());
    EXPECT_TRUE(child<QToolBar>(window, "ToolBarJointes")->isVisible())
        << "removing entries never hides the band";
    EXPECT_TRUE(QFile::exists(report)) << "the file itself stays";

    field(window, "EditTo")->setText("bob@example.org");
    ASSERT_TRUE(window->ToolButtonEnregistrerClick());
    // With no entry left, the draft has the alternative as its top level, with no multipart/mixed
    // around it.
    EXPECT_EQ(storedDraft(window).contentType, "multipart/alternative");
}

TEST_F(MessageWindowCommandsTest, SaveAsOffersTheEntrysTypeAndCopiesTheFile) {
    // Only the last suffix of the file name counts: "report.final.pdf" offers pdf, not final.pdf.
    // In the next case the only dot is in the folder's name, so nothing but the general filter
    // remains.
    EXPECT_EQ(TRichDialog::saveFilter("report.final.pdf"),
              "Fichiers pdf (*.pdf);;Tous les fichiers (*)");
    EXPECT_EQ(TRichDialog::saveFilter("/un.dossier/LISEZMOI"), "Tous les fichiers (*)");

    MailMessage m = plainMessage("saveas@example.net", "Alice <alice@example.net>", "Pj", "");
    m.contentType = "multipart/mixed";
    m.body.clear();
    m.parts = {textPart("text/plain", "Texte", -1),
               filePart("application/pdf", "report.final.pdf", "contenu", -1)};
    const MailMessage source = store("Réception", m);
    TRichDialog* window = newWindow();
    ASSERT_TRUE(window->OpenView("Réception", source));
    QString offered;
    QString filter;
    const QString target = storeRoot + "/copie.pdf";
    // Records what the window proposes and answers with the target path, so no dialog opens. The
    // captured locals must live as long as the hook may be called.
    window->chooseSaveFile = [&](const QString& proposed, const QString& types) {
        offered = proposed;
        filter = types;
        return target;
    };
    child<QListWidget>(window, "ListView1")->setCurrentRow(0);
    window->Enregistrersous1Click();
    EXPECT_EQ(offered, "report.final.pdf");
    EXPECT_EQ(filter, "Fichiers pdf (*.pdf);;Tous les fichiers (*)");
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "contenu");

    // Row 0 is still current. The entry opens from the window's own attachment path and not from
    // the copy just saved.
    window->ListView1DblClick();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(window->attachmentPath("report.final.pdf"))});
}

TEST_F(MessageWindowCommandsTest, AnAttachmentThatMayRunOpensOnlyWhenTheUserSaysSo) {
    const MailMessage source = storeRunnables();
    TRichDialog* window = newWindow();
    ASSERT_TRUE(window->OpenView("Réception", source));
    ASSERT_EQ(window->attachmentEntries(),
              QStringList({"facture.pdf", "facture.desktop", "lisez.txt"}));
    QStringList questions;
    bool answer = false;
    // The answer is captured by reference, so changing the variable later changes the reply
    // without setting a new hook.
    window->askOpenRunnable = [&](const QString& question) {
        questions.append(question);
        return answer;
    };

    openEntry(window, 0);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(window->attachmentPath("facture.pdf"))});

    opened.clear();
    openEntry(window, 1);
    openEntry(window, 2);
    // The launcher is declared as application/octet-stream. The other file has a harmless name and
    // type, so only its first bytes, "#!", can mark it as a script. Each question names the entry
    // and the sender.
    EXPECT_EQ(questions,
              QStringList({"« facture.desktop », envoyé par Inconnu <inconnu@example.net>, est "
                           "un programme ou un script : l'ouvrir peut l'exécuter. L'ouvrir "
                           "quand même ?",
                           "« lisez.txt », envoyé par Inconnu <inconnu@example.net>, est un "
                           "programme ou un script : l'ouvrir peut l'exécuter. L'ouvrir quand "
                           "même ?"}));
    EXPECT_TRUE(opened.isEmpty()) << "Non opens nothing";

    // The same entry was refused a moment ago; a refusal does not stop it from being opened when
    // the user later agrees.
    answer = true;
    openEntry(window, 1);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(window->attachmentPath("facture.desktop"))});
}

TEST_F(MessageWindowCommandsTest, TheQuestionOfARunnableAttachmentAnswersNonByDefault) {
    const MailMessage source = storeRunnables();
    TRichDialog* window = newWindow();
    ASSERT_TRUE(window->OpenView("Réception", source));
    QString title;
    QString defaultButton;
    // Has to be queued before openEntry(), which does not return while the modal box is up. The
    // box runs its own event loop, and the timer fires inside it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Leaves only the lambda. The title and button then stay empty, so the checks after
        // openEntry() fail as well.
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        // Return presses the default button, which closes the box and lets openEntry() return.
        QTest::keyClick(box, Qt::Key_Return);
    });
    openEntry(window, 1);
    EXPECT_EQ(title, "Pièce jointe");
    EXPECT_EQ(defaultButton, "Non");
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(MessageWindowCommandsTest, AFileTheUserAttachedOpensWithoutAQuestion) {
    const QString script = writeFile("mon-script.sh", "#!/bin/sh\n");
    TRichDialog* window = newWindow();
    ASSERT_TRUE(window->OpenNew());
    window->addAttachmentEntry(script);
    window->askOpenRunnable = [](const QString&) -> bool {
        ADD_FAILURE() << "asked about the user's own file";
        // Refusing makes a wrongly asked question show twice: by the failure above and by the
        // missing URL below.
        return false;
    };
    openEntry(window, 0);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(script)});
}

TEST_F(MessageWindowCommandsTest, AnInsertedPictureTravelsAsARelatedPartAndComesBack) {
    TRichDialog* window = newWindow();
    ASSERT_TRUE(window->OpenNew());
    field(window, "EditTo")->setText("bob@example.org");
    type(window->editor(), "Regarde ");
    // The sides differ, 4 by 3, so a swap of width and height would show when the picture is read
    // back.
    ASSERT_TRUE(window->insertPictureFile(writeFile("vue.png", png(4, 3, Qt::blue))));
    // The name says PNG but the bytes are no image. The refusal must also leave nothing behind,
    // which the count of parts in the draft confirms.
    EXPECT_FALSE(window->insertPictureFile(writeFile("faux.png", "pas une image")));
    ASSERT_TRUE(window->ToolButtonEnregistrerClick());

    const MailMessage draft = storedDraft(window);
    EXPECT_EQ(draft.contentType, "multipart/related");
    ASSERT_EQ(draft.parts.size(), 4);
    EXPECT_EQ(draft.parts[3].contentType, "image/png");
    // The part's id keeps its angle brackets, while the HTML refers to it without them, as
    // cid:img1.png.
    EXPECT_EQ(draft.parts[3].contentId, "<img1.png>");
    EXPECT_TRUE(htmlOf(draft).contains("cid:img1.png"));

    MailMessage row = draft;
    TRichDialog* again = newWindow();
    ASSERT_TRUE(again->OpenModify("Brouillons", row));
    EXPECT_EQ(shown(again, "cid:img1.png").size(), QSize(4, 3));
    EXPECT_EQ(shown(again, "cid:img1.png").pixelColor(0, 0), QColor(Qt::blue));
    // The related picture belongs to the text, so reopening the draft must not list it as an
    // attachment too.
    EXPECT_TRUE(again->attachmentEntries().isEmpty());
}

TEST_F(MessageWindowCommandsTest, AForwardCarriesItsPicturesButABlockedOneOnlyAsItsAddress) {
    // Plays the remote host and keeps the requests it gets, so a fetch of the blocked picture
    // would show.
    ScriptedHttpServer server;
    const QString remote = server.url("/pixel.gif").toString();
    const MailMessage source = store(
        "Réception", htmlMessage("fwd@example.net", "Inconnu <inconnu@example.net>",
                                 "<p>A <img src=\"cid:p1\"> B <img src=\"" + remote + "\"></p>",
                                 {filePart("image/png", "p.png", png(2, 2), -1, "<p1>")}));
    TRichDialog* window = newWindow();
    ASSERT_TRUE(window->OpenForward("Réception", source));
    field(window, "EditTo")->setText("bob@example.org");
    ASSERT_TRUE(window->ToolButtonEnregistrerClick());
    const MailMessage draft = storedDraft(window);
    int pictures = 0;
    for (const MessagePart& part : draft.parts) {
        // The bool adds 1 for an image part and 0 otherwise.
        pictures += part.contentType.startsWith("image/");
    }
    EXPECT_EQ(pictures, 1);
    // The carried picture gets a new id: cid:p1 in the source becomes cid:img1.png in the draft.
    // The remote one keeps its address in the HTML and adds no image part, hence the count of 1.
    EXPECT_TRUE(htmlOf(draft).contains("cid:img1.png"));
    EXPECT_TRUE(htmlOf(draft).contains(remote));
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
