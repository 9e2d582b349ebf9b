#pragma once

#include <QByteArray>

// The store's message file format: the message as it is sent in the DATA phase
// of SMTP. Lines that begin with "." get a second "." and the file ends with a
// line holding a single ".".
class MessageFileFormat {
public:
    // Dot-doubles the lines of a message (any line end accepted; CRLF written)
    // and appends the terminating line.
    static QByteArray encode(const QByteArray& mime);
    // Inverse of encode: when the data holds a line made of a single ".", the
    // message is what stands before it, with doubled dots undone. Data without
    // such a line was written by another program and is returned unchanged.
    static QByteArray decode(const QByteArray& stored);
};
