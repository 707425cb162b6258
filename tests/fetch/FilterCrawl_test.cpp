// Whole crawls of a small site under real filter trees: what is fetched, what is refused and
// why, and a transfer that a download-time filter cuts short.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "engine/filters/CFilter.h"
#include "engine/filters/KnownTypes.h"
#include "fetch/FetchFixture.h"
#include "support/TestState.h"

namespace {

// Serves one small site and looks at a finished crawl from both ends: Links and Complete walk the
// document's link tree, Requested reads what the server recorded. Comparing the two tells a link
// refused on sight from one refused after its headers had come.
class FilterCrawlTest : public FetchTest {
protected:
    CFilter& Filters() { return m_pDoc->Engine().FilterRoot(); }

    // The site: a root page naming pages, pictures and a text file; one page in a charset.
    void ServeSite() {
        // Puts big.html above the 51200 bytes that the size row of the table allows; the other
        // pages stay far below it.
        std::string padding(60000, ' ');
        m_site.SetReply("/", Reply("text/html",
                                   "<html><body>"
                                   "<a href=\"a.html\">a</a>"
                                   "<a href=\"big.html\">big</a>"
                                   "<a href=\"pic.gif\">pic</a>"
                                   "<a href=\"photo.jpg\">photo</a>"
                                   "<a href=\"big.png\">big picture</a>"
                                   "<a href=\"small.png\">small picture</a>"
                                   "<a href=\"doc.txt\">text</a>"
                                   "<img src=\"logo.gif\"></body></html>"));
        // The charset parameter must not keep this page from counting as text/html, neither for a
        // MIME filter nor in the list of known types. Its link home names the root again, an
        // address the crawl already has.
        m_site.SetReply("/a.html", Reply("text/html; charset=UTF-8",
                                         "<html><a href=\"deep.html\">d</a><img src=\"deep.gif\">"
                                         "<a href=\"/\">home</a></html>"));
        // The link to c.html stands before the padding, so c.html turns up in the tree just when
        // this page's body is read.
        m_site.SetReply("/big.html",
                        Reply("text/html", "<html><a href=\"c.html\">c</a>" + padding + "</html>"));
        m_site.SetReply("/deep.html",
                        Reply("text/html", "<html><a href=\"deeper.html\">e</a></html>"));
        m_site.SetReply("/deeper.html", Reply("text/html", "<html>deeper</html>"));
        m_site.SetReply("/c.html", Reply("text/html", "<html>c</html>"));
        for (const char* gif : {"/pic.gif", "/logo.gif", "/deep.gif"})
            m_site.SetReply(gif, Reply("image/gif", BinaryBytes(300)));
        m_site.SetReply("/photo.jpg", Reply("image/jpeg", BinaryBytes(500)));
        m_site.SetReply("/big.png", Reply("image/png", BinaryBytes(60000)));
        m_site.SetReply("/small.png", Reply("image/png", BinaryBytes(100)));
        m_site.SetReply("/doc.txt", Reply("text/plain", "plain text"));
    }

    struct Seen {
        LinkStatus status;
        bool refused;
        std::string info;
    };
    // Every link of the crawl's tree by its path.
    std::map<std::string, Seen> Links() {
        // The walk keeps its own stack and starts at the document's root. It is meant for after
        // Crawl, when the threads are joined and the tree has stopped growing. The path is the
        // key, so of two links with one path the last one walked would remain.
        std::map<std::string, Seen> links;
        std::vector<CLink*> stack{&DocRoot()};
        while (!stack.empty()) {
            CLink* link = stack.back();
            stack.pop_back();
            links[link->GetPath()] = {link->GetStatus(), link->HasFlag(LF_REFUSED),
                                      link->GetInfo()};
            for (int i = 0; i < link->GetChildCount(); ++i)
                stack.push_back(static_cast<CLink*>(link->GetChild(i)));
        }
        return links;
    }
    std::set<std::string> Complete() {
        std::set<std::string> paths;
        for (const auto& [path, seen] : Links())
            if (seen.status == LinkStatus::Complete)
                paths.insert(path);
        return paths;
    }
    std::set<std::string> Requested() {
        std::set<std::string> paths;
        // The request for robots.txt belongs to no link of the site, so it is left out. The result
        // is a set: it tells whether a path was asked for, not how often.
        for (const CFixtureRequest& request : m_site.Requests())
            if (request.m_strPath != "/robots.txt")
                paths.insert(request.m_strPath);
        return paths;
    }

    // Initialised while the test object is built, before SetUp runs; the base class's list of
    // servers exists by then. ResetCase leaves that list alone, so one server serves all rows of a
    // table.
    CFixtureServer& m_site = NewServer();
};

// Crawls the same site once per filter tree and checks three things that have to agree: the links
// that completed, the paths the server was asked for, and the reason that each refused link and
// the log give.
TEST_F(FilterCrawlTest, RealTreesFetchExactlyWhatTheyAccept) {
    using Paths = std::set<std::string>;
    using Reasons = std::map<std::string, std::string>;
    // The three lists are linked: the keys of asked are also keys of refused, and the server must
    // see exactly complete plus asked. A path in none of them must not turn up as a refused link.
    struct Case {
        const char* name;
        const char* tree;
        Paths complete;
        Reasons refused;  // path -> the reason the link carries
        Paths asked;      // refused ones that were requested: refused once the headers came
    };
    const std::string tooDeep = "Filtered: Too deep.",
                      extension = "Filtered: Unwanted file extension.",
                      binary = "Filtered: Binary object.", mime = "Filtered: Unwanted MIME type.";
    // A refused page is not read, so what it alone names is missing from its row. In the depth row
    // deep.html, two links from the root, is refused, and deeper.html is therefore never found. In
    // the size row big.html goes past 51200 bytes, so c.html is absent there, while a.html passes
    // and leads on to deep.html and deeper.html. In the extension row the root completes although
    // its path ends in neither extension.
    const Case cases[] = {
        {"depth 2",
         "{6;2;1}",
         {"/", "/a.html", "/big.html", "/pic.gif", "/photo.jpg", "/big.png", "/small.png",
          "/doc.txt", "/logo.gif"},
         {{"/deep.html", tooDeep}, {"/deep.gif", tooDeep}, {"/c.html", tooDeep}},
         {}},
        {"extensions .gif and .jpg",
         "{8;0;.gif,.jpg}",
         {"/", "/pic.gif", "/photo.jpg", "/logo.gif"},
         {{"/a.html", extension},
          {"/big.html", extension},
          {"/big.png", extension},
          {"/small.png", extension},
          {"/doc.txt", extension}},
         {}},
        {"pages smaller than 50K",
         "{3;1{1;1,51200}}",
         {"/", "/a.html", "/doc.txt", "/deep.html", "/deeper.html"},
         {{"/big.html", "Filtered: Too big."},
          {"/pic.gif", binary},
          {"/photo.jpg", binary},
          {"/big.png", binary},
          {"/small.png", binary},
          {"/logo.gif", binary},
          {"/deep.gif", binary}},
         {"/big.html", "/pic.gif", "/photo.jpg", "/big.png", "/small.png", "/logo.gif",
          "/deep.gif"}},
        {"html and gif",
         "{4;text/html;image/gif}",
         {"/", "/a.html", "/big.html", "/pic.gif", "/logo.gif", "/deep.html", "/deep.gif",
          "/deeper.html", "/c.html"},
         {{"/photo.jpg", mime}, {"/big.png", mime}, {"/small.png", mime}, {"/doc.txt", mime}},
         {"/photo.jpg", "/big.png", "/small.png", "/doc.txt"}},
    };
    ServeSite();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        // The server outlives the row, so the requests of the previous crawl would otherwise count
        // for this one.
        m_site.ClearRecords();
        // The filter root belongs to the document's engine, which ResetCase has just replaced; the
        // tree has to be set after that and before the crawl.
        ASSERT_TRUE(ReplaceFilterTree(Filters(), c.tree));
        ASSERT_TRUE(Crawl(m_site.Url("/")));

        EXPECT_EQ(Complete(), c.complete);
        Paths requested = c.complete;
        requested.insert(c.asked.begin(), c.asked.end());
        EXPECT_EQ(Requested(), requested) << "nothing refused on sight is asked for";
        std::map<std::string, Seen> links = Links();
        std::string log = TakeLog();
        for (const auto& [path, seen] : links) {
            SCOPED_TRACE(path);
            auto refused = c.refused.find(path);
            // Checked in both directions: a listed link must be refused, and a link that is not
            // listed must not be.
            EXPECT_EQ(seen.refused, refused != c.refused.end());
            if (refused == c.refused.end())
                continue;
            EXPECT_EQ(seen.info, refused->second);
            EXPECT_NE(log.find("Skipping " + m_site.Url(path) + " - " + seen.info),
                      std::string::npos)
                << "every refusal is in the log";
        }
        // The loop above sees just the links that exist. Without this one, an expected refusal
        // whose link was never found would go unnoticed.
        for (const auto& [path, reason] : c.refused)
            EXPECT_EQ(links.count(path), 1u) << path << " was found";
    }
}

TEST_F(FilterCrawlTest, ACrawlAddsTheTypesItMeetsOnce) {
    ServeSite();
    ASSERT_TRUE(ReplaceFilterTree(Filters(), ""));
    ASSERT_TRUE(Crawl(m_site.Url("/")));
    std::vector<std::string> types = GetKnownTypes();
    // GetKnownTypes returns the list after the crawl; counting in it shows a doubled entry, which
    // a mere search would miss.
    auto count = [&](const std::string& type) {
        return std::count(types.begin(), types.end(), type);
    };
    EXPECT_EQ(count("image/png"), 1) << "two objects of the type, one entry";
    EXPECT_EQ(count("text/html"), 1) << "a page in a charset is a text/html page";
    // The total covers the types not counted above: a stray or repeated entry would change it.
    EXPECT_EQ(types.size(), 9u);
}

// The body pauses after 50000 of some 200000 bytes, for longer than the filter allows. The next
// block to arrive must end the transfer, for a binary as well as for a page.
TEST_F(FilterCrawlTest, ADownloadTimeFilterStopsASlowTransferAtTheFirstBlockAfterItsLimit) {
    struct Case {
        const char* name;
        const char* path;
        const char* type;
        std::string body;
    };
    std::string page = "<html><body>";
    // At least 200000 bytes, so about 150000 are still to come after the pause and the transfer
    // cannot simply finish before the filter acts.
    while (page.size() < 200000)
        page += "<p>a line of the slow page</p>\n";
    page += "</body></html>";
    const Case cases[] = {
        {"binary", "/slow.bin", "application/octet-stream", BinaryBytes(200000)},
        {"page", "/slow.html", "text/html", page},
    };
    const std::size_t pauseAt = 50000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        // c.path + 1 skips the leading slash, which makes the reference a relative one:
        // "/slow.bin" is linked as "slow.bin".
        m_site.SetReply(
            "/", Reply("text/html", std::string("<a href=\"") + (c.path + 1) + "\">slow</a>"));
        CFixtureReply slow = Reply(c.type, c.body);
        slow.m_nPauseAfter = pauseAt;
        slow.m_nPauseMs = 2000;  // well past the filter's one second
        m_site.SetReply(c.path, slow);
        ASSERT_TRUE(ReplaceFilterTree(Filters(), "{7;1}"));
        ASSERT_TRUE(Crawl(m_site.Url("/")));

        // Looked up by address; null would mean that the crawl never registered the link, so the
        // test stops before using it.
        CLink* link = Visited(m_site.Url(c.path));
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->HasFlag(LF_REFUSED));
        EXPECT_EQ(link->GetInfo(), "Filtered: Download time.");
        EXPECT_NE(link->GetStatus(), LinkStatus::Complete);
        // Everything before the pause came within the second; the block after it ended it.
        EXPECT_GT(link->GetBytesRead(), pauseAt);
        // One block at the most may follow the pause: reading on after the limit would go past
        // 50000 + kReadBlockSize.
        EXPECT_LE(link->GetBytesRead(), pauseAt + kReadBlockSize);
        EXPECT_GE(link->GetElapsedMs(), 1000u);
    }
}

}  // namespace
