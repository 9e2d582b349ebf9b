#include "install/SpecialFolders.h"

#include <QDir>

namespace {

// An XDG base directory: the variable when it holds an absolute path (the
// base directory rules ignore a relative one), else the home's default.
QString baseDirectory(const char* variable, const QString& homeDefault) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir::homePath() + homeDefault;
}

} // namespace

QString SpecialFolders::ProgramFilesFolder() {
    return QDir::homePath() + QStringLiteral("/.local/opt");
}

QString SpecialFolders::ProgramsMenuFolder() {
    return baseDirectory("XDG_DATA_HOME", QStringLiteral("/.local/share")) +
           QStringLiteral("/applications");
}

QString SpecialFolders::StartupFolder() {
    return baseDirectory("XDG_CONFIG_HOME", QStringLiteral("/.config")) +
           QStringLiteral("/autostart");
}

QString SpecialFolders::TemporaryFolder() {
    for (const char* variable : {"TEMP", "TMP", "TMPDIR"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return QStringLiteral("/tmp");
}
