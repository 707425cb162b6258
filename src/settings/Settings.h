#pragma once

#include <string>
#include <vector>

#include "common/Format.h"
#include "settings/CrawlSettings.h"

class CFilter;

// Loading and saving the options block in the settings store, section "General".

// Fills the block (and the filter root's children) from the store. When the store cannot be
// read, shows the corrupted-settings message, resets everything to the defaults and saves them
// at once; returns false then. Also sets the log's show-information switch from the Flags word.
bool LoadSettings(CrawlSettings& settings, CFilter& filterRoot);
void SaveSettings(const CrawlSettings& settings, const CFilter& filterRoot);

// "General" string value; an empty text deletes the value.
void WriteGeneralString(const char* name, const std::string& value);
void WriteGeneralInt(const char* name, int value);

// Settings left by versions before 7.0 start again from the defaults: when "Shown Disclaimer"
// holds a value other than 0 below 700, the whole store is deleted. Returns whether it was.
bool ClearOldSettings();

// Writes the list as values "0", "1", ... of the section (empty entries skipped); an empty
// list deletes the section.
void WriteProfileList(const std::string& section, const std::vector<std::string>& list);
// Names and/or data of the section's values, in the store's order.
void ReadProfileSection(const std::string& section, std::vector<std::string>* names,
                        std::vector<std::string>* data);
// Deletes a section with everything below it; 1010 for an empty name, 0 on success.
int DeleteRegistryTree(const std::string& section);

// The "Window"/"Position" value. Save writes nothing for a placement that is not valid;
// Restore is true only for a stored text of ten numbers. Applying a placement to a real window
// belongs to the desktop program.
bool SaveWindowPlacement(const CWindowPlacement& placement);
bool RestoreWindowPlacement(CWindowPlacement& placement);
