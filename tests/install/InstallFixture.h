#pragma once

#include "tests/install/InstallIni.h"
#include "tests/install/QtPrinters.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

// A user's home of its own for each test, under the test process's private
// root: HOME (so the program files folder), the XDG data and config homes
// (the menu, the start-up folder and the mail store), the temporary folder,
// both settings files emptied, and a source folder holding the files of a
// real install.ini, made the current directory for the test.
class InstallFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = TestEnvironment::freshDir("home");
        qputenv("HOME", home.toUtf8());
        temp = TestEnvironment::freshDir("temp");
        qputenv("TEMP", temp.toUtf8());
        // The settings files' folder is fixed for the process; the XDG homes
        // keep the test process's own, emptied of what a test put there.
        QDir(dataHome() + "/applications").removeRecursively();
        QDir(mailStore()).removeRecursively();
        QDir(configHome() + "/autostart").removeRecursively();
        for (const QString& file : {userSettingsFile(), machineSettingsFile()}) {
            QFile::remove(file);
        }
        source = TestEnvironment::freshDir("source");
        previousDirectory = QDir::currentPath();
        QDir::setCurrent(source);
    }

    void TearDown() override {
        QDir::setCurrent(previousDirectory);
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                           TestEnvironment::root() + "/etc-xdg");
    }

    static QString dataHome() { return TestEnvironment::dataHome(); }
    static QString configHome() { return TestEnvironment::configHome(); }
    QString installFolder() const { return home + "/.local/opt/Tervane"; }
    static QString menuFolder() { return dataHome() + "/applications/Tervane"; }
    static QString startupFolder() { return configHome() + "/autostart"; }
    static QString mailStore() { return dataHome() + "/Tervane"; }

    static QString userSettingsFile() {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Brenix", "Tervane")
            .fileName();
    }
    static QString machineSettingsFile() {
        return QSettings(QSettings::NativeFormat, QSettings::SystemScope, "Brenix", "Tervane")
            .fileName();
    }
    static QVariant rawValue(const QString& file, const QString& path) {
        return QSettings(file, QSettings::IniFormat).value(path);
    }
    static QString uninstallGroup() {
        return "Software/Microsoft/Windows/CurrentVersion/Uninstall/BrenixTervane/";
    }

    // A source file; its folders are made as needed.
    void sourceFile(const QString& name, const QByteArray& bytes,
                    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ReadGroup | QFile::ReadOther) {
        const QString path = source + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        QFile::setPermissions(path, permissions);
    }

    // The program, its help page, its icon and install.ini itself, two menu
    // entries (one with arguments, one of them with blanks) and one start-up
    // entry.
    void writeStandardSource() {
        sourceFile("tervane", "#!/bin/sh\nexit 0\n",
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        sourceFile("aide/tervane.html", "<html><body>Aide</body></html>\n");
        sourceFile("tervane.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
        ASSERT_TRUE(InstallIni()
                        .block({"Bienvenue dans Tervane.", "", "Bonne lecture."})
                        .block({"Welcome to Tervane."})
                        .block({"tervane", "install.ini", "", "aide/tervane.html", "tervane.svg"})
                        .block({"Tervane=tervane", "", "sans egal",
                                "Aide de Tervane=tervane  --aide \"mon fichier.html\""})
                        .block({"Tervane au démarrage=tervane -minimise"})
                        .write(source + "/install.ini"));
    }

    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every file and folder below a folder, relative to it, sorted.
    static QStringList tree(const QString& folder) {
        QStringList entries;
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            entries.append(QDir(folder).relativeFilePath(it.next()));
        }
        entries.sort();
        return entries;
    }

    // desktop-file-validate, when the machine has it, must accept the entry.
    static void expectValidEntry(const QString& path) {
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (validator.isEmpty()) {
            return;
        }
        QProcess run;
        run.start(validator, {path});
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 0)
            << path.toStdString() << ": " << run.readAllStandardOutput().toStdString();
    }

    QString home;
    QString temp;
    QString source;
    QString previousDirectory;
};
