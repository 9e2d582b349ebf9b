/*
 * Exercises the settings store, which keeps values under registry-like keys in files that
 * QSettings reads and writes. Most tests write through one store, flush it, and read back through
 * another, or through a bare QSettings when the place or form of a value matters. The fixture
 * empties the user and the machine file before each test, since they are shared state. The later
 * tests make the file malformed, its folder impossible to create or write, or its disk full, and
 * check what the store reports and what survives.
 */
#include "platform/SettingsStore.h"

#include "tests/support/FullDisk.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Scope = SettingsStore::Scope;

const QString appKey = SettingsStore::ApplicationKey();

QSettings::Scope qtScope(Scope scope) {
    return scope == Scope::CurrentUser ? QSettings::UserScope : QSettings::SystemScope;
}

// Asks QSettings for the name instead of building it, so the result follows QSettings::setPath.
// The two names must match those the store uses, or the tests would look at another file.
QString settingsFile(Scope scope) {
    return QSettings(QSettings::NativeFormat, qtScope(scope), "Brenix", "Tervane").fileName();
}

// The file as QSettings itself reads it, to check where the store put things.
QVariant rawValue(Scope scope, const QString& path) {
    // Opened by path, so that neither the store's key mapping nor QSettings' search through other
    // files comes into play.
    QSettings raw(settingsFile(scope), QSettings::IniFormat);
    return raw.value(path);
}

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (Scope scope : {Scope::CurrentUser, Scope::LocalMachine}) {
            // Removing the file is not enough, because QSettings keeps parsed files in memory for
            // the whole process. The clear() and sync() that follow also drop what an earlier test
            // left there.
            QFile::remove(settingsFile(scope));
            QSettings settings(QSettings::NativeFormat, qtScope(scope), "Brenix", "Tervane");
            settings.clear();
            settings.sync();
        }
    }

    // Writes values with a store of its own, flushed and closed, as another run of the
    // program would have left them.
    static void writeValues(Scope scope, const QString& key,
                            const QList<QPair<QString, QVariant>>& values) {
        SettingsStore store(scope);
        // A fatal failure here returns from this helper only; the calling test is marked failed
        // but goes on.
        ASSERT_TRUE(store.openKey(key, true));
        for (const auto& [name, value] : values) {
            // Only an int is stored as an integer. Anything else goes in as its text, so a bool
            // given here would become "true" and not the 1 that writeBool stores.
            if (value.typeId() == QMetaType::Int) {
                store.writeInteger(name, value.toInt());
            } else {
                store.writeString(name, value.toString());
            }
        }
        ASSERT_TRUE(store.flush());
    }
};

// The strings are chosen against the INI syntax: QSettings gives a meaning to an unquoted comma,
// to spaces around a value and to a leading @, so each must be escaped on writing to come back
// unchanged.
TEST_F(SettingsStoreTest, ValuesPersistIntoAnotherInstance) {
    {
        SettingsStore store;
        ASSERT_TRUE(store.openKey(appKey, true));
        store.writeInteger("Height", 480);
        store.writeInteger("Left", -20);
        store.writeBool("French", true);
        store.writeString("Emplacement0", "/home/léa/Courrier, reçu");
        store.writeString("Nom avec espaces", "  valeur  ");
        store.writeString("Arobase", "@début");
        ASSERT_TRUE(store.flush());
    }
    EXPECT_TRUE(QFileInfo::exists(settingsFile(Scope::CurrentUser)));

    SettingsStore store;
    ASSERT_TRUE(store.openKey(appKey, false));
    EXPECT_EQ(store.readInteger("Height"), 480);
    EXPECT_EQ(store.readInteger("Left"), -20);
    EXPECT_EQ(store.readBool("French"), true);
    EXPECT_EQ(store.readString("Emplacement0"), QString("/home/léa/Courrier, reçu"));
    EXPECT_EQ(store.readString("Nom avec espaces"), QString("  valeur  "));
    EXPECT_EQ(store.readString("Arobase"), QString("@début"));
    EXPECT_TRUE(store.valueExists("Nom avec espaces"));
    QStringList names = store.valueNames();
    // The order in which names are listed is not part of what is checked.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Arobase", "Emplacement0", "French", "Height", "Left",
                                  "Nom avec espaces"}));
}

TEST_F(SettingsStoreTest, MissingValueReadsAsEmpty) {
    // One value has to exist, otherwise openKey without creation would fail and the reads below
    // would test a closed store.
    writeValues(Scope::CurrentUser, appKey, {{"Height", 1}});
    SettingsStore store;
    ASSERT_TRUE(store.openKey(appKey, false));
    EXPECT_FALSE(store.valueExists("Absent"));
    EXPECT_EQ(store.readInteger("Absent"), std::nullopt);
    EXPECT_EQ(store.readBool("Absent"), std::nullopt);
    EXPECT_EQ(store.readString("Absent"), std::nullopt);
}

TEST_F(SettingsStoreTest, ClosedStoreReadsNothingAndCannotFlush) {
    SettingsStore store;
    EXPECT_FALSE(store.isOpen());
    // A write to a closed store is dropped without a failure at that point; the read after it
    // finds nothing, and flush() returns false.
    store.writeInteger("Height", 1);
    EXPECT_EQ(store.readInteger("Height"), std::nullopt);
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(store.valueNames().isEmpty());
}

// A text as it may stand in the file, with what the typed reads must make of it; std::nullopt
// means that the text does not convert.
struct StoredTextCase {
    const char* name;
    const char* text;
    std::optional<int> integer;
    std::optional<bool> boolean;
};

class SettingsStoreStoredText : public SettingsStoreTest,
                                public ::testing::WithParamInterface<StoredTextCase> {};

TEST_P(SettingsStoreStoredText, ReadsAsIntegerAndBool) {
    const StoredTextCase& c = GetParam();
    writeValues(Scope::CurrentUser, appKey, {{"Value", QString(c.text)}});
    SettingsStore store;
    ASSERT_TRUE(store.openKey(appKey, false));
    EXPECT_EQ(store.readInteger("Value"), c.integer);
    EXPECT_EQ(store.readBool("Value"), c.boolean);
    // Whether or not the text converts, reading it as a string gives it back as written.
    EXPECT_EQ(store.readString("Value"), QString(c.text));
}

// A boolean is read through the integer: 0 is false, and 2 and -1 are true like 1. Text that is
// not a whole number, the word "true" included, gives no value at all rather than 0 or false, so a
// caller can tell it from a stored zero.
INSTANTIATE_TEST_SUITE_P(
    Conversions, SettingsStoreStoredText,
    ::testing::Values(StoredTextCase{"Zero", "0", 0, false}, StoredTextCase{"One", "1", 1, true},
                      StoredTextCase{"Two", "2", 2, true}, StoredTextCase{"Minus", "-1", -1, true},
                      StoredTextCase{"Word", "abc", std::nullopt, std::nullopt},
                      StoredTextCase{"TrueWord", "true", std::nullopt, std::nullopt},
                      StoredTextCase{"Fraction", "1.5", std::nullopt, std::nullopt},
                      StoredTextCase{"Empty", "", std::nullopt, std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SettingsStoreTest, BoolIsWrittenAsZeroOrOne) {
    {
        SettingsStore store;
        ASSERT_TRUE(store.openKey(appKey, true));
        store.writeBool("Oui", true);
        store.writeBool("Non", false);
        ASSERT_TRUE(store.flush());
    }
    // Read past the store, since readBool would also accept other non-zero numbers and so hide a
    // change in the written form.
    EXPECT_EQ(rawValue(Scope::CurrentUser, "Oui").toString(), "1");
    EXPECT_EQ(rawValue(Scope::CurrentUser, "Non").toString(), "0");
}

TEST_F(SettingsStoreTest, ScopesAreSeparateFiles) {
    EXPECT_NE(settingsFile(Scope::CurrentUser), settingsFile(Scope::LocalMachine));
    writeValues(Scope::CurrentUser, appKey, {{"Height", 1}});

    SettingsStore machine(Scope::LocalMachine);
    // The machine file holds nothing yet, so the key must not open there, although the user file
    // has a value under the same key.
    EXPECT_FALSE(machine.openKey(appKey, false)) << "a per-user value leaked into the machine";
    writeValues(Scope::LocalMachine, appKey, {{"Height", 2}, {"Width", 3}});

    SettingsStore user(Scope::CurrentUser);
    ASSERT_TRUE(user.openKey(appKey, false));
    EXPECT_EQ(user.readInteger("Height"), 1);
    // QSettings falls back from the user's file to the system's unless told not to; Width, which
    // only the machine has, would show such a fallback.
    EXPECT_EQ(user.readInteger("Width"), std::nullopt) << "a machine value leaked into the user";
    ASSERT_TRUE(machine.openKey(appKey, false));
    EXPECT_EQ(machine.readInteger("Height"), 2);
}

// A key counts as existing when it holds a value or a sub-key. Opening with creation gives an open
// key but stores nothing, so once closed it cannot be opened again without creation.
TEST_F(SettingsStoreTest, OpeningAnEmptyKeyNeedsCanCreate) {
    const QString key = appKey + "\\Absent";
    SettingsStore store;
    EXPECT_FALSE(store.openKey(key, false));
    EXPECT_FALSE(store.isOpen());
    ASSERT_TRUE(store.openKey(key, true));
    EXPECT_TRUE(store.isOpen());
    store.closeKey();
    EXPECT_FALSE(store.openKey(key, false)) << "opening alone must not create a value";

    // Parent holds no value of its own here; Child alone makes it exist.
    writeValues(Scope::CurrentUser, appKey + "\\Parent\\Child", {{"V", 1}});
    EXPECT_TRUE(store.openKey(appKey + "\\Parent", false)) << "a key holding only sub-keys";
}

struct KeyCase {
    const char* name;
    const char* key;
    const char* group; // inside the settings file; "" is its root
};

class SettingsStoreKeyMapping : public SettingsStoreTest,
                                public ::testing::WithParamInterface<KeyCase> {};

// Writes through the store and looks the value up by its raw path, for example "Fenetre/Probe" for
// group "Fenetre" and plain "Probe" for the root.
TEST_P(SettingsStoreKeyMapping, PutsValuesIntoGroup) {
    const KeyCase& c = GetParam();
    writeValues(Scope::CurrentUser, c.key, {{"Probe", QString("ici")}});
    const QString group(c.group);
    const QString path = group.isEmpty() ? QString("Probe") : group + "/Probe";
    EXPECT_EQ(rawValue(Scope::CurrentUser, path).toString(), "ici");
}

// The application key, in any of the spellings tried, is cut off the front, and what follows
// becomes the group, with slashes for backslashes. A key outside it keeps its whole path. The last
// row begins with the same characters as the application key but ends in a longer name, so the
// match must be made on whole segments.
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsStoreKeyMapping,
    ::testing::Values(
        KeyCase{"ApplicationKey", "Software\\Brenix\\Tervane", ""},
        KeyCase{"ApplicationKeyOtherCase", "SOFTWARE\\brenix\\tervane", ""},
        KeyCase{"ApplicationKeyTrailingBackslash", "Software\\Brenix\\Tervane\\", ""},
        KeyCase{"SubKey", "Software\\Brenix\\Tervane\\Fenetre", "Fenetre"},
        KeyCase{"SubSubKey", "Software\\Brenix\\Tervane\\Fenetre\\Liste", "Fenetre/Liste"},
        KeyCase{"ForeignKey", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tervane",
                "Software/Microsoft/Windows/CurrentVersion/Uninstall/Tervane"},
        KeyCase{"ParentOfApplicationKey", "Software\\Brenix", "Software/Brenix"},
        KeyCase{"ApplicationKeyPrefix", "Software\\Brenix\\TervaneBis",
                "Software/Brenix/TervaneBis"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SettingsStoreTest, ListsValuesAndSubKeysOfTheOpenKey) {
    writeValues(Scope::CurrentUser, appKey, {{"Height", 1}, {"Left", 2}});
    writeValues(Scope::CurrentUser, appKey + "\\Fenetre", {{"Top", 3}});
    // Two levels at once: the application key must then list Comptes, its direct child, and not
    // Perso below it.
    writeValues(Scope::CurrentUser, appKey + "\\Comptes\\Perso", {{"Nom", QString("Léa")}});

    SettingsStore store;
    ASSERT_TRUE(store.openKey(appKey, false));
    QStringList names = store.valueNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Height", "Left"}));
    QStringList keys = store.subKeys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"Comptes", "Fenetre"}));

    // Opening another key on a store that is already open moves it there; no closeKey() is needed
    // in between.
    ASSERT_TRUE(store.openKey(appKey + "\\Comptes", false));
    EXPECT_TRUE(store.valueNames().isEmpty());
    EXPECT_EQ(store.subKeys(), QStringList{"Perso"});
}

TEST_F(SettingsStoreTest, DeleteValue) {
    writeValues(Scope::CurrentUser, appKey, {{"Height", 1}, {"Left", 2}});
    {
        SettingsStore store;
        ASSERT_TRUE(store.openKey(appKey, true));
        EXPECT_TRUE(store.deleteValue("Height"));
        // The second call finds nothing left to delete, and says so even before the flush.
        EXPECT_FALSE(store.deleteValue("Height"));
        ASSERT_TRUE(store.flush());
    }
    SettingsStore store;
    ASSERT_TRUE(store.openKey(appKey, false));
    EXPECT_EQ(store.valueNames(), QStringList{"Left"});
}

TEST_F(SettingsStoreTest, DeleteKeyRemovesValuesAndSubKeys) {
    const QString uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tervane";
    writeValues(Scope::CurrentUser, appKey, {{"Height", 1}});
    writeValues(Scope::CurrentUser, appKey + "\\Comptes", {{"N", 1}});
    writeValues(Scope::CurrentUser, appKey + "\\Comptes\\Perso", {{"Nom", QString("x")}});
    writeValues(Scope::CurrentUser, uninstall, {{"DisplayName", QString("Tervane")}});

    SettingsStore store;
    // No key is open at this point: deleteKey takes a full key and works on its own.
    EXPECT_TRUE(store.deleteKey(appKey + "\\Comptes"));
    EXPECT_FALSE(store.deleteKey(appKey + "\\Comptes")) << "already gone";
    EXPECT_TRUE(store.deleteKey(uninstall));
    // Refusing the root protects every other setting; Height, read at the end, shows that nothing
    // was lost.
    EXPECT_FALSE(store.deleteKey(appKey)) << "the store root is no key below it";

    EXPECT_FALSE(store.openKey(appKey + "\\Comptes", false));
    EXPECT_FALSE(store.openKey(appKey + "\\Comptes\\Perso", false));
    EXPECT_FALSE(store.openKey(uninstall, false));
    ASSERT_TRUE(store.openKey(appKey, false));
    EXPECT_EQ(store.readInteger("Height"), 1);
}

TEST_F(SettingsStoreTest, DeleteKeyDropsPendingWritesOfTheOpenKey) {
    const QString key = appKey + "\\Temporaire";
    {
        SettingsStore store;
        ASSERT_TRUE(store.openKey(key, true));
        store.writeInteger("Pending", 1);
        // The written value has not been flushed yet. Deleting the key must discard it as well, or
        // the flush that follows would bring the key back.
        EXPECT_TRUE(store.deleteKey(key));
        store.flush();
    }
    SettingsStore store;
    EXPECT_FALSE(store.openKey(key, false));
}

TEST_F(SettingsStoreTest, MalformedFileFailsToOpen) {
    const QString path = settingsFile(Scope::CurrentUser);
    // The file is written by hand here, so its folder may not exist yet.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The section header lacks its closing bracket, which QSettings reports as a format error.
    file.write("[General\nHeight=1\n");
    file.close();

    // Only the first instance to read the file learns of the error: QSettings keeps the
    // parsed file for the ones after it.
    SettingsStore store;
    EXPECT_FALSE(store.openKey(appKey, false));
    EXPECT_FALSE(store.isOpen());
    QFile::remove(path);
}

// A machine-wide store whose folder cannot be created, which holds for root too.
class SettingsStoreUncreatable : public SettingsStoreTest {
protected:
    void SetUp() override {
        // The base clean-up comes first, while the system path is still the usual one; afterwards
        // that path points to the blocked folder.
        SettingsStoreTest::SetUp();
        const QString dir = TestEnvironment::freshDir("uncreatable");
        // A plain file takes the name that the store's folder would need, so creating the folder
        // fails whatever the permissions.
        QFile blocker(dir + "/Brenix");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, dir);
    }
    void TearDown() override {
        // The path set through QSettings::setPath holds for the whole process, so leaving it would
        // break the tests that follow.
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                           TestEnvironment::root() + "/etc-xdg");
    }
};

TEST_F(SettingsStoreUncreatable, CannotBeOpenedForWriting) {
    SettingsStore store(Scope::LocalMachine);
    EXPECT_FALSE(store.openKey(appKey, true));
    EXPECT_FALSE(store.isOpen());
    EXPECT_FALSE(store.openKey(appKey, false));
}

// The store's folder turns into a plain file while the store is open, which
// no permission lets anyone write into, root included: what was read stays
// readable, but the store can no longer be opened for writing nor flushed.
TEST_F(SettingsStoreTest, StoreThatCanNoLongerBeWrittenKeepsWhatItRead) {
    writeValues(Scope::CurrentUser, appKey, {{"Height", 1}});
    const QString dir = QFileInfo(settingsFile(Scope::CurrentUser)).path();
    SettingsStore store;
    // The store has to be opened before its folder disappears, since the test is about what it
    // already holds.
    ASSERT_TRUE(store.openKey(appKey, false));
    ASSERT_TRUE(QDir(dir).removeRecursively());
    QFile blocker(dir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The results are gathered first and checked after the blocking file is gone, so the folder's
    // place is free again before the checks.
    const std::optional<int> height = store.readInteger("Height");
    const bool openedForWriting = SettingsStore().openKey(appKey, true);
    // Gives flush() a change to write; with nothing pending it might have no reason to touch the
    // disk.
    store.writeInteger("Height", 2);
    const bool flushed = store.flush();
    QFile::remove(dir);

    EXPECT_FALSE(openedForWriting);
    EXPECT_EQ(height, 1);
    EXPECT_FALSE(flushed);
}

// The user's settings are written 0600 in a folder 0700 whatever the umask;
// a file an earlier version left readable by all is tightened when opened,
// and stays so through the writes after it.
TEST_F(SettingsStoreTest, TheUserFileIsTheUsersAlone) {
    const QString path = settingsFile(Scope::CurrentUser);
    const QString dir = QFileInfo(path).path();
    const auto modeOf = [](const QString& entry) {
        // QFileInfo also reports what the current user may do, in flags of their own. The mask
        // keeps the owner, group and other bits, which are the ones compared below.
        return QFileInfo(entry).permissions() &
               (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                QFile::WriteOther | QFile::ExeOther | QFile::ReadOwner | QFile::WriteOwner |
                QFile::ExeOwner);
    };
    const QFile::Permissions file = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions folder = file | QFile::ExeOwner;
    // The folder must be made anew by the store for its own mode to be tested.
    ASSERT_TRUE(QDir(dir).removeRecursively());
    // With a umask of 0, nothing is taken away from the modes asked for, so 0600 and 0700 can only
    // come from the store. The old umask is put back right after the write, before the checks.
    const mode_t saved = ::umask(0);
    writeValues(Scope::CurrentUser, appKey, {{"Height", 1}});
    ::umask(saved);
    EXPECT_EQ(modeOf(path), file);
    EXPECT_EQ(modeOf(dir), folder);

    // Opens the file to group and others, 0644, as the starting point for the tightening.
    ASSERT_TRUE(QFile::setPermissions(path, file | QFile::ReadGroup | QFile::ReadOther));
    writeValues(Scope::CurrentUser, appKey, {{"Height", 2}});
    EXPECT_EQ(modeOf(path), file);
    SettingsStore store;
    ASSERT_TRUE(store.openKey(appKey, false));
    // The change of mode must not have cost the value written with it.
    EXPECT_EQ(store.readInteger("Height"), 2);
}

} // namespace

// On a full disk the settings file keeps what it held, and the failure names
// the file and gives the system's reason.
TEST(SettingsStoreOnAFullDisk, FlushNamesTheFileAndTheCauseAndKeepsTheFile) {
    FullDisk disk;
    // A disk of its own may not be available on every machine; the test is then skipped, not
    // failed.
    if (!disk.isValid()) {
        GTEST_SKIP() << "no disk of the test's own: " << disk.failure().toStdString();
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, disk.path());
    // A guard, because a failed ASSERT leaves the test early and the user path would otherwise
    // keep pointing to this disk. It is declared before the store and after the disk, so the store
    // is destroyed first and the disk last.
    const auto restore = qScopeGuard([] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           TestEnvironment::configHome());
    });
    SettingsStore store;
    ASSERT_TRUE(store.openKey(SettingsStore::ApplicationKey(), true));
    store.writeString(QStringLiteral("Avant"), QStringLiteral("écrit"));
    // This first flush, while there is still room, leaves a valid file whose bytes serve as the
    // reference.
    ASSERT_TRUE(store.flush());
    const QString file = disk.path() + QStringLiteral("/Brenix/Tervane.conf");
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray written = before.readAll();
    ASSERT_TRUE(written.contains("Avant"));
    ASSERT_TRUE(disk.fill());

    // Long enough that the new content needs more room than the old file took.
    store.writeString(QStringLiteral("Apres"), QString(2000, QLatin1Char('x')));
    EXPECT_FALSE(store.flush());
    const std::string text = store.errorString().toStdString();
    EXPECT_TRUE(store.errorString().contains(file)) << text;
    EXPECT_TRUE(store.errorString().contains(qt_error_string(ENOSPC))) << text;
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Compared byte for byte: a failed flush must leave the earlier file neither truncated nor
    // partly rewritten.
    EXPECT_EQ(after.readAll(), written);
    store.closeKey();
}
