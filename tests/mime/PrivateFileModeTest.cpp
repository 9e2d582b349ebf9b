// A message file, and a part written out of a message, are 0600 whatever the
// umask, including over a file an earlier version left readable by all (a
// plain QSaveFile would keep that file's mode).

#include "mime/MailMessage.h"
#include "mime/MessagePart.h"

#include "TestEnvironment.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct WriteCase {
    const char* name;
    bool overOpenFile;
    std::function<bool(const QString& path)> write;
};

const QByteArray mime = "From: a@example.org\r\nSubject: s\r\n\r\nCorps\r\n";

const WriteCase writeCases[] = {
    {"message, synced now", false,
     [](const QString& path) { return MailMessage::saveBytesToFile(mime, path); }},
    {"message over an open file", true,
     [](const QString& path) { return MailMessage::saveBytesToFile(mime, path); }},
    {"message, synced later", false,
     [](const QString& path) {
         return MailMessage::saveBytesToFile(mime, path, nullptr, MailMessage::Sync::Later);
     }},
    {"part over an open file", true,
     [](const QString& path) {
         MessagePart part;
         part.kind = MessagePartKind::Attachment;
         part.data = "contenu";
         return part.saveToFile(path);
     }},
};

// The most open umask, for one test.
struct OpenUmask {
    mode_t saved = ::umask(0);
    ~OpenUmask() { ::umask(saved); }
};

TEST(PrivateFileMode, WrittenFilesAreTheUsersAlone) {
    const QString dir = TestEnvironment::freshDir("private-mode");
    const OpenUmask umask;
    for (const WriteCase& c : writeCases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + '/' + QString::fromLatin1(c.name) + ".eml";
        if (c.overOpenFile) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.close();
            ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ReadGroup | QFile::ReadOther));
        }
        ASSERT_TRUE(c.write(path));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
}

} // namespace
