#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/CCrawlStats.h"
#include "engine/CLinkLock.h"
#include "engine/CLinkQueue.h"
#include "engine/CVisitedTable.h"
#include "engine/ICrawlSink.h"
#include "engine/filters/CFilter.h"
#include "net/CookieStore.h"
#include "net/Internet.h"
#include "net/ResponseCache.h"
#include "robots/CRobotsCache.h"
#include "settings/CrawlSettings.h"

class CLink;
class CWarcWriter;
class CWarcObserver;
class CCrawlIndex;

// Everything a crawl shares between the interface thread and the download threads. Owned by
// the document (one per program run); every link of its tree reaches it through Engine().
//
// Threads and locks:
//  - the visited lock guards the visited table, the redirect map and the shared aliases;
//  - the queue's own lock guards the waiting links, the thread slots and the resume list;
//  - the notification lock serialises events to the sink;
//  - the credential lock guards the credential origins;
//  - the link lock (LinkLock) guards the fields of this engine's links that views read, and
//    the pending counts not yet settled; each engine has its own, and no file is written,
//    no sink called while it is held;
//  - the settings, the request headers and the batch list are changed only on the interface
//    thread while no crawl runs, and read by workers without a lock (the Flags word is
//    atomic, and so are the time limit's deadline and the end-transfers mark).
// No member function holds two of these locks at once, and none calls out to the sink, the
// log or the file system while it holds one, except Notify (the sink's PostEvent must not
// block). The lock order of the whole program is written in docs/crawl-engine.md.
class CCrawlEngine {
public:
    CCrawlEngine();
    // Joins every download thread: none may outlive the tables it uses.
    ~CCrawlEngine();
    CCrawlEngine(const CCrawlEngine&) = delete;
    CCrawlEngine& operator=(const CCrawlEngine&) = delete;

    // What Start did.
    enum class StartResult {
        Started,
        NothingToDo,  // no link passed the filters
        NoThread,     // no download thread could be started; the links wait in the resume list
    };
    // Starts a crawl of root, or resumes the links of the resume list. Call only while no
    // download thread runs.
    StartResult Start(CLink& root);
    // Stops the crawl. Transfers in progress end at their next block unless files in progress
    // may finish; a Stop while the crawl is stopping ends them all the same, since a stream
    // never finishes, and ends every network wait at once (a silent server would otherwise
    // hold its thread until the receive time-out, and again for each retry).
    void Stop();
    // Whether a transfer in progress goes on past a stop or the time limit: the setting, until
    // a second Stop of this crawl.
    bool LetsTransfersFinish() const;
    // Whether a second Stop asked to end the transfers in progress now.
    bool EndsTransfersNow() const { return m_bEndTransfers.load(); }
    // Applies the filter tree; a wanted link goes to the queue.
    bool Enqueue(CLink* link);
    // The finishing step of a crawl (the correction of the saved pages) ends early when asked:
    // the window is closing. Start clears the request.
    void StopFinishing() { m_bStopFinishing = true; }
    bool IsFinishingStopped() const { return m_bStopFinishing.load(); }
    // Whether the last download thread is running the finishing step now.
    bool IsFinishing() const { return m_bFinishing.load(); }
    void SetFinishing(bool finishing) { m_bFinishing = finishing; }
    // The stop bit is set, or the time limit ran out.
    bool IsTimeUp() const;
    // The run-time stop bit.
    bool IsStopping() const { return m_settings.TestFlag(FLAG_STOPPING); }
    // Runs the time limit's clock from now (Start does this).
    void SetDeadlineFromNow();
    // When the time limit runs out, in milliseconds of GetTickMs64.
    std::uint64_t GetDeadlineMs() const { return m_nDeadlineMs.load(); }

    // The visited table: every address of the crawl, each with its one link.
    // Registers link under its address without the fragment; when the address is known already,
    // deletes link, points it at the known one and returns false. A first sighting goes to
    // the URL log, unless firstSighting takes it for the caller to write once it holds no lock.
    bool AddVisited(CLink*& link, std::string* firstSighting = nullptr);
    CLink* FindVisited(const std::string& address);
    // Every link of the visited table, once each (a redirected link stands under two keys).
    std::vector<CLink*> GetVisitedLinks();
    // Registers link under address, replacing any earlier entry (the root at a fresh start).
    void SetVisited(const std::string& address, CLink* link);
    // Also forgets the pending counts not yet settled: the links they name are about to go.
    void ClearVisited();
    std::size_t GetVisitedCount();
    // The redirect map's destination for an address, when it has one.
    bool FindRedirect(const std::string& address, std::string& destination);
    // FindRedirect, then FindVisited, under one hold of the lock: address becomes the
    // redirection's destination when it has one, and its link (if any) is returned.
    CLink* FindVisitedAfterRedirect(std::string& address);
    // Records the redirection and registers the link under its new address too, unless another
    // link stands there already: that one is returned (null otherwise), and fetches for both.
    CLink* RecordRedirect(const std::string& oldAddress, const std::string& newAddress);
    // An alias (a local path) that a link redirected onto link's address leaves to it, made once
    // link's copy is saved. False when link is done already: the caller makes it.
    bool AddSharedAlias(CLink* link, const std::string& alias);
    // The aliases left to link so far; the link calls it once it is done.
    std::vector<std::string> TakeSharedAliases(CLink* link);
    void ClearRedirects();
    // The redirect map as pairs (old address, new address), for the report.
    std::vector<std::pair<std::string, std::string>> GetRedirects();
    // Makes change, a change of link's address, under the visited lock, the address it had
    // staying a key for it. Called by the link with the field lock held.
    template <class Change>
    void ChangeLinkAddress(const CLink& link, Change&& change) {
        std::lock_guard lock(m_visitedLock);
        m_visited.AddressChanging(link);
        change();
    }

    // The lock over the fields of this engine's links (see CLink).
    CLinkLock& LinkLock() { return m_linkLock; }
    // With the link lock held: a link whose pending count changed, to be settled up its
    // ancestors when a count is next read; settles them all.
    void AddUnsettledLocked(CLink* link);
    void SettlePendingLocked();
    void ForgetUnsettledLocked(CLink* link);

    // The queue of waiting links, with the resume list, and the download threads.
    CLinkQueue& Queue() { return m_queue; }
    std::string GetQueueText();

    // The options of this engine's crawls. Change them only while no crawl runs (the Flags
    // word may change at any time).
    CrawlSettings& Settings() { return m_settings; }
    const CrawlSettings& Settings() const { return m_settings; }
    // The filter tree's root: a CNoFilter that owns the user's filters.
    CNoFilter& FilterRoot() { return m_filterRoot; }
    // Reads the settings and the filter tree from the store (see LoadSettings), reporting
    // through the sink; saves them back.
    bool LoadSettings();
    void SaveSettings();

    // The header block every request carries (Accept and User-Agent), built by Start.
    void BuildRequestHeaders();
    const std::string& GetRequestHeaders() const { return m_strHeaders; }
    // How many times a link is fetched before it fails (the first try and the retries).
    int GetAttemptsPerLink() const { return m_nAttemptsPerLink; }
    // Network time-outs of the download threads' sessions (tests shorten them).
    CInternetTimeouts& Timeouts() { return m_timeouts; }
    const CInternetTimeouts& Timeouts() const { return m_timeouts; }
    // The user's work-offline choice as the document read or set it (the per-user state of
    // IsWorkingOffline, net/Dialup.h); new download threads take it over. Offline, sessions
    // answer from the response cache and send nothing.
    bool IsWorkingOffline() const { return m_bWorkOffline.load(); }
    void SetWorkOffline(bool offline) { m_bWorkOffline = offline; }
    // The response cache the download threads' sessions write (Flags bit FLAG_CACHE_WRITE) and
    // read (offline). Start points it at the user's cache folder.
    CResponseCache& Cache() { return m_cache; }
    // The new-version check's mark: true for the one caller that takes it, once per engine
    // (one engine per program run).
    bool TakeVersionCheck() { return !m_bVersionChecked.exchange(true); }

    // The batch list: addresses or profile files run one after the other from one Go.
    void SetBatch(std::vector<std::string> entries);
    const std::vector<std::string>& GetBatch() const { return m_batch; }
    bool NextBatchEntry(std::string& entry);
    // The position of the next entry to run (the one before it runs while a batch does).
    std::size_t GetBatchIndex() const { return m_nBatchIndex; }
    void ResetBatch(bool clear);

    // The crawl index of the copy this crawl refreshes (null: none). Set only while no crawl
    // runs; the download threads read the rows of earlier runs and queue their own.
    void SetIndex(CCrawlIndex* index) { m_pIndex = index; }
    CCrawlIndex* Index() const { return m_pIndex; }

    // What this engine's crawls did, and the robots rules of the servers they met.
    CCrawlStats& Stats() { return m_stats; }
    CRobotsCache& Robots() { return m_robots; }

    void SetSink(ICrawlSink* sink);
    ICrawlSink* GetSink();
    // Posts an update event to the sink, in order.
    void Notify(CrawlEvent event, CLink* link);
    // The archive of this engine's exchanges (not owned; null: none). Set only while no crawl
    // runs; new download threads show their sessions' transfers to it.
    void SetWarcWriter(CWarcWriter* writer);
    IExchangeObserver* GetExchangeObserver() const;

    // What ends the network waits of this engine's download threads (a second Stop).
    CInternetInterrupt& Interrupt() { return m_interrupt; }

    // The cookies of the crawl, shared by its sessions (null before the first Start). A fresh
    // Start makes a new store holding the cookies kept from earlier runs and those of the
    // user's cookies.txt; a resume keeps the store. Cookies are never logged.
    CCookieStore* Cookies() { return m_upCookies.get(); }
    // Writes the cookies that outlive the session to the user's cookie file (the last thread
    // does it when the crawl ends).
    void KeepCookies();

    // A server that asked for a pause (429 or 503 with Retry-After): its requests wait until
    // the time given, at most kMaxServerPauseMs from now. origin as OriginOf gives it.
    // True for the one caller that reads the root server's sitemaps in this crawl.
    bool TakeSitemaps() { return !m_bSitemapsTaken.exchange(true); }

    static constexpr std::uint64_t kMaxServerPauseMs = 10 * 60 * 1000;
    void PauseServer(const std::string& origin, std::uint64_t milliseconds);
    // Waits until origin's pause is over, showing the seconds left as the thread's status;
    // false when the crawl stopped meanwhile (a Stop ends the wait at once).
    bool WaitForServer(const std::string& origin);

    // Credentials go only where the user meant them: the stored one to the server of the root
    // address as the crawl began (scheme, host and port), a prompted one to the server it was
    // typed for. Origins are "scheme://host:port" in lower case.
    static std::string OriginOf(const std::string& url);
    void SetCredentialOrigin(const std::string& rootUrl);
    // The Authorization value (Base64 of "user:password") for a request to url; empty for none.
    std::string CredentialFor(const std::string& url);
    void RememberPromptedCredential(const std::string& url, const std::string& credential);
    // Extra request header lines ("Name: value\r\n" each) the user gave for this program run,
    // sent only to the server of the root address as the crawl began (as the stored credential
    // is); empty for any other url. Set while no crawl runs.
    void SetRootHeaders(std::string block);
    std::string RootHeadersFor(const std::string& url);
    // The most bytes a second the whole crawl reads, over all its download threads (0: no
    // limit). Set while no crawl runs.
    void SetRateLimit(std::uint64_t bytesPerSecond) { m_nRateLimit = bytesPerSecond; }
    // Counts n bytes just read against the limit and waits, in short steps that a stop ends,
    // until reading them keeps the crawl within it. Any download thread.
    void ThrottleRead(std::size_t n);
    // The Proxy-Authorization value: a prompted one, else the stored one; sent to a proxy only.
    std::string ProxyCredential();
    void RememberPromptedProxyCredential(const std::string& credential);

private:
    CLinkLock m_linkLock;
    // Links whose pending counts changed since the last settling (link lock).
    std::vector<CLink*> m_unsettled;
    CrawlSettings m_settings;
    std::string m_strHeaders;
    int m_nAttemptsPerLink = 4;
    CInternetTimeouts m_timeouts;
    std::atomic<bool> m_bWorkOffline{false};
    std::atomic<bool> m_bVersionChecked{false};
    CResponseCache m_cache;
    // Milliseconds of the 64-bit monotonic clock: a limit of up to 2^31-1 seconds fits.
    std::atomic<std::uint64_t> m_nDeadlineMs{0};
    std::atomic<bool> m_bEndTransfers{false};  // a second Stop came
    std::atomic<bool> m_bStopFinishing{false};
    std::atomic<bool> m_bFinishing{false};
    std::vector<std::string> m_batch;
    std::size_t m_nBatchIndex = 0;
    CNoFilter m_filterRoot;
    CCrawlIndex* m_pIndex = nullptr;
    CCrawlStats m_stats;
    CRobotsCache m_robots;

    CBriefMutex m_visitedLock;  // held for one look-up by every reference of every page
    CVisitedTable m_visited;
    std::unordered_map<std::string, std::string, CUrlKeyHash> m_redirects;
    std::unordered_map<CLink*, std::vector<std::string>> m_sharedAliases;  // visited lock

    // Shared for the workers' reads (one a request), exclusive for changes.
    std::shared_mutex m_credentialLock;
    std::string m_strCredentialOrigin;
    std::unordered_map<std::string, std::string> m_prompted;  // origin -> credential
    std::string m_strPromptedProxy;
    std::string m_strRootHeaders;  // credential lock

    std::atomic<std::uint64_t> m_nRateLimit{0};
    std::mutex m_rateLock;
    std::uint64_t m_nRateFreeMs = 0;  // rate lock: when the bytes read so far are paid for

    CBriefMutex m_notifyLock;  // held for each event of every worker
    ICrawlSink* m_pSink = nullptr;
    CInternetInterrupt m_interrupt;
    std::unique_ptr<CWarcObserver> m_upWarcObserver;

    void OpenCookies();
    std::unique_ptr<CCookieStore> m_upCookies;
    std::atomic<bool> m_bSitemapsTaken{false};

    // Guards m_pauses; m_pauseWake is told of a Stop.
    std::mutex m_pauseLock;
    std::condition_variable m_pauseWake;
    std::unordered_map<std::string, std::uint64_t> m_pauses;  // origin -> end, GetTickMs64
    // Whether m_pauses holds any (written under m_pauseLock): every worker asks before every
    // object, and most crawls meet no server that asks for a pause.
    std::atomic<bool> m_bAnyPause{false};

    // Last: its threads are joined before anything above is destroyed.
    CLinkQueue m_queue;
};
