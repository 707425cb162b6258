// The document's side of the crawl index: opened as a crawl starts, where a crawl left
// unfinished (stopped, or its program ended or was killed) is taken up; closed as it ends, with
// how it ended and what it changed.
#include "app/CSitegarnerDoc.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "engine/LinkIndex.h"
#include "index/CCrawlIndex.h"

void CSitegarnerDoc::OpenCrawlIndex() {
    m_engine.SetIndex(nullptr);
    const CrawlSettings& settings = m_engine.Settings();
    // Nothing saved, nothing to remember.
    if (!m_bIndexEnabled || !settings.TestFlag(FLAG_SAVE_LOCAL) ||
        settings.m_strSaveDirectory.empty())
        return;
    if (!m_pIndex)
        m_pIndex = std::make_unique<CCrawlIndex>();
    std::string message;
    m_pIndex->Open(settings.m_strSaveDirectory, m_root.GetUrl(), message);
    if (!message.empty())
        LogMessage(message);
    if (!m_pIndex->IsOpen())
        return;

    // A tree made anew (a new program run, a profile opened, another address) for a root whose
    // last run did not finish: its state comes from the index, its waiting links are resumed.
    const IndexRunState previous = m_pIndex->PreviousState();
    const bool fresh = m_root.GetChildCount() == 0 && m_root.GetStatus() == LinkStatus::Pending &&
                       m_engine.Queue().GetResumeCount() == 0;
    if (fresh && (previous == IndexRunState::Running || previous == IndexRunState::Stopped)) {
        std::vector<CLink*> pending;
        const std::size_t restored = RestoreCrawl(m_root, *m_pIndex, pending);
        if (restored > 0 && !pending.empty()) {
            for (CLink* link : pending)
                m_engine.Queue().AddToResume(link);
            LogMessage(
                StrFormat("The crawl index remembers %d saved objects; %d are left to fetch.",
                          static_cast<int>(restored), static_cast<int>(pending.size())),
                true);
        } else {
            // Nothing was left (or nothing saved): a refresh from the root asks what changed.
            const std::string root = m_root.GetUrl();
            m_engine.ClearVisited();
            m_engine.Queue().ClearResume();
            m_root.DeleteAllChildren();
            m_root.Reset(root, 0);
            m_root.SetExpanded(true);
            m_engine.Notify(CrawlEvent::CrawlReset, nullptr);
        }
    }
    m_pIndex->BeginRun(m_engine.FilterRoot().ToTreeText());
    m_engine.SetIndex(m_pIndex.get());
}

void CSitegarnerDoc::CloseCrawlIndex(bool finished) {
    m_engine.SetIndex(nullptr);
    if (!m_pIndex || !m_pIndex->IsOpen())
        return;
    std::vector<std::string> resume;
    for (CLink* link : m_engine.Queue().GetResume())
        resume.push_back(link->GetUrl());
    if (m_pIndex->Run() > 1) {
        m_run.m_bHasChanges = true;
        for (CrawlChange& change : m_pIndex->TakeChanges())
            m_run.m_changes.push_back(std::move(change));
    }
    m_pIndex->EndRun(finished, resume);
    m_pIndex->Close();
}
