/*
 * Checks the judgement on whether opening a file could start a program. Each row is written to
 * disk as a real file with chosen name, content and permissions, and fileMayRun then gets only its
 * path. Any one of the three signs is enough for a yes, so the rows vary one sign at a time and
 * leave the others harmless.
 */
#include "message/RunnableFile.h"
#include "TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct FileCase {
    // Also names the row's own directory, which keeps the two files called facture.pdf apart.
    const char* name;
    QString fileName;
    QByteArray content;
    bool executable;
    bool mayRun;
};

class RunnableFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(RunnableFileTest, JudgesByNameContentAndExecutableBit) {
    const QString dir = TestEnvironment::freshDir(QString("RunnableFile-") + GetParam().name);
    QFile file(dir + '/' + GetParam().fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().content);
    // Closing writes the buffered bytes out; otherwise fileMayRun could read an empty file.
    file.close();
    // Set explicitly for every row, so that the executable bit is present only where the row asks
    // for it.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (GetParam().executable) {
        permissions |= QFile::ExeOwner | QFile::ExeUser;
    }
    ASSERT_TRUE(file.setPermissions(permissions));
    EXPECT_EQ(RunnableFile::fileMayRun(file.fileName()), GetParam().mayRun);
}

// Used twice: as the whole content, and behind a byte order mark, a comment and an empty line.
const QByteArray launcher = "[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\n";

// The two facture.pdf rows differ only in content: "%PDF-1.4" is a document, "#!/bin/sh" is not.
// The ELF literal is split after \x7f because the E would otherwise be read as another hex digit.
// Byte arrays holding zero bytes are given their length, 8 and 6, since they would end at the
// first zero without it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnableFileTest,
    ::testing::Values(
        // documents stay documents
        FileCase{"pdf", "facture.pdf", "%PDF-1.4\n", false, false},
        FileCase{"text", "notes.txt", "Bonjour,\nvoici les notes.\n", false, false},
        FileCase{"archive", "photos.tar.gz", "\x1f\x8b\x08", false, false},
        FileCase{"noExtension", "bash", "rien d'exécutable", false, false},
        FileCase{"markersNotAtTheStart", "lisez.txt", "  #!/bin/sh\nvoir [Desktop Entry]\n", false,
                 false},
        // by name, ignoring case and trailing dots and blanks
        FileCase{"launcher", "lanceur.desktop", "", false, true},
        FileCase{"launcherUpperCase", "LANCEUR.DESKTOP", "", false, true},
        FileCase{"doubleExtension", "facture.pdf.exe", "", false, true},
        FileCase{"trailingDotAndBlank", "script.sh. ", "echo", false, true},
        FileCase{"appImage", "outil.AppImage", "", false, true},
        FileCase{"package", "paquet.deb", "", false, true},
        FileCase{"windowsScript", "lettre.vbs", "", false, true},
        FileCase{"powerShell", "lettre.PS1", "", false, true},
        FileCase{"batch", "lancer.bat", "", false, true},
        FileCase{"python", "outil.py", "", false, true},
        FileCase{"java", "jeu.jar", "", false, true},
        FileCase{"installer", "mise-a-jour.msi", "", false, true},
        // by content, whatever the name
        FileCase{"shebang", "facture.pdf", "#!/bin/sh\necho\n", false, true},
        FileCase{"elf", "photo.png",
                 QByteArray("\x7f"
                            "ELF\x02\x01\x01\0",
                            8),
                 false, true},
        FileCase{"windowsProgram", "document.txt", QByteArray("MZ\x90\0\x03\0", 6), false, true},
        FileCase{"launcherUnderAName", "lisez-moi.txt", launcher, false, true},
        FileCase{"launcherAfterMarkAndComments", "notes.txt",
                 "\xEF\xBB\xBF# un commentaire\n\n" + launcher, false, true},
        // by the executable bit
        FileCase{"executableBit", "programme", "des octets", true, true}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
