#include "BenchMeasures.h"

#include <QByteArrayList>
#include <QFile>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace BenchMeasures {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 statusBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return 0;
    }
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name)) {
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return 0;
}

qint64 readHeaderBytes(const QByteArray& path, char* buffer, qsizetype capacity) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    qsizetype used = 0;
    qint64 headerBytes = -1;
    while (headerBytes < 0 && used + 4096 <= capacity) {
        const ssize_t count = ::read(fd, buffer + used, 4096);
        if (count <= 0) {
            break;
        }
        // An empty line may straddle the previous chunk.
        const qsizetype from = used >= 3 ? used - 3 : 0;
        used += count;
        for (qsizetype i = from; i + 1 < used; ++i) {
            if (buffer[i] == '\n' &&
                (buffer[i + 1] == '\n' ||
                 (buffer[i + 1] == '\r' && i + 2 < used && buffer[i + 2] == '\n'))) {
                headerBytes = i + 1;
                break;
            }
        }
    }
    ::close(fd);
    return headerBytes < 0 ? used : headerBytes;
}

} // namespace BenchMeasures
