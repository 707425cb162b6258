#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "engine/ICrawlSink.h"
#include "index/CrawlChange.h"

class CArchiveReader;
class CArchiveWriter;
class CWarcWriter;
struct CCrawlReport;
class CCrawlIndex;
struct CrawlSettings;

// What one run did: from a Go (or a start) to the finishing step that ended it, over every
// batch entry it ran.
struct CRunOutcome {
    struct CRoot {
        std::string m_strUrl;
        std::string m_strLocalPath;   // where the root page is (or would be) saved
        bool m_bComplete = false;     // the root page was fetched, or found unchanged
        std::string m_strReportPath;  // the crawl's report; empty when none could be written
    };
    bool m_bAborted = false;          // the stop bit was set: "Download aborted."
    bool m_bCutShort = false;         // a crawl's queue was stopped without it (the time limit)
    int m_nFailed = 0;                // failed links, over all crawls
    int m_nNotStarted = 0;            // batch entries that started nothing
    std::vector<CRoot> m_roots;       // one per crawl, in order
    CCrawlStats::Snapshot m_total{};  // the crawls' counters added up

    // "Total of %d sites: " and the summary of the added counters.
    std::string FormatTotal() const;
    std::string m_strWarcPath;  // the run's WARC archive; empty for none
    // What the crawls did to the copies earlier runs made (crawls of a root's first run, or
    // without an index, add nothing); m_bHasChanges: at least one crawl had an earlier run.
    std::vector<CrawlChange> m_changes;
    bool m_bHasChanges = false;
};

// The trees the document owns and replaces: the link tree below the root, and the filter tree
// below the engine's filter root.
enum class DocTree { Links, Filters };

// What the address handling made of a text.
enum class AddressKind {
    Busy,     // a download runs: nothing was done
    Profile,  // a profile file, now loaded
    Batch,    // a batch file, its entries appended to the batch list
    Url,      // taken as the root address (NewCrawl succeeded)
    Invalid,  // none of these: NewCrawl refused it (or the user said no)
};

// The document: owns the crawl engine of the program run and the root link of the current
// profile, which owns the whole link tree, and drives the crawls. Lives on the interface
// thread; every member here is called there.
//
// Both front ends drive a run the same way: OnNewDocument, OpenAddress with the text from
// the command line or the address box, Go; then OnUpdate (or OnCrawlEnded) for the events the
// engine posts, until OnCrawlEnded reports the end (false) and, in command-line mode,
// IsQuitRequested. GetLastRun then tells how it went.
class CSitegarnerDoc {
public:
    CSitegarnerDoc();
    // Joins the download threads and empties the engine's tables, which point into the tree,
    // before the tree goes.
    ~CSitegarnerDoc();
    CSitegarnerDoc(const CSitegarnerDoc&) = delete;
    CSitegarnerDoc& operator=(const CSitegarnerDoc&) = delete;

    // The engine that runs this document's crawls, and the root of its link tree.
    CCrawlEngine& Engine() { return m_engine; }
    CLink& Root() { return m_root; }

    // Clears the crawl and gives the profile a new root address; with ask set, asks first
    // unless the root is still empty. False, with nothing changed, when the address is no http
    // or https address, the user said no, or a crawl is running.
    bool NewCrawl(const std::string& address, bool ask);
    // Go: starts (or resumes) a crawl of the address; true when this call started one.
    bool StartCrawl(const std::string& address);
    void StopCrawl();
    // The close check: true when the document may close (a running crawl is stopped first
    // when the user agrees).
    bool CanClose();
    // The title: the root address without "http://" ("No URL Selected" for none), then
    // " - [Working Offline]" while the engine works offline.
    void UpdateTitle();
    // Work Offline: stores the per-user choice (which outlives the program), hands it to the
    // engine for the next crawl and rebuilds the title. False when the choice could not be
    // stored; this run works as asked all the same.
    bool SetWorkOffline(bool offline);

    // ---- Replacing a tree ----

    // The document alone replaces its trees (a new crawl, a profile, the stored settings, a
    // saved filter, the wizard) and tells every listener twice: first with replacing set,
    // while the old tree still stands (drop every pointer into it), then once the new tree
    // stands (reload). Listeners must not replace a tree themselves. Interface thread only.
    using TreeListener = std::function<void(DocTree tree, bool replacing)>;
    int AddTreeListener(TreeListener listener);
    void RemoveTreeListener(int id);
    // Replaces the filter tree by what change does to the filter root, announced as above.
    void ReplaceFilters(const std::function<void()>& change);

    // Delivery of an update event on the interface thread.
    void OnUpdate(CrawlEvent event, CLink* link);
    // The finishing step when the last download thread ended. Returns true when another
    // crawl (the next batch entry) was started.
    bool OnCrawlEnded();

    const std::string& GetTitle() const { return m_strTitle; }
    bool IsDownloading() const { return m_bDownloading; }
    // The program runs from its command line with the quit switch: the end of the work asks
    // it to quit.
    void SetQuitWhenDone(bool quit) { m_bQuitWhenDone = quit; }
    bool IsQuitRequested() const { return m_bQuitRequested; }
    // Whether the last crawl that ended had been stopped ("Download aborted.").
    bool WasLastAborted() const { return m_bLastAborted; }

    // ---- The profile (the ".garn" file) ----

    // A new, empty profile: the stored settings and filter tree are loaded (the corrupted-
    // settings message goes to the engine's sink), and the user's work-offline choice; the
    // crawl is cleared and the root address emptied. Not while a crawl runs.
    void OnNewDocument();
    // Storing: the profile of the current root, filter tree and settings.
    void Serialize(CArchiveWriter& ar);
    // Loading: every field is read before anything is applied; false, with nothing changed,
    // when the schema is not 8 or the stream ends early. Otherwise the settings and the filter
    // tree are taken over and the crawl is reset for the profile's root without asking (a
    // root that does not parse leaves the crawl as it was). Not while a crawl runs.
    bool Serialize(CArchiveReader& ar);
    // Loads a profile file without a word: false when the file cannot be opened, is too large
    // or is no profile. Used to tell a profile from a batch file or an address.
    bool LoadProfileFile(const std::string& path);
    // The framework's open of a profile: as LoadProfileFile, but a failure is reported in a
    // message box ("Unexpected file format." for a file that is no profile).
    bool OpenProfileFile(const std::string& path);
    // "Save Profile As", first step: the address becomes the root (NewCrawl without asking,
    // which clears the crawl). False after "Invalid URL (%s). Cannot save profile.".
    bool PrepareSaveProfile(const std::string& address);
    // Writes the profile to path (replacing a file there only once the new one is whole);
    // false after a message box naming the problem.
    bool SaveProfileFile(const std::string& path);
    // "Save Profile As" in the order that loses nothing: the address is checked before the
    // file name is asked for (false after "Invalid URL (%s). Cannot save profile."), then
    // SaveProfileAs writes the profile of that address and resets the crawl for it only once
    // the file is written; a cancelled choice or a failed write keeps the links and the
    // resume list.
    bool CheckProfileAddress(const std::string& address);
    bool SaveProfileAs(const std::string& address, const std::string& path);
    // Called on the engine after every profile load (its settings and filter tree taken over),
    // so that a front end's choices for this run (the terminal program's options) outlast the
    // profiles of batch entries.
    void SetRunOverride(std::function<void(CCrawlEngine&)> override);

    // ---- Addresses, batch jobs and Go ----

    // The address handling of a text from the command line, the address box or a drop: a
    // profile file, else a batch file with entries, else the root address (NewCrawl, asking
    // first only when go is off); then, with go, Go with the text (the profile's root for a
    // profile, nothing for a batch file, whose name is no address to fall back on).
    // The front end shows the Batch bar for Batch and puts GetAddress() in its address box.
    AddressKind OpenAddress(const std::string& text, bool go) { return OpenAddress(text, go, !go); }
    // The same, asking before the crawl is cleared only when ask is set (a file handed over by a
    // second start is opened without a question).
    AddressKind OpenAddress(const std::string& text, bool go, bool ask);
    // Go: the next batch entry when the list has one left, otherwise StartCrawl with address.
    bool Go(const std::string& address);
    // Appends the file's entries to the batch list; true when it had any. Logs "Read %d
    // entries in batch file '%s'." as information, and why it stopped early, when it did.
    bool ReadBatchFile(const std::string& path);
    // Starts the next batch entry (a profile is loaded and its root used, anything else is
    // taken as an address); false when the crawl was stopped, the list is done, or the entry
    // started nothing (which ends the batch run).
    bool StartNextBatchEntry();
    // The current root address.
    std::string GetAddress() const { return m_root.GetUrl(); }

    // ---- The end of a run ----

    // The last run that ended (valid after OnCrawlEnded returned false).
    const CRunOutcome& GetLastRun() const { return m_lastRun; }
    // The last run's change list: what it did to each object an earlier run had met.
    const std::vector<CrawlChange>& GetLastChanges() const { return m_lastRun.m_changes; }
    // Whether crawls keep and use the crawl index of their save folder (on unless turned off;
    // a measurement of what the index costs turns it off).
    void SetCrawlIndexEnabled(bool enabled) { m_bIndexEnabled = enabled; }

private:
    // Announces a tree's replacement for as long as it lives.
    class CTreeSwap {
    public:
        CTreeSwap(CSitegarnerDoc& doc, DocTree tree);
        ~CTreeSwap();
        CTreeSwap(const CTreeSwap&) = delete;
        CTreeSwap& operator=(const CTreeSwap&) = delete;

    private:
        CSitegarnerDoc& m_doc;
        DocTree m_tree;
    };
    void Announce(DocTree tree, bool replacing);
    // Debug builds: the calling thread is the one that made the document.
    void AssertInterfaceThread() const;

    // The profile's bytes for the root address given.
    void WriteProfileOf(const std::string& rootUrl, CArchiveWriter& ar);
    // Writes the bytes to path; false after a message box naming the problem.
    bool WriteProfileBytes(const std::string& path, const CArchiveWriter& ar);

    // The finishing step's bookkeeping: one crawl ended; the run ended.
    void RecordCrawlEnd();
    void EndRun();
    // The run's WARC archive, when the settings name one: opened by the run's first crawl,
    // closed (with its index written) when the run ends.
    void OpenArchive();
    void CloseArchive();
    // The report of the crawl that just ended, beside its copy; its path, or empty. Its
    // changes are those of the run from firstChange on, when changesKnown.
    std::string WriteReport(bool changesKnown, std::size_t firstChange);
    // What the report of the crawl that just ended shows.
    void CollectReport(CCrawlReport& report);
    // The crawl index of the copy, opened as a crawl starts (a crawl left unfinished is taken
    // up from it when the tree is new) and closed as it ends.
    void OpenCrawlIndex();
    void CloseCrawlIndex(bool finished);

    // Declared first: the root and its tree go before the engine.
    CCrawlEngine m_engine;
    CLink m_root{m_engine};
    bool m_bDownloading = false;
    bool m_bQuitWhenDone = false;
    bool m_bQuitRequested = false;
    bool m_bLastAborted = false;
    std::string m_strTitle;
    std::function<void(CCrawlEngine&)> m_runOverride;
    CRunOutcome m_run;      // the run under way
    CRunOutcome m_lastRun;  // the last one that ended
    std::vector<std::pair<int, TreeListener>> m_treeListeners;
    int m_nNextListener = 1;
    std::thread::id m_interfaceThread = std::this_thread::get_id();
    std::unique_ptr<CWarcWriter> m_upWarc;
    std::chrono::steady_clock::time_point m_tCrawlStart{};
    // Destroyed first, once the destructor has joined the threads: its rows are committed.
    std::unique_ptr<CCrawlIndex> m_pIndex;
    bool m_bIndexEnabled = true;
};
