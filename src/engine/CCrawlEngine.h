#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/CLinkQueue.h"
#include "engine/ICrawlSink.h"
#include "engine/filters/CFilter.h"
#include "net/Internet.h"
#include "settings/CrawlSettings.h"

class CCrawlStats;
class CLink;
class CRobotsCache;

// The tables hash keys with h = h * 33 + c over the bytes as signed characters; keys compare
// byte for byte. Tables grow; the bucket counts given at construction are initial sizes.
struct CUrlKeyHash {
    std::size_t operator()(const std::string& key) const noexcept;
};

// Everything a crawl shares between the interface thread and the download threads.
//
// Threads: m_visitedLock guards m_visited and m_redirects; the queue's lock guards the queue
// and m_resume; m_notifyLock serialises events. The settings are changed only while no crawl
// runs and are read by workers without a lock (the Flags word is atomic). NewCrawl-style
// clearing runs only while no download thread exists.
class CCrawlEngine {
public:
    CCrawlEngine();
    ~CCrawlEngine();

    bool Start(CLink& root);
    // Stops the crawl. Transfers in progress end at their next block unless files in progress
    // may finish; a Stop while the crawl is stopping ends them all the same, since a stream
    // never finishes.
    void Stop();
    // Whether a transfer in progress goes on past a stop or the time limit: the setting, until
    // a second Stop of this crawl.
    bool LetsTransfersFinish() const;
    bool Enqueue(CLink* link);
    bool AddVisited(CLink*& link);
    CLink* FindVisited(const std::string& address);
    // The redirect map's destination for an address, when it has one.
    bool FindRedirect(const std::string& address, std::string& destination);
    void RecordRedirect(const std::string& oldAddress, const std::string& newAddress);
    // Registers link under address, replacing any earlier entry (the root at a fresh start).
    void SetVisited(const std::string& address, CLink* link);
    void ClearVisited();
    void AddToResume(CLink* link);
    std::vector<CLink*> GetResume();
    void ClearResume();
    void Notify(CrawlEvent event, CLink* link);
    bool IsTimeUp();
    bool NextBatchEntry(std::string& entry);
    void ResetBatch(bool clear);
    void BuildRequestHeaders();
    std::string GetQueueText();

    // What this engine's crawls did, and the robots rules of the servers they met.
    CCrawlStats& Stats();
    CRobotsCache& Robots();

    void SetSink(ICrawlSink* sink);
    ICrawlSink* GetSink();
    // The run-time stop bit.
    bool IsStopping() const { return m_settings.TestFlag(FLAG_STOPPING); }

    // What the desktop program's panes and commands read and change.
    CrawlSettings& Settings() { return m_settings; }
    CLinkQueue& Queue() { return m_queue; }
    std::size_t GetResumeCount() {
        std::lock_guard lock(m_queue.GetLock());
        return m_resume.size();
    }
    std::uint32_t GetDeadline() const { return m_dwDeadline.load(); }
    bool IsWorkingOffline() const { return m_bWorkOffline.load(); }
    void SetWorkOffline(bool offline) { m_bWorkOffline = offline; }
    CNoFilter& FilterRoot() { return m_filterRoot; }
    // The batch list; changed and read on the interface thread only.
    const std::vector<std::string>& GetBatch() const { return m_batch; }
    void AddBatchEntry(const std::string& entry) { m_batch.push_back(entry); }

    CrawlSettings m_settings;
    std::string m_strHeaders;
    std::unordered_map<std::string, std::string, CUrlKeyHash> m_redirects;
    std::unordered_map<std::string, CLink*, CUrlKeyHash> m_visited;
    std::mutex m_visitedLock;
    CLinkQueue m_queue;
    std::vector<CLink*> m_resume;
    int m_nAttemptsPerLink = 4;
    std::atomic<std::uint32_t> m_dwDeadline{0};
    std::atomic<bool> m_bEndTransfers{false};  // a second Stop came
    CNoFilter m_filterRoot;
    std::vector<std::string> m_batch;
    int m_nBatchIndex = 0;
    // The user's work-offline choice; new download threads take it over.
    std::atomic<bool> m_bWorkOffline{false};
    // Network time-outs of the download threads' sessions (tests shorten them).
    CInternetTimeouts m_timeouts;

    // Credentials go only where the user meant them: the stored one to the server of the root
    // address as the crawl began (scheme, host and port), a prompted one to the server it was
    // typed for. Origins are "scheme://host:port" in lower case.
    static std::string OriginOf(const std::string& url);
    void SetCredentialOrigin(const std::string& rootUrl);
    // The Authorization value (Base64 of "user:password") for a request to url; empty for none.
    std::string CredentialFor(const std::string& url);
    void RememberPromptedCredential(const std::string& url, const std::string& credential);
    // The Proxy-Authorization value: a prompted one, else the stored one; sent to a proxy only.
    std::string ProxyCredential();
    void RememberPromptedProxyCredential(const std::string& credential);

private:
    std::mutex m_credentialLock;
    std::string m_strCredentialOrigin;
    std::unordered_map<std::string, std::string> m_prompted;  // origin -> credential
    std::string m_strPromptedProxy;
    std::mutex m_notifyLock;
    ICrawlSink* m_pSink = nullptr;
};

extern CCrawlEngine g_engine;
