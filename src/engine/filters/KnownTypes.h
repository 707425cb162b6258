#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The MIME types the program knows: a starting set and every content type a server sent, in
// the order they were added, as one text of types separated by ";" (the type-list form). It is
// read from the settings ("Known File Types" of "General") at its first use, written back
// whenever it grows or a type list is stored, and never shortened. What servers send is
// outside input: a type is taken only when it looks like one (printable, with a "/"), is at
// most kMaxTypeLength bytes long, and while the list holds fewer than kMaxTypes types.
//
// Threads: download threads add to it and the interface thread reads it; every reading and
// change is made under the one lock of the object, and the settings are written outside it,
// by one thread at a time (the one that finds no write under way writes until the stored text
// is the latest), so a slow disk holds up no one who only adds or reads.
class CKnownTypes {
public:
    static constexpr const char* kStartingTypes =
        "text/html;text/plain;image/jpeg;image/gif;audio/wav;application/zip;video/mpeg;"
        "audio/midi";
    static constexpr std::size_t kMaxTypeLength = 127;
    static constexpr std::size_t kMaxTypes = 200;

    CKnownTypes();
    // Tests: what writes the text to the settings (the "General" string by default).
    explicit CKnownTypes(std::function<void(const std::string&)> writer);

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
    // Writes the text until the stored one is the latest, unless another thread is at it.
    void WriteOut();

    std::function<void(const std::string&)> m_writer;
    std::mutex m_lock;
    std::string m_strTypes;
    std::size_t m_nTypes = 0;  // of m_strTypes, once loaded
    bool m_bDirty = false;     // changed since the last write began
    bool m_bWriting = false;   // a thread is writing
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
