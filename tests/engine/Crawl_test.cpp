// Whole crawls against the loopback fixture server: the life of a crawl, its threads, its stop
// and resume, its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/CSitegarnerDoc.h"
#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "support/TestState.h"
#include "support/TestPages.h"
#include "support/FixtureServer.h"
#include "support/RawServer.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"
#include "support/HostFolder.h"

using namespace std::chrono_literals;

namespace {

// Refuses the addresses that hold a word.
class CWordRefused : public CNoFilter {
public:
    explicit CWordRefused(std::string word) : m_strWord(std::move(word)) {}
    std::string GetReason() const override { return "names " + m_strWord; }
    // True lets the link through. The search is case-sensitive and covers the whole address, host
    // included.
    bool Test(CLink& link) override { return link.GetUrl().find(m_strWord) == std::string::npos; }

private:
    std::string m_strWord;
};

// Each test gets a fresh folder, server, sink and document. Members are destroyed in reverse
// order, so the document and its engine go first, while the sink, server and folder they were
// given still exist.
class CrawlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessStateForTest();
        m_engine.Settings().m_strSaveDirectory = m_dir.Path();
        m_engine.SetSink(&m_sink);
        // Two seconds keep a stuck connection from holding up the run; tests that need a shorter
        // or longer receive time-out set it after this.
        m_engine.Timeouts().m_nConnectMs = 2000;
        m_engine.Timeouts().m_nReceiveMs = 2000;
    }
    void TearDown() override {
        // A test that fails on an ASSERT can leave workers running. They are told to stop and
        // joined before the sink is taken away, because until then they may still report events to
        // it.
        m_engine.Stop();
        m_engine.Queue().JoinThreads();
        m_engine.SetSink(nullptr);
    }

    // Starts a crawl of path and runs it to its end as the interface thread would: waits for
    // the n-th CrawlEnded, then lets the document finish.
    bool Crawl(const std::string& path, int endedCount = 1) {
        // When nothing was started, no CrawlEnded will come, so waiting for one would just use up
        // the time limit.
        if (!m_doc.StartCrawl(m_server.Url(path)))
            return false;
        return Finish(endedCount);
    }
    bool Finish(int endedCount) {
        // The sink counts events over the whole test, so the second crawl of a test must wait for
        // count 2; with 1 it would return at once on the first crawl's event. The threads are
        // joined before OnCrawlEnded so that no worker is still at work while the document
        // finishes.
        bool ended = m_sink.WaitFor(CrawlEvent::CrawlEnded, endedCount, 60s);
        m_engine.Queue().JoinThreads();
        if (ended)
            m_doc.OnCrawlEnded();
        return ended;
    }
    // A root page linking to count pages p0.html, p1.html, ..., each answered after delayMs.
    std::vector<std::string> ServeSlowPages(int count, unsigned delayMs) {
        std::vector<std::string> hrefs;
        for (int i = 0; i < count; ++i)
            hrefs.push_back("p" + std::to_string(i) + ".html");
        m_server.SetReply("/", CFixtureReply(200, LinksPage(hrefs)));
        // Only the pages below the root are slow. The root is answered at once, so its links are
        // soon queued and a test can act while one of them is in hand.
        CFixtureReply slow(200, "<html>slow</html>");
        slow.m_nHeadDelayMs = delayMs;
        for (const std::string& href : hrefs)
            m_server.SetReply("/" + href, slow);
        return hrefs;
    }
    std::vector<std::string> RequestedPaths() {
        // Keeps the order of arrival at the server, which lets a test check the order of fetching.
        // The robots.txt request is left out because it is not a link of the tree.
        std::vector<std::string> paths;
        for (const CFixtureRequest& r : m_server.Requests())
            if (r.m_strPath != "/robots.txt")
                paths.push_back(r.m_strPath);
        return paths;
    }
    std::set<std::string> ResumeUrls() {
        // A set drops order and duplicates, so callers compare which links wait, not how they are
        // ordered.
        std::set<std::string> urls;
        for (CLink* link : m_engine.Queue().GetResume())
            urls.insert(link->GetUrl());
        return urls;
    }

    CTempDir m_dir;
    CFixtureServer m_server;
    CRecordingSink m_sink;
    CSitegarnerDoc m_doc;
    // Bound to the document's own engine, so it has to be declared after m_doc, which must already
    // be constructed at this point.
    CCrawlEngine& m_engine = m_doc.Engine();
};

TEST_F(CrawlTest, FetchesThePageAndItsLinksAndEndsOnce) {
    m_server.SetReply("/", CFixtureReply(200, LinksPage({"a.html", "b.html", "sub/c.html"})));
    // Every subpage links back to the root, which makes three cycles. The root must be recognised
    // each time, or it would be requested again and the completed count would not be 4, the root
    // and three pages.
    for (const char* p : {"/a.html", "/b.html", "/sub/c.html"})
        m_server.SetReply(p, CFixtureReply(200, LinksPage({"/"})));
    m_engine.Settings().m_nThreads = 2;

    ASSERT_TRUE(Crawl("/"));
    EXPECT_EQ(m_sink.Count(CrawlEvent::CrawlEnded), 1);
    EXPECT_EQ(m_sink.Count(CrawlEvent::CrawlStarted), 1);
    EXPECT_EQ(m_engine.Stats().Get().m_nCompleted, 4);
    EXPECT_EQ(m_server.RequestCount("/"), 1u) << "a page met again is not fetched again";
    EXPECT_EQ(m_doc.Root().GetChildCount(), 3);
    for (int i = 0; i < m_doc.Root().GetChildCount(); ++i)
        EXPECT_EQ(static_cast<CLink*>(m_doc.Root().GetChild(i))->GetStatus(), LinkStatus::Complete);
    std::string log = TakeLog();
    EXPECT_NE(log.find("Starting download at " + m_server.Url("/") + "..."), std::string::npos);
    EXPECT_NE(log.find("Download complete"), std::string::npos) << log;
    EXPECT_NE(log.find("4 links processed, 0 binary, 4 html. 0 failed"), std::string::npos) << log;
    EXPECT_FALSE(m_doc.IsDownloading());
    EXPECT_EQ(m_doc.Root().GetPending(), 0) << "nothing left waiting for an answer";
    EXPECT_EQ(m_doc.Root().GetText(), "t") << "the title, with no pending count";
}

TEST_F(CrawlTest, ARootTypedWithAFragmentIsTheSamePageAsWithout) {
    m_server.SetReply("/", CFixtureReply(200, LinksPage({"a.html"})));
    m_server.SetReply("/a.html", CFixtureReply(200, LinksPage({"/", "/#other"})));
    // The fragment never reaches the server and must not be part of the identity of a page:
    // "/#top" as typed, and "/" and "/#other" as found in a.html, all have to lead to the one root
    // link. Its local file is named default.html because the path has no file name of its own.
    ASSERT_TRUE(Crawl("/#top"));
    EXPECT_EQ(m_server.RequestCount("/"), 1u) << "links back to the root find the root";
    EXPECT_EQ(m_engine.FindVisited(m_server.Url("/")), &m_doc.Root());
    EXPECT_EQ(m_doc.Root().GetLocalPath(),
              m_dir.Path() + "/" + HostFolderOf(m_server.Url("")) + "/default.html");
    EXPECT_TRUE(FileExists(m_dir.Path() + "/" + HostFolderOf(m_server.Url("")) + "/default.html"));
}

TEST_F(CrawlTest, NeverRunsMoreThreadsThanAllowed) {
    std::atomic<int> inFlight{0}, most{0};
    std::vector<std::string> hrefs;
    for (int i = 0; i < 9; ++i)
        hrefs.push_back("p" + std::to_string(i) + ".html");
    m_server.SetCatchAll([&](const CFixtureRequest& request) {
        int now = ++inFlight;
        int seen = most.load();
        // Raises the maximum without a lock. A failed exchange reloads seen with the current
        // maximum, so the loop ends when this handler has stored its value or another has stored
        // one at least as high. If now is 2 and another thread has just stored 3, seen becomes 3
        // and nothing is written.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Holding each request for a while makes requests overlap; answered at once, they could
        // pass one by one and the maximum would say nothing about the number of threads.
        std::this_thread::sleep_for(150ms);
        // Lowered before the reply is returned. Otherwise a client could receive the answer and
        // send its next request while the old one still counted, which would show more requests in
        // flight than there are threads.
        --inFlight;
        if (request.m_strPath == "/")
            return CFixtureReply(200, LinksPage(hrefs));
        return CFixtureReply(200, "<html>leaf</html>");
    });
    m_engine.Settings().m_nThreads = 3;

    ASSERT_TRUE(m_doc.StartCrawl(m_server.Url("/")));
    // One waiting link starts one thread; more start only as Add finds more work.
    EXPECT_EQ(m_engine.Queue().GetRunningCount(), 1);
    ASSERT_TRUE(Finish(1));
    EXPECT_LE(most.load(), 3);
    EXPECT_GE(most.load(), 2) << "the pool did grow beyond the first thread";
    EXPECT_EQ(m_engine.Stats().Get().m_nCompleted, 10);
    EXPECT_EQ(m_sink.Count(CrawlEvent::CrawlEnded), 1);
}

TEST_F(CrawlTest, AddStartsThreadsUpToTheMaximumOnly) {
    CFixtureReply slow(200, "<html></html>");
    // Keeps the first two threads busy while the remaining links are added, so the running count
    // can't drop between the Add calls and the checks.
    slow.m_nHeadDelayMs = 400;
    m_server.SetCatchAll([&](const CFixtureRequest&) { return slow; });
    m_engine.Settings().m_nThreads = 2;
    // The links go straight to the queue here, without StartCrawl, so the queue is given its limit
    // directly.
    m_engine.Queue().SetMax(2);

    CLink root(m_engine);
    ASSERT_TRUE(root.Reset(m_server.Url("/"), 0));
    std::string ref;
    std::vector<CLink*> links;
    for (int i = 0; i < 4; ++i)
        links.push_back(root.AddChildLink("l" + std::to_string(i), ref));
    // The first Add starts one thread and the second another; the third finds two running and just
    // leaves its link waiting.
    for (int i = 0; i < 3; ++i)
        m_engine.Queue().Add(links[static_cast<std::size_t>(i)]);
    EXPECT_EQ(m_engine.Queue().GetRunningCount(), 2);
    m_engine.Queue().Add(links[3]);
    EXPECT_EQ(m_engine.Queue().GetRunningCount(), 2) << "a fourth link while two run starts none";
    ASSERT_TRUE(m_sink.WaitFor(CrawlEvent::CrawlEnded, 1, 30s));
    m_engine.Queue().JoinThreads();
    EXPECT_EQ(m_sink.Count(CrawlEvent::CrawlEnded), 1);
    for (CLink* link : links)
        EXPECT_EQ(link->GetStatus(), LinkStatus::Complete) << link->GetUrl();
    // The links hang below a local root, while the engine belongs to the fixture and lives longer.
    // Its table of visited links must be emptied before the root is destroyed, or it would hold
    // pointers to dead links.
    m_engine.ClearVisited();
}

TEST_F(CrawlTest, StopMovesWaitingLinksToResumeAndGoResumesThem) {
    std::vector<std::string> hrefs = ServeSlowPages(6, 300);
    m_engine.Settings().m_nThreads = 1;

    ASSERT_TRUE(m_doc.StartCrawl(m_server.Url("/")));
    // Waits up to about 2 s (200 times 10 ms) for p0.html to reach the server. Its answer is held
    // back for 300 ms, so the stop falls while this link is in hand and the other five are still
    // waiting.
    for (int i = 0; i < 200 && m_server.RequestCount("/p0.html") == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(m_server.RequestCount("/p0.html"), 1u);
    m_doc.StopCrawl();
    ASSERT_TRUE(Finish(1));

    // The link in hand may finish (files in progress may finish by default); the rest waits.
    std::set<std::string> expected;
    for (int i = 1; i < 6; ++i)
        expected.insert(m_server.Url("/p" + std::to_string(i) + ".html"));
    EXPECT_EQ(ResumeUrls(), expected);
    EXPECT_EQ(m_engine.GetQueueText(), "5 to resume");
    std::string log = TakeLog();
    EXPECT_NE(log.find("Download aborted."), std::string::npos) << log;

    // Starting at the same address again takes up the waiting links instead of the root. Over both
    // runs each page is requested once: p0.html in the first, p1.html to p5.html in the second.
    ASSERT_TRUE(Crawl("/", 2));
    EXPECT_NE(TakeLog().find("Resuming download."), std::string::npos);
    for (const std::string& href : hrefs)
        EXPECT_EQ(m_server.RequestCount("/" + href), 1u) << href;
    EXPECT_TRUE(m_engine.Queue().GetResume().empty());
    EXPECT_EQ(m_server.RequestCount("/"), 1u);
}

TEST_F(CrawlTest, ALinkAnsweredTwiceLeavesItsParentCountingTheOthers) {
    // The pending count of a page says how many links below it still wait for an answer: a
    // link whose body broke off twice was answered, but only once leaves the count; a link
    // answered with an error status and one the filters refused wait for nothing either.
    m_server.SetReply(
        "/", CFixtureReply(200, LinksPage({"broken.bin", "missing.html",
                                           "http://127.0.0.2:9/elsewhere.html", "waits.html"})));
    // The connection drops after 1000 of 20000 bytes: the head has arrived, so the link counts as
    // answered, yet the download fails and the link goes to the resume list.
    CFixtureReply broken(200, std::string(20000, 'b'));
    broken.m_strContentType = "application/octet-stream";
    broken.m_nDropAfter = 1000;
    m_server.SetReply("/broken.bin", broken);
    m_server.SetReply("/missing.html", CFixtureReply(404, "no"));
    m_server.SetReply("/waits.html", CFixtureReply(200, "<html>w</html>"));
    // The filter is handed over to the filter tree like any other node. It refuses the second
    // address, which is therefore not contacted, but the link stays in the page's tree and is one
    // of its four children.
    m_engine.FilterRoot().AddChildSorted(new CWordRefused("elsewhere"));

    ASSERT_TRUE(Crawl("/"));
    ASSERT_EQ(m_doc.Root().GetChildCount(), 4);
    EXPECT_EQ(m_doc.Root().GetPending(), 0) << "every link was answered or refused";
    EXPECT_EQ(m_doc.Root().GetText(), "t");
    ASSERT_TRUE(Crawl("/", 2));  // resumes the failed ones
    // One request per crawl: a body that breaks off is not tried again within the same crawl. If
    // the second answer were counted too, the pending number would fall from 0 to -1 and no longer
    // be 0.
    ASSERT_EQ(m_server.RequestCount("/broken.bin"), 2u);
    EXPECT_EQ(m_doc.Root().GetPending(), 0) << "an answer leaves the count once";
    EXPECT_EQ(m_doc.Root().GetText(), "t");
}

TEST_F(CrawlTest, GoAgainAfterACompleteCrawlHasNothingToDo) {
    m_server.SetReply("/", CFixtureReply(200, "<html>only</html>"));
    ASSERT_TRUE(Crawl("/"));
    // Empties the log of the first crawl, so the message looked for below can only come from the
    // second start.
    TakeLog();
    EXPECT_FALSE(m_doc.StartCrawl(m_server.Url("/")));
    EXPECT_NE(TakeLog().find("Nothing to do! (perhaps no links matched the filter criteria?)"),
              std::string::npos);
    EXPECT_FALSE(m_doc.IsDownloading());
    EXPECT_EQ(m_server.RequestCount("/"), 1u);
}

TEST_F(CrawlTest, AServerThatCannotBeReachedStopsTheCrawl) {
    // Children are queued in the order of their texts (host and path, no port): the dead
    // address sorts first, so it is fetched first.
    m_server.SetReply("/", CFixtureReply(200, LinksPage({"http://127.0.0.1:1/0dead.html", "a.html",
                                                         "b.html", "c.html"})));
    for (const char* p : {"/a.html", "/b.html", "/c.html"})
        m_server.SetReply(p, CFixtureReply(200, "<html></html>"));
    // With one thread the links are taken strictly in queue order. The dead address fails before
    // any other link is started, which is why all three pages can be expected in the resume list
    // with no request for a.html.
    m_engine.Settings().m_nThreads = 1;

    ASSERT_TRUE(Crawl("/"));
    std::string log = TakeLog();
    EXPECT_NE(log.find("Error downloading http://127.0.0.1:1/0dead.html - "), std::string::npos)
        << log;
    EXPECT_NE(log.find("Download aborted."), std::string::npos) << log;
    EXPECT_EQ(log.find("Time limit exceeded."), std::string::npos) << "no time limit ran out";
    std::set<std::string> expected = {"http://127.0.0.1:1/0dead.html", m_server.Url("/a.html"),
                                      m_server.Url("/b.html"), m_server.Url("/c.html")};
    EXPECT_EQ(ResumeUrls(), expected) << "the failed link and every waiting one";
    EXPECT_EQ(m_server.RequestCount("/a.html"), 0u);
    EXPECT_FALSE(m_engine.IsStopping()) << "the finishing step clears the stop bit";
}

TEST_F(CrawlTest, AnUnreachableRootEndsTheCrawlAndStaysToResume) {
    CFixtureServer::CatchAll none;
    // Relies on nothing listening on port 1 of the loopback address, so the connection fails
    // before any answer.
    ASSERT_TRUE(m_doc.StartCrawl("http://127.0.0.1:1/"));
    ASSERT_TRUE(Finish(1));
    EXPECT_EQ(m_doc.Root().GetStatus(), LinkStatus::Failed);
    std::vector<CLink*> resume = m_engine.Queue().GetResume();
    ASSERT_EQ(resume.size(), 1u);
    EXPECT_EQ(resume[0], &m_doc.Root());
    std::string log = TakeLog();
    EXPECT_NE(log.find("Error downloading http://127.0.0.1:1/ - "), std::string::npos) << log;
    EXPECT_TRUE(m_doc.WasLastAborted());

    // The failed root is itself the link to resume, so this start succeeds where a start after a
    // complete crawl would find nothing to do. It fails in the same way and gives the second
    // CrawlEnded.
    ASSERT_TRUE(m_doc.StartCrawl("http://127.0.0.1:1/"));
    EXPECT_NE(TakeLog().find("Resuming download."), std::string::npos);
    ASSERT_TRUE(Finish(2));
}

TEST_F(CrawlTest, TheTimeLimitStopsTheCrawl) {
    std::vector<std::string> hrefs = ServeSlowPages(8, 400);
    m_engine.Settings().m_nThreads = 1;
    // Eight pages at 400 ms each need at least 3.2 s on one thread, so a limit of 1 s runs out
    // after about three of them.
    m_engine.Settings().m_nMaxTotalTime = 1;
    m_engine.Settings().SetFlag(FLAG_MAX_TIME, true);

    ASSERT_TRUE(Crawl("/"));
    std::string log = TakeLog();
    EXPECT_NE(log.find("Time limit exceeded."), std::string::npos) << log;
    std::size_t fetched = 0;
    for (const std::string& href : hrefs)
        fetched += m_server.RequestCount("/" + href);
    EXPECT_LT(fetched, hrefs.size());
    // The page in hand when the limit strikes must be neither lost nor listed twice: with 3 pages
    // fetched, 5 must wait, 8 in all. The root is in neither number.
    EXPECT_EQ(fetched + m_engine.Queue().GetResume().size(), hrefs.size())
        << "what was not fetched waits in the resume list";
}

TEST_F(CrawlTest, EmbeddedObjectsJumpTheQueue) {
    // By its text z.gif would sort behind the three pages, so its place right after the root can
    // only come from being embedded.
    m_server.SetReply("/", CFixtureReply(200, LinksPage({"a1.html", "a2.html", "a3.html"},
                                                        "<img src=\"z.gif\">")));
    m_server.SetCatchAll(
        [](const CFixtureRequest&) { return CFixtureReply(200, "<html></html>"); });
    m_engine.Settings().m_nThreads = 1;
    ASSERT_TRUE(Crawl("/"));
    std::vector<std::string> order = RequestedPaths();
    // Guards the indexing below; five requests are the root, the image and three pages.
    ASSERT_GE(order.size(), 5u);
    EXPECT_EQ(order[0], "/");
    EXPECT_EQ(order[1], "/z.gif") << "the embedded image is fetched before the page links";
    EXPECT_EQ(order[2], "/a1.html");
}

TEST_F(CrawlTest, OneThreadWaitsBetweenObjectsAndCountsDown) {
    m_server.SetReply("/", CFixtureReply(200, LinksPage({"a.html"})));
    m_server.SetReply("/a.html", CFixtureReply(200, "<html></html>"));
    m_engine.Settings().m_nThreads = 1;
    m_engine.Settings().m_nObjectDelay = 2;

    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_doc.StartCrawl(m_server.Url("/")));
    std::set<std::string> statuses;
    // Polls every 20 ms, far more often than the countdown changes, so each text it shows is
    // caught. The 30 s bound ends the loop if the crawl never does. The set keeps one copy of each
    // line, however often it was seen.
    while (m_sink.Count(CrawlEvent::CrawlEnded) == 0 &&
           std::chrono::steady_clock::now() - start < 30s) {
        std::vector<std::string> lines;
        if (CollectThreadStatus(lines))
            for (const std::string& line : lines)
                statuses.insert(line);
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(Finish(1));
    // A delay of 2 s is shown as 1 and then 0 seconds remaining, since the number gives the whole
    // seconds still left once the wait has begun.
    EXPECT_TRUE(statuses.count("1: Waiting between objects (1s remaining)..."));
    EXPECT_TRUE(statuses.count("1: Waiting between objects (0s remaining)..."));
    EXPECT_FALSE(statuses.count("1: Waiting between objects (2s remaining)..."))
        << "the count starts below the whole delay";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2s)
        << "the second object waited for the first's delay";
}

TEST_F(CrawlTest, StopEndsTheWaitBetweenObjectsAtOnce) {
    m_server.SetReply("/", CFixtureReply(200, LinksPage({"a.html"})));
    m_server.SetReply("/a.html", CFixtureReply(200, "<html></html>"));
    m_engine.Settings().m_nThreads = 1;
    m_engine.Settings().m_nObjectDelay = 20;

    ASSERT_TRUE(m_doc.StartCrawl(m_server.Url("/")));
    bool waiting = false;
    // The stop must fall inside the wait, so the worker's status line is polled for up to about 5
    // s until it says so. With a single thread its line is the first one.
    for (int i = 0; i < 500 && !waiting; ++i) {
        std::vector<std::string> lines;
        if (CollectThreadStatus(lines) && !lines.empty())
            waiting = lines[0].find("Waiting between objects") != std::string::npos;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(waiting);
    auto stopped = std::chrono::steady_clock::now();
    m_doc.StopCrawl();
    ASSERT_TRUE(m_sink.WaitFor(CrawlEvent::CrawlEnded, 1, 5s)) << "the 20 s wait was not cut short";
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s);
    ASSERT_TRUE(Finish(1));
}

TEST_F(CrawlTest, ASecondStopEndsTransfersThatWouldNeverFinish) {
    // A stream (a radio station, an event feed) has no end: letting files in progress finish,
    // as the settings do by default, would keep the crawl running, and filling the disk, for
    // as long as the server sends.
    const std::size_t pieces = 2000, pieceSize = 1024;
    // Without a Content-Length the body ends only when the connection closes, so the engine cannot
    // know how much is still to come.
    CRawReply stream("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
    for (std::size_t i = 0; i < pieces; ++i)
        stream.Then(std::string(pieceSize, 'x'), 20);
    // The raw server gives its replies in order: the first answers the request for robots.txt, the
    // second the stream.
    CRawServer raw({CRawReply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"), stream});
    // The test means something only with this setting on: the first stop then lets the transfer go
    // on, and it takes the second to end it.
    ASSERT_TRUE(m_engine.Settings().TestFlag(FLAG_FINISH_FILES));

    ASSERT_TRUE(m_doc.StartCrawl(raw.Url("/stream")));
    CLink& root = m_doc.Root();
    // Waits for body bytes, so that the stops hit a transfer under way and not the connection or
    // the answer head.
    for (int i = 0; i < 500 && root.GetBytesRead() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GT(root.GetBytesRead(), 0u);
    m_doc.StopCrawl();
    m_doc.StopCrawl();
    ASSERT_TRUE(m_sink.WaitFor(CrawlEvent::CrawlEnded, 1, 20s)) << "the stream held the crawl";
    ASSERT_TRUE(Finish(1));
    EXPECT_EQ(root.GetStatus(), LinkStatus::Failed);
    // The whole stream is 2000 times 1024, or 2048000 bytes. Fewer read means the transfer was cut
    // and did not run to its end.
    EXPECT_LT(root.GetBytesRead(), pieces * pieceSize);
    EXPECT_EQ(ResumeUrls(), std::set<std::string>{raw.Url("/stream")});
}

TEST_F(CrawlTest, ASecondStopEndsWaitsOnASilentServerAtOnce) {
    // Only the stop can end these waits in time: the receive time-out is far away, and each
    // time-out before the answer would be retried.
    m_engine.Timeouts().m_nReceiveMs = 30000;
    const CRawReply noRobots("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    const CRawReply good(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n<html></html>");
    struct Case {
        const char* name;
        CRawReply silent;
    };
    // The two places where a worker can sit in a receive. The first server sends nothing at all;
    // the second promises 5000 bytes and falls silent after the 6 of "<html>".
    const Case cases[] = {
        {"before the answer head", CRawReply("", CRawReply::Hang)},
        {"inside the body",
         CRawReply(
             "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5000\r\n\r\n<html>",
             CRawReply::Hang)},
    };
    // Sink and document are shared by the cases, so endings add up: the first case expects counts
    // 1 and 2, for the stopped and the resumed crawl, the second case 3 and 4.
    int ended = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRawServer raw({noRobots, c.silent});
        ASSERT_TRUE(m_doc.StartCrawl(raw.Url("/silent.html")));
        // The second request is the page itself, after robots.txt. Only when it has arrived can
        // the worker be waiting on the silent reply.
        for (int i = 0; i < 500 && raw.Requests().size() < 2; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(raw.Requests().size(), 2u);
        std::this_thread::sleep_for(100ms);  // well inside the wait
        auto stopped = std::chrono::steady_clock::now();
        m_doc.StopCrawl();
        m_doc.StopCrawl();
        ASSERT_TRUE(m_sink.WaitFor(CrawlEvent::CrawlEnded, ended + 1, 10s))
            << "the wait held the crawl";
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 10s);
        ASSERT_TRUE(Finish(++ended));
        EXPECT_EQ(m_doc.Root().GetStatus(), LinkStatus::Failed);
        EXPECT_EQ(ResumeUrls(), std::set<std::string>{raw.Url("/silent.html")});
        EXPECT_EQ(raw.Requests().size(), 2u) << "no retry after the stop";

        // The next Go resumes it.
        raw.SetReplies({good});
        ASSERT_TRUE(m_doc.StartCrawl(raw.Url("/silent.html")));
        ASSERT_TRUE(Finish(++ended));
        EXPECT_EQ(m_doc.Root().GetStatus(), LinkStatus::Complete);
        EXPECT_TRUE(m_engine.Queue().GetResume().empty());
        // Clears the finished tree, so the next case, with a server of its own, begins a new crawl
        // and doesn't build on this one.
        m_doc.NewCrawl("http://127.0.0.1:1/", false);
    }
}

TEST_F(CrawlTest, TheUserMayExcludeAndRefilterWhileTheTreeGrows) {
    // The Exclude and filter commands walk a subtree on the interface thread while workers add
    // children to its pages.
    std::vector<std::string> hrefs;
    for (int i = 0; i < 400; ++i)
        hrefs.push_back("p" + std::to_string(i) + ".html");
    m_server.SetReply("/", CFixtureReply(200, LinksPage(hrefs)));
    m_server.SetCatchAll(
        [](const CFixtureRequest&) { return CFixtureReply(200, "<html></html>"); });
    m_engine.Settings().m_nThreads = 4;

    ASSERT_TRUE(m_doc.StartCrawl(m_server.Url("/")));
    // A user's commands come with pauses between them: back to back, they would hold the link
    // lock nearly all the time and starve the workers. The waits bound the loop; the crawl
    // itself is bounded by Finish.
    int commands = 0;
    // The wait of 10 ms is both the pause between commands and the test for the end of the crawl:
    // it returns true as soon as the event is there.
    for (; commands < 500 && !m_sink.WaitFor(CrawlEvent::CrawlEnded, 1, 10ms); ++commands) {
        m_doc.Root().SetIncluded(true);
        m_doc.Root().RefilterTree();
    }
    EXPECT_GT(commands, 0) << "the tree was walked while the crawl ran";
    ASSERT_TRUE(Finish(1));
    // The root and 400 pages. Walking the tree while it grew must not have dropped a link or
    // caused one to be completed twice.
    EXPECT_EQ(m_engine.Stats().Get().m_nCompleted, 401);
}

TEST_F(CrawlTest, TwoThreadsDoNotWaitBetweenObjects) {
    m_server.SetReply("/", CFixtureReply(200, LinksPage({"a.html", "b.html"})));
    m_server.SetCatchAll(
        [](const CFixtureRequest&) { return CFixtureReply(200, "<html></html>"); });
    m_engine.Settings().m_nThreads = 2;
    // A single wait of 20 s would already break the 15 s bound below, so passing shows that the
    // delay applies to a crawl with one thread and not to this one.
    m_engine.Settings().m_nObjectDelay = 20;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Crawl("/"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    EXPECT_EQ(m_engine.Stats().Get().m_nCompleted, 3);
}

TEST_F(CrawlTest, AStallingLinkIsRetriedThenFailsWithoutHanging) {
    m_server.SetReply("/", CFixtureReply(200, LinksPage({"stall.html"})));
    CFixtureReply stall(200, "<html></html>");
    // The head comes after 5 s while the client gives up after 300 ms, so every try times out and
    // the five tries together take about 1.5 s.
    stall.m_nHeadDelayMs = 5000;
    m_server.SetReply("/stall.html", stall);
    m_engine.Timeouts().m_nReceiveMs = 300;
    m_engine.Settings().m_nThreads = 1;

    ASSERT_TRUE(Crawl("/"));
    CLink* stalled = m_engine.FindVisited(m_server.Url("/stall.html"));
    ASSERT_NE(stalled, nullptr);
    EXPECT_EQ(stalled->GetStatus(), LinkStatus::Failed);
    EXPECT_EQ(m_server.RequestCount("/stall.html"), 5u) << "the first try and four retries";
    std::string log = TakeLog();
    // The number is what remains after the try that has just failed: 4 after the first of the five
    // requests, 0 after the last.
    EXPECT_NE(log.find("Retrying /stall.html - Timed out (4 attempts remaining)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Retrying /stall.html - Timed out (0 attempts remaining)"),
              std::string::npos);
    EXPECT_NE(log.find("1 failed"), std::string::npos);
}

TEST_F(CrawlTest, ADroppedConnectionFailsOnlyThatLink) {
    m_server.SetReply("/", CFixtureReply(200, LinksPage({"drop.bin", "ok.html"})));
    CFixtureReply drop(200, std::string(50000, 'x'));
    drop.m_strContentType = "application/octet-stream";
    drop.m_nDropAfter = 10000;
    m_server.SetReply("/drop.bin", drop);
    m_server.SetReply("/ok.html", CFixtureReply(200, "<html></html>"));
    // With one thread drop.bin, which sorts before ok.html, is fetched first. The second page
    // completing therefore shows that the crawl went on after the broken transfer, unlike after a
    // server that cannot be reached.
    m_engine.Settings().m_nThreads = 1;

    ASSERT_TRUE(Crawl("/"));
    EXPECT_EQ(m_engine.FindVisited(m_server.Url("/drop.bin"))->GetStatus(), LinkStatus::Failed);
    EXPECT_EQ(m_engine.FindVisited(m_server.Url("/ok.html"))->GetStatus(), LinkStatus::Complete);
    EXPECT_FALSE(m_doc.WasLastAborted());
}

TEST_F(CrawlTest, AnAddressThatIsNotHttpStartsNothing) {
    // The scheme is refused before the document is reset or a thread started, so a tree from an
    // earlier crawl would survive a mistyped address.
    EXPECT_FALSE(m_doc.StartCrawl("ftp://127.0.0.1/file"));
    EXPECT_FALSE(m_doc.IsDownloading());
    EXPECT_EQ(m_sink.Count(CrawlEvent::CrawlStarted), 0);
    EXPECT_EQ(m_sink.Count(CrawlEvent::CrawlReset), 0) << "a refused address changes nothing";
}

// A link whose download throws something no handler expects.
class CThrowingLink : public CLink {
public:
    using CLink::CLink;
    // An int does not derive from std::exception, so no handler for exception types matches it and
    // only a catch-all can keep it from ending the process.
    bool Download(CHttpConnection&) override { throw 42; }
};

TEST_F(CrawlTest, AnUnexpectedErrorStillReleasesTheThread) {
    CThrowingLink root(m_engine);
    ASSERT_TRUE(root.Reset(m_server.Url("/"), 0));
    // Started on the engine directly, since the document would crawl with its own root and not
    // with this one.
    ASSERT_EQ(m_engine.Start(root), CCrawlEngine::StartResult::Started);
    ASSERT_TRUE(m_sink.WaitFor(CrawlEvent::CrawlEnded, 1, 30s));
    m_engine.Queue().JoinThreads();
    std::vector<std::string> boxes = m_sink.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Unhandled error in Download thread.");
    EXPECT_EQ(m_engine.Queue().GetRunningCount(), 0);
    std::vector<std::string> lines;
    CollectThreadStatus(lines);
    ASSERT_FALSE(lines.empty());
    // The status line outlives the thread: it is read after the join and must give the end, not
    // the last step the thread was busy with.
    EXPECT_EQ(lines[0], "1: Thread ended");
    // The throwing root is a local object, so the engine has to forget it before it goes out of
    // scope.
    m_engine.ClearVisited();
}

}  // namespace
