/*
 * Keeps a text record of message digests and sizes, read once into a multi-hash so that lookups
 * need no disk access. An addition goes to the file first and into memory only once written, so a
 * failed write leaves contains unaware of the digest. When the line count reaches twice KeptLines,
 * the addition rewrites the file instead of appending to it.
 */
#include "account/ForwardLedger.h"

#include "platform/PrivateFiles.h"
#include "platform/WholeFile.h"

#include <QFile>

ForwardLedger::ForwardLedger(const QString& filePath) : path(filePath) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    while (!file.atEnd()) {
        // A line cut short gives an empty second word, whose conversion fails, so it is skipped.
        const QByteArrayList words = file.readLine().trimmed().split(' ');
        bool ok = false;
        const qint64 size = words.value(1).toLongLong(&ok);
        if (words.size() == 2 && ok) {
            entries.insert(QString::fromLatin1(words[0]), size);
            ++lines;
        }
    }
}

bool ForwardLedger::contains(const QString& digest, qint64 size) const {
    // The multi-hash keeps equal keys together, so the walk ends at the first other digest.
    for (auto it = entries.constFind(digest); it != entries.cend() && it.key() == digest; ++it) {
        if (size < 0 || it.value() < 0 || it.value() == size) {
            return true;
        }
    }
    return false;
}

bool ForwardLedger::add(const QString& digest, qint64 size, QString* error) {
    const QByteArray line = digest.toLatin1() + ' ' + QByteArray::number(size) + '\n';
    if (lines >= 2 * KeptLines) {
        // Rewritten whole, the newest lines only: a message forwarded that
        // long ago has left the server.
        QFile old(path);
        QByteArrayList kept;
        if (old.open(QIODevice::ReadOnly)) {
            kept = old.readAll().split('\n');
        }
        kept.removeAll(QByteArray());
        // With 10000 lines, mid(5001) leaves the newest 4999 and the added line makes 5000.
        kept = kept.mid(qMax<qsizetype>(0, kept.size() - KeptLines + 1));
        QString reason;
        if (WholeFile::write(path, kept.join('\n') + '\n' + line, PrivateFiles::FileMode,
                             &reason)) {
            lines = int(kept.size()) + 1;
            entries.insert(digest, size);
            return true;
        }
        *error = path + QStringLiteral(" : ") + reason;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, PrivateFiles::FileMode) ||
        file.write(line) != line.size() || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    file.close();
    entries.insert(digest, size);
    ++lines;
    return true;
}
