/*
 * Reads, writes and removes the installer's records, trying the settings stores in a fixed order.
 * A store whose key does not open is passed over, and a write ends at the first one that opens, so
 * one call never spreads its values over both. Removal also deletes the settings files themselves,
 * at the paths settingsFile gives.
 */
#include "install/InstallRegistry.h"

#include "install/InstallSettingNames.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

using Scope = SettingsStore::Scope;

// Reading and writing share this order, so the machine-wide store comes first in both.
constexpr Scope ScopesInOrder[] = {Scope::LocalMachine, Scope::CurrentUser};

QString settingsFile(QSettings::Scope scope) {
    // The QSettings object is made only to ask which path the platform gives this scope.
    return QSettings(QSettings::NativeFormat, scope, QStringLiteral("Brenix"),
                     QStringLiteral("Tervane"))
        .fileName();
}

} // namespace

InstallRegistry::InstallRegistry(const QString& productName) : product(productName) {}

QString InstallRegistry::installKey() const {
    return InstallSettings::InstallKeyPrefix + product;
}

QString InstallRegistry::uninstallKey() const {
    return InstallSettings::UninstallKeyPrefix + product;
}

InstallRegistry::Previous InstallRegistry::readPrevious() const {
    std::optional<Previous> first;
    for (const Scope scope : ScopesInOrder) {
        SettingsStore store(scope);
        if (!store.openKey(installKey(), false)) {
            continue;
        }
        const Previous found{store.readString(InstallSettings::Program),
                             store.readString(InstallSettings::Menu),
                             store.readString(InstallSettings::Version)};
        // A key without both folders does not end the search. If the machine-wide key holds only
        // Version and the user's key both folders, the user's values are returned; values of two
        // stores are never mixed.
        if (found.program && found.menu) {
            return found;
        }
        if (!first) {
            first = found;
        }
    }
    // Without a key in either store, all three values are absent.
    return first.value_or(Previous{});
}

bool InstallRegistry::writeInstallation(const QString& program, const QString& menu,
                                        const QString& version, bool french) const {
    for (const Scope scope : ScopesInOrder) {
        SettingsStore store(scope);
        if (!store.openKey(installKey(), true)) {
            continue;
        }
        store.writeString(InstallSettings::Program, program);
        store.writeString(InstallSettings::Menu, menu);
        store.writeString(InstallSettings::Version, version);
        // The value's name has to follow the store that was opened, because names are
        // case-sensitive.
        store.writeInteger(scope == Scope::LocalMachine ? InstallSettings::MachineFrench
                                                        : InstallSettings::UserFrench,
                           french ? 1 : 0);
        store.flush();
        return true;
    }
    return false;
}

void InstallRegistry::writeUninstallRegistration(const QString& displayName,
                                                 const QString& uninstallString) const {
    // The store is chosen anew here, so this record can land in another store than the one
    // writeInstallation used.
    for (const Scope scope : ScopesInOrder) {
        SettingsStore store(scope);
        if (!store.openKey(uninstallKey(), true)) {
            continue;
        }
        store.writeString(InstallSettings::DisplayName, displayName);
        store.writeString(InstallSettings::UninstallString, uninstallString);
        store.flush();
        return;
    }
}

void InstallRegistry::removeMachineEntries() const {
    {
        // The inner block ends the store's life before its file is removed below.
        SettingsStore store(Scope::LocalMachine);
        store.deleteKey(uninstallKey());
        store.deleteKey(installKey());
    }
    const QString file = settingsFile(QSettings::SystemScope);
    QFile::remove(file);
    // As for the user's settings: the maker's folder goes when left empty.
    QDir().rmdir(QFileInfo(file).path());
}

QString InstallRegistry::userSettingsFile() {
    return settingsFile(QSettings::UserScope);
}

bool InstallRegistry::removeUserSettings() {
    const QString file = userSettingsFile();
    // Also false when there was no file. The result of rmdir is not used, as it fails on a folder
    // that still holds something.
    const bool removed = QFile::remove(file);
    // The maker's folder goes too when nothing else of it is left.
    QDir().rmdir(QFileInfo(file).path());
    return removed;
}
