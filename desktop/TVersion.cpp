/*
 * Reads an executable's embedded version values by searching its raw bytes for a marked block. The
 * constructor maps the file, or reads it whole when mapping fails, and passes the bytes to
 * findBlock(), which returns a copy of the entries. lookUp() then picks each value out of that
 * copy by its full path. Missing values end up empty, apart from the file version and product
 * name, which have substitutes.
 */
#include "desktop/TVersion.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

namespace {

constexpr std::size_t MarkSize = 16;
constexpr std::size_t LengthSize = 4;
// Far more than the block needs; a larger length is a stray mark.
constexpr std::size_t LargestEntries = 64 * 1024;

// The marks are kept complemented, so that this program's own data never
// holds a copy of them for the scan to stumble on.
constexpr std::array<unsigned char, MarkSize> masked(std::string_view text, unsigned char last) {
    std::array<unsigned char, MarkSize> mark{};
    mark[0] = static_cast<unsigned char>(~0x7Fu);
    // The text must supply MarkSize - 2 = 14 characters; the first and last bytes of the mark are
    // set separately.
    for (std::size_t i = 0; i < MarkSize - 2; ++i) {
        mark[i + 1] = static_cast<unsigned char>(~static_cast<unsigned char>(text[i]));
    }
    mark[MarkSize - 1] = static_cast<unsigned char>(~last);
    return mark;
}

constexpr auto MaskedOpening = masked("TVERSION-BLOCK", 0x01);
constexpr auto MaskedClosing = masked("TVERSION-BLOCK", 0x02);

// Complementing twice restores the byte: 'T' is 0x54, kept as 0xAB, and comes back as 0x54. The
// plain mark thus exists only in memory at run time.
std::string unmask(const std::array<unsigned char, MarkSize>& mark) {
    std::string text(MarkSize, '\0');
    for (std::size_t i = 0; i < MarkSize; ++i) {
        text[i] = static_cast<char>(static_cast<unsigned char>(~mark[i]));
    }
    return text;
}

const QString StringTable = QStringLiteral("\\StringFileInfo\\040C04E4\\");

} // namespace

TVersion::TVersion(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() > 0) {
        // Mapped rather than read: the executable with its debugging data is
        // tens of megabytes and the block lies near its start.
        if (const uchar* bytes = file.map(0, file.size())) {
            VersionBlock = findBlock(QByteArrayView(bytes, file.size()));
            file.unmap(const_cast<uchar*>(bytes));
        } else {
            VersionBlock = findBlock(file.readAll());
        }
    }
    if (VersionBlock) {
        const auto value = [this](const char* key) {
            return lookUp(*VersionBlock, StringTable + QLatin1String(key));
        };
        ProductVersion = value("ProductVersion").value_or(QString());
        // ProductVersion must be read before this line, since it stands in for a missing
        // FileVersion. An entry that is present but empty stays empty.
        FileVersion = value("FileVersion").value_or(ProductVersion);
        ProductName = value("ProductName").value_or(QString());
        FileDescription = value("FileDescription").value_or(QString());
        CompanyName = value("CompanyName").value_or(QString());
        LegalCopyright = value("LegalCopyright").value_or(QString());
        LegalTrademarks = value("LegalTrademarks").value_or(QString());
    }
    ModuleName = moduleNameOf(path);
    if (ProductName.isEmpty()) {
        ProductName = ModuleName;
    }
}

QString TVersion::moduleNameOf(const QString& path) {
    // A backslash takes precedence even when the path also holds slashes. With neither, slash is
    // -1 and mid(0) keeps the whole name. "/opt/demo.1.bin" gives "demo".
    qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    if (slash < 0) {
        slash = path.lastIndexOf(QLatin1Char('/'));
    }
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

std::optional<QByteArray> TVersion::findBlock(QByteArrayView data) {
    static const std::string opening = unmask(MaskedOpening);
    static const std::string closing = unmask(MaskedClosing);
    const std::string_view all(data.data(), std::size_t(data.size()));
    const std::boyer_moore_horspool_searcher search(opening.begin(), opening.end());
    auto at = all.begin();
    while (true) {
        at = std::search(at, all.end(), search);
        if (at == all.end()) {
            return std::nullopt;
        }
        const std::size_t start = std::size_t(at - all.begin());
        // This cannot wrap below zero, because the search matched all MarkSize bytes from start.
        const std::size_t left = all.size() - start - MarkSize;
        if (left >= LengthSize + MarkSize) {
            const auto byte = [&](std::size_t i) {
                return std::size_t(static_cast<unsigned char>(all[start + MarkSize + i]));
            };
            // Lowest byte first: 2C 01 00 00 gives 44 + 256 = 300. Widening to size_t before
            // shifting keeps the top byte out of a sign bit.
            const std::size_t length = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
            // The check above keeps the subtraction from wrapping, and comparing against what is
            // left keeps substr() within the data.
            if (length <= LargestEntries && length <= left - LengthSize - MarkSize &&
                all.substr(start + MarkSize + LengthSize + length, MarkSize) == closing) {
                // A deep copy, because the constructor unmaps the file right after this returns.
                return QByteArray(all.data() + start + MarkSize + LengthSize, qsizetype(length));
            }
        }
        // Moves on by one byte, not by the claimed length, so a real block inside the rejected
        // stretch is still found.
        ++at;
    }
}

std::optional<QString> TVersion::lookUp(const QByteArray& entries, const QString& path) {
    // The '=' makes the whole name match, so a search for "A" does not stop at "AB=1". The first
    // matching line wins, and any later '=' belongs to the value.
    const QByteArray key = path.toUtf8() + '=';
    for (const QByteArray& line : entries.split('\n')) {
        if (line.startsWith(key)) {
            return QString::fromUtf8(line.mid(key.size()));
        }
    }
    return std::nullopt;
}
