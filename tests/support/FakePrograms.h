#pragma once

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

// Programs of the test's own, alone on PATH while the object lives: scripts
// that record the arguments they were started with, or print a fixed answer
// as xdg-mime would. The scripts name every program they run by its full
// path, so nothing else needs to be on PATH.
class FakePrograms {
public:
    FakePrograms() : dir(TestEnvironment::freshDir(QStringLiteral("fake-bin"))) {
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir));
    }
    ~FakePrograms() { qputenv("PATH", savedPath); }
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    const QString& bin() const { return dir; }

    // A program at path (a name: in the fake PATH) that writes its argument
    // count and then each argument on a line of its own to the file returned.
    QString addRecorder(const QString& name) {
        const QString path = name.contains('/') ? name : dir + '/' + name;
        const QString record = path + QStringLiteral(".args");
        QFile::remove(record);
        write(path, QStringLiteral("{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' "
                                   "\"$a\"; done; } > '%1.tmp' && /bin/mv '%1.tmp' '%1'\n")
                        .arg(record));
        return record;
    }

    // A program that prints answer and ends with exitCode.
    void addAnswer(const QString& name, const QString& answer, int exitCode = 0) {
        write(dir + '/' + name,
              QStringLiteral("printf '%s\\n' '%1'\nexit %2\n").arg(answer).arg(exitCode));
    }

    // The arguments a recorder wrote, once it has written them (a program
    // started without waiting may take a moment); empty when it never ran.
    static QStringList waitForRecord(const QString& record) {
        for (int i = 0; i < 600 && !QFile::exists(record); ++i) {
            QTest::qWait(50);
        }
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        lines.removeLast();
        if (lines.isEmpty() || lines.takeFirst().toInt() != lines.size()) {
            ADD_FAILURE() << "the argument count does not match the arguments";
        }
        return lines;
    }

private:
    static void write(const QString& path, const QString& body) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("#!/bin/sh\n") + body.toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString dir;
    QByteArray savedPath;
};
