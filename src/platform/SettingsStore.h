#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The per-user settings store (the program's "registry"): sections holding named values that
// keep their kind, integer, string or bytes. Backed by an INI file in the user's configuration
// folder, organisation "Quillfen", application "Sitegarner". Every call opens the store,
// does its work and syncs, so several objects may use it in turn; it is not meant to be used
// from two threads at once (only the folder choice is locked).
//
// Sections may be nested with "/" ("A/B"). Value names are kept exactly, "/" and "\" included;
// the empty name is a value name like any other.
// Integers are kept as decimal text (the INI form has no integer kind), so they read back as
// strings and GetInt checks that the text is a whole number.
namespace store {

// Other: a value of a kind this program never writes (a hand-edited "@Variant(...)" and such).
enum class ValueKind { Missing, String, Bytes, Other };

// Redirects the store to "<folder>/Quillfen/Sitegarner.ini" (tests); empty restores the
// user's store. Call before any other function of this namespace.
void SetFolder(const std::string& folder);
// Folder that holds the store's file and the key file of protected values.
std::string GetFolder();
std::string GetFilePath();

// True when the file could be read and parsed (a missing file is fine). A FIFO, device or
// folder in the file's place is never opened: the store then reads as empty, cannot be
// written, and is not readable.
bool IsReadable();
// True when changes can be written back to the file.
bool IsWritable();

ValueKind GetKind(const std::string& section, const std::string& name);
// The text of a string value (an integer reads as its decimal text); nullopt for other kinds.
std::optional<std::string> GetString(const std::string& section, const std::string& name);
// A value that is missing or not a whole decimal number gives nullopt.
std::optional<int> GetInt(const std::string& section, const std::string& name);
std::optional<std::string> GetBytes(const std::string& section, const std::string& name);

void SetString(const std::string& section, const std::string& name, const std::string& value);
// Many string values of one section in one go (the store is written back once); a name given
// twice keeps its last value.
void SetStrings(const std::string& section,
                const std::vector<std::pair<std::string, std::string>>& values);
void SetInt(const std::string& section, const std::string& name, int value);
void SetBytes(const std::string& section, const std::string& name, const std::string& bytes);
void Remove(const std::string& section, const std::string& name);

bool SectionExists(const std::string& section);
// Values of a section as (name, text) pairs: names that are plain decimal numbers first, in
// numeric order ("2" before "10", as lists are written), then the others in text order;
// bytes come back raw.
std::vector<std::pair<std::string, std::string>> ListValues(const std::string& section);
// Subsections directly below section ("" for the top level).
std::vector<std::string> ListSections(const std::string& section);
// Deletes a section with its values and subsections; "" deletes the whole store.
void RemoveSection(const std::string& section);

}  // namespace store
