#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TConsole;
class UserInterface;

// The address book in memory: an ordered list of name/address rows kept in
// the order they were loaded, added or imported until a save sorts them. It
// is stored as the section "Carnet" of carnet.ini in the store root, one
// "name=address" entry per row. Besides editing, it answers the two lookups
// the mail code needs: turning names typed as recipients into addresses, and
// telling whether a sender is known. CarnetModified tells whether the rows
// differ from what was last loaded or saved.
class AddressBook {
public:
    struct Row {
        QString name;
        QString address;
    };

    // storeRoot names the directory of carnet.ini. It is asked at each load
    // and save, so that a change of the store root reaches the book. A book
    // without one reads and writes only the paths it is given. console, when
    // given, receives the import's diagnostics.
    explicit AddressBook(std::function<QString()> storeRoot = {}, TConsole* console = nullptr);

    // <store root>/carnet.ini; empty without a store root.
    QString FilePath() const;

    // Replaces the rows by the entries of section "Carnet", in file order. A
    // missing or unreadable file, or a missing section, gives an empty book
    // without a word. Clears CarnetModified.
    void LoadCarnet();
    void LoadCarnet(const QString& path);

    // Stable sort by name in the user's collation, empty names first.
    void SortCarnet();
    // Sorts, then rewrites section "Carnet" of the file (other sections are
    // kept) and clears CarnetModified. On failure returns false with *error
    // set to the text shown to the user; the file and CarnetModified are then
    // as they were.
    bool SaveCarnet(QString* error);
    bool SaveCarnet(const QString& path, QString* error);

    // Appends the contacts of a text file, one "name;address" per line after
    // a header line. An unreadable file is reported on the console and gives
    // false with the book unchanged.
    bool ImportFile(const QString& path);

    // Cuts a recipient text at its commas (those outside quotes and angle
    // brackets) into trimmed, non-empty entries.
    static void FillRecipientList(const QString& text, QStringList& list);
    // The entries joined by "," with no blank.
    static QString JoinRecipientList(const QStringList& list);

    // Rewrites a recipient text, replacing each entry without "@" by the
    // entry followed by the address of the one row it names. An entry that
    // names no row, or more than one, is reported through ui, stays as it was,
    // and makes the result false; output is complete in every case.
    bool ResolveRecipients(const QString& input, QString& output, UserInterface* ui) const;
    // True when the address in a From text matches a row's address, exactly
    // or through one "*" wildcard. An address holding a control character or
    // a line break is never known.
    bool IsKnownSender(const QString& from) const;

    // ---- row editing; every change sets CarnetModified. Indexes are not
    // checked: they must be valid (0..count() for insertRow).
    int count() const { return static_cast<int>(rows.size()); }
    const QString& name(int i) const { return rows.at(i).name; }
    const QString& address(int i) const { return rows.at(i).address; }
    void setName(int i, const QString& name);
    void setAddress(int i, const QString& address);
    // An empty row before row i.
    void insertRow(int i);
    void removeRow(int i);
    void appendRow(const QString& name, const QString& address);

    bool CarnetModified = false;

private:
    std::function<QString()> storeRoot;
    TConsole* console;
    QList<Row> rows;
};
