#pragma once

#include <QList>
#include <QSet>
#include <QString>

class MailMessage;

// The attachments of a loaded message as the window lists them: every
// attachment part (not a text part, not a container) whose parent is not a
// multipart/related container (the message itself when directly under it),
// in part order. Pictures of a related container are the text's inline
// pictures and are not listed.
//
// A file name comes from the sender, so it is made safe before it names a
// file: only its last path component is kept (after "/" or "\"), "." and
// ".." and names made of nothing but dots and blanks are refused, characters
// a file name cannot hold (controls, / \ : * ? " < > |) become "_", and it is
// cut to 200 characters keeping its extension. A name refused or empty
// becomes "att<i>.txt" (i = the part's index). Two attachments of the same
// name (ignoring letter case) stay distinct: the second is "nom (2).ext",
// the third "nom (3).ext".
//
// Bounded: past partLimit parts the rest of the message is not looked at,
// and the result says it stopped.
class AttachmentExtractor {
public:
    static constexpr int PartLimit = 5000;

    struct Attachment {
        int partIndex = -1;
        QString fileName; // a bare, safe file name, distinct within the list
        bool written = false;
    };
    struct Result {
        QList<Attachment> attachments;
        // Parts past the limit were not looked at.
        bool stoppedAtLimit = false;
    };

    // The listed attachments with their safe, distinct names; writes nothing.
    static Result listAttachments(const MailMessage& message, int partLimit = PartLimit);

    // listAttachments, then writes each one's decoded content to folder/name.
    // When that fails the attachment is named "att<i>.txt" (made distinct
    // too) and written again; written says whether either attempt worked.
    // The folder must exist; files of other names in it are left alone.
    static Result extractAttachments(const MailMessage& message, const QString& folder,
                                     int partLimit = PartLimit);

    // The safe form of a sender's file name (rules above) for the part of
    // that index, made distinct from the names in taken (compared in lower
    // case), which receives it.
    static QString safeFileName(const QString& proposed, int partIndex, QSet<QString>& taken);
};
