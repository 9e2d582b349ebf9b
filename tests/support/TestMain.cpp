#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#ifdef TERVANE_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
// Core code handles fonts and pictures, which need a QGuiApplication; it still
// runs on the offscreen platform and opens no window.
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

namespace {
QTemporaryDir* temporaryRoot = nullptr;
}

namespace TestEnvironment {
QString root() {
    return temporaryRoot->path();
}
QString configHome() {
    return root() + "/config";
}
QString dataHome() {
    return root() + "/data";
}
QString freshDir(const QString& name) {
    QDir dir(root() + "/work/" + name);
    dir.removeRecursively();
    QDir().mkpath(dir.path());
    return dir.path();
}
QString dataFile(const QString& name) {
    return QStringLiteral(TERVANE_TEST_DATA "/") + name;
}
QByteArray sample(const QString& name) {
    QFile file(dataFile(name));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("sample %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
    }
    return file.readAll();
}
} // namespace TestEnvironment

// Memory-backed when the machine has it: every message and account file is
// written through a synced temporary file, and the tests check what the files
// hold, not how fast a disk takes them.
static std::unique_ptr<QTemporaryDir> makeRoot() {
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        auto inMemory =
            std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/tervane-tests-XXXXXX"));
        if (inMemory->isValid()) {
            return inMemory;
        }
    }
    return std::make_unique<QTemporaryDir>();
}

int main(int argc, char** argv) {
    const std::unique_ptr<QTemporaryDir> rootDir = makeRoot();
    QTemporaryDir& root = *rootDir;
    temporaryRoot = &root;
    QDir().mkpath(TestEnvironment::configHome());
    QDir().mkpath(TestEnvironment::dataHome());
    qputenv("XDG_CONFIG_HOME", TestEnvironment::configHome().toUtf8());
    qputenv("XDG_DATA_HOME", TestEnvironment::dataHome().toUtf8());
    const QString runtime = TestEnvironment::root() + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("XDG_CONFIG_DIRS", (TestEnvironment::root() + "/etc-xdg").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       TestEnvironment::root() + "/etc-xdg");

    TestApplication app(argc, argv);
    // Date texts and folder names are checked as a French user sees them.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
