/*
 * Keeps the list of known media types as one text in memory and writes it to the settings when it
 * changes. Load, Save and Add reach the text through LoadLocked, which fills it at first use. Add
 * and Save mark the text as changed under the lock; the caller that finds no write under way sets
 * m_bWriting and runs WriteOut after releasing the lock, while others leave their change to that
 * thread. The free functions work on one process-wide object.
 */
#include "engine/filters/KnownTypes.h"

#include "common/StrUtil.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"

namespace {
constexpr const char* kKnownTypesValue = "Known File Types";
}  // namespace

namespace {

// A media type as servers name them: printable ASCII without spaces or ";", with a "/".
bool LooksLikeType(const std::string& type) {
    if (type.empty() || type.size() > CKnownTypes::kMaxTypeLength ||
        type.find('/') == std::string::npos)
        return false;
    for (unsigned char c : type)
        if (c <= 0x20 || c >= 0x7F || c == ';')
            return false;
    return true;
}

}  // namespace

CKnownTypes::CKnownTypes()
    : m_writer([](const std::string& text) { WriteGeneralString(kKnownTypesValue, text); }) {}

CKnownTypes::CKnownTypes(std::function<void(const std::string&)> writer)
    : m_writer(std::move(writer)) {}

// The caller must hold m_lock. An empty text means "not loaded yet"; a missing or empty stored
// value leaves the starting set, so the text is not empty afterwards.
std::string& CKnownTypes::LoadLocked() {
    if (m_strTypes.empty()) {
        m_strTypes = kStartingTypes;
        if (auto stored = store::GetString("General", kKnownTypesValue); stored && !stored->empty())
            m_strTypes = *stored;
        m_nTypes = SplitTypeList(m_strTypes).size();
    }
    return m_strTypes;
}

// Called without the lock, by the thread that has just set m_bWriting.
void CKnownTypes::WriteOut() {
    for (;;) {
        std::string text;
        {
            std::lock_guard lock(m_lock);
            if (!m_bDirty) {
                // Cleared under the same lock as the check, so a change made by another thread is
                // either seen here or finds no writer and starts its own.
                m_bWriting = false;
                return;
            }
            // Cleared before the copy is written: a type added during the write sets it again and
            // causes another round.
            m_bDirty = false;
            text = LoadLocked();
        }
        m_writer(text);
    }
}

std::string CKnownTypes::Load() {
    std::lock_guard lock(m_lock);
    return LoadLocked();
}

void CKnownTypes::Save() {
    {
        std::lock_guard lock(m_lock);
        LoadLocked();
        m_bDirty = true;
        if (m_bWriting)
            return;
        m_bWriting = true;
    }
    WriteOut();
}

bool CKnownTypes::Add(const std::string& contentType) {
    // The media type alone: the parameters of "text/html; charset=UTF-8" would be cut at their
    // ";" into a second "text/html" and a type " charset=UTF-8" whenever the list is read.
    std::string type = TrimWhite(CutAtFirstOf(contentType, ";"));
    if (!LooksLikeType(type))
        return false;
    {
        std::lock_guard lock(m_lock);
        std::string& types = LoadLocked();
        // The count is valid only after LoadLocked, which sets it on the first load.
        if (m_nTypes >= kMaxTypes || types.find(type) != std::string::npos)
            return false;
        if (!types.empty())
            types += ';';
        types += type;
        ++m_nTypes;
        m_bDirty = true;
        if (m_bWriting)
            return true;  // the thread writing now writes this too
        m_bWriting = true;
    }
    WriteOut();
    return true;
}

void CKnownTypes::Forget() {
    std::lock_guard lock(m_lock);
    m_strTypes.clear();
    m_nTypes = 0;
}

CKnownTypes& KnownTypes() {
    static CKnownTypes known;
    return known;
}

std::string LoadKnownTypes() {
    return KnownTypes().Load();
}

void SaveKnownTypes() {
    KnownTypes().Save();
}

bool AddKnownType(const std::string& type) {
    return KnownTypes().Add(type);
}

// "a;;b;" gives "a", an empty piece and "b". LoadLocked counts the types with this too, so empty
// pieces count towards kMaxTypes.
std::vector<std::string> SplitTypeList(const std::string& text) {
    std::vector<std::string> types;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            break;
        types.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size())
        types.push_back(text.substr(start));
    return types;
}

std::vector<std::string> GetKnownTypes() {
    return SplitTypeList(LoadKnownTypes());
}
