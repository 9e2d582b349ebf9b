/*
 * Writes one part's decoded content to disk through a QSaveFile, so that an existing file at the
 * path is replaced only by the final commit(). An early return leaves it untouched.
 */
#include "mime/MessagePart.h"

#include "platform/PrivateFiles.h"

#include <QFile>
#include <QSaveFile>

bool MessagePart::saveToFile(const QString& path) const {
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly) || !target.setPermissions(PrivateFiles::FileMode)) {
        return false;
    }
    // Bytes already in data win over sourceFile. The file is copied in 256 KB chunks, so its size
    // does not decide the memory used.
    if (!sourceFile.isEmpty() && data.isEmpty()) {
        QFile source(sourceFile);
        if (!source.open(QIODevice::ReadOnly)) {
            return false;
        }
        QByteArray chunk;
        while (!(chunk = source.read(256 * 1024)).isEmpty()) {
            if (target.write(chunk) != chunk.size()) {
                return false;
            }
        }
        if (source.error() != QFileDevice::NoError) {
            return false;
        }
    } else if (kind == MessagePartKind::Text && data.isEmpty()) {
        QByteArray text = lines.join(QLatin1Char('\n')).toUtf8();
        // No lines give an empty file, while a single empty line gives "\n".
        if (!lines.isEmpty()) {
            text.append('\n');
        }
        if (target.write(text) != text.size()) {
            return false;
        }
    } else if (target.write(data) != data.size()) {
        return false;
    }
    // Flushed first: commit() renames the file even when its last bytes
    // could not be written, as on a full disk.
    if (!target.flush()) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}
