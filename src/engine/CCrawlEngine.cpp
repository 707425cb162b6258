#include "engine/CCrawlEngine.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/Log.h"
#include "common/StrUtil.h"
#include "common/Tick.h"
#include "engine/CLink.h"
#include "engine/ICrawlSink.h"
#include "engine/WarcTap.h"
#include "net/Dialup.h"
#include "platform/ConnectionState.h"
#include "settings/Settings.h"
#include "url/UrlUtil.h"

CCrawlEngine::CCrawlEngine() : m_visited(256), m_redirects(200), m_queue(*this) {}

CCrawlEngine::~CCrawlEngine() {
    m_queue.JoinThreads();
}

std::vector<std::pair<std::string, std::string>> CCrawlEngine::GetRedirects() {
    std::lock_guard lock(m_visitedLock);
    return {m_redirects.begin(), m_redirects.end()};
}

void CCrawlEngine::SetWarcWriter(CWarcWriter* writer) {
    m_upWarcObserver = writer ? std::make_unique<CWarcObserver>(*writer) : nullptr;
}

IExchangeObserver* CCrawlEngine::GetExchangeObserver() const {
    return m_upWarcObserver.get();
}

void CCrawlEngine::BuildRequestHeaders() {
    const std::string& agent = m_settings.m_strUserAgent;
    m_strHeaders =
        "Accept: */*\r\nUser-Agent: " + (agent.empty() ? std::string("Sitegarner") : agent) +
        "\r\n";
}

void CCrawlEngine::SetDeadlineFromNow() {
    auto limit = static_cast<std::uint64_t>(std::max(m_settings.m_nMaxTotalTime, 0));
    m_nDeadlineMs = GetTickMs64() + limit * 1000u;
}

CCrawlEngine::StartResult CCrawlEngine::Start(CLink& root) {
    m_settings.SetFlag(FLAG_STOPPING, false);
    m_bEndTransfers = false;
    m_bStopFinishing = false;
    m_interrupt.Reset();
    m_stats.Reset();
    SetDeadlineFromNow();

    std::vector<CLink*> resume = m_queue.TakeResume();
    if (resume.empty())
        LogMessage(StrFormat("Starting download at %s...", root.GetUrl().c_str()));
    else
        LogMessage("Resuming download.");
    // Said at every start: the choice outlives the program and may come as a surprise.
    if (IsWorkingOffline())
        LogMessage("Working offline: answers come from the cache alone.");

    BuildRequestHeaders();
    m_queue.SetMax(m_settings.m_nThreads);
    if (resume.empty() || !m_upCookies)
        OpenCookies();
    if (resume.empty())
        m_bSitemapsTaken = false;
    {
        std::lock_guard lock(m_pauseLock);
        m_pauses.clear();
        m_bAnyPause = false;
    }

    // No thread runs now, so the cache may be pointed elsewhere (the folder can be changed
    // between crawls).
    m_cache.SetFolder(connection::GetCacheFolder());
    if (!ConnectToInternet(m_settings.m_flags, IsWorkingOffline())) {
        for (CLink* link : resume)
            m_queue.AddToResume(link);
        return StartResult::NothingToDo;
    }

    bool queued = false;
    if (!resume.empty()) {
        for (CLink* link : resume) {
            link->SetStatus(LinkStatus::Pending);
            if (Enqueue(link))
                queued = true;
        }
    } else {
        SetCredentialOrigin(root.GetUrl());
        SetVisited(WithoutFragment(root.GetUrl()), &root);
        queued = Enqueue(&root);
    }
    // A queue that stopped before any thread ran could start none.
    if (m_queue.IsStopped()) {
        LogMessage("Unable to start a download thread.");
        return StartResult::NoThread;
    }
    return queued ? StartResult::Started : StartResult::NothingToDo;
}

void CCrawlEngine::Stop() {
    if (IsStopping()) {
        m_bEndTransfers = true;
        m_interrupt.Trigger();
    }
    m_settings.SetFlag(FLAG_STOPPING, true);
    m_queue.Stop();
    {
        // Taken so a waiter between its check and its wait cannot miss the news.
        std::lock_guard lock(m_pauseLock);
    }
    m_pauseWake.notify_all();
}

void CCrawlEngine::OpenCookies() {
    m_upCookies = std::make_unique<CCookieStore>();
    auto load = [this](const std::string& path, bool own) {
        if (path.empty())
            return;
        CCookieFileRead read = ReadCookieFile(path, !own);
        if (!read.m_bOpened) {
            // The program's own file is missing until a crawl kept a cookie.
            if (!own)
                LogMessage(StrFormat("The cookie file %s could not be read (%s)", path.c_str(),
                                     read.m_strError.c_str()));
            return;
        }
        const CCookieFileReader& reader = read.m_reader;
        for (const CCookieFileProblem& problem : reader.Problems())
            LogMessage(StrFormat("Line %zu of the cookie file %s was left out: %s", problem.m_nLine,
                                 path.c_str(), problem.m_strReason.c_str()));
        if (reader.BadLines() > reader.Problems().size())
            LogMessage(StrFormat("%zu more lines of the cookie file %s were left out",
                                 reader.BadLines() - reader.Problems().size(), path.c_str()));
        if (reader.WasCut())
            LogMessage(
                StrFormat("The cookie file %s is too long: only its first %zu cookies "
                          "were read",
                          path.c_str(), reader.Entries().size()));
        m_upCookies->Add(reader.Entries());
        if (!own)
            LogMessage(StrFormat("%zu cookies read from %s", reader.Entries().size(), path.c_str()),
                       true);
    };
    if (IsWorkingOffline())
        return;
    load(connection::GetCookieFilePath(), true);
    load(m_settings.m_strCookieFile, false);
}

void CCrawlEngine::KeepCookies() {
    if (!m_upCookies || IsWorkingOffline())
        return;
    std::string path = connection::GetCookieFilePath();
    if (path.empty())
        return;
    std::vector<CCookieEntry> entries = m_upCookies->Entries();
    bool lasting = std::any_of(entries.begin(), entries.end(),
                               [](const CCookieEntry& entry) { return entry.m_nExpires != 0; });
    // Nothing to keep and nothing kept before: no file is made for it.
    std::error_code failed;
    if (!lasting && !std::filesystem::exists(path, failed))
        return;
    std::string error;
    if (!WriteCookieFile(path, entries, error))
        LogMessage(
            StrFormat("The cookies could not be kept in %s (%s)", path.c_str(), error.c_str()));
}

void CCrawlEngine::PauseServer(const std::string& origin, std::uint64_t milliseconds) {
    std::uint64_t end = GetTickMs64() + std::min(milliseconds, kMaxServerPauseMs);
    std::lock_guard lock(m_pauseLock);
    std::uint64_t& known = m_pauses[origin];
    known = std::max(known, end);
    m_bAnyPause = true;
}

bool CCrawlEngine::WaitForServer(const std::string& origin) {
    // No pause asked for: the answer the lock would give, without every worker taking it.
    if (!m_bAnyPause.load())
        return !IsStopping();
    std::unique_lock lock(m_pauseLock);
    for (;;) {
        if (IsStopping())
            return false;
        auto found = m_pauses.find(origin);
        std::uint64_t now = GetTickMs64();
        if (found == m_pauses.end() || found->second <= now)
            return true;
        std::uint64_t left = found->second - now;
        lock.unlock();
        SetThreadStatus(
            StrFormat("Waiting %d s (server asked)", static_cast<int>((left + 999) / 1000)));
        lock.lock();
        if (IsStopping())
            return false;
        // A second at a time, for the status line; a Stop wakes it at once.
        m_pauseWake.wait_for(lock, std::chrono::milliseconds(std::min<std::uint64_t>(left, 1000)));
    }
}

bool CCrawlEngine::Enqueue(CLink* link) {
    link->ApplyFilter();
    if (!link->IsWanted()) {
        // Refused, it waits for no answer: the pending counts above it leave it out.
        link->LeavePendingCounts();
        return false;
    }
    m_queue.Add(link);
    return true;
}

bool CCrawlEngine::AddVisited(CLink*& link, std::string* firstSighting) {
    std::string key;
    CLink* known;
    // The address is copied for the URL log only when there is one.
    const bool logged = IsNewUrlLogged();
    {
        std::lock_guard lock(m_visitedLock);
        known = m_visited.Insert(link);
        if (!known && logged)
            key = link->VisitedKey();
    }
    if (known) {
        delete link;
        link = known;
        return false;
    }
    // Outside the table's lock: a slow disk must not hold every worker's registrations. The
    // log keeps first sightings; their order between threads is the order they reach it.
    if (firstSighting)
        *firstSighting = std::move(key);
    else if (logged)
        LogNewUrl(key);
    return true;
}

void CCrawlEngine::AddUnsettledLocked(CLink* link) {
    if (!link->m_bPendingQueued) {
        link->m_bPendingQueued = true;
        m_unsettled.push_back(link);
    }
}

void CCrawlEngine::SettlePendingLocked() {
    if (m_unsettled.empty())
        return;
    // Deepest first: a page takes the changes of everything below it in one step, so settling
    // costs the pages on the changed paths once each, however many links changed.
    auto shallower = [](const CLink* a, const CLink* b) { return a->m_nDepth < b->m_nDepth; };
    std::make_heap(m_unsettled.begin(), m_unsettled.end(), shallower);
    while (!m_unsettled.empty()) {
        std::pop_heap(m_unsettled.begin(), m_unsettled.end(), shallower);
        CLink* link = m_unsettled.back();
        m_unsettled.pop_back();
        link->m_bPendingQueued = false;
        const int delta = link->m_nPendingDelta;
        link->m_nPendingDelta = 0;
        if (delta == 0)
            continue;
        link->m_nPending += delta;
        link->TakeTextLocked();
        CLink* parent = link->GetParentLink();
        if (!parent)
            continue;
        parent->m_nPendingDelta += delta;
        if (!parent->m_bPendingQueued) {
            parent->m_bPendingQueued = true;
            m_unsettled.push_back(parent);
            std::push_heap(m_unsettled.begin(), m_unsettled.end(), shallower);
        }
    }
}

void CCrawlEngine::ForgetUnsettledLocked(CLink* link) {
    if (!link->m_bPendingQueued)
        return;
    link->m_bPendingQueued = false;
    link->m_nPendingDelta = 0;
    auto it = std::find(m_unsettled.begin(), m_unsettled.end(), link);
    if (it != m_unsettled.end())
        m_unsettled.erase(it);
}

CLink* CCrawlEngine::FindVisited(const std::string& address) {
    std::lock_guard lock(m_visitedLock);
    return m_visited.Find(CutAtFirstOf(address, "#"));
}

void CCrawlEngine::SetVisited(const std::string& address, CLink* link) {
    std::lock_guard lock(m_visitedLock);
    m_visited.Set(address, link);
}

void CCrawlEngine::ClearVisited() {
    {
        std::lock_guard lock(m_visitedLock);
        m_visited.Clear();
        m_sharedAliases.clear();
    }
    std::lock_guard lock(m_linkLock);
    for (CLink* link : m_unsettled) {
        link->m_bPendingQueued = false;
        link->m_nPendingDelta = 0;
    }
    m_unsettled.clear();
}

std::size_t CCrawlEngine::GetVisitedCount() {
    std::lock_guard lock(m_visitedLock);
    return m_visited.Size();
}

std::vector<CLink*> CCrawlEngine::GetVisitedLinks() {
    std::vector<CLink*> links;
    {
        std::lock_guard lock(m_visitedLock);
        m_visited.CollectLinks(links);
    }
    std::sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());
    return links;
}

bool CCrawlEngine::FindRedirect(const std::string& address, std::string& destination) {
    std::lock_guard lock(m_visitedLock);
    // Asked for every reference of every page: most crawls meet no redirection to hash for.
    if (m_redirects.empty())
        return false;
    auto it = m_redirects.find(address);
    if (it == m_redirects.end())
        return false;
    destination = it->second;
    return true;
}

CLink* CCrawlEngine::FindVisitedAfterRedirect(std::string& address) {
    std::lock_guard lock(m_visitedLock);
    if (!m_redirects.empty())
        if (auto it = m_redirects.find(address); it != m_redirects.end())
            address = it->second;
    return m_visited.Find(CutAtFirstOf(address, "#"));
}

CLink* CCrawlEngine::RecordRedirect(const std::string& oldAddress, const std::string& newAddress) {
    std::lock_guard lock(m_visitedLock);
    m_redirects[oldAddress] = newAddress;
    CLink* link = m_visited.Find(oldAddress);
    if (!link)
        return nullptr;
    CLink* known = m_visited.Find(newAddress);
    if (!known) {
        m_visited.Set(newAddress, link);
        return nullptr;
    }
    return known == link ? nullptr : known;
}

bool CCrawlEngine::AddSharedAlias(CLink* link, const std::string& alias) {
    std::lock_guard lock(m_visitedLock);
    // The link takes its aliases after its status is final, under this lock: one added before
    // is taken, one added after sees the status.
    LinkStatus status = link->GetStatus();
    if (status == LinkStatus::Complete || status == LinkStatus::Failed)
        return false;
    m_sharedAliases[link].push_back(alias);
    return true;
}

std::vector<std::string> CCrawlEngine::TakeSharedAliases(CLink* link) {
    std::lock_guard lock(m_visitedLock);
    auto it = m_sharedAliases.find(link);
    if (it == m_sharedAliases.end())
        return {};
    std::vector<std::string> aliases = std::move(it->second);
    m_sharedAliases.erase(it);
    return aliases;
}

void CCrawlEngine::ClearRedirects() {
    std::lock_guard lock(m_visitedLock);
    m_redirects.clear();
}

bool CCrawlEngine::LoadSettings() {
    CStoredFilterTree filters(m_filterRoot);
    return ::LoadSettings(m_settings, filters, GetSink());
}

void CCrawlEngine::SaveSettings() {
    CStoredFilterTree filters(m_filterRoot);
    ::SaveSettings(m_settings, filters);
}

void CCrawlEngine::SetSink(ICrawlSink* sink) {
    std::lock_guard lock(m_notifyLock);
    m_pSink = sink;
}

ICrawlSink* CCrawlEngine::GetSink() {
    std::lock_guard lock(m_notifyLock);
    return m_pSink;
}

void CCrawlEngine::Notify(CrawlEvent event, CLink* link) {
    std::lock_guard lock(m_notifyLock);
    if (m_pSink)
        m_pSink->PostEvent(event, link);
}

bool CCrawlEngine::LetsTransfersFinish() const {
    return m_settings.TestFlag(FLAG_FINISH_FILES) && !m_bEndTransfers.load();
}

bool CCrawlEngine::IsTimeUp() const {
    if (m_settings.TestFlag(FLAG_STOPPING))
        return true;
    return m_settings.TestFlag(FLAG_MAX_TIME) && GetTickMs64() > m_nDeadlineMs.load();
}

void CCrawlEngine::SetBatch(std::vector<std::string> entries) {
    m_batch = std::move(entries);
    m_nBatchIndex = 0;
}

bool CCrawlEngine::NextBatchEntry(std::string& entry) {
    if (m_nBatchIndex < m_batch.size()) {
        entry = m_batch[m_nBatchIndex++];
        return true;
    }
    return false;
}

void CCrawlEngine::ResetBatch(bool clear) {
    if (clear)
        m_batch.clear();
    m_nBatchIndex = 0;
}

std::string CCrawlEngine::GetQueueText() {
    int count = m_queue.GetCount();
    if (count > 0)
        return StrFormat("%d pending", count);
    return StrFormat("%d to resume", static_cast<int>(m_queue.GetResumeCount()));
}

std::string CCrawlEngine::OriginOf(const std::string& url) {
    // A worker asks for the origin of the address in hand several times per object (its
    // server's pause, credential, headers): the parse is done once.
    thread_local std::string lastUrl, lastOrigin;
    thread_local bool known = false;
    if (known && url == lastUrl)
        return lastOrigin;
    std::string address = url, host, object;
    std::uint16_t port = 0;
    std::string origin;
    if (CrackUrl(address, host, object, &port))
        origin = ToLowerAscii(std::string(IsSecureUrl(address) ? "https" : "http") + "://" + host +
                              ":" + std::to_string(port));
    lastUrl = url;
    lastOrigin = origin;
    known = true;
    return origin;
}

void CCrawlEngine::SetCredentialOrigin(const std::string& rootUrl) {
    std::string origin = OriginOf(rootUrl);
    std::lock_guard lock(m_credentialLock);
    m_strCredentialOrigin = origin;
}

std::string CCrawlEngine::CredentialFor(const std::string& url) {
    std::string origin = OriginOf(url);
    if (origin.empty())
        return {};
    std::shared_lock lock(m_credentialLock);
    auto it = m_prompted.find(origin);
    if (it != m_prompted.end())
        return it->second;
    return origin == m_strCredentialOrigin ? m_settings.m_strPassword : std::string();
}

void CCrawlEngine::SetRootHeaders(std::string block) {
    std::lock_guard lock(m_credentialLock);
    m_strRootHeaders = std::move(block);
}

std::string CCrawlEngine::RootHeadersFor(const std::string& url) {
    std::string origin = OriginOf(url);
    std::shared_lock lock(m_credentialLock);
    if (m_strRootHeaders.empty() || origin.empty() || origin != m_strCredentialOrigin)
        return {};
    return m_strRootHeaders;
}

void CCrawlEngine::ThrottleRead(std::size_t n) {
    const std::uint64_t rate = m_nRateLimit.load();
    if (rate == 0 || n == 0)
        return;
    std::uint64_t now = GetTickMs64(), until;
    {
        // Every thread's bytes go one after another on one clock, so the threads share the rate.
        std::lock_guard lock(m_rateLock);
        m_nRateFreeMs = std::max(m_nRateFreeMs, now) + n * 1000 / rate;
        until = m_nRateFreeMs;
    }
    while (now < until && !IsStopping() && !EndsTransfersNow()) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<std::uint64_t>(until - now, 100)));
        now = GetTickMs64();
    }
}

void CCrawlEngine::RememberPromptedCredential(const std::string& url,
                                              const std::string& credential) {
    std::string origin = OriginOf(url);
    std::lock_guard lock(m_credentialLock);
    m_prompted[origin] = credential;
}

std::string CCrawlEngine::ProxyCredential() {
    std::lock_guard lock(m_credentialLock);
    return m_strPromptedProxy.empty() ? m_settings.m_strProxyPassword : m_strPromptedProxy;
}

void CCrawlEngine::RememberPromptedProxyCredential(const std::string& credential) {
    std::lock_guard lock(m_credentialLock);
    m_strPromptedProxy = credential;
}
