#pragma once

#include <string>
#include <vector>

#include "index/CCrawlIndex.h"

class CLink;
struct CWrittenReference;

// What the engine's crawl index knew of the link a download thread is fetching, and what this
// download tells it. One per download thread, for the link in hand; none when the engine has
// no index.
struct CDownloadMemory {
    const CLink* m_pLink = nullptr;
    bool m_bKnown = false;      // the index has a row for the address from an earlier run
    CIndexLink m_prev;          // that row
    bool m_bFromIndex = false;  // answered 304: the page's references come from the index
    std::vector<CIndexReference> m_references;  // those references
    bool m_bScanned = false;  // the body was scanned: m_found is what the page names
    std::vector<CIndexReference> m_found;
};

// Begins the memory of link's download (looks its row up); ends it (queues the link's row and
// notes its change). Download threads only.
void BeginDownloadMemory(CLink& link);
void EndDownloadMemory(CLink& link, const std::string& etag);
// The memory of the link in hand on this thread, when it is link's.
CDownloadMemory* DownloadMemory(const CLink& link);
// The row of an earlier run that may serve a conditional request for link's copy: the object
// was saved whole then and the copy found now is still that one (a page: it is there; any
// other object: it has the length saved). Null when there is none.
const CIndexLink* UsableMemory(CLink& link, bool copyFound, std::uint64_t copyLength);
// A request header line for a validator read from the index, or empty when the text cannot
// be one (a damaged row must not add headers).
std::string ConditionLine(const char* name, const std::string& value);

// The scan of link's body begins; it found a reference (written: how it was written, or null
// when it was not rewritten; foundUrl: the found link's address when the caller has read it).
void NoteScanStart(CLink& page);
void NoteFoundReference(CLink& page, CLink& found, bool embedded, const CWrittenReference* written,
                        const std::string* foundUrl = nullptr);

// Rebuilds the tree below root from the index as its last run left it: every object saved
// whole (with its copy still there) is restored complete, its references made into children
// as the scan made them; every other link met goes into pending, in the order the run left
// them (its resume list first). Returns how many links were restored complete.
std::size_t RestoreCrawl(CLink& root, CCrawlIndex& index, std::vector<CLink*>& pending);
