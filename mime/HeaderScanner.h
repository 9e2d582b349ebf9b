#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Reads and splits a message header without any MIME parsing. Listing a
// folder reads the header of every one of thousands of files and needs only
// a few decoded fields, so this class does the cheap part (finding the
// header's end, unfolding, splitting at the first ':') and leaves the decoding
// of the values it hands out to GMime.
//
// A line that starts no field (junk, an mbox "From " line, a name holding a
// blank) is skipped with its continuation lines, as GMime skips it: the
// fields after it still count. The header ends at the empty line, or at the
// file format's terminating ".".
class HeaderScanner {
public:
    explicit HeaderScanner(QByteArrayView header) : block(header) {}

    // The next field: its name and its value unfolded, without the blanks
    // around it. The value stays valid until the next call. false at the end.
    bool next(QByteArrayView* name, QByteArrayView* value);

    // Reads the header of a file: 4 KB first, more only while no empty line
    // has come, never the body. A header without an empty line is read to the
    // end of the file, up to maxHeaderSize. false, with *error set when given,
    // only when the file cannot be opened or read.
    static bool readHeader(const QString& path, QByteArray* header, QString* error = nullptr);
    // The bytes of data before its first empty line (or "." line): all of
    // data when it has none.
    static qsizetype headerLength(QByteArrayView data);
    // The offset of the line that starts the first field of the message's
    // header: GMime refuses a message whose first line is none (a stray
    // continuation line, junk), where next() skips such lines. 0 when the
    // header holds no field at all.
    static qsizetype firstFieldStart(QByteArrayView message);
    // A raw, possibly folded value without its line breaks, without the
    // blanks around it and cut at a NUL byte. Uses *buffer only when the value needs a
    // copy; the result points into value or into *buffer.
    static QByteArrayView unfold(QByteArrayView value, QByteArray* buffer);

    // Junk without empty line must not make the listing read a whole disk
    // image: beyond this size the rest of the header is ignored.
    static constexpr qsizetype maxHeaderSize = 4 * 1024 * 1024;

private:
    QByteArrayView block;
    qsizetype position = 0;
    QByteArray unfolded;
};
