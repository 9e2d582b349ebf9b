#pragma once

#include <QString>
#include <QUrl>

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
    // Opens the page; false when it is missing or no browser took it.
    static bool showKeyword(const QString& keyword);
    static bool showContext(int context);

    // False when the desktop names no program for web pages (xdg-mime
    // answers nothing); true when it names one or cannot be asked.
    static bool browserAvailable();
    // The page's file; empty when it is nowhere to be found.
    static QString helpFile();
};
