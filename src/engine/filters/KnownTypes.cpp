#include "engine/filters/KnownTypes.h"

#include "common/StrUtil.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"

namespace {
constexpr const char* kKnownTypesValue = "Known File Types";
}  // namespace

std::string& CKnownTypes::LoadLocked() {
    if (m_strTypes.empty()) {
        m_strTypes = kStartingTypes;
        if (auto stored = store::GetString("General", kKnownTypesValue); stored && !stored->empty())
            m_strTypes = *stored;
    }
    return m_strTypes;
}

void CKnownTypes::SaveLocked() {
    WriteGeneralString(kKnownTypesValue, LoadLocked());
}

std::string CKnownTypes::Load() {
    std::lock_guard lock(m_lock);
    return LoadLocked();
}

void CKnownTypes::Save() {
    std::lock_guard lock(m_lock);
    SaveLocked();
}

bool CKnownTypes::Add(const std::string& contentType) {
    // The media type alone: the parameters of "text/html; charset=UTF-8" would be cut at their
    // ";" into a second "text/html" and a type " charset=UTF-8" whenever the list is read.
    std::string type = TrimWhite(CutAtFirstOf(contentType, ";"));
    std::lock_guard lock(m_lock);
    std::string& types = LoadLocked();
    if (types.find(type) != std::string::npos)
        return false;
    if (!types.empty())
        types += ';';
    types += type;
    SaveLocked();
    return true;
}

void CKnownTypes::Forget() {
    std::lock_guard lock(m_lock);
    m_strTypes.clear();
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
