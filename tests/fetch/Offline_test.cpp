// Working offline: a crawl made with "Save pages to the cache" is made again from the response
// cache without a request to any server; what the cache does not hold fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "fetch/FetchFixture.h"
#include "net/Dialup.h"
#include "support/HostFolder.h"
#include "support/OfflineChecker.h"
#include "support/TestState.h"

namespace {

// Compared with the link's info text and also looked for in the log, so both have to carry this
// same wording.
const char* const kNotKept = "Working offline: the cache holds no copy of this address";

// Gives each test a small site that covers the cases a cache must handle: nested pages, a picture,
// a redirection and an answer marked no-store. The tests crawl it online first, then replace the
// document and crawl it again offline, using the server's request record to prove that nothing was
// asked for.
class OfflineTest : public FetchTest {
protected:
    void SetUp() override {
        FetchTest::SetUp();
        CFixtureReply root(200,
                           "<html><body><a href=\"a.html\">a</a><img src=\"pic.gif\">"
                           "<a href=\"old.html\">moved</a><a href=\"secret.html\">s</a>"
                           "</body></html>");
        root.Header("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
        m_server.SetReply("/", root);
        m_server.SetReply("/a.html", CFixtureReply(200, "<html><a href=\"b.html\">b</a></html>"));
        m_server.SetReply("/b.html", Reply("text/plain", "plain text"));
        m_server.SetReply("/pic.gif", Reply("image/gif", BinaryBytes(20000)));
        // No page links to new.html, so it can only be reached through this redirection.
        m_server.SetReply("/old.html", Redirect(301, "/new.html"));
        m_server.SetReply("/new.html", CFixtureReply(200, "<html>new</html>"));
        // An answer no cache may keep.
        m_server.SetReply(
            "/secret.html",
            CFixtureReply(200, "<html>secret</html>").Header("Cache-Control", "no-store"));
    }
    // Every saved file below folder with its bytes.
    std::map<std::string, std::string> SavedFiles(const std::string& folder) {
        // Keyed by name, so two crawls can be compared file by file whatever order the listing
        // has.
        std::map<std::string, std::string> files;
        for (const std::string& name : COfflineChecker::ListFiles(folder))
            files[name] = ReadFileBytes(folder + "/" + name);
        return files;
    }
    // Built from the save folder's path, so after that folder is renamed the same call names the
    // place where the next crawl saves.
    std::string SiteFolder() { return SaveDir() + "/" + HostFolderOf(m_server.Url("")); }
    // A later start of the program, working offline: a new document, the same cache.
    void RestartOffline() {
        // The sink is taken off before the document is replaced and put on the new one only after
        // its settings are in place.
        Engine().SetSink(nullptr);
        // The new document is built before the old one is destroyed, so both exist for a moment.
        m_pDoc = std::make_unique<CSitegarnerDoc>();
        Engine().Settings().m_strSaveDirectory = SaveDir();
        Engine().Timeouts().m_nConnectMs = Engine().Timeouts().m_nReceiveMs = 2000;
        Engine().SetSink(&m_sink);
        Engine().SetWorkOffline(true);
    }

    CFixtureServer& m_server = NewServer();
};

TEST_F(OfflineTest, ASiteKeptWhileOnlineIsCrawledAgainFromTheCacheAlone) {
    // Must be on before the online crawl, as this is what fills the cache that the offline crawl
    // reads.
    Engine().Settings().SetFlag(FLAG_CACHE_WRITE, true);
    ASSERT_TRUE(Crawl(m_server.Url("/")));
    // With no failure online, the single failure counted later can only come from working offline.
    ASSERT_EQ(Engine().Stats().Get().m_nFailed, 0);
    std::map<std::string, std::string> online = SavedFiles(SiteFolder());
    ASSERT_TRUE(online.count("new.html")) << "the redirection was followed";
    // Moves the online result away, so that the offline crawl saves under the same path but starts
    // with nothing there. The files were read into the map before this.
    std::filesystem::rename(SaveDir(), m_dir / "online");
    // Forgets the online requests; otherwise the check for an empty record below would fail.
    m_server.ClearRecords();

    // The same crawl again, offline, into an empty folder.
    RestartOffline();
    TakeLog();
    ASSERT_TRUE(Crawl(m_server.Url("/")));
    // The text after the check is evaluated only when the check fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(m_server.Requests().empty())
        << "the server was asked for " << m_server.Requests().front().m_strTarget;
    CLink* secret = Visited(m_server.Url("/secret.html"));
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->GetStatus(), LinkStatus::Failed);
    EXPECT_EQ(secret->GetInfo(), kNotKept);
    // Just the no-store page: the redirection and the other pages are all answered from the cache.
    EXPECT_EQ(Engine().Stats().Get().m_nFailed, 1);
    for (const char* page : {"/", "/a.html", "/b.html", "/pic.gif", "/new.html"}) {
        SCOPED_TRACE(page);
        CLink* link = Visited(m_server.Url(page));
        ASSERT_TRUE(link);
        EXPECT_EQ(link->GetStatus(), LinkStatus::Complete);
    }
    // The same copy, but for the object that failed: the root page now leads to it online.
    std::map<std::string, std::string> offline = SavedFiles(SiteFolder());
    EXPECT_EQ(offline.count("secret.html"), 0u);
    // Taken out of the online set because the offline crawl could not save it; the remaining names
    // must match exactly.
    online.erase("secret.html");
    for (const auto& [name, bytes] : online) {
        SCOPED_TRACE(name);
        // Has to stop the test before offline[name] is used, since indexing a missing name would
        // add an empty entry and spoil the size comparison after the loop.
        ASSERT_TRUE(offline.count(name));
        // The root page is excused from the byte comparison because its link to the failed page
        // differs between the two crawls; that link is checked on its own below.
        EXPECT_TRUE(name == "default.html" || offline[name] == bytes);
    }
    // Every online name was found above, so equal sizes mean that the offline crawl saved no extra
    // file.
    EXPECT_EQ(offline.size(), online.size());
    EXPECT_NE(offline["default.html"].find("<a href=\"" + m_server.Url("/secret.html") + "\">"),
              std::string::npos)
        << offline["default.html"];
    std::string log = TakeLog();
    EXPECT_NE(log.find("Working offline: answers come from the cache alone."), std::string::npos)
        << log;
}

// The counterpart of the test above: the online crawl succeeds, but FLAG_CACHE_WRITE is not set
// here, so offline even the root page fails.
TEST_F(OfflineTest, WithoutTheCacheOptionNothingIsKeptToWorkOfflineFrom) {
    ASSERT_TRUE(Crawl(m_server.Url("/")));
    ASSERT_EQ(Engine().Stats().Get().m_nFailed, 0);
    m_server.ClearRecords();
    RestartOffline();
    TakeLog();
    // Crawl still returns true although the root fails, so the failure has to be read from the
    // root link itself.
    ASSERT_TRUE(Crawl(m_server.Url("/")));
    EXPECT_EQ(DocRoot().GetStatus(), LinkStatus::Failed);
    EXPECT_EQ(DocRoot().GetInfo(), kNotKept);
    EXPECT_NE(TakeLog().find("Error downloading " + m_server.Url("/") + " - " + kNotKept),
              std::string::npos);
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(OfflineTest, TheWorkOfflineChoiceOutlivesTheProgram) {
    Engine().Settings().SetFlag(FLAG_CACHE_WRITE, true);
    ASSERT_TRUE(Crawl(m_server.Url("/")));
    m_server.ClearRecords();
    m_pDoc->OnNewDocument();
    ASSERT_FALSE(Engine().IsWorkingOffline());
    // Made through the document and not directly on the engine, as RestartOffline does, because
    // here the choice must outlive the document.
    ASSERT_TRUE(m_pDoc->SetWorkOffline(true));
    EXPECT_EQ(m_pDoc->GetTitle(), "No URL Selected - [Working Offline]");

    // The next start of the program: a new document reads the choice with the settings.
    m_pDoc = std::make_unique<CSitegarnerDoc>();
    // Constructing a document does not bring the choice back; OnNewDocument does, as the next
    // checks show.
    EXPECT_FALSE(Engine().IsWorkingOffline());
    m_pDoc->OnNewDocument();
    EXPECT_TRUE(Engine().IsWorkingOffline());
    // The free function has to agree with the engine's own state.
    EXPECT_TRUE(IsWorkingOffline());
    Engine().SetSink(&m_sink);
    // A folder of its own keeps this crawl apart from the files saved online.
    Engine().Settings().m_strSaveDirectory = m_dir / "again";
    ASSERT_TRUE(m_pDoc->NewCrawl(m_server.Url("/"), false));
    EXPECT_EQ(m_pDoc->GetTitle(), m_server.Url("/").substr(7) + " - [Working Offline]");
    ASSERT_TRUE(Crawl(m_server.Url("/")));
    EXPECT_EQ(DocRoot().GetStatus(), LinkStatus::Complete);
    EXPECT_TRUE(m_server.Requests().empty());

    // Turning the choice off must be remembered too, so the restart is repeated and has to come up
    // online.
    ASSERT_TRUE(m_pDoc->SetWorkOffline(false));
    Engine().SetSink(nullptr);
    m_pDoc = std::make_unique<CSitegarnerDoc>();
    m_pDoc->OnNewDocument();
    EXPECT_FALSE(Engine().IsWorkingOffline());
    Engine().SetSink(&m_sink);
}

}  // namespace
