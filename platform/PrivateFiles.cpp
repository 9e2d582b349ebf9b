#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t othersBits = 077;

// Deeper than any store the program makes (account, folder, a message
// window's folder and its lock); a tree deeper than that is not its own.
constexpr int deepestWalk = 32;

mode_t tightened(mode_t mode) {
    return mode & 07777 & ~othersBits;
}

// Changes the entry itself, never what a symbolic link put in its place
// since it was read points to. Without /proc (where the C library finds the
// entry it opened without following it), the entry is changed by its name.
void tightenEntry(int dirFd, const char* name, mode_t mode) {
    if (::fchmodat(dirFd, name, tightened(mode), AT_SYMLINK_NOFOLLOW) != 0 &&
        (errno == EOPNOTSUPP || errno == ENOSYS)) {
        struct stat again {};
        if (::fstatat(dirFd, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(again.st_mode)) {
            ::fchmodat(dirFd, name, tightened(mode), 0);
        }
    }
}

// Takes the directory open at fd (and closes it): its entries, the
// directories among them still open to others while levels remain, then its
// own mode. Closed last, a directory still open to others says that the walk
// below it did not end.
void walk(int fd, int levels) {
    struct stat self {};
    if (::fstat(fd, &self) != 0) {
        ::close(fd);
        return;
    }
    const auto closeItself = [&] {
        if (self.st_mode & othersBits) {
            ::fchmod(fd, tightened(self.st_mode));
        }
    };
    DIR* dir = levels > 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        closeItself();
        ::close(fd);
        return;
    }
    const int at = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        struct stat info {};
        if (::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) || !(info.st_mode & othersBits)) {
            continue;
        }
        const int child = S_ISDIR(info.st_mode) && levels > 1
                              ? ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                              : -1;
        if (child >= 0) {
            walk(child, levels - 1);
        } else {
            tightenEntry(at, name, info.st_mode);
        }
    }
    closeItself();
    ::closedir(dir);
}

bool isDirectory(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool PrivateFiles::makeDirectory(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    // The missing levels, from the deepest up to the first one there.
    QStringList missing;
    for (QString level = QDir::cleanPath(QDir(path).absolutePath());;) {
        struct stat info {};
        if (::lstat(QFile::encodeName(level).constData(), &info) == 0) {
            break;
        }
        missing.prepend(level);
        const QString parent = QDir::cleanPath(level + QStringLiteral("/.."));
        if (parent == level) {
            break;
        }
        level = parent;
    }
    for (const QString& level : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(level);
        // The umask can only take bits away from 0700; the chmod restores an
        // owner's bit it took, and nobody else ever had any.
        if (::mkdir(name.constData(), 0700) == 0) {
            ::chmod(name.constData(), 0700);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    return isDirectory(QFile::encodeName(path));
}

bool PrivateFiles::makeFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
}

void PrivateFiles::tighten(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (name.isEmpty() || ::lstat(name.constData(), &info) != 0) {
        return;
    }
    if (S_ISREG(info.st_mode)) {
        if (info.st_mode & othersBits) {
            tightenEntry(AT_FDCWD, name.constData(), info.st_mode);
        }
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        return;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        walk(fd, deepestWalk);
    }
}
