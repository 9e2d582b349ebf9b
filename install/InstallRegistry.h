#pragma once

#include <QString>
#include <optional>

// The installer's records in the settings store: the installation's key
// ("Software\Brenix\<product>": folders, version text, language) and the
// uninstall registration. They go to the machine-wide store where this user
// may write it, else to the user's own; reading looks in the same order.
class InstallRegistry {
public:
    struct Previous {
        std::optional<QString> program;
        std::optional<QString> menu;
        std::optional<QString> version;
    };

    explicit InstallRegistry(const QString& product);

    // The values of an earlier install: from the first store whose key holds
    // both folders, else whatever the first store holding the key has.
    Previous readPrevious() const;
    // False when neither store could be opened for writing; single writes
    // are not checked.
    bool writeInstallation(const QString& program, const QString& menu, const QString& version,
                           bool french) const;
    // Silent when it cannot be written.
    void writeUninstallRegistration(const QString& displayName,
                                    const QString& uninstallString) const;

    // Removes the machine-wide records: the installation's key is the root
    // of that store's file, which holds nothing else, so the file goes.
    // Failures are silent.
    void removeMachineEntries() const;
    // The running user's settings file, where the client keeps its layout
    // and history and where a per-user install left its records.
    static QString userSettingsFile();
    // Deletes that file whole, and its folder when that is left empty; false
    // when the file could not be deleted.
    static bool removeUserSettings();

    QString installKey() const;
    QString uninstallKey() const;

private:
    QString product;
};
