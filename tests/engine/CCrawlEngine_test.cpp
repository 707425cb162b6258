#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>

#include "common/Tick.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "support/TestState.h"
#include "support/TempDir.h"

namespace {

std::uint64_t g_nFakeTick = 0;
std::uint64_t FakeTick() {
    return g_nFakeTick;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessStateForTest();
        m_engine.Settings().m_strSaveDirectory = m_dir.Path();
    }
    void TearDown() override {
        m_engine.ClearVisited();
        m_root.DeleteAllChildren();
        ResetProcessStateForTest();
    }
    void MakeRoot(const std::string& address) {
        ASSERT_TRUE(m_root.Reset(address, 0));
        m_engine.SetVisited(m_root.GetUrl(), &m_root);
    }

    CTempDir m_dir;
    CCrawlEngine m_engine;
    CLink m_root{m_engine};
};

TEST_F(EngineTest, AddVisitedKeepsTheFirstLinkForAnAddress) {
    auto* first = new CLink(m_engine);
    ASSERT_TRUE(first->Reset("http://h/a", 1));
    CLink* registered = first;
    EXPECT_TRUE(m_engine.AddVisited(registered));
    EXPECT_EQ(registered, first);

    auto* second = new CLink(m_engine);
    ASSERT_TRUE(second->Reset("http://h/a", 2));
    CLink* other = second;
    EXPECT_FALSE(m_engine.AddVisited(other));
    EXPECT_EQ(other, first) << "the new link is replaced by the known one";

    EXPECT_EQ(m_engine.FindVisited("http://h/a#frag"), first);
    EXPECT_EQ(m_engine.FindVisited("http://h/A"), nullptr) << "keys are byte-exact";
    m_engine.ClearVisited();
    delete first;
}

TEST_F(EngineTest, RedirectsAliasTheLinkAndRedirectLaterFinds) {
    MakeRoot("http://h/");
    std::string ref;
    CLink* a = m_root.AddChildLink("a.html", ref);
    ASSERT_NE(a, nullptr);
    // What a 301 from A to B does to the link.
    std::string oldUrl = a->GetUrl();
    ASSERT_TRUE(a->SetUrl("http://h/b.html"));
    m_engine.RecordRedirect(oldUrl, a->GetUrl());

    EXPECT_EQ(m_engine.FindVisited("http://h/b.html"), a);
    EXPECT_EQ(m_engine.FindVisited("http://h/a.html"), a);

    CLink page(m_engine);
    ASSERT_TRUE(page.Reset("http://h/other.html", 1));
    EXPECT_EQ(page.AddChildLink("a.html", ref), a) << "a later page linking to A gets B's link";
    EXPECT_EQ(page.AddChildLink("/b.html", ref), a);
    EXPECT_EQ(page.GetChildCount(), 0);
}

TEST_F(EngineTest, VisitedTableFindsEveryAddressThroughGrowthReplacementAndMoves) {
    // Enough entries to grow the table many times, then replaced and moved entries in the
    // middle of its runs: a lost or misplaced entry shows as a wrong find.
    MakeRoot("http://h/");
    const int count = 5000;
    auto address = [](int i) {
        return "http://h/" + std::to_string(i % 7) + "/" + std::to_string(i);
    };
    std::vector<CLink*> links;
    for (int i = 0; i < count; ++i) {
        auto* link = new CLink(m_engine);
        ASSERT_TRUE(link->Reset(address(i), 1));
        CLink* registered = link;
        ASSERT_TRUE(m_engine.AddVisited(registered));
        m_root.AddChildSorted(link);
        links.push_back(link);
    }
    std::vector<CLink*> expected = links;
    for (int i = 0; i < count; i += 3) {
        auto* replacement = new CLink(m_engine);
        ASSERT_TRUE(replacement->Reset(address(i), 1));
        m_engine.SetVisited(address(i), replacement);
        m_root.AddChildSorted(replacement);
        expected[static_cast<std::size_t>(i)] = replacement;
    }
    for (int i = 1; i < count; i += 5) {
        CLink* moved = expected[static_cast<std::size_t>(i)];
        ASSERT_TRUE(moved->SetUrl(address(i) + "-moved"));
        m_engine.RecordRedirect(address(i), moved->GetUrl());
    }
    for (int i = 0; i < count; ++i) {
        CLink* link = expected[static_cast<std::size_t>(i)];
        ASSERT_EQ(m_engine.FindVisited(address(i)), link) << i;
        ASSERT_EQ(m_engine.FindVisited(address(i) + "-moved"), i % 5 == 1 ? link : nullptr) << i;
    }
    const std::size_t moves = (count + 3) / 5;
    EXPECT_EQ(m_engine.GetVisitedCount(), 1 + count + moves);
    std::vector<CLink*> listed = m_engine.GetVisitedLinks();
    std::set<CLink*> distinct(expected.begin(), expected.end());
    distinct.insert(&m_root);
    EXPECT_EQ(std::set<CLink*>(listed.begin(), listed.end()), distinct);
    EXPECT_EQ(listed.size(), distinct.size()) << "a link under two keys is listed once";
}

TEST_F(EngineTest, AnAddressMovesOnlyWhereItIsRegistered) {
    MakeRoot("http://h/");
    std::string ref;
    CLink* a = m_root.AddChildLink("a.html", ref);
    ASSERT_NE(a, nullptr);
    // An address registered for a link that has another one, as the root's typed address may
    // be: it finds that link, and the link's own address stays free.
    m_engine.SetVisited("http://h/alias", a);
    EXPECT_EQ(m_engine.FindVisited("http://h/alias"), a);

    // The link moves without a redirection recorded: its old address still leads to it, the
    // new one to nothing yet, and another link may take the new one.
    ASSERT_TRUE(a->SetUrl("http://h/c.html"));
    EXPECT_EQ(m_engine.FindVisited("http://h/a.html"), a);
    EXPECT_EQ(m_engine.FindVisited("http://h/c.html"), nullptr);
    auto* c = new CLink(m_engine);
    ASSERT_TRUE(c->Reset("http://h/c.html", 1));
    CLink* registered = c;
    ASSERT_TRUE(m_engine.AddVisited(registered));
    m_root.AddChildSorted(c);
    EXPECT_EQ(m_engine.FindVisited("http://h/c.html"), c);

    // Registered again under its old address, the moved link is still found there.
    m_engine.SetVisited("http://h/a.html", a);
    EXPECT_EQ(m_engine.FindVisited("http://h/a.html"), a);
    m_engine.SetVisited("http://h/alias", c);
    EXPECT_EQ(m_engine.FindVisited("http://h/alias"), c);
    EXPECT_EQ(m_engine.GetVisitedCount(), 4u);
}

TEST_F(EngineTest, RequestHeadersNameTheUserAgent) {
    m_engine.Settings().m_strUserAgent = "";
    m_engine.BuildRequestHeaders();
    EXPECT_EQ(m_engine.GetRequestHeaders(), "Accept: */*\r\nUser-Agent: Sitegarner\r\n");
    m_engine.Settings().m_strUserAgent = "Tester/1.0";
    m_engine.BuildRequestHeaders();
    EXPECT_EQ(m_engine.GetRequestHeaders(), "Accept: */*\r\nUser-Agent: Tester/1.0\r\n");
}

TEST_F(EngineTest, TimeLimitRunsFromTheStart) {
    g_nFakeTick = 0xFFFF0000u;  // where a 32-bit tick would wrap
    SetTickSource(FakeTick);
    m_engine.Settings().m_nMaxTotalTime = 60;
    m_engine.Settings().SetFlag(FLAG_MAX_TIME, true);
    MakeRoot("http://127.0.0.1:1/");
    m_engine.SetDeadlineFromNow();

    g_nFakeTick += 60000;
    EXPECT_FALSE(m_engine.IsTimeUp()) << "at the deadline itself time is not up yet";
    g_nFakeTick += 1;
    EXPECT_TRUE(m_engine.IsTimeUp());
    m_engine.Settings().SetFlag(FLAG_MAX_TIME, false);
    EXPECT_FALSE(m_engine.IsTimeUp()) << "without the option the limit does not apply";
    m_engine.Settings().SetFlag(FLAG_STOPPING, true);
    EXPECT_TRUE(m_engine.IsTimeUp()) << "the stop bit ends the crawl as well";
}

TEST_F(EngineTest, AVeryLongTimeLimitDoesNotRunOutAtOnce) {
    // The setting takes up to 2^31-1 seconds: far more than a 32-bit millisecond tick holds.
    const int limits[] = {2147483, 2147484, 25 * 86400, 2147483647};
    for (int limit : limits) {
        SCOPED_TRACE(limit);
        g_nFakeTick = 1000;
        SetTickSource(FakeTick);
        m_engine.Settings().m_nMaxTotalTime = limit;
        m_engine.Settings().SetFlag(FLAG_MAX_TIME, true);
        m_engine.SetDeadlineFromNow();
        g_nFakeTick += 3600 * 1000;
        EXPECT_FALSE(m_engine.IsTimeUp()) << "an hour into the crawl";
        g_nFakeTick += static_cast<std::uint64_t>(limit) * 1000;
        EXPECT_TRUE(m_engine.IsTimeUp());
    }
}

TEST_F(EngineTest, QueueTextCountsQueuedThenResume) {
    EXPECT_EQ(m_engine.GetQueueText(), "0 to resume");
    CLink a(m_engine), b(m_engine);
    m_engine.Queue().AddToResume(&a);
    m_engine.Queue().AddToResume(&b);
    EXPECT_EQ(m_engine.GetQueueText(), "2 to resume");
}

TEST_F(EngineTest, BatchEntriesComeInOrderUntilReset) {
    m_engine.SetBatch({"http://a/", "http://b/"});
    std::string entry;
    ASSERT_TRUE(m_engine.NextBatchEntry(entry));
    EXPECT_EQ(entry, "http://a/");
    ASSERT_TRUE(m_engine.NextBatchEntry(entry));
    EXPECT_EQ(entry, "http://b/");
    EXPECT_FALSE(m_engine.NextBatchEntry(entry));
    m_engine.ResetBatch(false);
    ASSERT_TRUE(m_engine.NextBatchEntry(entry));
    EXPECT_EQ(entry, "http://a/");
    m_engine.ResetBatch(true);
    EXPECT_FALSE(m_engine.NextBatchEntry(entry));
}

TEST_F(EngineTest, SummaryCountsAndFormats) {
    for (int i = 0; i < 10; ++i)
        m_engine.Stats().CountCompleted(i < 4);
    m_engine.Stats().CountFailed();
    m_engine.Stats().CountFailed();
    m_engine.Stats().CountUnchanged();
    m_engine.Stats().AddBytes(2048);
    m_engine.Stats().AddTransferMs(1500);
    EXPECT_EQ(m_engine.Stats().FormatSummary(),
              "10 links processed, 4 binary, 6 html. 2 failed, 1 skipped (unchanged), 2.0Kb "
              "downloaded in 1s. Data transfer rate: 1.3Kb/sec.");
    m_engine.Stats().Reset();
    EXPECT_EQ(m_engine.Stats().FormatSummary(),
              "0 links processed, 0 binary, 0 html. 0 failed, 0 skipped (unchanged), 0b "
              "downloaded in 0.0s. Data transfer rate: 0b/sec.");
}

TEST_F(EngineTest, CurrentRateAveragesSamplesOfTransferTime) {
    EXPECT_EQ(m_engine.Stats().GetCurrentRate(), 0);
    m_engine.Stats().AddBytes(1000);
    m_engine.Stats().AddTransferMs(300);
    EXPECT_EQ(m_engine.Stats().GetCurrentRate(), 0) << "no sample under 350 ms of transfer time";
    m_engine.Stats().AddTransferMs(200);  // 1000 bytes in 0.5 s
    EXPECT_DOUBLE_EQ(m_engine.Stats().GetCurrentRate(), 2000);
    m_engine.Stats().AddBytes(4000);
    m_engine.Stats().AddTransferMs(1000);  // 4000 bytes in 1 s
    EXPECT_DOUBLE_EQ(m_engine.Stats().GetCurrentRate(), 3000);
    EXPECT_DOUBLE_EQ(m_engine.Stats().GetCurrentRate(), 3000) << "no new transfer, no new sample";
}

TEST_F(EngineTest, RecentRateCountsTheBytesOfTheLastSecondsOfTheClock) {
    // Bytes that arrive while no object has ended yet (no transfer time counted) still show.
    g_nFakeTick = 100000;
    SetTickSource(FakeTick);
    CCrawlStats& stats = m_engine.Stats();
    stats.Reset();
    EXPECT_EQ(stats.GetRecentRate(), 0);
    stats.AddBytes(4000);
    EXPECT_DOUBLE_EQ(stats.GetRecentRate(), 4000) << "the first second counts as one whole";
    EXPECT_EQ(stats.GetCurrentRate(), 0) << "no transfer time yet";
    g_nFakeTick += 2000;
    stats.AddBytes(6000);
    EXPECT_DOUBLE_EQ(stats.GetRecentRate(), 5000) << "10000 bytes in the 2 s since the start";
    g_nFakeTick += 4000;  // the first block is now more than 5 s old
    EXPECT_DOUBLE_EQ(stats.GetRecentRate(), 1200) << "6000 bytes in the last 5 s";
    g_nFakeTick += 6000;
    EXPECT_EQ(stats.GetRecentRate(), 0) << "nothing came for 6 s";
    stats.AddBytes(500);
    stats.Reset();
    EXPECT_EQ(stats.GetRecentRate(), 0) << "a new crawl starts from nothing";
    SetTickSource(nullptr);
}

// "Aa" and "B@" give the same value under a multiply-and-add hash, so a page mixing them can
// make thousands of addresses collide: every lookup then walks one long bucket.
TEST(UrlKeyHash, AddressesMadeToCollideSpreadOverTheTable) {
    std::vector<std::string> keys;
    for (unsigned bits = 0; bits < 4096; ++bits) {
        std::string key = "http://h/";
        for (int i = 0; i < 12; ++i)
            key += (bits >> i) & 1 ? "B@" : "Aa";
        keys.push_back(key);
    }
    CUrlKeyHash hash;
    std::set<std::size_t> values;
    std::unordered_map<std::string, int, CUrlKeyHash> table;
    for (const std::string& key : keys) {
        values.insert(hash(key));
        table.emplace(key, 0);
    }
    EXPECT_GE(values.size(), keys.size() - 2);
    std::size_t largest = 0;
    for (std::size_t b = 0; b < table.bucket_count(); ++b)
        largest = std::max(largest, table.bucket_size(b));
    EXPECT_LE(largest, 16u);
    EXPECT_EQ(hash(keys[7]), hash(std::string(keys[7]))) << "one key, one value";
}

}  // namespace
