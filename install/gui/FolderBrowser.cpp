/*
 * Wraps Qt's directory dialog; an empty path from it means cancelled, and then the caller's result
 * stays untouched.
 */
#include "install/gui/FolderBrowser.h"

#include <QFileDialog>

bool FolderBrowser::BrowseForFolder(QWidget* owner, const QString& title, QString& result,
                                    const QString& root) {
    const QString chosen = QFileDialog::getExistingDirectory(owner, title, root);
    if (chosen.isEmpty()) {
        return false;
    }
    result = chosen;
    return true;
}
