#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/CrawlReport.h"
#include "support/TempDir.h"

namespace {

CReportObject Object(const std::string& url, const std::string& mime, std::uint64_t bytes,
                     std::uint32_t ms, unsigned status, ReportOutcome outcome,
                     const std::string& reason = "") {
    CReportObject o;
    o.m_strUrl = url;
    o.m_strMime = mime;
    o.m_nBytes = bytes;
    o.m_dwMs = ms;
    o.m_nStatus = status;
    o.m_outcome = outcome;
    o.m_strReason = reason;
    return o;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Where the section with this heading begins and the next begins.
std::string Section(const std::string& html, const std::string& heading) {
    std::size_t at = html.find(">" + heading + "</h2>");
    if (at == std::string::npos)
        return {};
    std::size_t end = html.find("<h2", at + 4);
    return html.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

CCrawlReport Sample() {
    CCrawlReport r;
    r.m_strRootUrl = "http://site.example/";
    r.m_strTitle = "Home";
    r.m_strProgram = "Sitegarner test";
    r.m_dWallSeconds = 12;
    r.m_dTransferMs = 9000;
    r.m_dBytes = 3e6;
    r.m_nCompleted = 4;
    r.m_nCompletedBinary = 2;
    r.m_nFailed = 1;
    r.m_objects = {
        Object("http://site.example/", "text/html; charset=utf-8", 1200, 40, 200,
               ReportOutcome::Complete),
        Object("http://site.example/a.html", "text/html", 800, 3000, 200, ReportOutcome::Complete),
        Object("http://site.example/big.iso", "application/octet-stream", 2900000, 5000, 200,
               ReportOutcome::Complete),
        Object("http://site.example/p.png", "image/png", 5000, 10, 200, ReportOutcome::Complete),
        Object("http://site.example/gone", "", 0, 5, 404, ReportOutcome::Failed, "Not Found"),
        Object("http://site.example/x.zip", "", 0, 0, 0, ReportOutcome::Refused,
               "larger than the size limit"),
        Object("http://site.example/private/", "", 0, 0, 0, ReportOutcome::Robots,
               "robots.txt closes /private/"),
    };
    r.m_redirects = {{"http://site.example/old", "http://site.example/a.html"}};
    r.m_samples = {{0, 0}, {1, 1e6}, {2, 1.5e6}, {3, 3e6}};
    return r;
}

TEST(ReportText, CopiesShareTheTextAndOutliveTheOriginal) {
    std::vector<CReportText> rows;
    {
        CReportText type;
        EXPECT_TRUE(type.empty());
        type = std::string("text/html; charset=utf-8");
        for (int i = 0; i < 3; ++i)
            rows.push_back(type);
        type = "image/png";
        EXPECT_EQ(type.View(), "image/png");
        rows.push_back(std::move(type));
        EXPECT_TRUE(type.empty()) << "a moved-from text is empty";
    }
    rows[1] = rows[3];
    rows[3] = "";
    EXPECT_EQ(rows[0].View(), "text/html; charset=utf-8");
    EXPECT_EQ(rows[1].View(), "image/png");
    EXPECT_EQ(rows[2].Str(), "text/html; charset=utf-8");
    EXPECT_TRUE(rows[3].empty());
    EXPECT_TRUE(rows[1] < rows[0]);
}

TEST(ReportText, ABorrowedTextReadsItsOwnerThroughEveryCopy) {
    const std::string owner = "http://site.example/a.html";
    const std::string nothing;
    EXPECT_TRUE(CReportText::Borrow(nothing).empty());
    std::vector<CReportText> rows;
    {
        CReportText borrowed = CReportText::Borrow(owner);
        EXPECT_EQ(borrowed.View().data(), owner.data()) << "not copied";
        rows.push_back(borrowed);
        rows.push_back(std::move(borrowed));
        EXPECT_TRUE(borrowed.empty()) << "a moved-from text is empty";
        rows.push_back(CReportText(std::string("http://site.example/b.html")));
    }
    rows[2] = rows[0];  // an owned text replaced by a borrowed one
    rows[1] = "image/png";
    EXPECT_EQ(rows[0].Str(), owner);
    EXPECT_EQ(rows[1].View(), "image/png");
    EXPECT_EQ(rows[2].View(), owner);
    EXPECT_EQ(owner, "http://site.example/a.html") << "the copies' ends leave the owner alone";
    EXPECT_TRUE(rows[0] < rows[1]);

    // A report of borrowed addresses is the report of copied ones.
    const CCrawlReport copied = Sample();
    CCrawlReport borrowing = Sample();
    std::vector<std::string> urls;
    urls.reserve(borrowing.m_objects.size());
    for (const CReportObject& object : borrowing.m_objects)
        urls.push_back(object.m_strUrl.Str());
    for (std::size_t i = 0; i < urls.size(); ++i)
        borrowing.m_objects[i].m_strUrl = CReportText::Borrow(urls[i]);
    EXPECT_EQ(RenderCrawlReport(borrowing), RenderCrawlReport(copied));
}

TEST(CrawlReport, ShowsTotalsPicturesAndEveryListWithoutScript) {
    const std::string html = RenderCrawlReport(Sample());
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("src=\"http"), std::string::npos) << "nothing loaded from the network";
    EXPECT_GE(Count(html, "<svg"), 4u) << "types (objects, bytes), statuses, rate";
    // Types: two pages, one binary, one image; sizes in the bytes picture.
    EXPECT_NE(html.find(">text/html</text>"), std::string::npos);
    EXPECT_NE(html.find(">image/png</text>"), std::string::npos);
    // Statuses: 200 four times, 404 once.
    const std::string statuses = Section(html, "Answers by status");
    EXPECT_NE(statuses.find(">200</text>"), std::string::npos);
    EXPECT_NE(statuses.find(">404</text>"), std::string::npos);
    // The rate picture has a path through the samples.
    EXPECT_NE(Section(html, "Bytes received per second").find("<path d=\"M"), std::string::npos);
    // Largest first; slowest first.
    const std::string largest = Section(html, "Largest objects");
    EXPECT_LT(largest.find("big.iso"), largest.find("p.png"));
    EXPECT_LT(largest.find("p.png"), largest.find("a.html"));
    const std::string slowest = Section(html, "Slowest objects");
    EXPECT_LT(slowest.find("big.iso"), slowest.find("a.html"));
    EXPECT_LT(slowest.find("a.html"), slowest.find("p.png"));
    EXPECT_EQ(largest.find("/gone"), std::string::npos) << "only what was fetched";
    // Each failed, refused or closed link with its reason, in its own list.
    const std::string failed = Section(html, "Failed links");
    EXPECT_NE(failed.find("http://site.example/gone"), std::string::npos);
    EXPECT_NE(failed.find("Not Found"), std::string::npos);
    EXPECT_EQ(failed.find("x.zip"), std::string::npos);
    EXPECT_NE(Section(html, "Links refused by the filters").find("larger than the size limit"),
              std::string::npos);
    EXPECT_NE(Section(html, "Links closed by robots.txt").find("/private/"), std::string::npos);
    EXPECT_NE(Section(html, "Redirects").find("http://site.example/old"), std::string::npos);
    EXPECT_NE(Section(html, "Changes since the last run").find("No earlier run known."),
              std::string::npos);
}

TEST(CrawlReport, TheLargestListShowsTheFifteenLargestInOrderTiesByAddress) {
    CCrawlReport r;
    r.m_strRootUrl = "http://site.example/";
    // Sizes in KB, in a muddled order; the two largest sizes twice, the address breaking ties.
    const std::pair<int, const char*> objects[] = {
        {7, "g"},  {20, "tb"}, {3, "c"},  {19, "sb"}, {11, "k"}, {1, "a"}, {20, "ta"}, {15, "o"},
        {9, "i"},  {19, "sa"}, {13, "m"}, {5, "e"},   {17, "q"}, {2, "b"}, {12, "l"},  {8, "h"},
        {16, "p"}, {4, "d"},   {14, "n"}, {10, "j"},  {6, "f"},  {18, "r"}};
    for (const auto& [kb, name] : objects)
        r.m_objects.push_back(Object(std::string("http://site.example/n-") + name,
                                     "application/octet-stream", kb * 1024ULL, 1, 200,
                                     ReportOutcome::Complete));
    const std::string largest = Section(RenderCrawlReport(r), "Largest objects");
    std::vector<std::string> shown;
    for (std::size_t at = largest.find("/n-"); at != std::string::npos;
         at = largest.find("/n-", at + 1))
        shown.push_back(largest.substr(at + 3, largest.find('<', at) - at - 3));
    EXPECT_EQ(shown, (std::vector<std::string>{"ta", "tb", "sa", "sb", "r", "q", "p", "o", "n", "m",
                                               "l", "k", "j", "i", "h"}));
}

TEST(CrawlReport, TextFromTheWebIsEscapedAndPasswordsMasked) {
    CCrawlReport r = Sample();
    r.m_strRootUrl = "http://user:hunter2@site.example/?q=<b>";
    r.m_strTitle = "</title><script>alert(1)</script>";
    r.m_objects.push_back(Object("http://site.example/\"><img src=x onerror=alert(2)>", "text/html",
                                 10, 1, 500, ReportOutcome::Failed,
                                 "<iframe src=\"http://evil.example/\">"));
    r.m_objects.back().m_strTitle = "<svg onload=alert(3)>";
    r.m_redirects.push_back({"http://a:pw2@site.example/r", "http://site.example/<x>"});
    const std::string html = RenderCrawlReport(r);
    for (const char* bad :
         {"<script", "<img src=x", "<iframe", "<svg onload", "hunter2", "pw2", "q=<b>", "/<x>"})
        EXPECT_EQ(html.find(bad), std::string::npos) << bad;
    EXPECT_NE(html.find("http://user:***@site.example/?q=&lt;b&gt;"), std::string::npos);
    EXPECT_NE(html.find("&lt;/title&gt;&lt;script&gt;"), std::string::npos);
    EXPECT_NE(html.find("&lt;iframe src=&quot;http://evil.example/&quot;&gt;"), std::string::npos);
}

TEST(CrawlReport, ListsTheChangesOfTheRunWhenAnEarlierOneIsKnown) {
    CCrawlReport r = Sample();
    r.m_bChangesKnown = true;
    r.m_changes = {{"http://site.example/", "site/default.html", ReportChangeKind::Changed},
                   {"http://site.example/n.html", "site/n.html", ReportChangeKind::New},
                   {"http://site.example/u.html", "site/u.html", ReportChangeKind::Unchanged},
                   {"http://site.example/o.html", "site/o.html", ReportChangeKind::Gone}};
    const std::string changes = Section(RenderCrawlReport(r), "Changes since the last run");
    EXPECT_EQ(changes.find("No earlier run known"), std::string::npos);
    EXPECT_NE(changes.find(">1 new<"), std::string::npos) << changes;
    EXPECT_NE(changes.find(">1 changed<"), std::string::npos);
    EXPECT_NE(changes.find(">1 gone<"), std::string::npos);
    EXPECT_NE(changes.find("site/n.html"), std::string::npos);
    EXPECT_NE(changes.find("site/o.html"), std::string::npos);
    EXPECT_EQ(changes.find("site/u.html"), std::string::npos) << "unchanged ones are counted only";
}

TEST(CrawlReport, AnEmptyCrawlStillGivesAWholePage) {
    CCrawlReport r;
    r.m_strRootUrl = "http://down.example/";
    const std::string html = RenderCrawlReport(r);
    EXPECT_NE(html.find("Nothing was fetched."), std::string::npos);
    EXPECT_NE(html.find("Too short a crawl to draw a rate."), std::string::npos);
    EXPECT_NE(html.find("</html>"), std::string::npos);
}

TEST(CrawlReport, WritingReplacesTheFileWhole) {
    CTempDir dir;
    WriteFileBytes(dir / "r.html", "old");
    std::string error;
    ASSERT_TRUE(WriteCrawlReport(Sample(), dir / "r.html", error)) << error;
    EXPECT_NE(ReadFileBytes(dir / "r.html").find("http://site.example/big.iso"), std::string::npos);
    EXPECT_FALSE(FileExists(dir / "r.html.part"));
    EXPECT_FALSE(WriteCrawlReport(Sample(), dir / "no/such/r.html", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
