/*
 * Gives each window test its own account and core, and the means to fill the store, open windows
 * and look inside them. SetUp() writes the account file, loads it and routes submissions to a log;
 * store() then saves messages made by the builders, and newWindow() makes windows on the same
 * core. What happens flows back through shared members such as opened and smtp. Teardown runs in a
 * fixed order, windows first and core last, because the windows are built on a reference to the
 * core.
 */
#pragma once

#include "RecordingSubmission.h"
#include "RecordingUserInterface.h"
#include "TestEnvironment.h"
#include "account/TCompte.h"
#include "account/TervaneCore.h"
#include "message/gui/MessageDocument.h"
#include "message/gui/MessageEditor.h"
#include "message/gui/MessageWindowGeometryRecord.h"
#include "message/gui/TRichDialog.h"
#include "mime/MailMessage.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// A core on a temporary store root with the account "jean" open, its SMTP
// replaced by a recording transport, and helpers to store messages and to
// make windows. Windows delete themselves when closed; the fixture closes
// and deletes what is left at the end.
class MessageWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory is named after the running test, so tests with different names do not
        // share a store.
        storeRoot = TestEnvironment::freshDir(
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        core = std::make_unique<TervaneCore>(&ui, storeRoot);
        IniFile file(storeRoot + "/jean.tev");
        file.writeString("General", "NomDuCompte", "jean");
        file.writeString("General", "NomPresente", "Jean Dupont");
        file.writeString("General", "Adresse", "jean@example.org");
        file.writeString("General", "ServeurSmtp", "127.0.0.1");
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs on a
        // half-made account. TearDown() still runs.
        ASSERT_TRUE(file.save());
        ASSERT_TRUE(compte().LoadAccount(file.path()));
        // The lambda holds its own shared reference to the log. Each submission is a new object,
        // but they all write to the one log that the test reads.
        compte().setSubmissionFactory(
            [log = smtp] { return std::make_unique<RecordingSubmission>(log); });
    }

    void TearDown() override {
        for (const QPointer<TRichDialog>& window : windows) {
            // A window that has already deleted itself left a null QPointer, and deleting null
            // does nothing.
            delete window.data();
        }
        flushDeletes();
        core.reset();
    }

    // Valid only between the creation of the core in SetUp() and its reset in TearDown().
    TCompte& compte() { return core->Compte; }

    TRichDialog* newWindow() {
        auto* window = new TRichDialog(*core, &ui, geometry, nullptr);
        // No Aspell for the window's tests: they are about the window.
        window->aspellLibrary = storeRoot + "/no-aspell/libaspell.so.15";
        // Records the URL in place of opening it. The hook keeps a pointer to the fixture, which
        // outlives the window because TearDown() deletes what is left.
        window->openUrl = [this](const QUrl& url) { opened.append(url); };
        windows.append(window);
        return window;
    }

    // Lets pending deletions (of closed windows) happen.
    static void flushDeletes() {
        // The null receiver means the deletions of all objects. They are carried out at once,
        // without a return to an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Stores a message in a folder of the account; returns it as a list row
    // holds it (the window reads the file itself).
    MailMessage store(const QString& folder, MailMessage message) {
        // An undated message gets a fixed date, so results do not depend on the clock. The
        // returned copy carries the same date as the stored file, which matters because the date
        // is part of what identifies a message.
        if (message.date == MailMessage::zeroDate() || !message.date.isValid()) {
            message.date = QDateTime({2024, 3, 5}, {14, 30, 0});
        }
        EXPECT_GT(compte().SaveMessage(folder, message), 0);
        return message;
    }

    static MailMessage plainMessage(const QString& id, const QString& from, const QString& subject,
                                    const QString& text) {
        MailMessage m;
        m.messageId = id;
        m.from = MailAddress::fromText(from);
        m.to = MailAddressList::fromText(QStringLiteral("Jean Dupont <jean@example.org>"));
        m.subject = subject;
        m.contentType = QStringLiteral("text/plain");
        // Each line becomes one element: "a\nb" gives two, and an empty text still gives one empty
        // line.
        m.body = text.split('\n');
        return m;
    }

    static MessagePart textPart(const QString& type, const QString& text, int parent) {
        MessagePart part;
        part.kind = MessagePartKind::Text;
        part.contentType = type;
        part.lines = text.split('\n');
        part.parentIndex = parent;
        return part;
    }

    // The content id is written with its angle brackets, "<p1>", for a picture that the HTML names
    // as cid:p1.
    static MessagePart filePart(const QString& type, const QString& name, const QByteArray& data,
                                int parent, const QString& contentId = QString()) {
        MessagePart part;
        part.kind = MessagePartKind::Attachment;
        part.contentType = type;
        part.fileName = name;
        part.data = data;
        part.parentIndex = parent;
        part.contentId = contentId;
        return part;
    }

    static QByteArray png(int width, int height, QColor colour = Qt::red) {
        QImage image(width, height, QImage::Format_ARGB32);
        // A new QImage has undefined pixels until it is filled. PNG loses nothing, so a test can
        // compare the exact colour after a round trip.
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // An HTML message under multipart/related; extra parts follow the HTML.
    static MailMessage htmlMessage(const QString& id, const QString& from, const QString& html,
                                   const QList<MessagePart>& extra = {}) {
        MailMessage m;
        m.messageId = id;
        m.from = MailAddress::fromText(from);
        m.to = MailAddressList::fromText(QStringLiteral("jean@example.org"));
        m.subject = QStringLiteral("Nouvelles");
        m.contentType = QStringLiteral("multipart/related");
        m.parts.append(textPart(QStringLiteral("text/html"), html, -1));
        m.parts.append(extra);
        return m;
    }

    // Sorted by name, so the result does not depend on the order the file system gives.
    QStringList filesIn(const QString& folder) const {
        return QDir(core->Compte.FolderPath(folder))
            .entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    }

    // Types text into a control as the keyboard would, accents included.
    static void type(QWidget* control, const QString& text) {
        for (const QChar c : text) {
            // ASCII characters go through keyClick(), which finds the key for them. Others, such
            // as é (0xE9), have no such mapping and are sent as an unknown key that carries the
            // character as its text.
            if (c.unicode() < 0x80) {
                QTest::keyClick(control, char(c.unicode()));
            } else {
                QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
            }
        }
    }

    // Searches the whole tree below the window by object name. A missing control is reported by
    // name and then returned as null.
    template <typename T> static T* child(QWidget* window, const char* name) {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QLineEdit* field(QWidget* window, const char* name) {
        return child<QLineEdit>(window, name);
    }
    static QAction* action(QWidget* window, const char* name) {
        return child<QAction>(window, name);
    }
    static QString status(QWidget* window) {
        return child<QStatusBar>(window, "StatusBar1")->currentMessage();
    }

    // The picture the document shows for a source.
    static QImage shown(TRichDialog* window, const QString& source) {
        // Asks the document as its display would. If there is no such picture the result is a null
        // image, whose size is 0 by 0.
        return window->document()
            ->resource(QTextDocument::ImageResource, QUrl::fromEncoded(source.toUtf8()))
            .value<QImage>();
    }

    // Declared before the core, which receives its address: members are destroyed in reverse
    // order, so this one goes last.
    RecordingUserInterface ui;
    std::shared_ptr<RecordingSubmission::Log> smtp = std::make_shared<RecordingSubmission::Log>();
    QString storeRoot;
    std::unique_ptr<TervaneCore> core;
    // Passed to each window that newWindow() makes, so the windows of one test share it.
    MessageWindowGeometryRecord geometry;
    QList<QPointer<TRichDialog>> windows;
    QList<QUrl> opened;
};
