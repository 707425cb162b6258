#include "platform/SettingsStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace store {

namespace {

// Held just long enough to copy or replace g_strFolder, not while a store is open.
std::mutex g_folderLock;
std::string g_strFolder;  // empty: the user's own store

std::string GetFolderChoice() {
    std::lock_guard lock(g_folderLock);
    return g_strFolder;
}

// One opened view of the store; the destructor writes pending changes back.
class COpenStore {
public:
    COpenStore() {
        std::string folder = GetFolderChoice();
        // The store reads its file as it opens, and a FIFO or device in its place would hold
        // the program there: such a store is one that cannot be read or written (the
        // settings read as damaged and the defaults are used).
        const std::string file =
            (folder.empty()
                 ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                       .toStdString()
                 : folder) +
            "/Quillfen/Sitegarner.ini";
        struct stat info {};
        m_bNotAFile = ::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
        if (m_bNotAFile)
            m_settings.emplace(QStringLiteral("/dev/null/Sitegarner.ini"), QSettings::IniFormat);
        else if (folder.empty())
            m_settings.emplace(QSettings::IniFormat, QSettings::UserScope, "Quillfen",
                               "Sitegarner");
        else
            m_settings.emplace(QString::fromStdString(folder + "/Quillfen/Sitegarner.ini"),
                               QSettings::IniFormat);
        // System-wide files would show through every deleted value, and deleting a value must
        // make it read as missing.
        m_settings->setFallbacksEnabled(false);
    }
    QSettings* operator->() { return &*m_settings; }
    bool IsNotAFile() const { return m_bNotAFile; }

private:
    std::optional<QSettings> m_settings;
    bool m_bNotAFile = false;
};

// QSettings takes "/" and "\" in a key as group separators; escape them (and the escape
// character) so that a value name is kept as given. The empty name, which QSettings would take
// for the section itself, is a lone "%", which no other name gives.
QString EncodeName(const std::string& name) {
    if (name.empty())
        return QStringLiteral("%");
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else if (c == '\\')
            out += "%5C";
        else
            out += c;
    }
    return QString::fromStdString(out);
}

std::string DecodeName(const QString& key) {
    if (key == QStringLiteral("%"))
        return {};
    std::string in = key.toStdString(), out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            std::string code = in.substr(i + 1, 2);
            if (code == "25" || code == "2F" || code == "5C") {
                out += code == "25" ? '%' : code == "2F" ? '/' : '\\';
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

// Section "A/B" with name "x/y" gives "A/B/x%2Fy": the section's slash nests, the name's does not.
// With an empty section the value sits at the top level.
QString Key(const std::string& section, const std::string& name) {
    QString encoded = EncodeName(name);
    return section.empty() ? encoded : QString::fromStdString(section) + "/" + encoded;
}

ValueKind KindOf(const QVariant& value) {
    if (!value.isValid())
        return ValueKind::Missing;
    switch (value.typeId()) {
        case QMetaType::QByteArray:
            return ValueKind::Bytes;
        // Integers come back as numbers only from a store object that wrote them itself.
        case QMetaType::QString:
        // A list counts as a string because TextOf joins it into one again.
        case QMetaType::QStringList:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return ValueKind::String;
        default:
            return ValueKind::Other;
    }
}

// The spacing around commas is not kept: an unquoted "a,b" reads as "a, b".
std::string TextOf(const QVariant& value) {
    // An unquoted text with commas, as a hand-edited file may hold, parses as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(", ").toStdString();
    return value.toString().toStdString();
}

std::optional<int> ParseWholeNumber(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a leading minus but not a plus, so the plus is stepped over first.
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    // "12px" parses as 12 but stops before the end, and 3000000000 does not fit an int; both are
    // refused, not cut short.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// Decimal names ("0", "1", ... of a written list) first, by value; the others by text.
bool ListOrder(const std::string& a, const std::string& b) {
    auto number = [](const std::string& s) -> std::optional<unsigned long long> {
        // Eighteen digits always fit an unsigned long long, so stoull below cannot throw. Longer
        // digit strings are ordered as text.
        if (s.empty() || s.size() > 18)
            return std::nullopt;
        if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoull(s);
    };
    auto na = number(a), nb = number(b);
    // Equal numbers written differently, such as "01" and "1", fall back to text, so different
    // names never compare as equal.
    if (na && nb)
        return *na != *nb ? *na < *nb : a < b;
    if (na || nb)
        return na.has_value();
    return a < b;
}

}  // namespace

void SetFolder(const std::string& folder) {
    std::lock_guard lock(g_folderLock);
    g_strFolder = folder;
    // "/data//" becomes "/data"; the size check keeps a lone "/" from turning into the empty
    // string, which means the user's own store.
    while (g_strFolder.size() > 1 && g_strFolder.back() == '/')
        g_strFolder.pop_back();
}

// Taken from the file's path, so after SetFolder("/tmp/t") this is "/tmp/t/Quillfen", not
// "/tmp/t".
std::string GetFolder() {
    return QFileInfo(QString::fromStdString(GetFilePath())).absolutePath().toStdString();
}

std::string GetFilePath() {
    COpenStore s;
    return s->fileName().toStdString();
}

bool IsReadable() {
    COpenStore s;
    s->allKeys();  // the file is read on first use
    return !s.IsNotAFile() && s->status() == QSettings::NoError;
}

bool IsWritable() {
    COpenStore s;
    return s->isWritable();
}

ValueKind GetKind(const std::string& section, const std::string& name) {
    COpenStore s;
    return KindOf(s->value(Key(section, name)));
}

std::optional<std::string> GetString(const std::string& section, const std::string& name) {
    COpenStore s;
    QVariant value = s->value(Key(section, name));
    if (KindOf(value) != ValueKind::String)
        return std::nullopt;
    return TextOf(value);
}

std::optional<int> GetInt(const std::string& section, const std::string& name) {
    std::optional<std::string> text = GetString(section, name);
    if (!text)
        return std::nullopt;
    return ParseWholeNumber(*text);
}

std::optional<std::string> GetBytes(const std::string& section, const std::string& name) {
    COpenStore s;
    QVariant value = s->value(Key(section, name));
    if (KindOf(value) != ValueKind::Bytes)
        return std::nullopt;
    QByteArray bytes = value.toByteArray();
    // The explicit length keeps zero bytes inside the value.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void SetString(const std::string& section, const std::string& name, const std::string& value) {
    COpenStore s;
    // The text is taken as UTF-8; arbitrary binary data belongs in SetBytes, since invalid
    // sequences would not survive the conversion.
    s->setValue(Key(section, name), QString::fromStdString(value));
}

void SetStrings(const std::string& section,
                const std::vector<std::pair<std::string, std::string>>& values) {
    COpenStore s;
    for (const auto& [name, value] : values)
        s->setValue(Key(section, name), QString::fromStdString(value));
}

void SetInt(const std::string& section, const std::string& name, int value) {
    COpenStore s;
    s->setValue(Key(section, name), value);
}

void SetBytes(const std::string& section, const std::string& name, const std::string& bytes) {
    COpenStore s;
    // Storing a QByteArray, not a QString, is what makes KindOf report Bytes when the value is
    // read back.
    s->setValue(Key(section, name), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void Remove(const std::string& section, const std::string& name) {
    COpenStore s;
    s->remove(Key(section, name));
}

bool SectionExists(const std::string& section) {
    COpenStore s;
    // allKeys covers every level, so a store whose values all lie in nested sections still counts
    // as existing.
    if (section.empty())
        return !s->allKeys().isEmpty();
    // The INI form keeps no empty sections: a section exists while it holds something.
    s->beginGroup(QString::fromStdString(section));
    return !s->childKeys().isEmpty() || !s->childGroups().isEmpty();
}

std::vector<std::pair<std::string, std::string>> ListValues(const std::string& section) {
    COpenStore s;
    if (!section.empty())
        s->beginGroup(QString::fromStdString(section));
    std::vector<std::pair<std::string, std::string>> values;
    for (const QString& key : s->childKeys()) {
        // The key is relative to the open group and still encoded, so it goes back to QSettings
        // untouched; passing it through Key would escape its "%" a second time.
        QVariant value = s->value(key);
        std::string text;
        if (KindOf(value) == ValueKind::Bytes) {
            QByteArray bytes = value.toByteArray();
            text.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        } else {
            // Values of kind Other are listed too, with whatever text QVariant can make of them,
            // possibly none.
            text = TextOf(value);
        }
        values.emplace_back(DecodeName(key), std::move(text));
    }
    std::sort(values.begin(), values.end(),
              [](const auto& a, const auto& b) { return ListOrder(a.first, b.first); });
    return values;
}

std::vector<std::string> ListSections(const std::string& section) {
    COpenStore s;
    if (!section.empty())
        s->beginGroup(QString::fromStdString(section));
    // Group names are not decoded because Key never encodes the section part.
    std::vector<std::string> sections;
    for (const QString& group : s->childGroups())
        sections.push_back(group.toStdString());
    return sections;
}

void RemoveSection(const std::string& section) {
    COpenStore s;
    if (section.empty())
        s->clear();
    else
        s->remove(QString::fromStdString(section));
}

}  // namespace store
