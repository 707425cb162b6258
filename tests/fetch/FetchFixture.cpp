#include "fetch/FetchFixture.h"

#include <chrono>

#include "engine/CCrawlEngine.h"
#include "engine/CDownloadThread.h"
#include "engine/ICrawlSink.h"
#include "url/UrlUtil.h"
#include "support/EngineReset.h"

void FetchTest::SetUp() {
    ResetCase();
}

void FetchTest::ResetCase() {
    ResetEngineForTest(SaveDir());
    g_engine.m_settings.SetFlag(FLAG_CHECK_VERSION, false);
    g_engine.m_timeouts.m_nConnectMs = 2000;
    g_engine.m_timeouts.m_nReceiveMs = 2000;
}

void FetchTest::TearDown() {
    g_engine.m_queue.JoinThreads();
    m_pConnection.reset();
    m_pSession.reset();
    // The tables point into the trees: emptied before the trees go.
    ResetEngineForTest(SaveDir());
    m_pDoc.reset();
    m_pRoot.reset();
    m_servers.clear();
}

CFixtureServer& FetchTest::NewServer() {
    m_servers.push_back(std::make_unique<CFixtureServer>());
    return *m_servers.back();
}

CLink& FetchTest::MakeRoot(const std::string& url) {
    m_pRoot = std::make_unique<CLink>();
    EXPECT_TRUE(m_pRoot->Reset(url, 0)) << url;
    g_engine.SetCredentialOrigin(m_pRoot->GetUrl());
    g_engine.SetVisited(m_pRoot->GetUrl(), m_pRoot.get());
    return *m_pRoot;
}

bool FetchTest::Fetch(CLink& link) {
    if (!m_pSession) {
        m_pSession = std::make_unique<CInternetSession>(GetSessionAgent(), 1, false);
        m_pSession->SetTimeouts(g_engine.m_timeouts);
    }
    bool secure = IsSecureUrl(link.GetUrl());
    if (m_pConnection &&
        (m_pConnection->GetHost() != link.m_strHost || m_pConnection->GetPort() != link.m_nPort ||
         m_pConnection->IsSecure() != secure))
        m_pConnection.reset();
    if (!m_pConnection)
        m_pConnection = m_pSession->GetHttpConnection(link.m_strHost, link.m_nPort, secure);
    return link.Download(*m_pConnection);
}

bool FetchTest::Crawl(const std::string& url) {
    if (!m_pDoc)
        m_pDoc = std::make_unique<CSitegarnerDoc>();
    g_engine.SetSink(&m_sink);
    int ended = m_sink.Count(CrawlEvent::CrawlEnded);
    if (!m_pDoc->StartCrawl(url))
        return false;
    bool done = m_sink.WaitFor(CrawlEvent::CrawlEnded, ended + 1, std::chrono::seconds(60));
    if (!done)
        g_engine.Stop();
    g_engine.m_queue.JoinThreads();
    m_pDoc->m_bDownloading = false;
    g_engine.m_settings.SetFlag(FLAG_STOPPING, false);
    return done;
}

CLink* FetchTest::Visited(const std::string& url) {
    return g_engine.FindVisited(url);
}

CFixtureReply Reply(const std::string& type, std::string body) {
    CFixtureReply reply(200, std::move(body));
    reply.m_strContentType = type;
    return reply;
}

CFixtureReply Redirect(int status, const std::string& location) {
    CFixtureReply reply(status, "");
    reply.m_strContentType.clear();
    reply.Header("Location", location);
    return reply;
}

std::string BinaryBytes(std::size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

FileTime PastSecond(int daysAgo) {
    std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    return FileTimeFromUnix(now - static_cast<std::int64_t>(daysAgo) * 86400);
}
