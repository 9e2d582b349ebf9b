#pragma once

#include <QFileDevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A profile (INI) file with the semantics the account file and the address
// book rely on: sections and keys keep their file order, section and key names
// compare ignoring case and the first match wins, a line is split at its first
// "=", values are trimmed at both ends, and an update rewrites the one line in
// place so that other sections, keys and comments survive. The file is read
// whole on construction and written whole by save(), which replaces it
// atomically (temporary file in the same directory, flushed, then renamed).
class IniFile {
public:
    explicit IniFile(const QString& path);

    const QString& path() const { return filePath; }
    // False when the file existed but could not be read.
    bool loaded() const { return loadOk; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // A missing key or a value that is not a decimal integer gives defaultValue.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool keyExists(const QString& section, const QString& key) const;
    bool sectionExists(const QString& section) const;

    // Rewrites the first matching key in place, or adds it at the end of the section
    // (adding the section at the end of the file). Line breaks in the section, key or
    // value are written as blanks.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);

    // Keys of a section in file order (duplicates included, as the file holds them).
    QStringList sectionKeys(const QString& section) const;
    // Key/value pairs of a section in file order.
    QList<QPair<QString, QString>> sectionEntries(const QString& section) const;
    QStringList sections() const;
    // Removes the section header and every line up to the next section, for every
    // section of that name, so that no duplicate comes into view afterwards.
    void eraseSection(const QString& section);

    // Writes the whole file. permissions, when given, are applied to the new
    // file before it replaces the old one. Returns false (and leaves the old
    // file untouched) on any failure; errorString() then says why.
    bool save(QFileDevice::Permissions permissions = {});
    QString errorString() const { return lastError; }

private:
    QString filePath;
    QStringList lines;
    bool loadOk = true;
    QString lastError;
};
