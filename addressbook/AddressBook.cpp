#include "addressbook/AddressBook.h"

#include "console/TConsole.h"
#include "platform/IniFile.h"
#include "platform/PrivateFiles.h"
#include "platform/UserInterface.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <algorithm>

namespace {

const QString Section = QStringLiteral("Carnet");

constexpr qsizetype MaxLoadedAddress = 2047;
constexpr qsizetype RecipientRestLimit = 3000;
constexpr qsizetype ResolveRestLimit = 5000;
constexpr qsizetype SenderRestLimit = 3000;
constexpr qsizetype ImportPieceLength = 999;
constexpr qsizetype ImportAddressLimit = 1000;

bool isTrimmedAway(QChar c) {
    return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control;
}

// Blanks and control characters off both ends.
QString trimText(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedAway(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isTrimmedAway(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// A line break or a control character in a sender address is never a real
// address: matching it could let a forged header through a wildcard row.
bool holdsControl(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const QChar::Category category = c.category();
        return category == QChar::Other_Control || category == QChar::Separator_Line ||
               category == QChar::Separator_Paragraph;
    });
}

// The first comma that separates two recipients: one outside a quoted display
// name (where a backslash escapes the next character) and outside an address
// in angle brackets. When a quote or bracket is left open, the first comma
// after its opening cuts, so that a stray character does not glue the rest of
// the text into one recipient.
qsizetype recipientCut(const QString& text) {
    enum class State { Outside, InQuotes, InAngle };
    State state = State::Outside;
    qsizetype openedAt = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (state) {
        case State::Outside:
            if (c == u',') {
                return i;
            }
            if (c == u'"' || c == u'<') {
                state = c == u'"' ? State::InQuotes : State::InAngle;
                openedAt = i;
            }
            break;
        case State::InQuotes:
            if (c == u'\\') {
                ++i;
            } else if (c == u'"') {
                state = State::Outside;
            }
            break;
        case State::InAngle:
            if (c == u'>') {
                state = State::Outside;
            }
            break;
        }
    }
    return state == State::Outside ? -1 : text.indexOf(u',', openedAt);
}

// The trimmed, non-empty recipients of a text; after each cut the rest is
// kept to restLimit characters.
QStringList cutRecipients(const QString& text, qsizetype restLimit) {
    QStringList pieces;
    auto add = [&pieces](const QString& piece) {
        const QString trimmed = trimText(piece);
        if (!trimmed.isEmpty()) {
            pieces.append(trimmed);
        }
    };
    QString rest = text;
    for (qsizetype cut = recipientCut(rest); cut >= 0; cut = recipientCut(rest)) {
        add(rest.left(cut));
        rest = rest.mid(cut + 1, restLimit);
    }
    add(rest);
    return pieces;
}

// Only A to Z are lowered in a row's name, as the book has always done: a
// word of a name that holds an accented capital is not found by itself.
QString lowerAsciiLetters(QString text) {
    for (QChar& c : text) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return text;
}

// The address a name stands for: that of the row of that name, or else that
// of the one row whose name holds it as a whole word. Empty when none or
// several rows answer.
QString addressForName(const QList<AddressBook::Row>& rows, const QString& name) {
    QString address;
    for (const AddressBook::Row& row : rows) {
        if (row.name.compare(name, Qt::CaseInsensitive) == 0) {
            address = row.address;
            break;
        }
    }
    if (!address.isEmpty()) {
        return address;
    }
    const QString pattern = QLocale().toLower(u' ' + name + u' ');
    for (const AddressBook::Row& row : rows) {
        if (!lowerAsciiLetters(u' ' + row.name + u' ').contains(pattern)) {
            continue;
        }
        if (!address.isEmpty()) {
            return QString();
        }
        address = row.address;
    }
    return address;
}

// The bare address of a From text: the part in angle brackets, or else the
// word holding "@" among blank-separated words such as a comment.
QString senderAddress(const QString& from) {
    QString text = from;
    const qsizetype open = text.indexOf(u'<');
    if (open >= 0) {
        text = text.mid(open + 1, SenderRestLimit);
    }
    const qsizetype close = text.indexOf(u'>');
    if (close >= 0) {
        text = text.left(close);
    }
    text = trimText(text);
    for (qsizetype blank = text.indexOf(u' '); blank >= 0; blank = text.indexOf(u' ')) {
        const QString word = text.left(blank);
        text = word.contains(u'@') ? word : text.mid(blank + 1, SenderRestLimit);
        text = trimText(text);
    }
    return text;
}

// A book address with a "*" stands for every address that starts with what
// precedes the first "*" and ends with what follows it; the two may overlap.
bool addressMatches(const QString& pattern, const QString& address) {
    const qsizetype star = pattern.indexOf(u'*');
    if (star < 0) {
        return pattern.compare(address, Qt::CaseInsensitive) == 0;
    }
    const QString prefix = pattern.left(star);
    const QString suffix = pattern.mid(star + 1, SenderRestLimit);
    return address.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0 &&
           address.size() >= suffix.size() &&
           address.right(suffix.size()).compare(suffix, Qt::CaseInsensitive) == 0;
}

} // namespace

AddressBook::AddressBook(std::function<QString()> root, TConsole* log)
    : storeRoot(std::move(root)), console(log) {}

QString AddressBook::FilePath() const {
    return storeRoot ? storeRoot() + QStringLiteral("/carnet.ini") : QString();
}

void AddressBook::LoadCarnet() {
    LoadCarnet(FilePath());
}

void AddressBook::LoadCarnet(const QString& path) {
    rows.clear();
    const IniFile file(path);
    for (const auto& entry : file.sectionEntries(Section)) {
        rows.append({entry.first, entry.second.left(MaxLoadedAddress)});
    }
    CarnetModified = false;
}

void AddressBook::SortCarnet() {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::stable_sort(rows.begin(), rows.end(), [&collator](const Row& a, const Row& b) {
        if (a.name.isEmpty() || b.name.isEmpty()) {
            return a.name.isEmpty() && !b.name.isEmpty();
        }
        return collator.compare(a.name, b.name) < 0;
    });
}

bool AddressBook::SaveCarnet(QString* error) {
    return SaveCarnet(FilePath(), error);
}

bool AddressBook::SaveCarnet(const QString& path, QString* error) {
    SortCarnet();
    IniFile file(path);
    // Rewriting a file that could not be read would lose its other sections.
    bool saved = file.loaded();
    QString reason = file.errorString();
    if (saved) {
        file.eraseSection(Section);
        // Names equal but for case share one entry, the first place keeping
        // the last address: the update rewrites the entry in place.
        for (const Row& row : std::as_const(rows)) {
            file.writeString(Section, row.name, row.address);
        }
        saved = file.save(PrivateFiles::FileMode);
        reason = file.errorString();
    }
    if (!saved) {
        // The file, and under it the system's words for why: the account
        // file's box says it the same way.
        if (error) {
            *error = QStringLiteral("Impossible d'écrire dans ") + path +
                     (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason);
        }
        return false;
    }
    CarnetModified = false;
    return true;
}

bool AddressBook::ImportFile(const QString& path) {
    QFile file(path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly)) {
        data = file.readAll();
    }
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        if (console) {
            ConsolePrint(*console, "Impossible de lire le fichier\n");
        }
        return false;
    }
    QString text = QString::fromUtf8(data);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    bool header = true;
    for (qsizetype pos = 0; pos < text.size();) {
        // A piece ends after its line feed or at the length limit, whichever
        // comes first; the rest of a long line is read as the next line.
        const qsizetype lineFeed = text.indexOf(u'\n', pos);
        const qsizetype lineEnd = lineFeed < 0 ? text.size() : lineFeed + 1;
        qsizetype length = std::min(lineEnd - pos, ImportPieceLength);
        if (length == ImportPieceLength && length > 1 &&
            text.at(pos + length - 1).isHighSurrogate()) {
            --length;
        }
        QString piece = text.mid(pos, length);
        pos += length;
        if (header) {
            header = false;
            continue;
        }
        if (piece.endsWith(u'\n')) {
            piece.chop(1);
        }
        const qsizetype semicolon = piece.indexOf(u';');
        if (semicolon >= 0) {
            appendRow(piece.left(semicolon), piece.mid(semicolon + 1, ImportAddressLimit));
        }
    }
    return true;
}

void AddressBook::FillRecipientList(const QString& text, QStringList& list) {
    list = cutRecipients(text, RecipientRestLimit);
}

QString AddressBook::JoinRecipientList(const QStringList& list) {
    QString text;
    for (const QString& entry : list) {
        if (!text.isEmpty()) {
            text += u',';
        }
        text += entry;
    }
    return text;
}

bool AddressBook::ResolveRecipients(const QString& input, QString& output,
                                    UserInterface* ui) const {
    output.clear();
    bool resolved = true;
    for (const QString& piece : cutRecipients(input, ResolveRestLimit)) {
        QString entry = piece;
        if (!piece.contains(u'@')) {
            const QString address = addressForName(rows, piece);
            if (!address.isEmpty()) {
                entry = piece + QStringLiteral(" <") + address + u'>';
            } else {
                resolved = false;
                if (ui) {
                    ui->showMessage(piece + QStringLiteral(" introuvable"),
                                    QStringLiteral("Recherche d'adresse dans le carnet"),
                                    UserInterface::Icon::Error);
                }
            }
        }
        if (!output.isEmpty()) {
            output += u',';
        }
        output += entry;
    }
    return resolved;
}

bool AddressBook::IsKnownSender(const QString& from) const {
    const QString address = senderAddress(from);
    if (holdsControl(address)) {
        return false;
    }
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&address](const Row& row) { return addressMatches(row.address, address); });
}

void AddressBook::setName(int i, const QString& name) {
    rows[i].name = name;
    CarnetModified = true;
}

void AddressBook::setAddress(int i, const QString& address) {
    rows[i].address = address;
    CarnetModified = true;
}

void AddressBook::insertRow(int i) {
    rows.insert(i, Row());
    CarnetModified = true;
}

void AddressBook::removeRow(int i) {
    rows.removeAt(i);
    CarnetModified = true;
}

void AddressBook::appendRow(const QString& name, const QString& address) {
    rows.append({name, address});
    CarnetModified = true;
}
