/*
 * Turns a picture index into an icon through a fixed table of theme names and style pictures. An
 * index outside the table gives an empty icon.
 */
#include "app/TervaneIcons.h"

#include <QApplication>
#include <QStyle>

QIcon TervaneIcons::image(int index) {
    struct Source {
        const char* themeName;
        QStyle::StandardPixmap fallback;
    };
    // The rows stand in the order of the Image values: Folder, 5, finds "folder". A new value
    // needs its row at the same place.
    static const Source sources[] = {
        {"mail-folder-inbox", QStyle::SP_ArrowDown},
        {"mail-folder-outbox", QStyle::SP_ArrowUp},
        {"document-edit", QStyle::SP_FileDialogDetailedView},
        {"edit-delete", QStyle::SP_DialogDiscardButton},
        {"user-trash", QStyle::SP_TrashIcon},
        {"folder", QStyle::SP_DirIcon},
        {"mail-reply-sender", QStyle::SP_ArrowBack},
        {"mail-forward", QStyle::SP_ArrowForward},
        {"mail-mark-junk", QStyle::SP_MessageBoxWarning},
    };
    if (index < 0 || index >= int(std::size(sources))) {
        return {};
    }
    const Source& source = sources[index];
    return QIcon::fromTheme(QString::fromLatin1(source.themeName),
                            QApplication::style()->standardIcon(source.fallback));
}
