#pragma once

#include <QString>

// Names of the installer's keys and values in the settings store. The store
// is case-sensitive here, so each is spelt as its reader spells it.
namespace InstallSettings {
// The settings name the client itself uses; the executable's file name is
// "tervane", which would name another settings file.
inline const QString Product = QStringLiteral("Tervane");
inline const QString InstallKeyPrefix = QStringLiteral("Software\\Brenix\\");
inline const QString UninstallKeyPrefix =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brenix");

inline const QString Program = QStringLiteral("Program");
inline const QString Menu = QStringLiteral("Menu");
inline const QString Version = QStringLiteral("Version");
// The client reads its language as "French" in the user's settings and as
// "french" in the machine-wide ones.
inline const QString UserFrench = QStringLiteral("French");
inline const QString MachineFrench = QStringLiteral("french");

inline const QString DisplayName = QStringLiteral("DisplayName");
inline const QString UninstallString = QStringLiteral("UninstallString");
} // namespace InstallSettings
