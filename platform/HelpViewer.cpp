#include "platform/HelpViewer.h"

#include "platform/DesktopApplications.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Help contexts of the windows and the section that answers each.
QString sectionOfContext(int context) {
    switch (context) {
    case 100:
        return QStringLiteral("Configurer");
    case 110:
        return QStringLiteral("fenetre");
    default:
        return QStringLiteral("index");
    }
}

} // namespace

QString HelpViewer::helpFile() {
    const QString page = QStringLiteral("aide/tervane.html");
    const QString programDir = QCoreApplication::applicationDirPath();
    for (const QString& path : {programDir + QLatin1Char('/') + page,
                                programDir + QStringLiteral("/../share/tervane/") + page}) {
        if (QFileInfo(path).isFile()) {
            return QFileInfo(path).canonicalFilePath();
        }
    }
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  QStringLiteral("tervane/") + page);
}

QUrl HelpViewer::keywordUrl(const QString& keyword) {
    const QString file = helpFile();
    if (file.isEmpty()) {
        return {};
    }
    QUrl url = QUrl::fromLocalFile(file);
    url.setFragment(keyword);
    return url;
}

QUrl HelpViewer::contextUrl(int context) {
    return keywordUrl(sectionOfContext(context));
}

bool HelpViewer::showKeyword(const QString& keyword) {
    const QUrl url = keywordUrl(keyword);
    return url.isValid() && !url.isEmpty() && QDesktopServices::openUrl(url);
}

bool HelpViewer::showContext(int context) {
    return showKeyword(sectionOfContext(context));
}

bool HelpViewer::browserAvailable() {
    return !DesktopApplications::canQueryDefaults() ||
           !DesktopApplications::defaultApplication(QStringLiteral("text/html")).isEmpty();
}
