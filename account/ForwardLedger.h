#pragma once

#include <QMultiHash>
#include <QString>

// The messages of unknown senders that a reception has forwarded, or parked
// in "Transit" to be: a digest of each one's whole bytes and their size (an
// older record holds the digest of the header block and the size LIST gave;
// such lines are read but no longer match, two messages of one header and
// size being two messages). A forward is rewritten, so its file cannot tell which message
// it came from; this record can, and keeps a message the server still holds
// (its deletion not carried out) from being forwarded a second time.
//
// One line per message, "<digest> <size>", appended and flushed before the
// message is deleted on the server. Only the newest lines are kept.
class ForwardLedger {
public:
    // Reads the record; a missing file is an empty record.
    explicit ForwardLedger(const QString& path);

    // A size of -1 (unknown) matches any size.
    bool contains(const QString& digest, qint64 size) const;
    // False, with the cause in *error, when the line could not be written.
    bool add(const QString& digest, qint64 size, QString* error);

    static constexpr int KeptLines = 5000;

private:
    QString path;
    QMultiHash<QString, qint64> entries;
    int lines = 0;
};
