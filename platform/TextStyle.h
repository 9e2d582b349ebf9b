#pragma once

#include <QColor>
#include <QFont>

// A font with its colour, as a list row or a console entry is drawn. An
// invalid colour means the palette's text colour.
struct TextStyle {
    QFont font;
    QColor color;

    bool operator==(const TextStyle&) const = default;
};
