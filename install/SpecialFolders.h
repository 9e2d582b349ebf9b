#pragma once

#include <QString>

// Where the installer puts things, in the freedesktop places of the user
// who runs it: the client is a one-user program whose mail store and
// settings live in that user's home, so its files, its menu entries and its
// start-up entry go there too and the install needs no privilege.
class SpecialFolders {
public:
    // ~/.local/opt, the per-user counterpart of /opt.
    static QString ProgramFilesFolder();
    // The applications directory of the user's XDG data directory
    // (~/.local/share/applications unless XDG_DATA_HOME says otherwise).
    static QString ProgramsMenuFolder();
    // The XDG autostart directory (~/.config/autostart unless
    // XDG_CONFIG_HOME says otherwise).
    static QString StartupFolder();
    // TEMP, else TMP, else TMPDIR, else /tmp.
    static QString TemporaryFolder();
};
