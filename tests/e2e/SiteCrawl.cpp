#include "e2e/SiteCrawl.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "engine/CCrawlEngine.h"
#include "engine/ICrawlSink.h"
#include "engine/filters/CFilter.h"
#include "support/EngineReset.h"
#include "support/OfflineChecker.h"

CSiteCrawl::CSiteCrawl() : m_strWww(m_dir / "www") {
    std::filesystem::create_directories(m_strWww);
}

CSiteCrawl::~CSiteCrawl() {
    g_engine.Stop();
    g_engine.m_queue.JoinThreads();
    // The engine's tables point into the document's tree: emptied before the tree goes.
    ResetEngineForTest(m_dir / "after");
    m_pDoc.reset();
    m_pServer.reset();
}

bool CSiteCrawl::Serve(const std::string& serverDirectives) {
    CNginxOptions options;
    options.m_strServer = serverDirectives;
    m_pServer = std::make_unique<CNginxServer>(m_strWww, options);
    return m_pServer->IsRunning();
}

bool CSiteCrawl::Crawl(const std::string& address, const std::string& saveFolder, int threads,
                       std::chrono::seconds budget) {
    ResetEngineForTest(saveFolder);
    m_pDoc.reset();
    // Nothing may reach beyond this machine.
    g_engine.m_settings.SetFlag(FLAG_CHECK_VERSION, false);
    g_engine.m_settings.m_nThreads = threads;
    g_engine.m_timeouts.m_nConnectMs = 5000;
    g_engine.m_timeouts.m_nReceiveMs = 10000;
    InstallDefaultFilterTree(g_engine.m_filterRoot);
    m_pSink = std::make_unique<CRecordingSink>();
    g_engine.SetSink(m_pSink.get());
    m_pDoc = std::make_unique<CSitegarnerDoc>();

    bool ended = false;
    if (m_pDoc->StartCrawl(address)) {
        ended = m_pSink->WaitFor(CrawlEvent::CrawlEnded, 1, budget);
        if (!ended)
            g_engine.Stop();
        g_engine.m_queue.JoinThreads();
        m_pDoc->OnCrawlEnded();
    }
    m_strLog = TakeLog();
    return ended;
}

std::map<std::string, std::string> ReadTree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const std::string& name : COfflineChecker::ListFiles(folder))
        tree[name] = ReadFileBytes(folder + "/" + name);
    return tree;
}

std::string HashText(const std::string& bytes) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    char text[40];
    std::snprintf(text, sizeof text, "%016" PRIx64 "/%zu", hash, bytes.size());
    return text;
}
