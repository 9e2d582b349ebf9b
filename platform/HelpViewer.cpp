#include "platform/HelpViewer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>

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
    const QString path =
        QCoreApplication::applicationDirPath() + QStringLiteral("/aide/tervane.html");
    return QFileInfo::exists(path) ? path : QString();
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
