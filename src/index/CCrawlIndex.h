#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "index/CrawlChange.h"

struct sqlite3;
struct sqlite3_stmt;

// One link of a root as the index keeps it. Status and kind are the engine's numbers; the
// index only stores them.
struct CIndexLink {
    std::int64_t m_nId = 0;  // the row's number (read back only)
    std::string m_strUrl;
    std::string m_strLocal;
    int m_nStatus = 0;
    int m_nKind = 0;
    int m_nCode = 0;  // status code of the last answer
    std::string m_strMime;
    std::uint64_t m_nLength = 0;       // the length the server gave
    std::uint64_t m_nSavedLength = 0;  // the length of the saved file
    std::uint64_t m_ftLastModified = 0;
    std::string m_strETag;
    std::string m_strInfo;  // refusal or failure text
    std::string m_strParent;
    std::string m_strTitle;
    int m_nRun = 0;       // the run that wrote the row
    int m_nFirstRun = 0;  // the first run that saved the object whole (0: none yet)
};

// A reference a saved page made: the address it names and how it was written.
struct CIndexReference {
    std::string m_strUrl;
    unsigned m_nHow = 0;
};
inline constexpr unsigned kRefEmbedded = 1;  // an object the page shows (an image, a style)
inline constexpr unsigned kRefLocal = 2;     // written to lead to the local copy
inline constexpr unsigned kRefOnline = 4;    // written to lead to the address online

// How the last run of a root ended.
enum class IndexRunState { None = 0, Running = 1, Stopped = 2, Finished = 3 };

// What Open found.
enum class IndexOpen {
    Opened,   // an index of ours, now in use
    Created,  // none was there: a new one
    Damaged,  // unreadable: set aside, a new one made
    Foreign,  // another program's database: set aside, a new one made
    Newer,    // written by a newer schema: set aside, a new one made
    Locked,   // another run uses it: no index for this run
    Failed,   // no index could be made (the folder cannot be written)
};

// The crawl index of a copy: what the crawls of each root met and saved, kept in one SQLite
// file in the save folder, so a later run asks only what may have changed and resumes what
// was left. It is an accelerator only: without it a crawl fetches everything anew.
//
// Threads: Open, BeginRun, EndRun and Close on one thread while no other uses the object;
// FindLink, FindReferences, PutLink, NoteChange and Flush from any thread. Writes are queued
// and committed by a writer thread of the index in batches (every kBatchRows rows or
// kBatchMs milliseconds), so a download thread never waits for the disk; a crash loses at
// most the rows not yet committed, never the file. Reads go through their own connection:
// they see what was committed.
class CCrawlIndex {
public:
    static constexpr const char* kFileName = ".sitegarner-index.sqlite";
    static constexpr int kSchemaVersion = 1;
    static constexpr std::size_t kBatchRows = 256;
    static constexpr int kBatchMs = 200;

    CCrawlIndex() = default;
    ~CCrawlIndex();
    CCrawlIndex(const CCrawlIndex&) = delete;
    CCrawlIndex& operator=(const CCrawlIndex&) = delete;

    // Opens (or makes) the index in folder for the root address. A file that cannot serve is
    // set aside beside it (its name followed by ".bad" and a number) and a new one made;
    // message says so in one sentence (empty when all went well).
    IndexOpen Open(const std::string& folder, const std::string& rootUrl, std::string& message);
    bool IsOpen() const { return m_pRead != nullptr; }
    // Commits what is queued and closes the file.
    void Close();
    // The file's full path (after Open).
    const std::string& Path() const { return m_strPath; }

    // How the root's last run ended, and the filter tree text it ran with.
    IndexRunState PreviousState() const { return m_previousState; }
    const std::string& PreviousFilters() const { return m_strPreviousFilters; }
    // The resume list the root's last run left.
    std::vector<std::string> ResumeList();
    // A run begins (committed at once): its number, 1 for the first run of the root.
    int BeginRun(const std::string& filterText);
    int Run() const { return m_nRun; }
    // Whether, as the run began, the root had rows written by an earlier run: when not (its
    // first run), no look-up can find one.
    bool HasEarlierRows() const { return m_bEarlierRows; }
    // The run ended: finished or not, and what was left to resume.
    void EndRun(bool finished, const std::vector<std::string>& resume);

    // The link's row, when the index has one.
    bool FindLink(const std::string& url, CIndexLink& row);
    // Reads the rows of these addresses in one go (one read of the file for all), for TakeLink
    // to hand out: the links a page names that are about to be fetched. The references of the
    // rows of kind pageKind are read with them, for FindReferences.
    void Prefetch(const std::vector<std::string>& urls, int pageKind);
    // The row Prefetch read for url (handed out once, found or not), else FindLink's.
    bool TakeLink(const std::string& url, CIndexLink& row);
    // The references the page of that row made, in the order they were found (those Prefetch
    // read, handed out once, or the file's).
    bool FindReferences(std::int64_t linkId, std::vector<CIndexReference>& references);
    // Queues the link's row; with references, the page's references replace those stored,
    // without, the stored ones stay. previous: the row FindLink gave for it, when the caller
    // has it; a row that differs from it only in what every run rewrites (status, code, text,
    // parent, run) costs a lighter write.
    void PutLink(CIndexLink row, std::optional<std::vector<CIndexReference>> references,
                 const CIndexLink* previous = nullptr);
    // Waits until every row queued so far is committed.
    void Flush();

    // The change list of the run under way: one entry per address, the last one noted wins.
    void NoteChange(CrawlChange change);
    std::vector<CrawlChange> TakeChanges();

    // Test hook, for every index of the process: called by the writer thread inside each
    // transaction, after its rows are written and before the commit.
    static void SetCommitHookForTest(void (*hook)(void*), void* context);

private:
    struct CQueued {
        CIndexLink m_row;
        bool m_bTouch = false;  // only the fields every run rewrites, into the row m_row.m_nId
        bool m_bNew = false;    // no row was known for it: a plain insert is tried first
        bool m_bReferences = false;
        std::vector<CIndexReference> m_references;
    };
    IndexOpen OpenFile(std::string& problem);
    bool Prepare();
    bool ReadLinkLocked(const std::string& url, CIndexLink& row);
    bool ReadReferencesLocked(std::int64_t linkId, std::vector<CIndexReference>& references);
    void WriterMain();
    bool WriteBatch(std::vector<CQueued>& batch);
    void StopWriter();

    std::string m_strPath;
    std::string m_strRoot;
    int m_nLockFd = -1;
    sqlite3* m_pWrite = nullptr;          // the writer thread's, and Open's and the run marks'
    sqlite3* m_pRead = nullptr;           // readers', under m_readLock
    sqlite3_stmt* m_pFindLink = nullptr;  // prepared once: a crawl asks for every link
    sqlite3_stmt* m_pFindReferences = nullptr;  // under m_readLock, as m_pRead
    sqlite3_stmt* m_pBeginRead = nullptr;       // Prefetch's transaction, as m_pRead
    sqlite3_stmt* m_pEndRead = nullptr;
    std::mutex m_readLock;
    // Rows Prefetch read and TakeLink has not handed out yet (empty: none in the file).
    std::mutex m_prefetchLock;
    std::unordered_map<std::string, std::optional<CIndexLink>> m_prefetched;
    std::unordered_map<std::int64_t, std::vector<CIndexReference>> m_prefetchedReferences;
    std::int64_t m_nRootId = 0;
    // No link row or reference of the file had a number above this when it was opened: a row
    // inserted since with a higher one has no references to clear.
    std::int64_t m_nHighestId = INT64_MAX;
    int m_nRun = 0;
    bool m_bEarlierRows = false;
    IndexRunState m_previousState = IndexRunState::None;
    std::string m_strPreviousFilters;

    std::mutex m_queueLock;
    std::condition_variable m_wake;  // the writer: rows or a stop
    std::condition_variable m_done;  // Flush: a batch was committed
    std::deque<CQueued> m_queue;
    std::uint64_t m_nQueued = 0;     // rows queued so far
    std::uint64_t m_nCommitted = 0;  // rows committed (or given up) so far
    bool m_bStop = false;
    bool m_bFlush = false;
    std::atomic<bool> m_bWriteFailed{false};
    // Held while m_pWrite is used: the writer's batches and the run marks.
    std::mutex m_writeLock;
    // The writer's statements, prepared on its first batch (m_pWrite's, under m_writeLock).
    sqlite3_stmt* m_pUpsert = nullptr;
    sqlite3_stmt* m_pInsert = nullptr;
    sqlite3_stmt* m_pTouch = nullptr;
    sqlite3_stmt* m_pClearReferences = nullptr;
    sqlite3_stmt* m_pInsertReference = nullptr;
    std::thread m_writer;

    std::mutex m_changeLock;
    std::vector<CrawlChange> m_changes;
    std::unordered_map<std::string, std::size_t> m_changeAt;
};
