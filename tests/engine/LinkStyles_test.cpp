// With "Follow style sheets and image sets": what style sheets, style elements, style
// attributes, srcset and data-src give a page, wherever the read blocks end; and what the scan
// writes for an object that robots rules already read close.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "robots/CRobotsCache.h"
#include "ScanFixture.h"

namespace {

class LinkStylesTest : public ScanFixture {
protected:
    std::set<std::string> Embedded() {
        std::set<std::string> urls;
        for (const std::string& url : ChildUrls())
            if (Child(url)->HasFlag(LF_PRIORITY))
                urls.insert(url);
        return urls;
    }
};

struct Row {
    const char* name;
    bool styleSheet;  // sent as text/css
    std::string body;
    std::vector<std::string> links;  // sorted; all embedded
    std::string saved;
};

TEST_F(LinkStylesTest, SheetsElementsAndImageSetsGiveLinksWhereverTheBlocksEnd) {
    const std::string h = "http://host.example/";
    const std::vector<Row> rows = {
        {"a style sheet",
         true,
         "@import \"/css/base.css\";\nb{background:url(../img/bg.png)}/* url(no.png) */",
         {h + "css/base.css", h + "img/bg.png"},
         "@import \"../css/base.css\";\nb{background:url(../img/bg.png)}/* url(no.png) */"},
        {"a style element",
         false,
         "<style>@import url(http://host.example/dir/s.css);</style><p>url(no.png)</p>",
         {h + "dir/s.css"},
         "<style>@import url(s.css);</style><p>url(no.png)</p>"},
        {"srcset and source",
         false,
         "<picture><source srcset=\"/a.webp 1x, /a2.webp 2x\"><img src=\"/a.png\"></picture>",
         {h + "a.png", h + "a.webp", h + "a2.webp"},
         "<picture><source srcset=\"../a.webp 1x, ../a2.webp 2x\"><img src=\"../a.png\">"
         "</picture>"},
        {"lazy image and style attribute",
         false,
         "<img src=\"/blank.gif\" data-src=\"/real.jpg\"><div style=\"background:url('/d.png')\">",
         {h + "blank.gif", h + "d.png", h + "real.jpg"},
         "<img src=\"../blank.gif\" data-src=\"../real.jpg\"><div "
         "style=\"background:url(../d.png)\">"},
    };
    for (const Row& row : rows) {
        for (std::size_t cut = 0; cut <= row.body.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << row.name << ", block ends at " << cut);
            ResetPage();
            m_page.SetMimeType(row.styleSheet ? "text/css" : "text/html");
            CBlockSource source(row.body, {cut});
            CMemoryFile file;
            EXPECT_TRUE(m_page.ScanHtml(source, &file, false));
            EXPECT_EQ(file.m_strWritten, row.saved);
            EXPECT_EQ(ChildUrls(), row.links);
            EXPECT_EQ(Embedded(), std::set<std::string>(row.links.begin(), row.links.end()));
        }
    }
}

TEST_F(LinkStylesTest, WithTheSettingOffNothingNewIsFollowed) {
    m_engine.Settings().m_bFollowStyles = false;
    const std::string body =
        "<style>b{background:url(/bg.png)}</style><img srcset=\"/s.png 2x\" data-src=\"/d.png\">"
        "<div style=\"background:url(/e.png)\">";
    CBlockSource source(body);
    CMemoryFile file;
    EXPECT_TRUE(m_page.ScanHtml(source, &file, false));
    EXPECT_EQ(file.m_strWritten, body);
    EXPECT_TRUE(ChildUrls().empty());

    ResetPage();
    m_engine.Settings().m_bFollowStyles = false;
    m_page.SetMimeType("text/css");
    CBlockSource sheet("b{background:url(/bg.png)}");
    CMemoryFile saved;
    EXPECT_TRUE(m_page.ScanHtml(sheet, &saved, false));
    EXPECT_EQ(saved.m_strWritten, "b{background:url(/bg.png)}");
    EXPECT_TRUE(ChildUrls().empty()) << "the sheet is read as a page, which holds no tag";
}

TEST_F(LinkStylesTest, ReferencesTheRobotsRulesAlreadyCloseLeadOnline) {
    auto rules = std::make_unique<CRobotsRules>();
    rules->AddDisallow("/private/");
    m_engine.Robots().Store(RobotsOrigin("host.example", 80, false), std::move(rules));
    CBlockSource source("<a href=\"/private/a.html#x\">a</a><a href=\"/open.html\">b</a>");
    CMemoryFile file;
    EXPECT_TRUE(m_page.ScanHtml(source, &file, false));
    EXPECT_EQ(
        file.m_strWritten,
        "<a href=\"http://host.example/private/a.html#x\">a</a><a href=\"../open.html\">b</a>");
    ASSERT_EQ(m_page.WrittenReferences().size(), 2u);
    EXPECT_FALSE(m_page.WrittenReferences()[0].m_bLocal);
    EXPECT_TRUE(m_page.WrittenReferences()[1].m_bLocal);
}

}  // namespace
