#include "app/CSitegarnerDoc.h"

#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/ICrawlSink.h"
#include "url/UrlUtil.h"

CSitegarnerDoc::CSitegarnerDoc() {
    UpdateTitle();
}

CSitegarnerDoc::~CSitegarnerDoc() {
    // The engine's tables point into the tree that dies with the root.
    g_engine.m_queue.JoinThreads();
    g_engine.ClearVisited();
    g_engine.ClearResume();
    g_engine.m_queue.Clear();
}

static MessageBoxAnswer Ask(const std::string& text, MessageBoxType type) {
    ICrawlSink* sink = g_engine.GetSink();
    return sink ? sink->MessageBox(text, type) : MessageBoxAnswer::IDYES;
}

bool CSitegarnerDoc::NewCrawl(const std::string& address, bool ask) {
    std::string current = m_root.GetUrl();
    // An empty root, like the bare "http://" of a new profile, holds nothing to clear.
    if (ask && !current.empty() && !EqualsNoCase(current, "http://") &&
        Ask("This will clear the current download. Are you sure?",
            MessageBoxType::MB_YESNO | MessageBoxType::MB_ICONQUESTION) == MessageBoxAnswer::IDNO)
        return false;

    g_engine.ClearVisited();
    g_engine.ClearResume();
    bool result = m_root.Reset(address, 0);
    if (result) {
        g_engine.m_queue.Clear();
        m_root.DeleteAllChildren();
        m_root.m_bExpanded = 1;
        UpdateTitle();
    }
    g_engine.Notify(CrawlEvent::CrawlReset, nullptr);
    return result;
}

bool CSitegarnerDoc::StartCrawl(const std::string& address) {
    if (!IsSameUrl(address, m_root.GetUrl()) && !NewCrawl(address, false))
        return false;
    m_bDownloading = true;
    if (g_engine.Start(m_root)) {
        g_engine.Notify(CrawlEvent::CrawlStarted, nullptr);
        return true;
    }
    LogMessage("Nothing to do! (perhaps no links matched the filter criteria?)");
    m_bDownloading = false;
    return false;
}

void CSitegarnerDoc::StopCrawl() {
    g_engine.Stop();
}

bool CSitegarnerDoc::CanClose() {
    if (!m_bDownloading)
        return true;
    if (Ask("Cannot close whilst a download is in progress.\n\nWould you like to end the current "
            "download?",
            MessageBoxType::MB_YESNO | MessageBoxType::MB_ICONWARNING) == MessageBoxAnswer::IDNO)
        return false;
    StopCrawl();
    return true;
}

void CSitegarnerDoc::UpdateTitle() {
    std::string url = m_root.GetUrl();
    m_strTitle = url.compare(0, 7, "http://") == 0 ? url.substr(7) : url;
    if (m_strTitle.empty())
        m_strTitle = "No URL Selected";
    if (g_engine.m_bWorkOffline.load())
        m_strTitle += " - [Working Offline]";
}

void CSitegarnerDoc::OnUpdate(CrawlEvent event, CLink*) {
    if (event == CrawlEvent::CrawlEnded)
        OnCrawlEnded();
}

bool CSitegarnerDoc::OnCrawlEnded() {
    RecordCrawlEnd();
    if (StartNextBatchEntry())
        return true;
    g_engine.ResetBatch(false);
    m_bLastAborted = g_engine.IsStopping();
    LogMessage(m_bLastAborted ? "Download aborted." : "Download complete");
    LogMessage(g_stats.FormatSummary());
    g_engine.Notify(CrawlEvent::TreeRefresh, nullptr);
    g_engine.m_settings.SetFlag(FLAG_STOPPING, false);
    m_bDownloading = false;
    EndRun();
    if (m_bQuitWhenDone)
        m_bQuitRequested = true;
    return false;
}

CCrawlEngine& CSitegarnerDoc::Engine() {
    return g_engine;
}
