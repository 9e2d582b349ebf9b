#pragma once

#include <QString>

// Bounds a stranger's HTML before the rich-text importer reads it. The
// importer's time grows with the square of the distinct picture sources it
// meets (8,000 take seconds, 32,000 more than a minute) and with the length
// of the text, so a message could freeze its window. The HTML is scanned
// once, tag by tag, the way the importer splits it (any "<" opens a tag, a
// quoted value after "=" may hold a ">", a comment runs to "-->"):
//   - the <img> elements of the first maxPictureSources distinct sources
//     stay, and so does every later one that repeats a source already kept
//     (its picture is asked for once); any other <img> is replaced by its
//     alt text and a blank. An element's source is the whole of its "src" values, so
//     that no second "src" can pass a new source off as a kept one;
//   - the HTML is cut before the first tag or comment that would take it
//     past maxChars characters (of the result, alt texts counted). A run of
//     text that does not fit keeps what fits, never cut inside a character
//     reference or a surrogate pair; a tag is never cut.
// HTML within the bounds comes out unchanged.
class HtmlBounds {
public:
    // A newsletter of a few hundred pictures in a few hundred kilobytes of
    // HTML is shown whole, and the importer takes a fraction of a second on
    // the most it is handed.
    static constexpr qsizetype DefaultMaxChars = 512 * 1024;
    static constexpr int DefaultMaxPictureSources = 500;

    struct Limits {
        qsizetype maxChars = DefaultMaxChars;
        int maxPictureSources = DefaultMaxPictureSources;
    };
    struct Result {
        QString html;
        // The HTML past maxChars was left out.
        bool cut = false;
        // Pictures of sources past maxPictureSources were left out.
        bool picturesLeftOut = false;
    };

    static Result apply(const QString& html, const Limits& limits);
    static Result apply(const QString& html) { return apply(html, Limits()); }
};
