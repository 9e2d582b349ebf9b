#pragma once

#include <QString>
#include <QUrl>

// The program's help: one French HTML page shipped beside the executable
// (aide/tervane.html), opened in the desktop's browser at the section that a
// keyword or a help context names.
class HelpViewer {
public:
    // The page's address at a keyword's section; empty when the page is missing.
    static QUrl keywordUrl(const QString& keyword);
    static QUrl contextUrl(int context);
    // Opens the page; false when it is missing or no browser took it.
    static bool showKeyword(const QString& keyword);
    static bool showContext(int context);

private:
    static QString helpFile();
};
