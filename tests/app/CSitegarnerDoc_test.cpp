/*
 * Drives the document through whole crawls against a local HTTP server whose answers each test
 * sets, often delayed so that a crawl is still running when the test acts. The engine's threads
 * report events and message boxes to a recording sink, which also gives the answers to the boxes.
 * A crawl is finished in a fixed order: wait for its end event, join the threads, then call
 * OnCrawlEnded, which closes the crawl and may start the next batch entry. Until that call the
 * document counts as downloading.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "support/TestState.h"
#include "support/FixtureServer.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;

namespace {

class DocTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessStateForTest();
        m_engine.Settings().m_strSaveDirectory = m_dir.Path();
        m_engine.SetSink(&m_sink);
    }
    // The sink is taken away last, because threads not yet joined could still report to it.
    void TearDown() override {
        m_engine.Stop();
        m_engine.Queue().JoinThreads();
        m_engine.SetSink(nullptr);
    }
    // endedCount is the total of end events since the test began, so successive calls pass 1, 2,
    // 3. A failed ASSERT leaves this helper and not the test that called it.
    void RunToEnd(int endedCount) {
        ASSERT_TRUE(m_sink.WaitFor(CrawlEvent::CrawlEnded, endedCount, 30s));
        m_engine.Queue().JoinThreads();
        m_doc.OnCrawlEnded();
    }

    CTempDir m_dir;
    CRecordingSink m_sink;
    CSitegarnerDoc m_doc;
    // Refers into m_doc and so must stay declared after it, as members are initialized in the
    // order of their declaration.
    CCrawlEngine& m_engine = m_doc.Engine();
};

TEST_F(DocTest, TitleIsTheRootWithoutItsScheme) {
    EXPECT_EQ(m_doc.GetTitle(), "No URL Selected");
    ASSERT_TRUE(m_doc.NewCrawl("http://site.example/dir/", false));
    EXPECT_EQ(m_doc.GetTitle(), "site.example/dir/");
    // The http scheme is left out of the title, but https is kept.
    ASSERT_TRUE(m_doc.NewCrawl("https://site.example/", false));
    EXPECT_EQ(m_doc.GetTitle(), "https://site.example/");
    m_engine.SetWorkOffline(true);
    m_doc.UpdateTitle();
    EXPECT_EQ(m_doc.GetTitle(), "https://site.example/ - [Working Offline]");
}

TEST_F(DocTest, NewCrawlAsksBeforeClearingAndNoKeepsEverything) {
    ASSERT_TRUE(m_doc.NewCrawl("http://a.example/", true));
    EXPECT_TRUE(m_sink.Messages().empty()) << "an empty root holds nothing to clear";
    std::string ref;
    // Gives the root a child, so that the next NewCrawl has something to clear and must ask.
    ASSERT_NE(m_doc.Root().AddChildLink("x.html", ref), nullptr);

    m_sink.AnswerBoxes(MessageBoxAnswer::IDNO);
    EXPECT_FALSE(m_doc.NewCrawl("http://b.example/", true));
    ASSERT_EQ(m_sink.Messages().size(), 1u);
    EXPECT_EQ(m_sink.Messages()[0], "This will clear the current download. Are you sure?");
    EXPECT_EQ(m_doc.Root().GetUrl(), "http://a.example/");
    EXPECT_EQ(m_doc.Root().GetChildCount(), 1);

    m_sink.AnswerBoxes(MessageBoxAnswer::IDYES);
    EXPECT_TRUE(m_doc.NewCrawl("http://b.example/", true));
    EXPECT_EQ(m_doc.Root().GetUrl(), "http://b.example/");
    EXPECT_EQ(m_doc.Root().GetChildCount(), 0);
    // The table of visited addresses has to be emptied together with the tree, or it would still
    // lead to links of the cleared crawl.
    EXPECT_EQ(m_engine.FindVisited("http://a.example/x.html"), nullptr);
    // One reset from the first NewCrawl and one from the Yes. The call answered with No adds none.
    EXPECT_EQ(m_sink.Count(CrawlEvent::CrawlReset), 2);
}

TEST_F(DocTest, NewCrawlRefusesAnAddressThatIsNotHttp) {
    ASSERT_TRUE(m_doc.NewCrawl("http://a.example/", false));
    EXPECT_FALSE(m_doc.NewCrawl("mailto:someone@a.example", false));
    EXPECT_FALSE(m_doc.StartCrawl("javascript:alert(1)"));
    EXPECT_FALSE(m_doc.IsDownloading());
}

TEST_F(DocTest, AMistypedAddressAtGoKeepsTheCrawlToResume) {
    CFixtureServer server;
    std::string page = "<html>";
    for (int i = 0; i < 6; ++i)
        page += "<a href=\"p" + std::to_string(i) + ".html\">x</a>";
    server.SetReply("/", CFixtureReply(200, page));
    CFixtureReply slow(200, "<html></html>");
    slow.m_nHeadDelayMs = 400;
    server.SetCatchAll([&](const CFixtureRequest&) { return slow; });
    // One thread and answers held back for 400 ms make sure that links are still waiting when the
    // stop comes after the sixth is added.
    m_engine.Settings().m_nThreads = 1;
    ASSERT_TRUE(m_doc.StartCrawl(server.Url("/")));
    ASSERT_TRUE(m_sink.WaitFor(CrawlEvent::LinkAdded, 6, 30s));
    m_doc.StopCrawl();
    RunToEnd(1);
    // How many are left depends on timing, so the number is read here and not fixed at six.
    const std::size_t waiting = m_engine.Queue().GetResumeCount();
    ASSERT_GT(waiting, 0u);
    const int resets = m_sink.Count(CrawlEvent::CrawlReset);

    // A wrong scheme, a missing host, an unclosed IPv6 bracket and a mail address. Each has to be
    // refused before anything is cleared, so the tree, the waiting links and the count of resets
    // stay as they were.
    for (const char* typo : {"ftp://127.0.0.1/", "http://", "http://[::1/", "mailto:x@y"}) {
        SCOPED_TRACE(typo);
        EXPECT_FALSE(m_doc.StartCrawl(typo));
        EXPECT_FALSE(m_doc.NewCrawl(typo, true));
        EXPECT_EQ(m_engine.Queue().GetResumeCount(), waiting);
        EXPECT_EQ(m_doc.Root().GetUrl(), server.Url("/"));
        EXPECT_EQ(m_doc.Root().GetChildCount(), 6);
        EXPECT_EQ(m_sink.Count(CrawlEvent::CrawlReset), resets);
    }
    // The right address resumes what was left.
    ASSERT_TRUE(m_doc.StartCrawl(server.Url("/")));
    RunToEnd(2);
    // The second run counts just the links it took over: with five waiting, completed and failed
    // must add up to five, without the root page of the first run.
    EXPECT_EQ(m_engine.Stats().Get().m_nCompleted + m_engine.Stats().Get().m_nFailed,
              static_cast<int>(waiting));
}

TEST_F(DocTest, NoNewCrawlWhileOneRuns) {
    CFixtureServer server;
    CFixtureReply slow(200, "<html></html>");
    // Keeps the first crawl busy while the two refused calls are made.
    slow.m_nHeadDelayMs = 500;
    server.SetCatchAll([&](const CFixtureRequest&) { return slow; });
    ASSERT_TRUE(m_doc.StartCrawl(server.Url("/")));
    EXPECT_FALSE(m_doc.NewCrawl(server.Url("/other"), false));
    EXPECT_FALSE(m_doc.StartCrawl(server.Url("/other")));
    EXPECT_EQ(m_doc.Root().GetUrl(), server.Url("/"));
    RunToEnd(1);
    EXPECT_TRUE(m_doc.NewCrawl(server.Url("/other"), false));
}

TEST_F(DocTest, ACrawlThatCannotStartAThreadEndsAtOnceAndResumesLater) {
    CFixtureServer server;
    server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(200, "<html></html>"); });
    // Throws what std::thread throws when the system has no thread to give. The return type is
    // written out because the body returns nothing it could be deduced from.
    m_engine.Queue().SetThreadStarter([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_FALSE(m_doc.StartCrawl(server.Url("/")));
    EXPECT_FALSE(m_doc.IsDownloading()) << "nothing runs, so nothing would ever end it";
    EXPECT_NE(TakeLog().find("Unable to start a download thread."), std::string::npos);
    EXPECT_EQ(m_engine.Queue().GetResumeCount(), 1u) << "the root waits for the next Go";
    EXPECT_EQ(m_sink.Count(CrawlEvent::CrawlStarted), 0);

    // With real threads again, the same address picks up the root that was left waiting.
    m_engine.Queue().SetThreadStarter(
        [](std::function<void()> body) { return std::thread(std::move(body)); });
    ASSERT_TRUE(m_doc.StartCrawl(server.Url("/")));
    RunToEnd(1);
    EXPECT_EQ(m_doc.Root().GetStatus(), LinkStatus::Complete);
}

TEST_F(DocTest, CloseCheckOffersToEndARunningCrawl) {
    CFixtureServer server;
    CFixtureReply slow(200, "<html></html>");
    slow.m_nHeadDelayMs = 500;
    server.SetReply("/", slow);
    // With nothing running the answer is yes without a box, which the count of one message further
    // down confirms.
    EXPECT_TRUE(m_doc.CanClose());
    ASSERT_TRUE(m_doc.StartCrawl(server.Url("/")));

    m_sink.AnswerBoxes(MessageBoxAnswer::IDNO);
    EXPECT_FALSE(m_doc.CanClose());
    EXPECT_FALSE(m_engine.IsStopping());
    ASSERT_EQ(m_sink.Messages().size(), 1u);
    EXPECT_EQ(m_sink.Messages()[0],
              "Cannot close whilst a download is in progress.\n\nWould you like to end the "
              "current download?");

    m_sink.AnswerBoxes(MessageBoxAnswer::IDYES);
    // A Yes gives the stop and returns at once, so the crawl still has to be waited for below.
    EXPECT_TRUE(m_doc.CanClose());
    EXPECT_TRUE(m_engine.IsStopping());
    RunToEnd(1);
    EXPECT_TRUE(m_doc.WasLastAborted());
}

TEST_F(DocTest, BatchEntriesRunOneAfterAnotherAndTheEndComesOnce) {
    CFixtureServer server;
    server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(200, "<html></html>"); });
    m_engine.SetBatch({server.Url("/one"), server.Url("/two")});
    // StartCrawl crawls its own address first and the list after it, so two entries make three
    // crawls.
    ASSERT_TRUE(m_doc.StartCrawl(server.Url("/start")));
    RunToEnd(1);
    EXPECT_TRUE(m_doc.IsDownloading()) << "the finishing step started the next entry";
    EXPECT_EQ(m_doc.Root().GetUrl(), server.Url("/one"));
    RunToEnd(2);
    EXPECT_EQ(m_doc.Root().GetUrl(), server.Url("/two"));
    RunToEnd(3);
    EXPECT_FALSE(m_doc.IsDownloading());
    EXPECT_EQ(server.RequestCount("/one"), 1u);
    EXPECT_EQ(server.RequestCount("/two"), 1u);
    std::string entry;
    // Running off the end of the list ended the run and set the index back, so the next entry is
    // /one again.
    EXPECT_TRUE(m_engine.NextBatchEntry(entry)) << "the index is back at the start";
    EXPECT_EQ(entry, server.Url("/one"));
}

TEST_F(DocTest, StoppingEndsTheBatchRun) {
    CFixtureServer server;
    CFixtureReply slow(200, "<html></html>");
    slow.m_nHeadDelayMs = 300;
    server.SetCatchAll([&](const CFixtureRequest&) { return slow; });
    m_engine.SetBatch({server.Url("/one"), server.Url("/two")});
    ASSERT_TRUE(m_doc.StartCrawl(server.Url("/start")));
    m_doc.StopCrawl();
    // After a stop OnCrawlEnded takes no further entry, so neither address of the list is crawled.
    RunToEnd(1);
    EXPECT_FALSE(m_doc.IsDownloading());
    EXPECT_EQ(server.RequestCount("/one"), 0u);
    std::string entry;
    EXPECT_TRUE(m_engine.NextBatchEntry(entry));
    EXPECT_EQ(entry, server.Url("/one")) << "the next Go starts the list from its first entry";
}

}  // namespace
