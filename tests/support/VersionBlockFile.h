#pragma once

#include "TestEnvironment.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

// Version blocks laid out as the build writes them (desktop/TVersion.h), and
// program files that carry them, for the version reader and the About box.
namespace VersionBlockFile {

inline QByteArray mark(char last) {
    QByteArray bytes("\x7fTVERSION-BLOCK");
    bytes.append(last);
    return bytes;
}

inline QByteArray lengthBytes(qsizetype length) {
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.append(char((length >> shift) & 0xFF));
    }
    return bytes;
}

// A block of "key=value" entries of the French table (or of the table given).
inline QByteArray block(const QStringList& pairs,
                        const QString& table = QStringLiteral("040C04E4")) {
    QByteArray entries;
    for (const QString& pair : pairs) {
        entries += ("\\StringFileInfo\\" + table + '\\' + pair + '\n').toUtf8();
    }
    return mark('\x01') + lengthBytes(entries.size()) + entries + mark('\x02');
}

// A program file named name: some bytes of code around what the test puts in.
inline QString programFile(const QString& name, const QByteArray& inside) {
    const QString path = TestEnvironment::freshDir(QStringLiteral("version")) + '/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\x90') + inside + QByteArray(777, '\0'));
    return path;
}

} // namespace VersionBlockFile
