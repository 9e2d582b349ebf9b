#pragma once

#include <QString>

class QColor;
class QTextCursor;

// The block put at the top of a reply or a forward, written with the
// editor's own formatting as the window shows it:
//
//   -----------------Message d'origine----------------   (bold)
//   De : <from>                                           (label bold, value bold blue)
//   à : <to>                                              (label bold, value bold blue)
//   Objet : <subject>                                     (label bold, value normal weight)
//   (an empty line)
//
// Colours other than the blue values are the document's default. The
// values are those of the original message (its subject without the new
// prefix), inserted as plain text: nothing in them is read as markup.
class QuoteHeader {
public:
    // Inserts the block at the cursor, as one undoable edit; what followed
    // the cursor stays after the block, in a paragraph of its own. The
    // cursor ends after the block.
    static void insert(QTextCursor& cursor, const QString& from, const QString& to,
                       const QString& subject);

    static const QString& hyphenLine(); // 17 hyphens, "Message d'origine", 16 hyphens
    // The blue of the values.
    static const QColor& valueColour();
};
