// The finishing step of a crawl, through whole crawls against the loopback fixture server: what
// the saved pages and style sheets point at once the crawl knows what it saved.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/CSitegarnerDoc.h"
#include "common/FileTime.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "engine/CPageFixup.h"
#include "support/TestState.h"
#include "support/FixtureServer.h"
#include "support/HostFolder.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;

namespace {

CFixtureReply Typed(const std::string& type, std::string body) {
    CFixtureReply reply(200, std::move(body));
    reply.m_strContentType = type;
    return reply;
}

// Drives whole crawls through a document's engine. Members are destroyed from the bottom up, so
// the document and its engine go before the sink, the server and the save folder they use.
// m_engine refers into m_doc and has to stay below it.
class PageFixupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessStateForTest();
        m_engine.Settings().m_strSaveDirectory = m_dir.Path();
        m_engine.SetSink(&m_sink);
        m_engine.Timeouts().m_nConnectMs = 2000;
        m_engine.Timeouts().m_nReceiveMs = 2000;
        m_engine.Settings().m_nThreads = 2;
    }
    // Stop and join come before the sink is taken away, since a worker still running could
    // otherwise report to a sink that is going. The join also covers tests that left early through
    // a failed ASSERT.
    void TearDown() override {
        m_engine.Stop();
        m_engine.Queue().JoinThreads();
        m_engine.SetSink(nullptr);
    }
    // The sink counts CrawlEnded events over the whole test, so a second crawl passes 2; with 1
    // the wait would be met at once by the first crawl's event. The workers are joined before
    // OnCrawlEnded, which is left out if the end was not seen within 60 seconds. A refused start
    // returns false without waiting.
    bool Crawl(const std::string& url, int endedCount = 1) {
        if (!m_doc.StartCrawl(url))
            return false;
        bool ended = m_sink.WaitFor(CrawlEvent::CrawlEnded, endedCount, 60s);
        m_engine.Queue().JoinThreads();
        if (ended)
            m_doc.OnCrawlEnded();
        return ended;
    }
    std::string Saved(const CFixtureServer& server, const std::string& name) {
        return ReadFileBytes(m_dir.Path() + "/" + HostFolderOf(server.Url("")) + "/" + name);
    }

    CTempDir m_dir;
    CFixtureServer m_server;
    CRecordingSink m_sink;
    CSitegarnerDoc m_doc;
    CCrawlEngine& m_engine = m_doc.Engine();
};

TEST_F(PageFixupTest, ReferencesLeadToWhatWasSavedAndOnlineForTheRest) {
    // Another server whose robots file this crawl reads only after the root page was saved.
    CFixtureServer other;
    other.SetReply("/robots.txt", Typed("text/plain", "User-agent: *\nDisallow: /closed/\n"));
    other.SetReply("/open.html", CFixtureReply(200, "<html>open</html>"));
    m_server.SetReply("/old.html", CFixtureReply(301, "").Header("Location", "/new.html"));
    m_server.SetReply("/new.html", CFixtureReply(200, "<html>new</html>"));
    m_server.SetReply("/ok.png", Typed("image/png", "PNG"));
    m_server.SetReply("/", CFixtureReply(200,
                                         "<html><a href=\"old.html#top\">moved</a>"
                                         "<img src=\"ok.png\"><img src=\"gone.png\">"
                                         "<a href=\"" +
                                             other.Url("/closed/x.html") +
                                             "\">closed</a>"
                                             "<a href=\"" +
                                             other.Url("/open.html") + "\">open</a></html>"));
    ASSERT_TRUE(Crawl(m_server.Url("/")));

    // The root page lies at the top of its host folder, so a single step up reaches the save
    // directory, where the other server's folder is a neighbour.
    const std::string otherFolder = "../" + HostFolderOf(other.Url("")) + "/";
    EXPECT_EQ(Saved(m_server, "default.html"),
              "<html><a href=\"new.html#top\">moved</a><img src=\"ok.png\"><img src=\"" +
                  m_server.Url("/gone.png") + "\"><a href=\"" + other.Url("/closed/x.html") +
                  "\">closed</a><a href=\"" + otherFolder + "open.html\">open</a></html>")
        << "a redirected reference leads to the object's name, a 404 and a robots-closed one "
           "online, the rest to the copies";
    EXPECT_EQ(Saved(other, "open.html"), "<html>open</html>");
    EXPECT_EQ(other.RequestCount("/closed/x.html"), 0u);
}

TEST_F(PageFixupTest, AStoppedCrawlPointsOnlineAndItsResumeBringsTheReferencesHome) {
    // With one worker b.html has to wait while a.html is under way, which is what lets the stop
    // fall between the two.
    m_engine.Settings().m_nThreads = 1;
    // The same moment as the Last-Modified text below: 1600000000 seconds after the start of 1970
    // is 13 September 2020, 12:26:40 GMT.
    const FileTime date = FileTimeFromUnix(1600000000);
    CFixtureReply root(200, "<html><a href=\"a.html\">a</a><a href=\"b.html\">b</a></html>");
    root.Header("Last-Modified", "Sun, 13 Sep 2020 12:26:40 GMT");
    m_server.SetReply("/", root);
    CFixtureReply slow(200, "<html>slow</html>");
    // Holds the answer back for 300 ms, so that StopCrawl is called while the request for a.html
    // is still open.
    slow.m_nHeadDelayMs = 300;
    m_server.SetReply("/a.html", slow);
    m_server.SetReply("/b.html", slow);

    ASSERT_TRUE(m_doc.StartCrawl(m_server.Url("/")));
    // Polls for about 5 seconds at most, 500 times 10 ms, until the server has seen the request
    // for a.html; stopping earlier could leave a.html unfetched as well.
    for (int i = 0; i < 500 && m_server.RequestCount("/a.html") == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(m_server.RequestCount("/a.html"), 1u);
    m_doc.StopCrawl();
    ASSERT_TRUE(m_sink.WaitFor(CrawlEvent::CrawlEnded, 1, 60s));
    m_engine.Queue().JoinThreads();
    m_doc.OnCrawlEnded();
    ASSERT_EQ(m_server.RequestCount("/b.html"), 0u) << "the stop came in time";
    EXPECT_EQ(Saved(m_server, "default.html"), "<html><a href=\"a.html\">a</a><a href=\"" +
                                                   m_server.Url("/b.html") + "\">b</a></html>")
        << "a.html finished after the stop; b.html was never fetched";

    // Go again: the rest is fetched, and the page (not fetched again) leads to it.
    ASSERT_TRUE(Crawl(m_server.Url("/"), 2));
    // Still one request over both crawls, so the corrected link below was written into the copy on
    // disk, not into a new download.
    EXPECT_EQ(m_server.RequestCount("/"), 1u);
    EXPECT_EQ(Saved(m_server, "default.html"),
              "<html><a href=\"a.html\">a</a><a href=\"b.html\">b</a></html>");
    // Writing a file again gives it the time of the writing, so the server's date has to be put
    // back after the correction.
    FileTime stamped = 0;
    ASSERT_TRUE(GetLocalFileTime(
        m_dir.Path() + "/" + HostFolderOf(m_server.Url("")) + "/default.html", stamped));
    EXPECT_EQ(stamped, date) << "the page keeps the server's date for the next crawl";
}

TEST_F(PageFixupTest, EachWayOfWritingAReferenceIsKeptOnceAndRightPagesAreNotReadAgain) {
    m_server.SetReply("/a.png", Typed("image/png", "A"));
    m_server.SetReply("/b.png", Typed("image/png", "B"));
    m_server.SetReply("/c.png", Typed("image/png", "C"));
    m_server.SetReply("/gone.png", CFixtureReply(404, ""));
    // Short lists are searched, long ones hashed: a page of each kind.
    std::string small = "<html>";
    // Six references with two distinct targets; the big page has 120 with three. Putting b before
    // a shows that the kept list follows first appearance, not the alphabet.
    for (int i = 0; i < 3; ++i)
        small += "<img src=\"b.png\"><img src=\"a.png\">";
    m_server.SetReply("/small.html", CFixtureReply(200, small + "</html>"));
    std::string big = "<html>";
    for (int i = 0; i < 40; ++i)
        big += "<img src=\"c.png\"><img src=\"gone.png\"><img src=\"a.png\">";
    m_server.SetReply("/big.html", CFixtureReply(200, big + "</html>"));
    m_server.SetReply("/", CFixtureReply(200,
                                         "<html><a href=\"small.html\">s</a>"
                                         "<a href=\"big.html\">b</a></html>"));
    ASSERT_TRUE(Crawl(m_server.Url("/")));

    // Lists what a page's link object holds after the crawl, one entry per kept reference, with "
    // local" added where it points at a saved copy. An unknown page gives an empty list, which
    // fails the comparison instead of following a null pointer.
    auto written = [&](const std::string& path) {
        std::vector<std::string> names;
        CLink* page = m_engine.FindVisited(m_server.Url(path));
        if (!page)
            return names;
        for (const CWrittenReference& reference : page->WrittenReferences())
            names.push_back(reference.m_pLink->GetPath() + (reference.m_bLocal ? " local" : ""));
        return names;
    };
    EXPECT_EQ(written("/small.html"), (std::vector<std::string>{"/b.png local", "/a.png local"}));
    EXPECT_EQ(written("/big.html"),
              (std::vector<std::string>{"/c.png local", "/gone.png", "/a.png local"}))
        << "the finishing step pointed gone.png online";
    // One kept entry stands for 40 places in the text, and each of them has to carry the online
    // address.
    std::string expected = "<html>";
    for (int i = 0; i < 40; ++i)
        expected +=
            "<img src=\"c.png\"><img src=\"" + m_server.Url("/gone.png") + "\"><img src=\"a.png\">";
    EXPECT_EQ(Saved(m_server, "big.html"), expected + "</html>");

    // Everything now says what the step would write: another run reads no page.
    CFixupResult again = CPageFixup(m_engine).Run();
    // The three files are the root page, small.html and big.html; the images are not counted.
    EXPECT_EQ(again.m_nFiles, 3);
    EXPECT_EQ(again.m_nRead, 0);
}

TEST_F(PageFixupTest, StyleSheetsAreCorrectedToo) {
    m_server.SetReply("/", CFixtureReply(200,
                                         "<html><link rel=\"stylesheet\" href=\"s.css?v=1\">"
                                         "<div style=\"background:url(gone.png)\"></div></html>"));
    // Three forms at once: an import, a path from the server's root and a quoted relative path.
    // The sheet is saved at the top of the host folder, so /img/ok.png becomes img/ok.png; the
    // missing image gets its full address, and the quotes around it go.
    m_server.SetReply("/s.css", Typed("text/css",
                                      "@import \"t.css\";\nb{background:url(/img/ok.png)}\n"
                                      "i{background:url('img/gone.png')}\n"));
    m_server.SetReply("/t.css", Typed("text/css", "p{color:red}"));
    m_server.SetReply("/img/ok.png", Typed("image/png", "PNG"));
    ASSERT_TRUE(Crawl(m_server.Url("/")));

    EXPECT_EQ(Saved(m_server, "s.css_v=1.css"),
              "@import \"t.css\";\nb{background:url(img/ok.png)}\ni{background:url(" +
                  m_server.Url("/img/gone.png") + ")}\n");
    EXPECT_EQ(Saved(m_server, "default.html"),
              "<html><link rel=\"stylesheet\" href=\"s.css_v=1.css\"><div style=\"background:url(" +
                  m_server.Url("/gone.png") + ")\"></div></html>");
    // Only the import inside s.css leads here, so this copy exists just because the sheet was
    // searched for links.
    EXPECT_EQ(Saved(m_server, "t.css"), "p{color:red}");
}

TEST_F(PageFixupTest, WithoutTheStylesSettingASheetIsAPageAsBefore) {
    m_engine.Settings().m_bFollowStyles = false;
    m_server.SetReply("/", CFixtureReply(200,
                                         "<html><link rel=\"stylesheet\" href=\"s.css\">"
                                         "<img srcset=\"x.png 2x\"></html>"));
    const std::string sheet = "b{background:url(ok.png)}\n";
    m_server.SetReply("/s.css", Typed("text/css", sheet));
    ASSERT_TRUE(Crawl(m_server.Url("/")));
    EXPECT_EQ(Saved(m_server, "s.css"), sheet);
    EXPECT_EQ(m_server.RequestCount("/ok.png"), 0u);
    EXPECT_EQ(m_server.RequestCount("/x.png"), 0u);
}

TEST(ResolveLocalReference, UndoesWhatTheRewriterWrote) {
    struct Case {
        const char* name;
        std::string from, reference, path;
    };
    // A reference is taken from the folder of the page. For "another host" that folder is /s/h/d;
    // two steps up leave /s, and o+81/q.html is added. One level of escaping is undone: in
    // a%2525b.html the first %25 becomes a percent sign, which leaves a%25b.html. A step up from
    // the root stays at the root.
    const Case cases[] = {
        {"same folder", "/s/h/d/p.html", "x.html", "/s/h/d/x.html"},
        {"up and down", "/s/h/d/p.html", "../img/a.png", "/s/h/img/a.png"},
        {"another host", "/s/h/d/p.html", "../../o+81/q.html", "/s/o+81/q.html"},
        {"escaped percent", "/s/h/p.html", "a%2525b.html", "/s/h/a%25b.html"},
        {"relative save folder", "./h/p.html", "../o/x", "./o/x"},
        {"never above the root", "/p.html", "../../x", "/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveLocalReference(c.from, c.reference), c.path);
    }
}

}  // namespace
