#pragma once

#include <cstdint>
#include <string>

#include "settings/CrawlSettings.h"

class CArchiveReader;
class CArchiveWriter;
class CFilter;

// The URL profile file (".garn"): one archive stream holding, in this order, the schema (16
// bits, always 8), the root address, the filter tree's text, the Flags word (32 bits), the user
// name, the proxy user name, the credential, the proxy credential, threads (32-bit signed), the
// save file types, the time limit (32-bit signed), the save folder, the user agent, the object
// delay (32-bit signed) and the log file. The sound file, the links, the resume list and the
// batch list are not part of it.

inline constexpr std::uint16_t kProfileSchema = 8;
// The default extension of profile files, and the file dialogs' filter text.
inline constexpr const char* kProfileExtension = ".garn";
inline constexpr const char* kProfileFilter = "Sitegarner URL Profiles (*.garn)";
// What opening a file that is no profile (wrong schema, too short) reports.
inline constexpr const char* kUnexpectedFormat = "Unexpected file format.";
// Profiles are a few hundred bytes; a file beyond this is refused before it is read.
inline constexpr std::size_t kMaxProfileBytes = 16u << 20;

struct CProfileFields {
    std::string m_strRootUrl;
    std::string m_strFilterText;
    // The fields of the file; the others keep their defaults.
    CrawlSettings m_settings;
};

// Appends the profile to ar, the credentials protected. A credential that cannot be protected
// is written empty (never in the clear) and the log says so.
void WriteProfile(const CProfileFields& fields, CArchiveWriter& ar);
// Reads a whole profile; false (fields untouched) when the schema is not 8 or the stream ends
// before the last field. Bytes after the last field are not looked at.
bool ReadProfile(CArchiveReader& ar, CProfileFields& fields);

// Takes the file's settings into the current ones: flags, both user names, both credentials,
// threads, save file types, time limit, save folder, user agent, object delay and log file.
// The sound file and the filter text stay; the run-time bits of the Flags word (stopping,
// dialled) keep their current state, since they describe this process. Numbers out of their
// ranges (threads 1 to 30, object delay 0 to 59, time limit from 0) are held to them, and
// control characters in the user agent become spaces (a line break would add request headers).
void ApplyProfileSettings(const CrawlSettings& fromFile, CrawlSettings& current);

// Control characters (below 0x20, and 0x7F) replaced by spaces.
std::string WithoutControls(std::string text);

// The credential field's text. A protected credential is written as "~" and the Base64 text of
// the sealed bytes, so it always holds a character outside the Base64 alphabet; an empty one
// as the empty text. Protect: false when no key can be had. Read: a text made only of Base64
// characters is the older unprotected form, taken unchanged; any other text is decrypted, and
// one that cannot be reads as empty.
bool ProtectCredentialText(const std::string& credential, std::string& text);
std::string ReadCredentialText(const std::string& text);

// The filter tree as a profile carries it, and back: the only place where profiles meet the
// filters' text form.
std::string FilterTreeToProfileText(const CFilter& root);
// Replaces the root's children by the tree the text gives.
void FilterTreeFromProfileText(CFilter& root, const std::string& text);
