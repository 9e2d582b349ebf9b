#include "SettingsStore.h"

#include "platform/PrivateFiles.h"
#include "platform/WholeFile.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <memory>

namespace {

const QString organisationName = QStringLiteral("Brenix");
const QString applicationName = QStringLiteral("Tervane");

// Why nothing can be written beside a file: QSettings says only that its
// write failed, and the errno it leaves is of a later call. A file as large
// as the store's, written where QSettings writes its own, meets the same.
QString writeFailure(const QString& path) {
    QTemporaryFile probe(path + QStringLiteral(".XXXXXX"));
    errno = 0;
    if (!probe.open()) {
        return WholeFile::failureOf(probe, errno);
    }
    const QByteArray bytes(QFileInfo(path).size() + 4096, '\0');
    errno = 0;
    if (probe.write(bytes) != bytes.size() || !probe.flush()) {
        return WholeFile::failureOf(probe, errno);
    }
    return QStringLiteral("écriture refusée");
}

// Writes a store's pending changes; empty when it could, else the file and
// the system's words for the cause.
QString syncedOrFailure(QSettings& store) {
    store.sync();
    switch (store.status()) {
    case QSettings::NoError:
        return {};
    case QSettings::FormatError:
        return QStringLiteral("Impossible de lire « %1 » : format invalide").arg(store.fileName());
    case QSettings::AccessError:
        break;
    }
    return QStringLiteral("Impossible d'écrire « %1 » : %2")
        .arg(store.fileName(), writeFailure(store.fileName()));
}

QSettings* createSettings(SettingsStore::Scope scope) {
    auto* settings = new QSettings(
        QSettings::NativeFormat,
        scope == SettingsStore::Scope::CurrentUser ? QSettings::UserScope : QSettings::SystemScope,
        organisationName, applicationName);
    // Without this, a missing per-user value would be read from the machine-wide file
    // (or from the organisation's file), which the registry never does.
    settings->setFallbacksEnabled(false);
    return settings;
}

// The QSettings group of a key: the program's key is the root of its file, its
// sub-keys are groups below the root, and any other key keeps its whole path.
QString groupOf(const QString& key) {
    const QStringList parts = key.split(u'\\', Qt::SkipEmptyParts);
    const QStringList appParts = SettingsStore::ApplicationKey().split(u'\\');
    bool below = parts.size() >= appParts.size();
    for (qsizetype i = 0; below && i < appParts.size(); ++i) {
        below = parts.at(i).compare(appParts.at(i), Qt::CaseInsensitive) == 0;
    }
    return (below ? parts.mid(appParts.size()) : parts).join(u'/');
}

// The user's settings name the accounts and where the windows were: they are
// the user's alone. QSettings writes through QSaveFile, which gives a new file
// the umask's mode but keeps that of the file it replaces, so the file is
// made 0600 before QSettings first writes it, and an older one is tightened.
// The machine-wide file is the administrator's, readable by all by design.
void keepPrivate(const QSettings& settings, SettingsStore::Scope scope, bool canCreate) {
    if (scope != SettingsStore::Scope::CurrentUser) {
        return;
    }
    const QString file = settings.fileName();
    if (QFileInfo::exists(file)) {
        PrivateFiles::tighten(file);
    } else if (canCreate && PrivateFiles::makeDirectory(QFileInfo(file).path())) {
        PrivateFiles::makeFile(file);
    }
}

bool holdsAnything(const QSettings& settings) {
    return !settings.childKeys().isEmpty() || !settings.childGroups().isEmpty();
}

} // namespace

SettingsStore::SettingsStore(Scope settingsScope) : scope(settingsScope) {}

SettingsStore::~SettingsStore() = default;

const QString& SettingsStore::ApplicationKey() {
    static const QString key = QStringLiteral("Software\\Brenix\\Tervane");
    return key;
}

bool SettingsStore::openKey(const QString& key, bool canCreate) {
    closeKey();
    std::unique_ptr<QSettings> opened(createSettings(scope));
    if (opened->status() != QSettings::NoError) {
        return false;
    }
    keepPrivate(*opened, scope, canCreate);
    const QString target = groupOf(key);
    if (!target.isEmpty()) {
        opened->beginGroup(target);
    }
    if (canCreate ? !opened->isWritable() : !holdsAnything(*opened)) {
        return false;
    }
    settings.reset(opened.release());
    group = target;
    return true;
}

void SettingsStore::closeKey() {
    settings.reset();
    group.clear();
}

bool SettingsStore::isOpen() const {
    return !settings.isNull();
}

bool SettingsStore::valueExists(const QString& name) const {
    return settings && settings->contains(name);
}

std::optional<int> SettingsStore::readInteger(const QString& name) const {
    if (!settings) {
        return std::nullopt;
    }
    const QVariant value = settings->value(name);
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!value.isValid() || !ok) {
        return std::nullopt;
    }
    return number;
}

std::optional<bool> SettingsStore::readBool(const QString& name) const {
    const std::optional<int> number = readInteger(name);
    if (!number) {
        return std::nullopt;
    }
    return *number != 0;
}

std::optional<QString> SettingsStore::readString(const QString& name) const {
    if (!settings) {
        return std::nullopt;
    }
    const QVariant value = settings->value(name);
    if (!value.isValid()) {
        return std::nullopt;
    }
    // An unquoted value with commas, edited into the file by hand, reads as a list.
    if (value.metaType().id() == QMetaType::QStringList) {
        return value.toStringList().join(QStringLiteral(", "));
    }
    return value.toString();
}

void SettingsStore::writeInteger(const QString& name, int value) {
    if (settings) {
        settings->setValue(name, value);
    }
}

void SettingsStore::writeBool(const QString& name, bool value) {
    writeInteger(name, value ? 1 : 0);
}

void SettingsStore::writeString(const QString& name, const QString& value) {
    if (settings) {
        settings->setValue(name, value);
    }
}

bool SettingsStore::deleteValue(const QString& name) {
    if (!settings || !settings->contains(name)) {
        return false;
    }
    settings->remove(name);
    return true;
}

bool SettingsStore::deleteKey(const QString& key) {
    const QString target = groupOf(key);
    if (target.isEmpty()) {
        return false;
    }
    // Through the open instance when there is one, so that its pending writes cannot
    // bring the deleted key back when they are synced.
    std::unique_ptr<QSettings> own;
    QSettings* store = settings.data();
    if (!store) {
        own.reset(createSettings(scope));
        store = own.get();
        keepPrivate(*store, scope, false);
    }
    const QString openGroup = store->group();
    while (!store->group().isEmpty()) {
        store->endGroup();
    }
    store->beginGroup(target);
    const bool exists = holdsAnything(*store);
    store->endGroup();
    if (exists) {
        store->remove(target);
        lastError = syncedOrFailure(*store);
    }
    if (!openGroup.isEmpty()) {
        store->beginGroup(openGroup);
    }
    return exists && store->status() == QSettings::NoError;
}

QStringList SettingsStore::valueNames() const {
    return settings ? settings->childKeys() : QStringList();
}

QStringList SettingsStore::subKeys() const {
    return settings ? settings->childGroups() : QStringList();
}

bool SettingsStore::flush() {
    if (!settings) {
        return false;
    }
    lastError = syncedOrFailure(*settings);
    return lastError.isEmpty();
}
