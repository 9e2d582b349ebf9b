/*
 * Checks the installer's file copy: its contents, its permissions, and what it reports when it
 * fails. Each test works in a fresh folder, with the installer's French and English consoles
 * attached to two separate memos, so the lines of each language can be compared on their own. The
 * failure cases are a table of paths and expected messages run through one parameterised test.
 */
#include "install/Installer.h"

#include "tests/install/QtPrinters.h"
#include "tests/install/RecordingMemo.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

class CopyFileBufferedTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = TestEnvironment::freshDir("copy");
        ConsoleAttachPlain(installer.MainConsole, &french);
        ConsoleAttachPlain(installer.EnglishConsole, &english);
    }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A file that cannot be opened reads the same as an empty one.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString dir;
    Installer installer{true, "/opt/tervane"};
    RecordingMemo french;
    RecordingMemo english;
};

// Sizes around the chunk size: the copy stops after the first short chunk.
TEST_F(CopyFileBufferedTest, CopiesEveryByteWhateverTheSize) {
    // A file of exactly one chunk fills the first read, so the end is seen only on the next; the
    // last size gives three full chunks and 17 bytes more.
    for (const qint64 size : {qint64(0), qint64(1), Installer::CopyBufferBytes - 1,
                              Installer::CopyBufferBytes, 3 * Installer::CopyBufferBytes + 17}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i) {
            // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0,
            // while byte 256 is 1792 + 1, which is 1 as a char.
            bytes[i] = char(i * 7 + i / 251);
        }
        const QString source = write("source", bytes);
        const QString destination = dir + "/copie";
        ASSERT_TRUE(installer.CopyFileBuffered(source, destination)) << size;
        EXPECT_EQ(read(destination), bytes) << size;
    }
    EXPECT_TRUE(french.lines.isEmpty());
}

TEST_F(CopyFileBufferedTest, KeepsTheSourcesPermissionsAndReplacesAnOlderFile) {
    const QString source = write("tervane", "#!/bin/sh\n");
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::ExeGroup);
    // The old content has 27 bytes and the new one 10, so any left-over tail would show.
    const QString destination = write("ancien", "an older and longer content");
    QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(installer.CopyFileBuffered(source, destination));
    EXPECT_EQ(read(destination), "#!/bin/sh\n");
    // The mask leaves out Qt's owner bits and compares those for the current user, the group and
    // others.
    EXPECT_EQ(QFileInfo(destination).permissions() & 0x0FFF,
              QFileInfo(source).permissions() & 0x0FFF);
}

TEST_F(CopyFileBufferedTest, ACopyOntoItselfLeavesTheFileWhole) {
    const QString source = write("tervane", "contenu");
    // The same file under another spelling, so comparing the path strings would not reveal it.
    // Emptying the destination first would destroy the source.
    ASSERT_TRUE(installer.CopyFileBuffered(source, dir + "/./tervane"));
    EXPECT_EQ(read(source), "contenu");
}

struct FailureCase {
    std::string name;
    QString source;      // relative to the test's folder unless absolute
    QString destination; // likewise
    QString french;
    QString english;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase& value, std::ostream* os) {
    *os << value.name;
}

class CopyFileBufferedFailure : public CopyFileBufferedTest,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CopyFileBufferedFailure, ReportsInBothLanguages) {
    write("present", "octets");
    QDir(dir).mkdir("dossier");
    const auto place = [this](const QString& path) {
        return path.startsWith('/') ? path : dir + "/" + path;
    };
    const QString source = place(GetParam().source);
    const QString destination = place(GetParam().destination);
    EXPECT_FALSE(installer.CopyFileBuffered(source, destination));
    // Messages about reading name the source, and those about writing name the destination; the
    // French text tells which.
    const QString named = GetParam().french.contains("lecture") ? source : destination;
    EXPECT_EQ(french.lines, QStringList{GetParam().french.arg(named)});
    EXPECT_EQ(english.lines, QStringList{GetParam().english.arg(named)});
}

// /dev/full can be opened on Linux, but writing to it fails as on a full disk. The names become
// part of the test names, so they use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, CopyFileBufferedFailure,
    ::testing::Values(
        FailureCase{"missing_source", "absent", "copie", "impossible d'ouvrir %1 en lecture",
                    "Unable to open for reading %1"},
        FailureCase{"destination_in_a_missing_folder", "present", "manque/copie",
                    "impossible d'ouvrir %1 en ecriture", "unable to opent for writting %1"},
        // A folder opens for reading but cannot be read.
        FailureCase{"source_is_a_folder", "dossier", "copie", "erreur lecture %1", "read error %1"},
        FailureCase{"full_device", "present", "/dev/full", "erreur écriture %1", "write error %1"}),
    [](const auto& test) { return test.param.name; });

} // namespace
