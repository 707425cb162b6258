// Placeholder bodies, replaced by the settings store.
#include "settings/Settings.h"

#include "filters/CFilter.h"

bool LoadSettings(CrawlSettings& settings, CFilter& filterRoot) {
    settings = DefaultSettings();
    InstallDefaultFilterTree(filterRoot);
    return true;
}
void SaveSettings(const CrawlSettings&, const CFilter&) {}
void WriteGeneralString(const char*, const std::string&) {}
void WriteGeneralInt(const char*, int) {}
bool ClearOldSettings() { return false; }
void WriteProfileList(const std::string&, const std::vector<std::string>&) {}
void ReadProfileSection(const std::string&, std::vector<std::string>*, std::vector<std::string>*) {}
int DeleteRegistryTree(const std::string&) { return 0; }
bool SaveWindowPlacement(const CWindowPlacement&) { return false; }
bool RestoreWindowPlacement(CWindowPlacement&) { return false; }
