/*
 * Builds a document with its engine for a test, hands out fixture servers and root links, and runs
 * either one download on the calling thread or a whole crawl that it waits for. ResetCase and
 * TearDown both take the state apart in order: download threads are joined first, then connection,
 * session, root link and document go. Connection and session are made by the first Fetch and kept
 * for later ones. The free functions at the end make canned replies, repeatable bytes and file
 * times.
 */
#include "fetch/FetchFixture.h"

#include <chrono>

#include "engine/CCrawlEngine.h"
#include "engine/CDownloadThread.h"
#include "engine/ICrawlSink.h"
#include "url/UrlUtil.h"
#include "support/TestState.h"

void FetchTest::SetUp() {
    ResetCase();
}

void FetchTest::ResetCase() {
    // The first call, from SetUp, finds no document yet. Later calls wait for the old engine's
    // threads before anything those threads use is destroyed.
    if (m_pDoc)
        Engine().Queue().JoinThreads();
    m_pConnection.reset();
    m_pSession.reset();
    // The tables point into the trees: a root of the old engine goes before it.
    m_pRoot.reset();
    m_pDoc = std::make_unique<CSitegarnerDoc>();
    ResetProcessStateForTest();
    CCrawlEngine& engine = Engine();
    engine.Settings().m_strSaveDirectory = SaveDir();
    engine.Settings().SetFlag(FLAG_CHECK_VERSION, false);
    engine.BuildRequestHeaders();
    engine.Timeouts().m_nConnectMs = 2000;
    engine.Timeouts().m_nReceiveMs = 2000;
    engine.SetSink(&m_sink);
}

void FetchTest::TearDown() {
    Engine().Queue().JoinThreads();
    // The engine holds a plain pointer to the sink, so it is taken back once no thread can report
    // any more.
    Engine().SetSink(nullptr);
    m_pConnection.reset();
    m_pSession.reset();
    // The visited table holds raw pointers into the root's tree (MakeRoot enters m_pRoot.get()),
    // so it is emptied while those links still exist.
    Engine().ClearVisited();
    m_pRoot.reset();
    m_pDoc.reset();
    m_servers.clear();
}

CFixtureServer& FetchTest::NewServer() {
    // Held by pointer, so the reference returned stays valid when the vector grows.
    m_servers.push_back(std::make_unique<CFixtureServer>());
    return *m_servers.back();
}

CLink& FetchTest::MakeRoot(const std::string& url) {
    if (m_pRoot)
        Engine().ClearVisited();
    m_pRoot = std::make_unique<CLink>(Engine());
    EXPECT_TRUE(m_pRoot->Reset(url, 0)) << url;
    Engine().SetCredentialOrigin(m_pRoot->GetUrl());
    Engine().SetVisited(m_pRoot->GetUrl(), m_pRoot.get());
    return *m_pRoot;
}

bool FetchTest::Fetch(CLink& link) {
    // The time-outs are handed over here, when the session is made, so a test that wants others
    // sets them before its first Fetch.
    if (!m_pSession) {
        m_pSession = std::make_unique<CInternetSession>(GetSessionAgent(), false);
        m_pSession->SetTimeouts(Engine().Timeouts());
    }
    bool secure = IsSecureUrl(link.GetUrl());
    if (m_pConnection &&
        (m_pConnection->GetHost() != link.GetHost() || m_pConnection->GetPort() != link.GetPort() ||
         m_pConnection->IsSecure() != secure))
        m_pConnection.reset();
    if (!m_pConnection)
        m_pConnection = m_pSession->GetHttpConnection(link.GetHost(), link.GetPort(), secure);
    return link.Download(*m_pConnection);
}

bool FetchTest::Crawl(const std::string& url) {
    // Counted before the start, so the end of an earlier crawl in the same document is not taken
    // for this one's: a second crawl waits for event number two.
    int ended = m_sink.Count(CrawlEvent::CrawlEnded);
    if (!m_pDoc->StartCrawl(url))
        return false;
    bool done = m_sink.WaitFor(CrawlEvent::CrawlEnded, ended + 1, std::chrono::seconds(60));
    if (!done)
        Engine().Stop();
    // Joined whether or not the crawl ended in time. After this the caller can read links and
    // statistics without a download thread changing them, and OnCrawlEnded runs on the test's
    // thread.
    Engine().Queue().JoinThreads();
    if (done)
        m_pDoc->OnCrawlEnded();
    return done;
}

CLink* FetchTest::Visited(const std::string& url) {
    return Engine().FindVisited(url);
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
    // Unsigned arithmetic wraps, so a seed gives the same bytes on each run. Bits 16 to 23 are
    // taken because the low bits of such a generator repeat after a short period.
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
    // PastSecond(4), for example, lies 4 * 86400 = 345600 seconds back.
    return FileTimeFromUnix(now - static_cast<std::int64_t>(daysAgo) * 86400);
}

FileTime TimeOf(const std::string& path) {
    FileTime ft = 0;
    GetLocalFileTime(path, ft);
    return ft;
}
