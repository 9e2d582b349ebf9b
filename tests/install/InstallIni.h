#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// Builds install.ini files for the tests: counted blocks of lines, each line
// ended by a line feed, or raw bytes for the damaged cases.
class InstallIni {
public:
    InstallIni& count(qint32 value) {
        const auto bits = quint32(value);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.append(char((bits >> shift) & 0xFF));
        }
        return *this;
    }
    InstallIni& line(const QByteArray& text) {
        bytes.append(text).append('\n');
        return *this;
    }
    InstallIni& block(const QList<QByteArray>& lines) {
        count(qint32(lines.size()));
        for (const QByteArray& text : lines) {
            line(text);
        }
        return *this;
    }
    InstallIni& raw(const QByteArray& text) {
        bytes.append(text);
        return *this;
    }
    bool write(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes) == bytes.size();
    }

    QByteArray bytes;
};
