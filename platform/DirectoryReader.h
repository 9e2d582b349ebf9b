#pragma once

#include <QString>
#include <memory>

// Streams the names of the files of one directory whose name ends with a
// suffix (letter case ignored), in the order the directory gives them. It
// reads the file types from the directory itself, so a folder of tens of
// thousands of messages is listed without one status call per file. Entries
// that are links count as files: whether they can be read is the reader's
// business.
class DirectoryReader {
public:
    DirectoryReader(const QString& directory, const QString& suffix);
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // False when the directory could not be opened.
    bool isOpen() const;
    // The next matching name; false at the end.
    bool next(QString* name);

private:
    struct State;
    std::unique_ptr<State> state;
};
