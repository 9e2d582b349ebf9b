#pragma once

#include <QString>

class QWidget;

// The desktop's folder-browsing dialog, for the installer's two folders and
// for the main window's tool folder.
class FolderBrowser {
public:
    // Shows the dialog with title, opened at root when one is given (the
    // dialog cannot keep the user inside it). True and the chosen folder in
    // result when the user chose one; result is left alone otherwise.
    static bool BrowseForFolder(QWidget* owner, const QString& title, QString& result,
                                const QString& root = QString());
};
