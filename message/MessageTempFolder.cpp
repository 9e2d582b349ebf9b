#include "message/MessageTempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>

namespace {
// The lock lies in a subfolder: TCompte::CleanTempDir empties the folder's
// own files at each opening and build.
const QString lockFolder = QStringLiteral("verrou");
const QString lockName = QStringLiteral("fenetre.lock");

QString lockPath(const QString& folder) {
    return folder + QLatin1Char('/') + lockFolder + QLatin1Char('/') + lockName;
}

std::unique_ptr<QLockFile> newLock(const QString& folder) {
    auto lock = std::make_unique<QLockFile>(lockPath(folder));
    // Held as long as the window is open: only a dead owner makes it stale.
    lock->setStaleLockTime(0);
    return lock;
}

QString keyPart(const QString& tempKey) {
    QString key = tempKey.isEmpty() ? QStringLiteral("message") : tempKey;
    for (QChar& c : key) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
            c = QLatin1Char('_');
        }
    }
    return key;
}
} // namespace

MessageTempFolder::MessageTempFolder(const QString& tempDir, const QString& tempKey) {
    QDir root(tempDir);
    if (!root.mkpath(QStringLiteral("."))) {
        return;
    }
    const QString key = keyPart(tempKey);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral("%1-%2").arg(key).arg(
            QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // mkdir fails on an existing folder: the name is then another's.
        if (!root.mkdir(name)) {
            continue;
        }
        const QString path = root.filePath(name);
        auto held = newLock(path);
        if (QDir(path).mkdir(lockFolder) && held->tryLock(0)) {
            folderName = name;
            folderPath = path;
            lock = std::move(held);
            return;
        }
        QDir(path).removeRecursively();
    }
}

MessageTempFolder::~MessageTempFolder() {
    if (folderPath.isEmpty()) {
        return;
    }
    lock.reset();
    QDir(folderPath).removeRecursively();
}

QString MessageTempFolder::exportDir() const {
    return folderPath.isEmpty() ? QString() : folderPath + QStringLiteral("/rtf");
}

QString MessageTempFolder::exportName() const {
    return folderName.isEmpty() ? QString() : folderName + QStringLiteral("/rtf");
}

int MessageTempFolder::removeLeftFolders(const QString& tempDir) {
    if (tempDir.isEmpty()) {
        return 0;
    }
    QDir root(tempDir);
    int removed = 0;
    // A symbolic link is never followed: removing through it would empty
    // whatever it points to.
    const QFileInfoList folders =
        root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders) {
        const QString path = folder.absoluteFilePath();
        if (QFileInfo::exists(lockPath(path))) {
            auto lock = newLock(path);
            if (!lock->tryLock(0)) {
                continue; // a living window's
            }
        }
        if (QDir(path).removeRecursively()) {
            ++removed;
        }
    }
    return removed;
}
