/*
 * Turns a help context or a keyword into a file address with a fragment, and opens it. Contexts
 * are first mapped to a section name, so both ways in meet in showKeyword(). The address is
 * rebuilt on every call, since nothing is cached, and its being empty is what tells a missing page
 * from a missing browser when a failure is reported.
 */
#include "platform/HelpViewer.h"

#include "platform/DesktopApplications.h"
#include "platform/UserInterface.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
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
    // An unlisted context still opens the page, at its index section.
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
            // Resolves the "/../" of the second candidate and any links, so the address and the
            // message to the user show the real path.
            return QFileInfo(path).canonicalFilePath();
        }
    }
    // Returns an empty string when no data directory has the page, which keywordUrl() passes on as
    // an empty address.
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  QStringLiteral("tervane/") + page);
}

QUrl HelpViewer::keywordUrl(const QString& keyword) {
    const QString file = helpFile();
    if (file.isEmpty()) {
        return {};
    }
    QUrl url = QUrl::fromLocalFile(file);
    // The keyword is set as a fragment, not joined to the path: "index" gives an address ending in
    // "tervane.html#index".
    url.setFragment(keyword);
    return url;
}

QUrl HelpViewer::contextUrl(int context) {
    return keywordUrl(sectionOfContext(context));
}

bool HelpViewer::showKeyword(const QString& keyword, UserInterface* ui,
                             const std::function<bool(const QUrl&)>& open) {
    // The tests run from cheapest to dearest: a missing page spares the xdg-mime query, which can
    // block for seconds, and nothing is opened unless both pass.
    const QUrl url = keywordUrl(keyword);
    // Without a browser the page would open nowhere and nothing would say so.
    if (!url.isEmpty() && browserAvailable() &&
        (open ? open(url) : QDesktopServices::openUrl(url))) {
        return true;
    }
    if (ui) {
        reportFailure(url, *ui);
    }
    return false;
}

bool HelpViewer::showContext(int context, UserInterface* ui) {
    return showKeyword(sectionOfContext(context), ui);
}

void HelpViewer::reportFailure(const QUrl& page, UserInterface& ui) {
    const QString caption = QStringLiteral("Aide");
    if (page.isEmpty()) {
        ui.showMessage(QStringLiteral("La page d'aide est introuvable."), caption,
                       UserInterface::Icon::Warning);
        return;
    }
    ui.showMessage(QStringLiteral("Aucun navigateur web n'est installé pour afficher "
                                  "l'aide.\nLa page d'aide est le fichier ") +
                       QDir::toNativeSeparators(page.toLocalFile()),
                   caption, UserInterface::Icon::Warning);
}

bool HelpViewer::browserAvailable() {
    // Asked first because defaultApplication() is also empty when xdg-mime is not installed, which
    // would otherwise read as having no browser.
    return !DesktopApplications::canQueryDefaults() ||
           !DesktopApplications::defaultApplication(QStringLiteral("text/html")).isEmpty();
}
