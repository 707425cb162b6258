/*
 * Serves a temporary folder with nginx and crawls it inside the test's own process. Serve comes
 * first, since Url and Server dereference the server it creates. Crawl may then run repeatedly:
 * each call replaces the document and the sink, while the server, the index switch and the
 * configure callback carry over. ReadTree and HashText give tests contents to compare.
 */
#include "e2e/SiteCrawl.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "engine/CCrawlEngine.h"
#include "engine/ICrawlSink.h"
#include "engine/filters/CFilter.h"
#include "support/TestState.h"
#include "support/OfflineChecker.h"

CSiteCrawl::CSiteCrawl() : m_strWww(m_dir / "www") {
    std::filesystem::create_directories(m_strWww);
}

CSiteCrawl::~CSiteCrawl() {
    // The engine is stopped and its document destroyed while the server still exists.
    if (m_pDoc) {
        m_pDoc->Engine().Stop();
        m_pDoc.reset();
    }
    m_pServer.reset();
}

bool CSiteCrawl::Serve(const std::string& serverDirectives) {
    CNginxOptions options;
    options.m_strServer = serverDirectives;
    m_pServer = std::make_unique<CNginxServer>(m_strWww, options);
    // A server that did not start stays in m_pServer, so its ErrorText can still be read.
    return m_pServer->IsRunning();
}

bool CSiteCrawl::Crawl(const std::string& address, const std::string& saveFolder, int threads,
                       std::chrono::seconds budget) {
    // Each crawl in a fresh document with a fresh engine, as a new run of the program.
    m_pDoc.reset();
    ResetProcessStateForTest();
    m_pDoc = std::make_unique<CSitegarnerDoc>();
    m_pDoc->SetCrawlIndexEnabled(m_bIndex);
    CCrawlEngine& engine = m_pDoc->Engine();
    engine.Settings().m_strSaveDirectory = saveFolder;
    // Nothing may reach beyond this machine.
    engine.Settings().SetFlag(FLAG_CHECK_VERSION, false);
    engine.Settings().m_nThreads = threads;
    engine.Timeouts().m_nConnectMs = 5000;
    engine.Timeouts().m_nReceiveMs = 10000;
    InstallDefaultFilterTree(engine.FilterRoot());
    if (m_configure)
        m_configure(engine);
    // The engine gets a bare pointer; the old sink can go because the old document went first.
    m_pSink = std::make_unique<CRecordingSink>();
    engine.SetSink(m_pSink.get());

    bool ended = false;
    if (m_pDoc->StartCrawl(address)) {
        ended = m_pSink->WaitFor(CrawlEvent::CrawlEnded, 1, budget);
        if (!ended)
            engine.Stop();
        engine.Queue().JoinThreads();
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
    // 16 hash digits, a slash, at most 20 digits of a 64-bit size and the terminator take 38 of
    // the 40 bytes.
    std::snprintf(text, sizeof text, "%016" PRIx64 "/%zu", hash, bytes.size());
    return text;
}
