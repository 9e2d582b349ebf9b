/*
 * Hands out one directory entry per call, with the position kept in State between calls: on Unix
 * next() filters what readdir returns by type, then by suffix, and elsewhere QDirIterator filters
 * by a name pattern.
 */
#include "platform/DirectoryReader.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <dirent.h>
#else
#include <QDirIterator>
#endif

struct DirectoryReader::State {
    QByteArray suffix; // lower case
#ifdef Q_OS_UNIX
    DIR* dir = nullptr;
#else
    std::unique_ptr<QDirIterator> iterator;
#endif
};

DirectoryReader::DirectoryReader(const QString& directory, const QString& suffix)
    : state(std::make_unique<State>()) {
    state->suffix = suffix.toLower().toUtf8();
#ifdef Q_OS_UNIX
    state->dir = ::opendir(QFile::encodeName(directory).constData());
#else
    state->iterator =
        std::make_unique<QDirIterator>(directory, QStringList{QLatin1Char('*') + suffix},
                                       QDir::Files | QDir::Hidden | QDir::System);
#endif
}

DirectoryReader::~DirectoryReader() {
#ifdef Q_OS_UNIX
    if (state->dir) {
        ::closedir(state->dir);
    }
#endif
}

bool DirectoryReader::isOpen() const {
#ifdef Q_OS_UNIX
    return state->dir != nullptr;
#else
    // QDirIterator reports no failure to open, so here an unreadable directory looks like an empty
    // one.
    return true;
#endif
}

bool DirectoryReader::next(QString* name) {
#ifdef Q_OS_UNIX
    if (!state->dir) {
        return false;
    }
    const QByteArrayView suffix(state->suffix);
    while (const dirent* entry = ::readdir(state->dir)) {
        // Some file systems give no type (DT_UNKNOWN); such entries pass on their name alone,
        // since finding the type would cost a status call.
        if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
            continue;
        }
        const QByteArrayView bytes(entry->d_name);
        // The length test comes first because last() needs at least that many bytes: "a.b" is
        // dropped before being compared with a five-byte suffix.
        if (bytes.size() < suffix.size() ||
            bytes.last(suffix.size()).compare(suffix, Qt::CaseInsensitive) != 0) {
            continue;
        }
        *name = QFile::decodeName(entry->d_name);
        return true;
    }
    return false;
#else
    if (!state->iterator->hasNext()) {
        return false;
    }
    *name = state->iterator->nextFileInfo().fileName();
    return true;
#endif
}
