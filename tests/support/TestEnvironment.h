#pragma once

#include <QByteArray>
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
// The bytes of a sample file of tests/data, exactly as stored (line ends
// included). A sample that cannot be read stops the test program: the tests
// reading it would otherwise fail for a reason that is not theirs.
QByteArray sample(const QString& name);
} // namespace TestEnvironment
