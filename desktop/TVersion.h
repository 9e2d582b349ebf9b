#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The version values that the build embeds in the executable, read back from
// the executable file itself. A Linux executable has no version resource, so
// the build puts a marked block of its own into the program (the section
// ".tervane_version", written by desktop/VersionBlock.cmake), and this
// class finds it by scanning the file for its mark:
//
//   16 bytes   opening mark: 0x7F "TVERSION-BLOCK" 0x01
//   4 bytes    N, the length of the entries, little-endian
//   N bytes    entries, UTF-8 lines "<path>=<value>\n", such as
//              "\StringFileInfo\040C04E4\ProductVersion=1.0.0.0"
//   16 bytes   closing mark: 0x7F "TVERSION-BLOCK" 0x02
//
// A mark whose length or closing mark does not fit is passed over and the
// scan goes on, so stray copies of the mark in the program's data never
// count; the first block that fits is the one read. The values are those of
// the French string table 040C04E4; a block without it gives empty values.
class TVersion {
public:
    // Reads the file at path. A file that cannot be read, or holds no block,
    // leaves every value empty; ProductName then names the module.
    explicit TVersion(const QString& path);

    // The entries of the block found, as read; none without a block.
    std::optional<QByteArray> VersionBlock;
    // The file name of path (after its last "\", else its last "/") cut
    // before its first ".".
    QString ModuleName;
    QString ProductVersion;
    // ProductVersion's text when the block has no FileVersion.
    QString FileVersion;
    // ModuleName when the block's is empty.
    QString ProductName;
    QString FileDescription;
    QString CompanyName;
    QString LegalCopyright;
    QString LegalTrademarks;

    static QString moduleNameOf(const QString& path);
    // The entries of the first block in data; none when it holds no block.
    static std::optional<QByteArray> findBlock(QByteArrayView data);
    // The value of path in the entries; none when they do not hold it.
    static std::optional<QString> lookUp(const QByteArray& entries, const QString& path);
};
