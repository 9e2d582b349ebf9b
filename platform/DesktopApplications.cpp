#include "platform/DesktopApplications.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

const QStringList DesktopApplications::UsualEditors = {
    QStringLiteral("gedit"), QStringLiteral("kate"),  QStringLiteral("mousepad"),
    QStringLiteral("xed"),   QStringLiteral("pluma"), QStringLiteral("gnome-text-editor"),
};

namespace {

// A program's full path: the name itself when it is a path, else where PATH
// has it; empty when it is no executable file.
QString executable(const QString& name) {
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo file(name);
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}

// How long xdg-mime may take; it reads a few small files.
constexpr int QueryMilliseconds = 5000;

} // namespace

bool DesktopApplications::canQueryDefaults() {
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty();
}

QString DesktopApplications::defaultApplication(const QString& mimeType) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty()) {
        return {};
    }
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.start(program, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(QueryMilliseconds)) {
        query.kill();
        query.waitForFinished();
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        return {};
    }
    // Several entries may come, separated by ";": the first is the default.
    const QString answer = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    return answer.section(QLatin1Char(';'), 0, 0).trimmed();
}

bool DesktopApplications::isOwnEntry(const QString& desktopId) {
    return desktopId.compare(QStringLiteral("tervane.desktop"), Qt::CaseInsensitive) == 0;
}

QString DesktopApplications::plainTextEditor(const QString& setting) {
    if (!setting.trimmed().isEmpty()) {
        const QString chosen = executable(setting.trimmed());
        if (!chosen.isEmpty()) {
            return chosen;
        }
    }
    for (const QString& name : UsualEditors) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return {};
}

bool DesktopApplications::openWith(const QString& program, const QString& file) {
    if (program.isEmpty()) {
        return false;
    }
    // An argument list, never a command line: a path with blanks or quotes
    // reaches the editor as one argument, and nothing in it is run.
    return QProcess::startDetached(program, {file});
}
