#include "platform/WholeFile.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <cerrno>
#include <unistd.h>

bool WholeFile::write(const QString& path, const QByteArray& bytes,
                      QFileDevice::Permissions permissions, QString* reason) {
    QSaveFile file(path);
    const auto fail = [&](int code) {
        if (reason) {
            *reason = failureOf(file, code);
        }
        file.cancelWriting();
        return false;
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(errno);
    }
    if (permissions != QFileDevice::Permissions() && !file.setPermissions(permissions)) {
        return fail(errno);
    }
    // Flushed here, where its failure is seen: commit() would rename the
    // temporary file all the same.
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        return fail(errno);
    }
    int synced = 0;
    do {
        synced = ::fsync(file.handle());
    } while (synced != 0 && errno == EINTR);
    if (synced != 0) {
        const int code = errno;
        if (reason) {
            *reason = qt_error_string(code);
        }
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        if (reason) {
            *reason = failureOf(file, errno);
        }
        return false;
    }
    return true;
}

QString WholeFile::failureOf(const QFileDevice& file, int code) {
    if (file.error() != QFileDevice::NoError) {
        const QString text = file.errorString();
        // Qt's text for a device that failed without saying why.
        const bool generic = text == QLatin1String("Unknown error") ||
                             text == QCoreApplication::translate("QIODevice", "Unknown error");
        if (!text.isEmpty() && !generic) {
            return text;
        }
    }
    // EIO rather than nothing: the write failed, whatever the system kept of why.
    return qt_error_string(code != 0 ? code : EIO);
}
