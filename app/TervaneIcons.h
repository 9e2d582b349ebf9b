#pragma once

#include <QIcon>

// The pictures of the folder pane and the menus, by the index the windows use:
// 0 inbox, 1 sent, 2 drafts, 3 delete, 4 trash, 5 user folder, 6 reply,
// 7 forward, 8 "Indésirables". Each comes from the desktop's icon theme, and from the icons
// built into Qt's style where the theme has none.
class TervaneIcons {
public:
    enum Image {
        Inbox = 0,
        Sent = 1,
        Drafts = 2,
        Delete = 3,
        Trash = 4,
        Folder = 5,
        Reply = 6,
        Forward = 7,
        Junk = 8,
    };

    static QIcon image(int index);
};
