#pragma once

#include <QString>
#include <optional>

// A line of the shortcut blocks of install.ini: the shortcut's name, "=",
// the target file relative to the installation folder, and optionally a
// blank and the arguments.
struct ShortcutLine {
    QString name;
    // Up to the first blank after "="; may be empty.
    QString target;
    // What follows that blank, further blanks skipped; nothing when nothing
    // follows.
    std::optional<QString> arguments;

    // Nothing for an empty line or one without "=": such lines are skipped.
    static std::optional<ShortcutLine> parse(const QString& line);
};
