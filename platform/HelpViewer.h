#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class UserInterface;

// The program's help: one French HTML page, aide/tervane.html, opened in the
// desktop's browser at the section that a keyword or a help context names.
// The page is looked for beside the executable (the build tree, an
// installation made by the program's installer), then under share/tervane of
// the executable's prefix (`cmake --install`), then under tervane/ of the
// XDG data directories (~/.local/share, /usr/local/share, /usr/share).
class HelpViewer {
public:
    // The page's address at a keyword's section; empty when the page is missing.
    static QUrl keywordUrl(const QString& keyword);
    static QUrl contextUrl(int context);
    // Opens the page (through open when given, the desktop's browser else);
    // false when it is missing or no browser took it, which is then said to
    // the user through ui when one is given.
    static bool showKeyword(const QString& keyword, UserInterface* ui = nullptr,
                            const std::function<bool(const QUrl&)>& open = {});
    static bool showContext(int context, UserInterface* ui = nullptr);

    // False when the desktop names no program for web pages (xdg-mime
    // answers nothing); true when it names one or cannot be asked.
    static bool browserAvailable();
    // The page's file; empty when it is nowhere to be found.
    static QString helpFile();

private:
    // Says why the page could not be shown: missing (an empty address), or no
    // browser to show it, with the page's file for the user to open by hand.
    static void reportFailure(const QUrl& page, UserInterface& ui);
};
