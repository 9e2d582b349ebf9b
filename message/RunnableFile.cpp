/*
 * Judges whether a file could be run when opened, by three signs of which one is enough: its
 * extension, its executable bit and its first bytes. fileMayRun combines them, while the name and
 * content tests also work alone, without a file on disk.
 */
#include "message/RunnableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Launchers, scripts of the usual interpreters, executables and installers
// of the systems a message may come from.
const QSet<QString>& runnableExtensions() {
    // Entries are lower case and without the dot, the form extensionOf returns; one written
    // otherwise would never match.
    static const QSet<QString> extensions = {
        // launchers and shortcuts
        "desktop", "lnk", "pif", "flatpakref", "flatpak", "snap",
        // scripts
        "sh", "bash", "zsh", "ksh", "csh", "tcsh", "fish", "command", "py", "pyw", "pyc", "pl",
        "rb", "php", "tcl", "lua", "js", "jse", "mjs", "jar", "bat", "cmd", "ps1", "psm1", "vbs",
        "vbe", "wsf", "wsh", "hta", "reg",
        // executables and installers
        "exe", "msi", "msp", "com", "scr", "cpl", "run", "bin", "appimage", "deb", "rpm", "apk",
        "elf", "out"};
    return extensions;
}

// Trailing dots and blanks go before the last dot is sought, so "photo.EXE. " gives "exe". Only
// the last extension counts: "notes.sh.txt" gives "txt", and a name without a dot gives an empty
// string.
QString extensionOf(const QString& fileName) {
    QString name = QFileInfo(fileName).fileName();
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace())) {
        name.chop(1);
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool opensALauncherGroup(const QByteArray& start) {
    QByteArray rest = start;
    if (rest.startsWith("\xEF\xBB\xBF")) {
        rest.remove(0, 3);
    }
    qsizetype pos = 0;
    while (pos < rest.size()) {
        qsizetype end = rest.indexOf('\n', pos);
        if (end < 0) {
            end = rest.size();
        }
        // Trimming also removes the carriage return of a CRLF line ending and any indentation. The
        // first line that is neither blank nor a comment decides alone.
        const QByteArray line = rest.mid(pos, end - pos).trimmed();
        if (!line.isEmpty() && !line.startsWith('#')) {
            return line.startsWith("[Desktop Entry]") || line.startsWith("[KDE Desktop Entry]");
        }
        pos = end + 1;
    }
    return false;
}

} // namespace

bool RunnableFile::nameMayRun(const QString& fileName) {
    const QString extension = extensionOf(fileName);
    return !extension.isEmpty() && runnableExtensions().contains(extension);
}

bool RunnableFile::contentMayRun(const QByteArray& start) {
    // The ELF literal is split because a hex escape takes every hex digit after it: joined, the E
    // would become part of the escape.
    return start.startsWith("#!") ||
           start.startsWith("\x7f"
                            "ELF") ||
           start.startsWith("MZ") || opensALauncherGroup(start);
}

bool RunnableFile::fileMayRun(const QString& path) {
    if (nameMayRun(path)) {
        return true;
    }
    const QFileInfo info(path);
    // Directories usually carry the executable bit too, hence the isFile test.
    if (info.isFile() && info.isExecutable()) {
        return true;
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && contentMayRun(file.read(SniffBytes));
}
