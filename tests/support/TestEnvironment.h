#pragma once

#include <QString>

// Each test process runs with private settings and data directories under one
// temporary root, so no test ever touches the real user's files.
namespace TestEnvironment {
QString root();
QString configHome();
QString dataHome();
// A fresh, empty directory below the root.
QString freshDir(const QString& name);
QString dataFile(const QString& name);
} // namespace TestEnvironment
