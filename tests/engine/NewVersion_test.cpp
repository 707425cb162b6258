// The once-per-run new-version check, with the loopback fixture server standing in for the
// update server. A "run" is a fresh engine over the same settings store.
#include "engine/NewVersion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/CSitegarnerDoc.h"
#include "common/FileTime.h"
#include "common/Version.h"
#include "engine/CCrawlEngine.h"
#include "net/Internet.h"
#include "platform/LocalDate.h"
#include "platform/SettingsStore.h"
#include "support/FixtureServer.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"
#include "support/TestPages.h"
#include "support/TestState.h"

using namespace std::chrono_literals;

namespace {

const char* const kHome = "https://home.example/sitegarner";
const char* const kChanged = "Sun, 06 Nov 1994 08:49:37 GMT";
const char* const kFailed = "Failed check for new version of Sitegarner.";

std::string Stored(const char* name) {
    return store::GetString("General", name).value_or("(none)");
}

// The text "Last Version Change" gets for an HTTP date.
std::string LocalText(const char* httpDate) {
    FileTime ft = 0;
    EXPECT_TRUE(ParseHttpDate(httpDate, ft));
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    UnixFromFileTime(ft, seconds, nanoseconds);
    return dates::LocalDateTimeText(seconds * 1000);
}

CFixtureReply VersionFile(const std::string& body, const char* lastModified = kChanged) {
    CFixtureReply reply(200, body);
    reply.m_strContentType = "text/plain";
    if (lastModified)
        reply.Header("Last-Modified", lastModified);
    return reply;
}

class NewVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreshStore();
        NewRun();
    }
    // The process state of a first start, with a settings store of its own.
    void FreshStore() {
        ResetProcessStateForTest();
        m_pStore = std::make_unique<CTempDir>();
        store::SetFolder(m_pStore->Path());
    }
    void TearDown() override {
        if (m_pEngine)
            m_pEngine->SetSink(nullptr);
    }

    // A new program run: a fresh engine (its mark clear) with the update server set.
    CCrawlEngine& NewRun() {
        if (m_pEngine)
            m_pEngine->SetSink(nullptr);
        m_pEngine = std::make_unique<CCrawlEngine>();
        m_pEngine->SetSink(&m_sink);
        m_pEngine->Settings().m_strUpdateServer = "127.0.0.1:" + std::to_string(m_update.Port());
        m_pEngine->Settings().m_strHomePage = kHome;
        m_pEngine->Settings().SetFlag(FLAG_CHECK_VERSION, true);
        return *m_pEngine;
    }
    bool Check(const std::string& link = "http://site.example/page.html") {
        return CheckForNewVersion(*m_pEngine, &m_session, link);
    }
    std::vector<CFixtureRequest> VersionRequests() {
        std::vector<CFixtureRequest> found;
        for (const CFixtureRequest& r : m_update.Requests())
            if (r.m_strPath == kVersionObject)
                found.push_back(r);
        return found;
    }

    std::unique_ptr<CTempDir> m_pStore;
    CFixtureServer m_update;
    CRecordingSink m_sink;
    CInternetSession m_session{"SitegarnerTest/1.0", false};
    std::unique_ptr<CCrawlEngine> m_pEngine;
};

TEST_F(NewVersionTest, ANewerVersionIsAnnouncedOnceAndInNoLaterRun) {
    m_update.SetReply(kVersionObject, VersionFile("8.0\n"));
    EXPECT_TRUE(Check());
    EXPECT_TRUE(m_sink.NewVersions().empty()) << "8.0 is this program's own version";
    EXPECT_EQ(Stored("Last New Version"), "(none)");
    EXPECT_EQ(Stored("Last Version Change"), LocalText(kChanged));

    m_update.SetReply(kVersionObject, VersionFile("8.1\nWhat is new: everything\n"));
    NewRun();
    EXPECT_TRUE(Check());
    EXPECT_EQ(m_sink.NewVersions(), std::vector<std::string>{std::string("8.1 ") + kHome});
    EXPECT_EQ(Stored("Last New Version"), "8.1");
    // The rest of this run asks nothing more.
    EXPECT_TRUE(Check());
    EXPECT_EQ(VersionRequests().size(), 2u);

    for (int run = 0; run < 2; ++run) {
        NewRun();
        EXPECT_TRUE(Check());
    }
    EXPECT_EQ(VersionRequests().size(), 4u);
    EXPECT_EQ(m_sink.NewVersions().size(), 1u) << "8.1 was announced before";
    // A higher number is news again.
    m_update.SetReply(kVersionObject, VersionFile("8.2\n"));
    NewRun();
    EXPECT_TRUE(Check());
    EXPECT_EQ(m_sink.NewVersions().size(), 2u);
    EXPECT_EQ(Stored("Last New Version"), "8.2");
    EXPECT_EQ(TakeLog().find(kFailed), std::string::npos);
}

TEST_F(NewVersionTest, OnlyALeadingNumberAboveTheKnownOneIsNews) {
    struct Row {
        const char* line;
        bool news;
    };
    const Row rows[] = {
        {"8.0", false}, {"8.01", true}, {"7.9", false},   {"  9.5 beta", true},  {"v9.0", false},
        {"", false},    {"nan", false}, {"8.0.1", false}, {"8.1\r\nmore", true}, {"inf", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        FreshStore();
        m_sink.AnswerNewVersion(false);
        std::size_t before = m_sink.NewVersions().size();
        m_update.SetReply(kVersionObject, VersionFile(row.line));
        NewRun();
        EXPECT_TRUE(Check());
        EXPECT_EQ(m_sink.NewVersions().size() - before, row.news ? 1u : 0u);
    }
}

TEST_F(NewVersionTest, NotModifiedKeepsTheStoredTimeAndIsLogged) {
    m_update.SetReply(kVersionObject, VersionFile("8.0\n"));
    ASSERT_TRUE(Check());
    std::string stored = Stored("Last Version Change");
    ASSERT_EQ(stored, LocalText(kChanged));
    TakeLog();

    m_update.SetReply(kVersionObject, CFixtureReply(304, ""));
    NewRun();
    EXPECT_FALSE(Check());
    std::vector<CFixtureRequest> requests = VersionRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].HasHeader("If-Modified-Since"));
    EXPECT_EQ(requests[1].Header("If-Modified-Since"), kChanged);
    EXPECT_EQ(Stored("Last Version Change"), stored);
    EXPECT_NE(TakeLog().find(kFailed), std::string::npos);
    EXPECT_TRUE(m_sink.NewVersions().empty());
}

TEST_F(NewVersionTest, TheRequestNamesTheLinkAsItsReferer) {
    m_update.SetReply(kVersionObject, VersionFile("8.0\n"));
    ASSERT_TRUE(Check("http://site.example:8081/dir/page.html?q=1"));
    NewRun();
    // Not a password or fragment of the link goes to another server.
    ASSERT_TRUE(Check("http://user:secret@site.example/a.html#part"));
    std::vector<CFixtureRequest> requests = VersionRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].m_strMethod, "GET");
    EXPECT_EQ(requests[0].Header("Referer"), "http://site.example:8081/dir/page.html?q=1");
    EXPECT_EQ(requests[1].Header("Referer"), "http://site.example/a.html");
}

TEST_F(NewVersionTest, OffOrOfflineAsksNothingForTheRestOfTheRun) {
    m_update.SetReply(kVersionObject, VersionFile("9.0\n"));
    CInternetSession offlineSession("SitegarnerTest/1.0", true);
    struct Row {
        const char* name;
        bool option, engineOffline, sessionOffline, server;
    };
    const Row rows[] = {
        {"option off", false, false, false, true},
        {"working offline", true, true, false, true},
        {"an offline session", true, false, true, true},
        {"no update server", true, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCrawlEngine& engine = NewRun();
        engine.Settings().SetFlag(FLAG_CHECK_VERSION, row.option);
        engine.SetWorkOffline(row.engineOffline);
        if (!row.server)
            engine.Settings().m_strUpdateServer.clear();
        TakeLog();
        CInternetSession& session = row.sessionOffline ? offlineSession : m_session;
        EXPECT_TRUE(CheckForNewVersion(engine, &session, "http://site.example/"));
        // Switched on and online later in the same run: still nothing.
        engine.Settings().SetFlag(FLAG_CHECK_VERSION, true);
        engine.SetWorkOffline(false);
        engine.Settings().m_strUpdateServer = "127.0.0.1:" + std::to_string(m_update.Port());
        EXPECT_TRUE(Check());
        EXPECT_EQ(TakeLog(), "");
    }
    EXPECT_TRUE(m_update.Requests().empty());
    EXPECT_TRUE(m_sink.NewVersions().empty());
    EXPECT_EQ(Stored("Last Version Change"), "(none)");
    // Without a session nothing is checked, and the mark stays for a later caller.
    NewRun();
    EXPECT_TRUE(CheckForNewVersion(*m_pEngine, nullptr, "http://site.example/"));
    EXPECT_TRUE(Check());
    EXPECT_EQ(VersionRequests().size(), 1u);
}

TEST_F(NewVersionTest, TheTickedBoxEndsTheChecks) {
    m_update.SetReply(kVersionObject, VersionFile("8.5\n"));
    m_sink.AnswerNewVersion(true);
    EXPECT_TRUE(Check());
    EXPECT_EQ(m_sink.NewVersions().size(), 1u);
    EXPECT_FALSE(m_pEngine->Settings().TestFlag(FLAG_CHECK_VERSION));
    EXPECT_EQ(store::GetInt("General", "Notify"), std::optional<int>(0));
}

TEST_F(NewVersionTest, AFailedCheckIsOnlyAnInformationEntry) {
    m_update.SetReply(kVersionObject, VersionFile("8.0\n"));
    ASSERT_TRUE(Check());
    std::string stored = Stored("Last Version Change");
    int closedPort = 0;
    {
        CFixtureServer gone;
        closedPort = gone.Port();
    }
    struct Row {
        const char* name;
        std::string server;
        CFixtureReply reply;
    };
    const Row rows[] = {
        {"404", "127.0.0.1:" + std::to_string(m_update.Port()), CFixtureReply(404, "no")},
        {"500", "127.0.0.1:" + std::to_string(m_update.Port()), CFixtureReply(500, "no")},
        {"nobody listens", "127.0.0.1:" + std::to_string(closedPort), VersionFile("9.0")},
        {"no port", "127.0.0.1:99999", VersionFile("9.0")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_update.SetReply(kVersionObject, row.reply);
        NewRun().Settings().m_strUpdateServer = row.server;
        TakeLog();
        EXPECT_FALSE(Check());
        EXPECT_EQ(TakeLog(), std::string(kFailed) + "\n");
        EXPECT_EQ(Stored("Last Version Change"), stored);
    }
    EXPECT_TRUE(m_sink.NewVersions().empty());
}

TEST_F(NewVersionTest, OneThreadOfManyChecks) {
    m_update.SetReply(kVersionObject, VersionFile("8.1\n"));
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            CInternetSession session("SitegarnerTest/1.0", false);
            CheckForNewVersion(*m_pEngine, &session, "http://site.example/");
            ++done;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(done.load(), 8);
    EXPECT_EQ(VersionRequests().size(), 1u);
    EXPECT_EQ(m_sink.NewVersions().size(), 1u);
}

TEST(ProgramVersionTest, TheFirstTwoNumbersOfTheProductVersion) {
    EXPECT_EQ(GetProductVersionText(), "8, 0, 1, 0");
    EXPECT_DOUBLE_EQ(GetProgramVersion(), 8.0);
    struct Row {
        const char* text;
        double version;
    };
    const Row rows[] = {{"8, 0, 1, 0", 8.0}, {"10, 5, 0, 0", 10.5}, {"7,2", 7.2}, {"8", 0}, {"", 0},
                        {"a, b", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_DOUBLE_EQ(ProgramVersionFromText(row.text), row.version);
    }
}

// The check as the download threads make it, during crawls of a document.
TEST_F(NewVersionTest, ACrawlChecksOnceOnItsFirstDownload) {
    CFixtureServer site;
    std::vector<std::string> pages;
    for (int i = 0; i < 6; ++i) {
        pages.push_back("p" + std::to_string(i) + ".html");
        site.SetReply("/" + pages.back(), CFixtureReply(200, "<html>page</html>"));
    }
    site.SetReply("/", CFixtureReply(200, LinksPage(pages)));
    m_update.SetReply(kVersionObject, VersionFile("8.1\n"));
    CTempDir save;
    CSitegarnerDoc doc;
    CCrawlEngine& engine = doc.Engine();
    engine.SetSink(&m_sink);
    engine.Settings().m_strSaveDirectory = save.Path();
    engine.Settings().m_nThreads = 3;
    engine.Settings().m_strUpdateServer = "127.0.0.1:" + std::to_string(m_update.Port());
    engine.Settings().m_strHomePage = kHome;
    engine.Settings().SetFlag(FLAG_CHECK_VERSION, true);
    for (int crawl = 1; crawl <= 2; ++crawl) {
        SCOPED_TRACE(crawl);
        if (crawl == 2) {
            ASSERT_TRUE(doc.NewCrawl(site.Url("/"), false));
        }
        ASSERT_TRUE(doc.StartCrawl(site.Url("/")));
        ASSERT_TRUE(m_sink.WaitFor(CrawlEvent::CrawlEnded, crawl, 60s));
        engine.Queue().JoinThreads();
        doc.OnCrawlEnded();
    }
    std::vector<CFixtureRequest> requests = VersionRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The root is the first link any thread takes.
    EXPECT_EQ(requests[0].Header("Referer"), site.Url("/"));
    EXPECT_EQ(m_sink.NewVersions().size(), 1u);
    engine.SetSink(nullptr);
}

}  // namespace
