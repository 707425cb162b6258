#pragma once

#include <string>
#include <vector>

#include "common/Format.h"
#include "settings/CrawlSettings.h"

class IMessageSink;

// The filter tree as the store keeps it ("Last Filter"). The layer that owns the tree
// implements it.
class IStoredFilterTree {
public:
    virtual ~IStoredFilterTree() = default;
    // Replaces the tree by the one the text gives; an empty text gives the default tree.
    // False when the text reads only in part: the tree then holds what could be read (the
    // default tree when that is nothing) and leftOut the text from the first part not read.
    virtual bool ReadStoredText(const std::string& text, std::string& leftOut) = 0;
    bool FromStoredText(const std::string& text) {
        std::string leftOut;
        return ReadStoredText(text, leftOut);
    }
    virtual std::string ToStoredText(const CrawlSettings& settings) const = 0;
};

// Loading and saving the options block in the settings store, section "General". These run on
// the interface thread while no crawl runs. "Follow Style Sheets" (1 or 0) holds the setting
// "Follow style sheets and image sets", which is no bit of the Flags word.

// Fills the block (and the filter tree) from the store; a missing value keeps its default.
// The read fails when the store's file cannot be read or parsed, when a value has the wrong
// kind (bytes where a text belongs, an integer field that is not a whole number, a credential
// that is neither text nor bytes). A filter tree that reads only in part is no failure: it
// keeps what it read, and what was left out is logged. Then the
// corrupted-settings message goes to sink (none: no box), everything is reset to the defaults
// and saved at once, and the result is false. A credential that cannot be decrypted reads as
// empty and is no failure. Threads and the object delay are held to their ranges (1 to 30,
// 0 to 59), the time limit to no less than 0. Also sets the log's show-information switch
// from the Flags word.
bool LoadSettings(CrawlSettings& settings, IStoredFilterTree& filters, IMessageSink* sink);
// Credentials are always written protected (bytes); one that cannot be protected is not
// written at all, and the log says so.
void SaveSettings(const CrawlSettings& settings, const IStoredFilterTree& filters);

// The stored "Flags" text as the word it was written from ("%ld" of a 32-bit number, read back
// as strtol reads it: leading white space, a sign and digits, the rest ignored; saturating).
std::uint32_t ParseFlagsText(const std::string& text);

// "General" string value; an empty text deletes the value.
void WriteGeneralString(const char* name, const std::string& value);
void WriteGeneralInt(const char* name, int value);

// Settings left by versions before 7.0 start again from the defaults: when "Shown Disclaimer"
// (read as a signed 16-bit number) holds a value other than 0 below 700, the whole store is
// deleted. Returns whether it was.
bool ClearOldSettings();

// The proxy the settings name, as the transfer library takes it ("host:port", or the host
// alone with port 0); empty when they name none.
std::string ProxyAddress(const CrawlSettings& settings);
// The proxy the environment names for web addresses (https_proxy, then http_proxy, in lower
// or upper case), which the requests use when the settings name none; empty for none.
std::string SystemProxy();

// Writes the list as values "0", "1", ... of the section (empty entries skipped); an empty
// list deletes the section. Values beyond the end of the list are left alone.
void WriteProfileList(const std::string& section, const std::vector<std::string>& list);
// Names and/or data of the section's values, in the store's order (numbered names by number);
// both lists are cleared first.
void ReadProfileSection(const std::string& section, std::vector<std::string>* names,
                        std::vector<std::string>* data);
// Deletes a section with everything below it: 0 on success, 1010 for an empty name, 2 when
// the section does not exist, 5 when the store cannot be written.
int DeleteRegistryTree(const std::string& section);

// The "Window"/"Position" value. Save writes nothing for a placement that is not valid;
// Restore is true only for a stored text of ten numbers and leaves the placement alone
// otherwise. Applying a placement to a real window belongs to the desktop program.
bool SaveWindowPlacement(const CWindowPlacement& placement);
bool RestoreWindowPlacement(CWindowPlacement& placement);
