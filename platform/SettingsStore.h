#pragma once

#include <QScopedPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <optional>

// The program's settings store: a key/value tree that stands in for the
// registry. The per-user scope is ~/.config/Brenix/Tervane.conf (QSettings in
// native format, so the registry on Windows); the machine-wide scope is the
// system-scope file of the same name. A key is a backslash path as the program
// names it ("Software\\Brenix\\Tervane"); the program's own key maps to the
// root of its settings file, any other key to a group inside it.
//
// Reads report a missing value, or one of the wrong type, as an empty optional:
// that is what callers treat as "the value cannot be read".
class SettingsStore {
public:
    enum class Scope { CurrentUser, LocalMachine };

    explicit SettingsStore(Scope scope = Scope::CurrentUser);
    ~SettingsStore();

    // Opens a key; with canCreate false a key that holds nothing fails.
    // Fails, too, when the store cannot be read or written.
    bool openKey(const QString& key, bool canCreate);
    void closeKey();
    bool isOpen() const;

    // Without an open key, reads give nothing and writes are dropped.
    bool valueExists(const QString& name) const;
    std::optional<int> readInteger(const QString& name) const;
    // Any integer but 0 reads as true.
    std::optional<bool> readBool(const QString& name) const;
    std::optional<QString> readString(const QString& name) const;

    void writeInteger(const QString& name, int value);
    // Written as the integer 0 or 1.
    void writeBool(const QString& name, bool value);
    void writeString(const QString& name, const QString& value);
    // False when no key is open or the value does not exist.
    bool deleteValue(const QString& name);
    // Deletes a key below the store root with all its values and sub-keys, at once
    // (written to the file). False when the key does not exist, is the program's own
    // key (the root) or the store could not be written.
    bool deleteKey(const QString& key);
    QStringList valueNames() const;
    QStringList subKeys() const;

    // Writes pending changes; false when the store could not be written or no key is open.
    bool flush();
    // After a failed flush() or deleteKey(): the settings file and the
    // system's words for the cause.
    QString errorString() const { return lastError; }

    static const QString& ApplicationKey();

private:
    Scope scope;
    QScopedPointer<QSettings> settings;
    QString group;
    QString lastError;
};
