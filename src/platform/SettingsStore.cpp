// Placeholder bodies, replaced by the real store.
#include "platform/SettingsStore.h"

namespace store {
void SetFolder(const std::string&) {}
std::string GetFolder() { return {}; }
std::string GetFilePath() { return {}; }
bool IsReadable() { return true; }
ValueKind GetKind(const std::string&, const std::string&) { return ValueKind::Missing; }
std::optional<std::string> GetString(const std::string&, const std::string&) { return std::nullopt; }
std::optional<int> GetInt(const std::string&, const std::string&) { return std::nullopt; }
std::optional<std::string> GetBytes(const std::string&, const std::string&) { return std::nullopt; }
void SetString(const std::string&, const std::string&, const std::string&) {}
void SetInt(const std::string&, const std::string&, int) {}
void SetBytes(const std::string&, const std::string&, const std::string&) {}
void Remove(const std::string&, const std::string&) {}
bool SectionExists(const std::string&) { return false; }
std::vector<std::pair<std::string, std::string>> ListValues(const std::string&) { return {}; }
std::vector<std::string> ListSections(const std::string&) { return {}; }
void RemoveSection(const std::string&) {}
}  // namespace store
