#pragma once

#include <QString>
#include <ostream>

// Failures show texts as text; lists of them follow through gtest's own
// container printer.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
