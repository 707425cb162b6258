#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class CCrawlEngine;
class CLink;

// What one run of the finishing step did.
struct CFixupResult {
    int m_nFiles = 0;       // saved pages and style sheets with references the scan wrote
    int m_nRead = 0;        // of them, read again because a reference had to change
    int m_nRewritten = 0;   // of them, written anew
    int m_nReferences = 0;  // references changed
    std::uint32_t m_dwMs = 0;
    bool m_bStopped = false;  // asked to stop (the window closed) before every page was seen
};

// The finishing step of a crawl, stopped or not: corrects the references in the pages and style
// sheets saved in this program run, now that the crawl knows what it saved. A reference leads
// to the local copy of its object when no filter and no robots rule refused the object and its
// file is there; otherwise to the object's address online. A reference to an object that moved
// (a redirection) leads to the object's own name. Pages whose references are all right are not
// read again; the others are read and rewritten streaming, as the scanner does, and keep their
// file time (the server's date, which the next crawl asks with).
//
// Threads: run while no download thread works (the last one to end runs it, before it reports
// the end of the crawl, so the interface thread is not held up). It reads links through their
// accessors and the engine's locked tables and writes only saved files; a view may read the
// tree meanwhile.
class CPageFixup {
public:
    explicit CPageFixup(CCrawlEngine& engine);
    CPageFixup(const CPageFixup&) = delete;
    CPageFixup& operator=(const CPageFixup&) = delete;

    // Looks at the pages one after the other; stops between two when the engine asks it to
    // (IsFinishingStopped).
    CFixupResult Run();
    // Tests: called on the running thread before each page is looked at.
    static void SetPageHookForTest(std::function<void()> hook);

    // Whether a reference to the link leads to its local copy (remembered for the run).
    bool PointsLocally(CLink& link);
    // The link that a reference value in a file of the crawl names: an address online, or a
    // local reference from fromPath. Null when it names no link. fragment receives what
    // follows "#".
    CLink* Resolve(const std::string& value, const std::string& fromPath, CLink& file,
                   std::string& fragment);

private:
    bool NeedsCorrection(CLink& file);
    // Reads the file and rewrites it when a reference changes (references: how many did);
    // false when it could not be read or written.
    bool Correct(CLink& file, int& references);
    // The table of local names, made when a first page is read again: a crawl whose pages
    // are right needs none.
    void MakeNames();

    CCrawlEngine& m_engine;
    bool m_bFollowStyles;
    // The crawl's links in address order, with what PointsLocally found for each (0: not
    // asked yet, 1: online, 2: local); the few other links asked about are in m_otherLocal.
    // A crawl may hold millions of links: a few bytes each, no node per link.
    std::vector<CLink*> m_links;
    std::vector<std::uint8_t> m_local;
    std::unordered_map<CLink*, bool> m_otherLocal;
    // Every local name a link had (its own, its former ones) as the name's hash and the link,
    // in the order of the hashes, links of one name in the order of their addresses.
    struct CNamed {
        std::uint64_t m_nHash;
        CLink* m_pLink;
    };
    std::vector<CNamed> m_names;
    bool m_bNamesMade = false;
};

// Runs the finishing step for the engine's crawl and logs what it did (an information entry),
// showing what it does as the calling download thread's status.
void CorrectSavedCopies(CCrawlEngine& engine);

// The local path that a reference (without fragment, its "%" written "%25") in a file saved at
// fromPath names: resolved against the file's folder, "." and ".." segments applied.
std::string ResolveLocalReference(const std::string& fromPath, const std::string& reference);
