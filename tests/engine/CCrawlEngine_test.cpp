/*
 * Exercises the global engine and its statistics directly, without starting a crawl: the visited
 * table, redirects, request headers, the time limit, the resume list, the batch list and the
 * summary figures. The tests share g_engine and g_stats, so the fixture resets the engine before
 * and after each one. Time comes from a settable tick and transfer figures are fed in by hand,
 * which gives exact results without waiting.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/Tick.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "support/EngineReset.h"
#include "support/TempDir.h"

namespace {

std::uint32_t g_nFakeTick = 0;
std::uint32_t FakeTick() {
    return g_nFakeTick;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEngineForTest(m_dir.Path()); }
    // MakeRoot puts a pointer to m_root in the engine's table, so the engine is reset here, while
    // m_root still exists.
    void TearDown() override {
        m_root.DeleteAllChildren();
        ResetEngineForTest(m_dir.Path());
    }
    void MakeRoot(const std::string& address) {
        ASSERT_TRUE(m_root.Reset(address, 0));
        g_engine.SetVisited(m_root.m_strUrl, &m_root);
    }

    CTempDir m_dir;
    CLink m_root;
};

TEST_F(EngineTest, AddVisitedKeepsTheFirstLinkForAnAddress) {
    auto* first = new CLink;
    ASSERT_TRUE(first->Reset("http://h/a", 1));
    CLink* registered = first;
    EXPECT_TRUE(g_engine.AddVisited(registered));
    EXPECT_EQ(registered, first);

    auto* second = new CLink;
    ASSERT_TRUE(second->Reset("http://h/a", 2));
    // AddVisited takes the pointer by reference and may change it, so a copy is passed and second
    // keeps its value.
    CLink* other = second;
    EXPECT_FALSE(g_engine.AddVisited(other));
    EXPECT_EQ(other, first) << "the new link is replaced by the known one";

    EXPECT_EQ(g_engine.FindVisited("http://h/a#frag"), first);
    EXPECT_EQ(g_engine.FindVisited("http://h/A"), nullptr) << "keys are byte-exact";
    // The table holds plain pointers: it is emptied before the link is deleted so that no entry
    // points at freed memory.
    g_engine.ClearVisited();
    delete first;
}

TEST_F(EngineTest, RedirectsAliasTheLinkAndRedirectLaterFinds) {
    MakeRoot("http://h/");
    std::string ref;
    CLink* a = m_root.AddChildLink("a.html", ref);
    ASSERT_NE(a, nullptr);
    // What a 301 from A to B does to the link.
    std::string oldUrl = a->m_strUrl;
    // SetUrl replaces m_strUrl, which is why the old address was copied first; RecordRedirect
    // needs both.
    ASSERT_TRUE(a->SetUrl("http://h/b.html"));
    g_engine.RecordRedirect(oldUrl, a->m_strUrl);

    EXPECT_EQ(g_engine.FindVisited("http://h/b.html"), a);
    EXPECT_EQ(g_engine.FindVisited("http://h/a.html"), a);

    CLink page;
    ASSERT_TRUE(page.Reset("http://h/other.html", 1));
    EXPECT_EQ(page.AddChildLink("a.html", ref), a) << "a later page linking to A gets B's link";
    EXPECT_EQ(page.AddChildLink("/b.html", ref), a);
    EXPECT_EQ(page.GetChildCount(), 0);
}

TEST_F(EngineTest, RequestHeadersNameTheUserAgent) {
    g_engine.m_settings.m_strUserAgent = "";
    g_engine.BuildRequestHeaders();
    EXPECT_EQ(g_engine.m_strHeaders, "Accept: */*\r\nUser-Agent: Sitegarner\r\n");
    g_engine.m_settings.m_strUserAgent = "Tester/1.0";
    g_engine.BuildRequestHeaders();
    EXPECT_EQ(g_engine.m_strHeaders, "Accept: */*\r\nUser-Agent: Tester/1.0\r\n");
}

TEST_F(EngineTest, TimeLimitRunsFromTheStart) {
    g_nFakeTick = 0xFFFF0000u;  // close to the wrap of the 32-bit tick
    SetTickSource(FakeTick);
    g_engine.m_settings.m_nMaxTotalTime = 60;
    g_engine.m_settings.SetFlag(FLAG_MAX_TIME, true);
    MakeRoot("http://127.0.0.1:1/");
    // 60000 is 0xEA60, so the deadline is 0xFFFFEA60. Advancing the tick by 60000 lands exactly on
    // it, and one more millisecond passes it.
    g_engine.m_dwDeadline = GetTickMs() + 60000;

    g_nFakeTick += 60000;
    EXPECT_FALSE(g_engine.IsTimeUp()) << "at the deadline itself time is not up yet";
    g_nFakeTick += 1;
    EXPECT_TRUE(g_engine.IsTimeUp());
    g_engine.m_settings.SetFlag(FLAG_MAX_TIME, false);
    EXPECT_FALSE(g_engine.IsTimeUp()) << "without the option the limit does not apply";
    g_engine.m_settings.SetFlag(FLAG_STOPPING, true);
    EXPECT_TRUE(g_engine.IsTimeUp()) << "the stop bit ends the crawl as well";
}

TEST_F(EngineTest, QueueTextCountsQueuedThenResume) {
    EXPECT_EQ(g_engine.GetQueueText(), "0 to resume");
    CLink a, b;
    g_engine.AddToResume(&a);
    g_engine.AddToResume(&b);
    EXPECT_EQ(g_engine.GetQueueText(), "2 to resume");
}

TEST_F(EngineTest, BatchEntriesComeInOrderUntilReset) {
    g_engine.m_batch = {"http://a/", "http://b/"};
    std::string entry;
    ASSERT_TRUE(g_engine.NextBatchEntry(entry));
    EXPECT_EQ(entry, "http://a/");
    ASSERT_TRUE(g_engine.NextBatchEntry(entry));
    EXPECT_EQ(entry, "http://b/");
    EXPECT_FALSE(g_engine.NextBatchEntry(entry));
    // With false the list is kept and reading starts over; with true, as below, no entry is left
    // to read.
    g_engine.ResetBatch(false);
    ASSERT_TRUE(g_engine.NextBatchEntry(entry));
    EXPECT_EQ(entry, "http://a/");
    g_engine.ResetBatch(true);
    EXPECT_FALSE(g_engine.NextBatchEntry(entry));
}

TEST_F(EngineTest, SummaryCountsAndFormats) {
    // The argument marks a completed link as binary: i from 0 to 3 gives 4 binary, the other 6
    // count as html.
    for (int i = 0; i < 10; ++i)
        g_stats.CountCompleted(i < 4);
    g_stats.CountFailed();
    g_stats.CountFailed();
    g_stats.CountUnchanged();
    g_stats.AddBytes(2048);
    g_stats.AddTransferMs(1500);
    // The 1500 ms are shown as whole seconds, "1s", but the rate uses the full time: 2048 bytes in
    // 1.5 s is about 1365 bytes per second, or 1.3Kb.
    EXPECT_EQ(g_stats.FormatSummary(),
              "10 links processed, 4 binary, 6 html. 2 failed, 1 skipped (unchanged), 2.0Kb "
              "downloaded in 1s. Data transfer rate: 1.3Kb/sec.");
    g_stats.Reset();
    // With no transfer time the rate is given as 0, not divided by zero.
    EXPECT_EQ(g_stats.FormatSummary(),
              "0 links processed, 0 binary, 0 html. 0 failed, 0 skipped (unchanged), 0b "
              "downloaded in 0.0s. Data transfer rate: 0b/sec.");
}

TEST_F(EngineTest, CurrentRateAveragesSamplesOfTransferTime) {
    EXPECT_EQ(g_stats.GetCurrentRate(), 0);
    g_stats.AddBytes(1000);
    g_stats.AddTransferMs(300);
    EXPECT_EQ(g_stats.GetCurrentRate(), 0) << "no sample under 350 ms of transfer time";
    // The 300 ms that were too short for a sample are not lost: they add up with these 200 to 500
    // ms.
    g_stats.AddTransferMs(200);  // 1000 bytes in 0.5 s
    EXPECT_DOUBLE_EQ(g_stats.GetCurrentRate(), 2000);
    g_stats.AddBytes(4000);
    g_stats.AddTransferMs(1000);  // 4000 bytes in 1 s
    // The mean of the samples 2000 and 4000, not total bytes over total time, which would be 5000
    // in 1.5 s, about 3333.
    EXPECT_DOUBLE_EQ(g_stats.GetCurrentRate(), 3000);
    EXPECT_DOUBLE_EQ(g_stats.GetCurrentRate(), 3000) << "no new transfer, no new sample";
}

}  // namespace
