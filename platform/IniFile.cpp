#include "IniFile.h"

#include "platform/WholeFile.h"

#include <QFile>

namespace {

// What one line of the file means; lines are kept as text and classified on demand so
// that whatever the file holds is written back unchanged.
struct Line {
    enum class Kind { Section, Entry, Other };
    Kind kind = Kind::Other;
    QString name; // section name or key, trimmed
    QString value;
};

Line classify(const QString& text) {
    Line line;
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'[')) {
        // A header without its closing bracket still starts a section, as with the
        // Windows profile functions.
        const qsizetype close = trimmed.lastIndexOf(u']');
        line.kind = Line::Kind::Section;
        line.name = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
        return line;
    }
    if (trimmed.startsWith(u';')) {
        return line;
    }
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0) {
        return line;
    }
    // An empty name is an entry too: the address book stores a contact
    // without name as "=address", and it must read back like any other.
    line.name = text.left(equals).trimmed();
    line.kind = Line::Kind::Entry;
    line.value = text.mid(equals + 1).trimmed();
    return line;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A line break inside a name or value would split the line on the next read.
QString singleLine(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// The name a section or key goes by in the file, for comparing with what was asked for.
QString lookupName(const QString& name) {
    return singleLine(name).trimmed();
}

// The lines [header, end) of the first section of that name; header is -1 when absent.
struct SectionRange {
    qsizetype header = -1;
    qsizetype end = -1;
};

SectionRange findSection(const QStringList& lines, const QString& section, qsizetype from = 0) {
    const QString wanted = lookupName(section);
    SectionRange range;
    for (qsizetype i = from; i < lines.size(); ++i) {
        const Line line = classify(lines.at(i));
        if (line.kind != Line::Kind::Section) {
            continue;
        }
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(line.name, wanted)) {
            range.header = i;
        }
    }
    if (range.header >= 0) {
        range.end = lines.size();
    }
    return range;
}

// Index of the first line of the section that holds key, or -1.
qsizetype findKey(const QStringList& lines, const SectionRange& range, const QString& key) {
    const QString wanted = lookupName(key);
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const Line line = classify(lines.at(i));
        if (line.kind == Line::Kind::Entry && sameName(line.name, wanted)) {
            return i;
        }
    }
    return -1;
}

} // namespace

IniFile::IniFile(const QString& path) : filePath(path) {
    QFile file(path);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        loadOk = false;
        lastError = file.errorString();
        return;
    }
    QString text = QString::fromUtf8(file.readAll());
    if (file.error() != QFileDevice::NoError) {
        loadOk = false;
        lastError = file.errorString();
        return;
    }
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    lines = text.split(u'\n');
    // The final line break does not start another line.
    if (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const SectionRange range = findSection(lines, section);
    if (range.header < 0) {
        return defaultValue;
    }
    const qsizetype index = findKey(lines, range, key);
    return index < 0 ? defaultValue : classify(lines.at(index)).value;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int value = readString(section, key).toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool IniFile::keyExists(const QString& section, const QString& key) const {
    const SectionRange range = findSection(lines, section);
    return range.header >= 0 && findKey(lines, range, key) >= 0;
}

bool IniFile::sectionExists(const QString& section) const {
    return findSection(lines, section).header >= 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const QString cleanSection = singleLine(section);
    const QString cleanKey = singleLine(key);
    const QString cleanValue = singleLine(value);
    const SectionRange range = findSection(lines, cleanSection);
    if (range.header < 0) {
        if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty()) {
            lines.append(QString());
        }
        lines.append(u'[' + cleanSection + u']');
        lines.append(cleanKey + u'=' + cleanValue);
        return;
    }
    const qsizetype existing = findKey(lines, range, cleanKey);
    if (existing >= 0) {
        lines[existing] = classify(lines.at(existing)).name + u'=' + cleanValue;
        return;
    }
    // After the last entry, so that blank lines and comments separating this section
    // from the next stay where they are.
    qsizetype insertAt = range.header + 1;
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        if (classify(lines.at(i)).kind == Line::Kind::Entry) {
            insertAt = i + 1;
        }
    }
    lines.insert(insertAt, cleanKey + u'=' + cleanValue);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

QStringList IniFile::sectionKeys(const QString& section) const {
    QStringList keys;
    for (const auto& entry : sectionEntries(section)) {
        keys.append(entry.first);
    }
    return keys;
}

QList<QPair<QString, QString>> IniFile::sectionEntries(const QString& section) const {
    QList<QPair<QString, QString>> entries;
    const SectionRange range = findSection(lines, section);
    for (qsizetype i = range.header + 1; range.header >= 0 && i < range.end; ++i) {
        const Line line = classify(lines.at(i));
        if (line.kind == Line::Kind::Entry) {
            entries.append({line.name, line.value});
        }
    }
    return entries;
}

QStringList IniFile::sections() const {
    QStringList names;
    for (const QString& text : lines) {
        const Line line = classify(text);
        if (line.kind == Line::Kind::Section) {
            names.append(line.name);
        }
    }
    return names;
}

void IniFile::eraseSection(const QString& section) {
    // Every section of that name goes: erasing only the first would bring a stale
    // duplicate back into view.
    for (SectionRange range = findSection(lines, section); range.header >= 0;
         range = findSection(lines, section, range.header)) {
        lines.remove(range.header, range.end - range.header);
    }
}

bool IniFile::save(QFileDevice::Permissions permissions) {
    QByteArray data;
    for (const QString& line : lines) {
        data += line.toUtf8();
        data += '\n';
    }
    if (!WholeFile::write(filePath, data, permissions, &lastError)) {
        return false;
    }
    lastError.clear();
    return true;
}
