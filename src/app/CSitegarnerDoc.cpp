/*
 * Runs one crawl at a time for the interface, and a batch as a chain of them. NewCrawl empties the
 * tables and the link tree for a new root, StartCrawl starts the engine on it, and OnCrawlEnded
 * moves on to the next batch entry or finishes the run. m_bDownloading ties them together: while
 * it is set, NewCrawl and StartCrawl refuse to act, and it is cleared when a start fails or the
 * crawl's end is handled. Changes to a tree are wrapped in a CTreeSwap, which tells the listeners
 * before and after.
 */
#include "app/CSitegarnerDoc.h"

#include <cassert>

#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlStats.h"
#include "index/CCrawlIndex.h"
#include "net/Dialup.h"
#include "url/UrlUtil.h"
#include "warc/WarcWriter.h"

CSitegarnerDoc::CSitegarnerDoc() {
    UpdateTitle();
}

CSitegarnerDoc::~CSitegarnerDoc() {
    // The threads are joined first, so that none still uses the tables being cleared below.
    m_engine.Queue().JoinThreads();
    m_engine.ClearVisited();
    m_engine.Queue().ClearResume();
    m_engine.Queue().Clear();
}

namespace {

MessageBoxAnswer Ask(CCrawlEngine& engine, const std::string& text, MessageBoxType type) {
    ICrawlSink* sink = engine.GetSink();
    // Without a sink there is nobody to ask, so the answer is yes and an unattended run goes on.
    return sink ? sink->MessageBox(text, type) : MessageBoxAnswer::IDYES;
}

bool IsHttpAddress(const std::string& address) {
    std::string checked = address, host, object;
    return CrackUrl(checked, host, object);
}

}  // namespace

CSitegarnerDoc::CTreeSwap::CTreeSwap(CSitegarnerDoc& doc, DocTree tree) : m_doc(doc), m_tree(tree) {
    m_doc.AssertInterfaceThread();
    m_doc.Announce(m_tree, true);
}

CSitegarnerDoc::CTreeSwap::~CTreeSwap() {
    // Being in the destructor, the second announcement also comes when the change leaves early or
    // throws.
    m_doc.Announce(m_tree, false);
}

void CSitegarnerDoc::Announce(DocTree tree, bool replacing) {
    // A copy: a listener may go away while it is told.
    std::vector<std::pair<int, TreeListener>> listeners = m_treeListeners;
    // Because the copy is walked, a listener removed during the round is still called in it, and
    // one added waits for the next.
    for (auto& [id, listener] : listeners)
        if (listener)
            listener(tree, replacing);
}

void CSitegarnerDoc::AssertInterfaceThread() const {
    // With NDEBUG defined the assertion disappears and this method checks nothing.
    assert(std::this_thread::get_id() == m_interfaceThread &&
           "the document runs on the interface thread only");
}

int CSitegarnerDoc::AddTreeListener(TreeListener listener) {
    // The counter only goes up here, so a stale id cannot remove a later listener.
    int id = m_nNextListener++;
    m_treeListeners.emplace_back(id, std::move(listener));
    return id;
}

void CSitegarnerDoc::RemoveTreeListener(int id) {
    std::erase_if(m_treeListeners, [id](const auto& entry) { return entry.first == id; });
}

void CSitegarnerDoc::ReplaceFilters(const std::function<void()>& change) {
    CTreeSwap swap(*this, DocTree::Filters);
    change();
}

bool CSitegarnerDoc::NewCrawl(const std::string& address, bool ask) {
    AssertInterfaceThread();
    // The tables and the tree are emptied without the workers' locks.
    if (m_bDownloading)
        return false;
    // Checked before anything is cleared: a mistyped address must not cost the resume list.
    if (!IsHttpAddress(address))
        return false;
    std::string current = m_root.GetUrl();
    // An empty root, like the bare "http://" of a new profile, holds nothing to clear.
    if (ask && !current.empty() && !EqualsNoCase(current, "http://") &&
        Ask(m_engine, "This will clear the current download. Are you sure?",
            MessageBoxType::MB_YESNO | MessageBoxType::MB_ICONQUESTION) == MessageBoxAnswer::IDNO)
        return false;

    // Threads that ended after the last crawl may still be returning.
    m_engine.Queue().JoinThreads();
    {
        CTreeSwap swap(*this, DocTree::Links);
        // The visited table is given pointers to links, so it is emptied before the links are
        // deleted. The swap's scope ends before the title and the reset event, by which time the
        // listeners know the new tree.
        m_engine.ClearVisited();
        m_engine.Queue().ClearResume();
        m_engine.Queue().Clear();
        m_root.DeleteAllChildren();
        m_root.Reset(address, 0);
        m_root.SetExpanded(true);
    }
    UpdateTitle();
    m_engine.Notify(CrawlEvent::CrawlReset, nullptr);
    return true;
}

bool CSitegarnerDoc::StartCrawl(const std::string& address) {
    AssertInterfaceThread();
    if (m_bDownloading)
        return false;
    // Starting the root's own address again keeps the tree and the resume list; another address
    // goes through NewCrawl without a question.
    if (!IsSameUrl(address, m_root.GetUrl()) && !NewCrawl(address, false))
        return false;
    // Set before the steps below, so that a second start during them is refused. Both failing
    // cases leave the switch and clear it again.
    m_bDownloading = true;
    OpenArchive();
    m_tCrawlStart = std::chrono::steady_clock::now();
    OpenCrawlIndex();
    switch (m_engine.Start(m_root)) {
        case CCrawlEngine::StartResult::Started:
            m_engine.Notify(CrawlEvent::CrawlStarted, nullptr);
            return true;
        case CCrawlEngine::StartResult::NothingToDo:
            LogMessage("Nothing to do! (perhaps no links matched the filter criteria?)");
            CloseCrawlIndex(true);
            break;
        case CCrawlEngine::StartResult::NoThread:
            CloseCrawlIndex(false);
            break;  // the engine said why
    }
    m_bDownloading = false;
    return false;
}

void CSitegarnerDoc::StopCrawl() {
    m_engine.Stop();
}

bool CSitegarnerDoc::CanClose() {
    if (!m_bDownloading)
        return true;
    if (Ask(m_engine,
            "Cannot close whilst a download is in progress.\n\nWould you like to end the current "
            "download?",
            MessageBoxType::MB_YESNO | MessageBoxType::MB_ICONWARNING) == MessageBoxAnswer::IDNO)
        return false;
    // This only asks for a stop. m_bDownloading stays set until the end of the crawl is handled.
    StopCrawl();
    return true;
}

void CSitegarnerDoc::UpdateTitle() {
    std::string url = MaskUrlPassword(m_root.GetUrl());
    m_strTitle = url.compare(0, 7, "http://") == 0 ? url.substr(7) : url;
    if (m_strTitle.empty())
        m_strTitle = "No URL Selected";
    if (m_engine.IsWorkingOffline())
        m_strTitle += " - [Working Offline]";
}

bool CSitegarnerDoc::SetWorkOffline(bool offline) {
    bool stored = SetWorkingOffline(offline);
    if (!stored)
        LogMessage("The work-offline choice could not be stored; it holds for this run only.",
                   true);
    // The engine switches even when storing failed; the result tells only whether the choice was
    // stored.
    m_engine.SetWorkOffline(offline);
    UpdateTitle();
    return stored;
}

void CSitegarnerDoc::OnUpdate(CrawlEvent event, CLink*) {
    if (event == CrawlEvent::CrawlEnded)
        OnCrawlEnded();
}

bool CSitegarnerDoc::OnCrawlEnded() {
    AssertInterfaceThread();
    // The crawl is over: the next entry may start one.
    m_bDownloading = false;
    RecordCrawlEnd();
    // In a batch run every site's summary is told as it ends, and the total at the end.
    const bool batch = !m_engine.GetBatch().empty();
    // Logged before the next entry is tried, while m_root still names the site that has just
    // ended.
    if (batch)
        LogMessage(
            StrFormat("%s: %s", m_root.GetUrl().c_str(), m_engine.Stats().FormatSummary().c_str()));
    // True means that the batch goes on, so the closing messages and the quit request wait for its
    // last site.
    if (StartNextBatchEntry())
        return true;
    m_engine.ResetBatch(false);
    // A crawl the time limit cut short did not complete either.
    m_bLastAborted = m_engine.IsStopping() || m_run.m_bCutShort;
    LogMessage(m_bLastAborted ? "Download aborted." : "Download complete");
    LogMessage(batch ? m_run.FormatTotal() : m_engine.Stats().FormatSummary());
    if (m_run.m_bHasChanges) {
        int changed = 0, added = 0, gone = 0;
        for (const CrawlChange& change : m_run.m_changes) {
            // Each comparison adds 0 or 1, so a change counts under its own kind only.
            changed += change.eKind == ChangeKind::Changed;
            added += change.eKind == ChangeKind::New;
            gone += change.eKind == ChangeKind::Gone;
        }
        LogMessage(StrFormat("%d changed, %d new, %d gone", changed, added, gone));
    }
    m_engine.Notify(CrawlEvent::TreeRefresh, nullptr);
    // m_bLastAborted was worked out above, before the stopping flag is cleared for the next run.
    m_engine.Settings().SetFlag(FLAG_STOPPING, false);
    EndRun();
    if (m_bQuitWhenDone)
        m_bQuitRequested = true;
    return false;
}
