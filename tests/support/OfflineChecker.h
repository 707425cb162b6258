#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

// One address in a page, found the way a browser's parser finds it: in a start tag that is
// complete, outside comments and raw text (script, style, title, textarea, ...), in an
// attribute that the element loads or links by (href, src, background, action, usemap, dynsrc,
// each address of a srcset, and the data-src a lazy loader copies into src), or as the address
// of a refresh meta tag.
struct CPageReference {
    std::string m_strElement;    // lower case
    std::string m_strAttribute;  // lower case; "content" for a refresh address
    // The value with character references decoded (what the browser resolves).
    std::string m_strValue;
    // Where the raw value stands in the page (end just past it).
    std::size_t m_nStart = 0;
    std::size_t m_nEnd = 0;
    bool m_bBase = false;  // the href of a base element
};

// References of a page in document order. Duplicate attributes count once (the first), as in a
// browser. Only the first base element with an href sets the page's base.
std::vector<CPageReference> ExtractReferences(const std::string& html);

// The page with the raw bytes of each reference replaced by "\x01": two copies of a page that
// differ only in their addresses have equal skeletons.
std::string PageSkeleton(const std::string& html, const std::vector<CPageReference>& refs);

// How a browser resolves an address in a page loaded from a file: URL.
enum class ERefKind {
    Local,   // a file: path is the file it names (dot segments removed, escapes decoded)
    Self,    // the page itself: a fragment, an empty address, a bare query
    Remote,  // http, https, or a host ("//host/...")
    Other,   // another scheme: mailto, javascript, data, ...
};

// Resolves value against the file basePath (an absolute path; a folder when it ends in "/").
ERefKind ResolveFileReference(const std::string& basePath, const std::string& value,
                              std::string& path);

// Decodes character references as a browser does in an attribute value.
std::string DecodeCharacterReferences(const std::string& text);

// One reference as the checker met it.
struct CCheckedReference {
    std::string m_strPage;  // the page, below the save folder
    CPageReference m_ref;
    ERefKind m_kind = ERefKind::Local;
    // For a local reference: the file it names, below the save folder (a path outside it is
    // given whole).
    std::string m_strFile;
    std::string m_strReason;  // why it may be missing
};

struct COfflineReport {
    std::vector<std::string> m_pages;           // pages read, below the save folder
    std::vector<CCheckedReference> m_found;     // local, naming an existing file
    std::vector<CCheckedReference> m_missing;   // local, naming no file, not allowed to
    std::vector<CCheckedReference> m_allowed;   // local, naming no file, allowed to
    std::vector<CCheckedReference> m_outside;   // local, leading out of the save folder
    std::vector<CCheckedReference> m_notLocal;  // self, remote and other addresses

    // One line per reference: page, attribute, value, file.
    static std::string Describe(const std::vector<CCheckedReference>& refs, std::size_t most = 40);
};

// Checks that a saved copy browses without a network: every page below the save folder is read
// as a browser reads a file: URL, and every local address in it must name an existing regular
// file below the save folder, except those the caller allows to be missing (objects the
// filters or robots refused, objects the server did not have).
//
// Thread rules: none shared; one test owns it.
class COfflineChecker {
public:
    explicit COfflineChecker(std::string saveFolder);

    // A file, below the save folder, that may be missing; reason names why.
    void AllowMissing(const std::string& file, const std::string& reason);
    // A saved file not to be read as a page (junk the test put in on purpose).
    void Skip(const std::string& file);

    COfflineReport Check() const;
    // Checks one saved page (below the save folder) into report.
    void CheckPage(const std::string& page, COfflineReport& report) const;

    // A file a browser renders as HTML: a name ending in .html or .htm, or content that opens
    // with a doctype or an html tag.
    static bool LooksLikePage(const std::string& name, const std::string& bytes);
    // Every regular file below folder, as names relative to it, sorted. A symbolic link that
    // leads to a regular file is listed under its own name.
    static std::vector<std::string> ListFiles(const std::string& folder);

private:
    std::string m_strFolder;
    std::map<std::string, std::string> m_allowed;
    std::set<std::string> m_skipped;
};
