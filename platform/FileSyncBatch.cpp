/*
 * Collects paths as files are written, then opens each one again by name in sync() to fsync it,
 * files first and their folders after.
 */
#include "platform/FileSyncBatch.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// fsync of a file or a folder by name.
bool syncPath(const QString& path, bool folder, QString* error) {
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(),
                    O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Kept before close(), which may overwrite errno.
        const int code = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        *error = QCoreApplication::translate("FileSyncBatch", "%1 : %2")
                     .arg(path, qt_error_string(code));
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

void FileSyncBatch::add(const QString& path) {
    files.append(path);
    folders.insert(QFileInfo(path).absolutePath());
}

bool FileSyncBatch::sync(QString* error) {
    bool synced = true;
    for (const QString& file : std::as_const(files)) {
        // After the first failure the && skips the remaining syncs, so *error keeps the first
        // cause.
        synced = synced && syncPath(file, false, error);
    }
    // On Linux a file's own fsync does not cover its name in the folder, so a rename is durable
    // only once the folder is synced too.
    for (const QString& folder : std::as_const(folders)) {
        synced = synced && syncPath(folder, true, error);
    }
    // Emptied after a failure as well: a second call would find nothing to sync and return true,
    // so the first false must be acted on.
    files.clear();
    folders.clear();
    return synced;
}
