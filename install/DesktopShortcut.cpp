#include "install/DesktopShortcut.h"

#include "platform/WholeFile.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// The characters that make an Exec argument need double quotes.
bool needsQuotes(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument has to be written as a pair of quotes, or it would vanish between two
    // blanks.
    if (argument.isEmpty()) {
        return true;
    }
    for (const QChar c : argument) {
        if (reserved.contains(c) || c.unicode() < 0x20) {
            return true;
        }
    }
    return false;
}

QString quoteArgument(const QString& argument) {
    // A literal "%" would read as a field code.
    QString text = QString(argument).replace(u'%', QStringLiteral("%%"));
    // The unchanged argument can be tested, since doubling "%" adds no reserved character: 50%
    // leaves as 50%% without quotes.
    if (!needsQuotes(argument)) {
        return text;
    }
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        // These four keep a meaning inside double quotes. The argument a$b becomes "a\$b" here,
        // and escapeValue later doubles the backslash, so the file holds "a\\$b".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    return quoted + u'"';
}

QString iconFor(const QString& workingFolder) {
    // The first file found wins, so the svg goes before the png.
    for (const char* name : {"tervane.svg", "tervane.png"}) {
        const QString path = workingFolder + u'/' + QLatin1String(name);
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return QStringLiteral("tervane");
}

} // namespace

QString DesktopShortcut::escapeValue(const QString& value) {
    QString escaped;
    escaped.reserve(value.size());
    // One pass over the input, so a backslash added by an escape is not escaped again. A raw line
    // feed would end the value and begin a new line of the entry.
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            // Other control characters have no escape and no business in a name.
            if (c.unicode() >= 0x20) {
                escaped += c;
            }
        }
    }
    return escaped;
}

QString DesktopShortcut::execValue(const QString& targetPath, const QStringList& arguments) {
    // A shortcut to a document or a folder opens it, as the desktop would on
    // a double click; only a program is started itself.
    const QFileInfo target(targetPath);
    QStringList words;
    // A missing target is no file either and would get xdg-open, so the program has to be in place
    // before its shortcut is written.
    if (!target.isFile() || !target.isExecutable()) {
        words.append(QStringLiteral("xdg-open"));
    }
    words.append(quoteArgument(targetPath));
    for (const QString& argument : arguments) {
        words.append(quoteArgument(argument));
    }
    return escapeValue(words.join(u' '));
}

bool DesktopShortcut::CreateShortcut(const QString& workingFolder, const QString& targetPath,
                                     const QString& linkPath,
                                     const std::optional<QString>& arguments,
                                     const QString& description) {
    const QStringList split = arguments ? QProcess::splitCommand(*arguments) : QStringList();
    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n");
    entry += QStringLiteral("Name=") + escapeValue(QFileInfo(linkPath).completeBaseName()) + u'\n';
    entry += QStringLiteral("Comment=") + escapeValue(description) + u'\n';
    entry += QStringLiteral("Exec=") + execValue(targetPath, split) + u'\n';
    entry += QStringLiteral("Path=") + escapeValue(workingFolder) + u'\n';
    entry += QStringLiteral("Icon=") + escapeValue(iconFor(workingFolder)) + u'\n';
    entry += QStringLiteral("Terminal=false\n");

    QString reason;
    return WholeFile::write(linkPath, entry.toUtf8(), {}, &reason);
}
