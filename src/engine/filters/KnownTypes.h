#pragma once

#include <mutex>
#include <string>
#include <vector>

// The MIME types the program knows: a starting set and every content type a server sent, in
// the order they were added, as one text of types separated by ";" (the type-list form). It is
// read from the settings ("Known File Types" of "General") at its first use, written back
// whenever it grows or a type list is stored, and never shortened.
//
// Threads: download threads add to it and the interface thread reads it; every reading and
// change (with its write to the settings) is made under the one lock of the object.
class CKnownTypes {
public:
    static constexpr const char* kStartingTypes =
        "text/html;text/plain;image/jpeg;image/gif;audio/wav;application/zip;video/mpeg;"
        "audio/midi";

    // The text: at the first use the starting set, replaced by the stored value if there is
    // one.
    std::string Load();
    void Save();
    // Adds the media type of a content type (without its parameters); false when it occurs
    // anywhere in the text already (a case-sensitive search, so "text/h" is never added beside
    // "text/html") or is empty.
    bool Add(const std::string& contentType);
    // Forgets the text, so that the next use reads the settings again (tests).
    void Forget();

private:
    std::string& LoadLocked();
    void SaveLocked();

    std::mutex m_lock;
    std::string m_strTypes;
};

// The process-wide list.
CKnownTypes& KnownTypes();
std::string LoadKnownTypes();
void SaveKnownTypes();
// Called by the request handling with every non-empty Content-Type a server sends.
bool AddKnownType(const std::string& contentType);
// The known types cut at every ";" (empty pieces included, an empty last one left out).
std::vector<std::string> GetKnownTypes();
// A type-list text cut into its types, as GetKnownTypes cuts the known types.
std::vector<std::string> SplitTypeList(const std::string& text);
