#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "support/TestState.h"
#include "support/TempDir.h"

namespace {

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessStateForTest();
        m_engine.Settings().m_strSaveDirectory = m_dir.Path();
        m_engine.Settings().SetFlag(FLAG_SHOW_TITLES, false);
    }
    void TearDown() override {
        m_root.DeleteAllChildren();
        m_engine.ClearVisited();
    }

    // A root registered as a fresh crawl would register it.
    void MakeRoot(const std::string& address) {
        ASSERT_TRUE(m_root.Reset(address, 0));
        m_engine.SetVisited(m_root.GetUrl(), &m_root);
    }

    CTempDir m_dir;
    CCrawlEngine m_engine;
    CLink m_root{m_engine};
};

TEST_F(LinkTest, NewLinkDefaults) {
    CLink link(m_engine);
    EXPECT_EQ(link.GetFlags(), 0);
    EXPECT_EQ(link.GetServerDepth(), 0) << "a link without a parent is on the root's server";
    EXPECT_EQ(link.GetAttemptsLeft(), 4);
    EXPECT_EQ(link.GetStatus(), LinkStatus::Pending);
    EXPECT_EQ(link.GetText(), "No URL selected");
}

TEST_F(LinkTest, ResetPreparesForANewAddress) {
    CLink link(m_engine);
    link.SetStatus(LinkStatus::Failed);
    link.SetContentLength(99);
    link.SetFlags(LF_UNCHANGED | LF_REFUSED | LF_LOCAL);
    link.SetTitle("old");
    ASSERT_TRUE(link.Reset("http://site.example:8080/a/b.html?q=1", 3));
    EXPECT_EQ(link.GetStatus(), LinkStatus::Pending);
    EXPECT_EQ(link.GetFlags(), LF_INCLUDED);
    EXPECT_EQ(link.GetBytesRead(), 0u);
    EXPECT_EQ(link.GetContentLength(), 0u);
    EXPECT_EQ(link.GetDepth(), 3);
    EXPECT_EQ(link.GetTitle(), "");
    EXPECT_EQ(link.GetHost(), "site.example");
    EXPECT_EQ(link.GetPath(), "/a/b.html?q=1");
    EXPECT_EQ(link.GetPort(), 8080);
    EXPECT_EQ(link.GetValidUrl(), "http://site.example:8080/a/b.html?q=1");
}

TEST_F(LinkTest, AddressWithoutSchemeGetsHttp) {
    CLink link(m_engine);
    ASSERT_TRUE(link.SetUrl("site.example/a.html"));
    EXPECT_EQ(link.GetUrl(), "http://site.example/a.html");
    EXPECT_EQ(link.GetHost(), "site.example");
    EXPECT_EQ(link.GetPath(), "/a.html");
}

TEST_F(LinkTest, TextShowsHostPathAndPendingCount) {
    CLink link(m_engine);
    ASSERT_TRUE(link.Reset("http://h/a", 0));
    EXPECT_EQ(link.GetText(), "h/a");
    for (int i = 0; i < 3; ++i)
        link.AdjustPending(true);
    EXPECT_EQ(link.GetText(), "h/a (3)");
    for (int i = 0; i < 3; ++i)
        link.AdjustPending(false);
    EXPECT_EQ(link.GetText(), "h/a");

    m_engine.Settings().SetFlag(FLAG_SHOW_TITLES, true);
    link.SetTitle("A page");
    link.UpdateText();
    EXPECT_EQ(link.GetText(), "A page");

    // The title keeps the references the page wrote; the text shows their characters.
    link.SetTitle("About these documents &#8212; Python &amp; C &x;");
    link.UpdateText();
    EXPECT_EQ(link.GetText(), "About these documents \xE2\x80\x94 Python & C &x;");
    EXPECT_EQ(link.GetTitle(), "About these documents &#8212; Python &amp; C &x;");
}

TEST_F(LinkTest, HostPathAndTextFollowTheAddressHoweverItIsWritten) {
    // The host and path are kept as places in the address where it holds them as they are;
    // a host written in capitals, an escaped path, a path the address leaves out are not.
    struct Case {
        const char* address;
        const char* url;
        const char* host;
        const char* path;
        const char* text;  // a port other than the scheme's own shows, so two servers differ
    };
    const Case cases[] = {
        {"http://h/a", "http://h/a", "h", "/a", "h/a"},
        {"HTTP://User:pw@Site.EXAMPLE:81/x?y#z", "HTTP://User:pw@Site.EXAMPLE:81/x?y#z",
         "site.example", "/x?y#z", "site.example:81/x?y#z"},
        {"http://h", "http://h", "h", "/", "h/"},
        {"http://h/a b", "http://h/a b", "h", "/a%20b", "h/a%20b"},
        {"http://[::1]:8080/p", "http://[::1]:8080/p", "[::1]", "/p", "[::1]:8080/p"},
        {"https://h:443/s", "https://h:443/s", "h", "/s", "h/s"},
        {"https://h:80/s", "https://h:80/s", "h", "/s", "h:80/s"},
        {"http://h:443/s", "http://h:443/s", "h", "/s", "h:443/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        CLink link(m_engine);
        ASSERT_TRUE(link.SetUrl(c.address));
        EXPECT_EQ(link.GetUrl(), c.url);
        EXPECT_EQ(link.GetValidUrl(), c.url);
        EXPECT_EQ(link.GetHost(), c.host);
        EXPECT_EQ(link.GetPath(), c.path);
        EXPECT_EQ(link.GetText(), c.text);
    }
}

TEST_F(LinkTest, AnAddressThatDoesNotParseKeepsTheLastValidOne) {
    CLink link(m_engine);
    ASSERT_FALSE(link.SetUrl("::bad"));
    EXPECT_EQ(link.GetUrl(), "::bad");
    EXPECT_EQ(link.GetValidUrl(), "") << "none parsed yet";
    EXPECT_EQ(link.GetText(), "No URL selected");

    ASSERT_TRUE(link.SetUrl("http://Site.example/a"));
    ASSERT_FALSE(link.SetUrl("::worse"));
    ASSERT_FALSE(link.SetUrl("::worst"));
    EXPECT_EQ(link.GetUrl(), "::worst");
    EXPECT_EQ(link.GetValidUrl(), "http://Site.example/a");
    EXPECT_EQ(link.GetHost(), "site.example");
    EXPECT_EQ(link.GetPath(), "/a");
    EXPECT_EQ(link.GetText(), "site.example/a");

    ASSERT_TRUE(link.SetUrl("http://h/b"));
    EXPECT_EQ(link.GetValidUrl(), "http://h/b");
    EXPECT_EQ(link.GetText(), "h/b");
}

TEST_F(LinkTest, TextShowsWhatItsLastUpdateTook) {
    // The text changes when it is updated (a pending count, a scanned title), not when the
    // title alone changes.
    m_engine.Settings().SetFlag(FLAG_SHOW_TITLES, true);
    CLink link(m_engine);
    ASSERT_TRUE(link.Reset("http://h/a", 0));
    link.SetTitle("First");
    EXPECT_EQ(link.GetText(), "h/a");
    link.AdjustPending(true);
    EXPECT_EQ(link.GetText(), "First (1)");
    link.SetTitle("Second");
    EXPECT_EQ(link.GetText(), "First (1)");
    link.UpdateText();
    EXPECT_EQ(link.GetText(), "Second (1)");
    // The text holds the title it took, whatever becomes of the title.
    link.SetTitle("");
    EXPECT_EQ(link.GetText(), "Second (1)");
    EXPECT_EQ(link.GetTitle(), "");
    link.SetTitle("Third");
    link.UpdateText();
    link.SetTitle("Fourth, a longer title than the one before");
    EXPECT_EQ(link.GetText(), "Third (1)");
    EXPECT_EQ(link.GetTitle(), "Fourth, a longer title than the one before");
    m_engine.Settings().SetFlag(FLAG_SHOW_TITLES, false);
    link.UpdateText();
    EXPECT_EQ(link.GetText(), "h/a (1)");
}

TEST_F(LinkTest, PendingCountsClimbToEveryAncestor) {
    MakeRoot("http://h/");
    std::string ref;
    CLink* page = m_root.AddChildLink("p.html", ref);
    ASSERT_NE(page, nullptr);
    CLink* image = page->AddChildLink("i.gif", ref);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(m_root.GetPending(), 2);
    EXPECT_EQ(page->GetPending(), 1);
    EXPECT_EQ(m_root.GetText(), "h/ (2)");
    // What a finished request does: its parent and ancestors count one less.
    page->AdjustPending(false);
    EXPECT_EQ(m_root.GetText(), "h/ (1)");
    EXPECT_EQ(page->GetText(), "h/p.html");
}

TEST_F(LinkTest, ServerDepthCountsHostChanges) {
    MakeRoot("http://a.example/");
    std::string ref;
    CLink* l1 = m_root.AddChildLink("http://a.example/1", ref);
    CLink* l2 = l1->AddChildLink("http://b.example/2", ref);
    CLink* l3 = l2->AddChildLink("http://b.example/3", ref);
    CLink* l4 = l3->AddChildLink("http://a.example/4", ref);
    ASSERT_TRUE(l1 && l2 && l3 && l4);
    EXPECT_EQ(m_root.GetServerDepth(), 0);
    EXPECT_EQ(l1->GetServerDepth(), 0);
    EXPECT_EQ(l2->GetServerDepth(), 1);
    EXPECT_EQ(l3->GetServerDepth(), 1);
    EXPECT_EQ(l4->GetServerDepth(), 2);
    EXPECT_EQ(l4->GetDepth(), 4);
}

TEST_F(LinkTest, SameAddressWithTwoFragmentsGivesOneChild) {
    MakeRoot("http://h/dir/");
    std::string refTop, refEnd;
    CLink* a = m_root.AddChildLink("page.html#top", refTop);
    CLink* b = m_root.AddChildLink("page.html#end", refEnd);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(m_root.GetChildCount(), 1);
    EXPECT_EQ(a->GetUrl(), "http://h/dir/page.html");
    EXPECT_EQ(refTop, a->GetLocalPath() + "#top");
    EXPECT_EQ(refEnd, a->GetLocalPath() + "#end");
    EXPECT_EQ(m_engine.FindVisited("http://h/dir/page.html#x"), a);
}

TEST_F(LinkTest, ChildrenStandInTheByteOrderOfTheirTexts) {
    // Bytes compared, a text before the longer ones it begins, however the links were found.
    MakeRoot("http://h/");
    for (const char* name : {"b", "ab", "caf%C3%A9", "a", "B", "abc", "cafe", "a-"}) {
        std::string ref;
        ASSERT_NE(m_root.AddChildLink(name, ref), nullptr) << name;
    }
    std::vector<std::string> texts;
    for (CTreeNode* child : m_root.GetChildren())
        texts.push_back(child->GetText());
    const std::vector<std::string> expected = {"h/B",   "h/a", "h/a-",        "h/ab",
                                               "h/abc", "h/b", "h/caf%C3%A9", "h/cafe"};
    EXPECT_EQ(texts, expected);
}

TEST_F(LinkTest, AddressesThatAreNotHttpGiveNoLink) {
    MakeRoot("http://h/");
    std::string ref = "unchanged";
    for (const char* text : {"", "ftp://h/file", "mailto:someone@h", "javascript:void(0)"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(m_root.AddChildLink(text, ref), nullptr);
    }
    EXPECT_EQ(m_root.GetChildCount(), 0);
    EXPECT_EQ(m_engine.FindVisited("ftp://h/file"), nullptr);
}

TEST_F(LinkTest, KnownLinkFoundOnAnotherPageStaysWhereItIs) {
    MakeRoot("http://h/");
    std::string ref;
    CLink* p1 = m_root.AddChildLink("p1.html", ref);
    CLink* p2 = m_root.AddChildLink("p2.html", ref);
    CLink* shared = p1->AddChildLink("shared.html", ref);
    CLink* again = p2->AddChildLink("/shared.html", ref);
    EXPECT_EQ(shared, again);
    EXPECT_EQ(shared->GetParent(), p1);
    EXPECT_EQ(p2->GetChildCount(), 0);
    EXPECT_EQ(p2->GetPending(), 0) << "only a new child counts as pending";
}

TEST_F(LinkTest, ExcludeAndIncludeWholeSubtree) {
    MakeRoot("http://h/");
    std::string ref;
    CLink* page = m_root.AddChildLink("p.html", ref);
    CLink* image = page->AddChildLink("i.gif", ref);
    // The image is excluded on its own before its page is, to show that including the page again
    // restores the whole subtree and does not remember the separate exclusion.
    image->SetIncluded(false);
    EXPECT_FALSE(image->IsWanted());
    page->SetIncluded(false);
    EXPECT_FALSE(page->HasFlag(LF_INCLUDED));
    page->SetIncluded(true);
    EXPECT_TRUE(page->HasFlag(LF_INCLUDED));
    EXPECT_TRUE(image->HasFlag(LF_INCLUDED)) << "descendants excluded one by one come back too";
}

TEST_F(LinkTest, StatusTextAndOverlay) {
    struct Row {
        const char* name;
        LinkStatus status;
        std::uint8_t flags;
        const char* text;
        int overlay;
    };
    const Row rows[] = {
        {"pending", LinkStatus::Pending, LF_INCLUDED, "Pending", 0},
        {"reading", LinkStatus::Reading, LF_INCLUDED, "Reading", 0},
        {"complete", LinkStatus::Complete, LF_INCLUDED, "Complete", 2},
        {"failed", LinkStatus::Failed, LF_INCLUDED, "Failed", 3},
        {"unchanged", LinkStatus::Complete, LF_INCLUDED | LF_UNCHANGED, "Unchanged", 2},
        {"excluded", LinkStatus::Complete, 0, "Skipped", 5},
        {"refused", LinkStatus::Pending, LF_INCLUDED | LF_REFUSED, "Skipped", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CLink link(m_engine);
        link.SetStatus(row.status);
        link.SetFlags(row.flags);
        EXPECT_EQ(link.GetStatusText(), row.text);
        EXPECT_EQ(link.GetOverlay(), row.overlay);
    }
}

TEST_F(LinkTest, PlainPathCutsQueryFragmentAndAt) {
    struct Row {
        const char* path;
        const char* plain;
    };
    const Row rows[] = {{"/a/b.html?x=1#f", "/a/b.html"},
                        {"/page.html?x=1", "/page.html"},
                        {"/a#b?c", "/a"},
                        {"/x@y/z", "/x"},
                        {"/plain", "/plain"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        CLink link(m_engine);
        ASSERT_TRUE(link.SetUrl(std::string("http://h") + row.path));
        EXPECT_EQ(link.GetPlainPath(), row.plain);
    }
}

TEST_F(LinkTest, RefusedLinksAreSkippedAndRefilteringRevisitsOnlyPending) {
    auto* depth = new CDepthFilter;
    depth->m_nLimit = 2;  // links at a depth less than 2
    m_engine.FilterRoot().AddChildSorted(depth);

    MakeRoot("http://h/");
    std::string ref;
    CLink* page = m_root.AddChildLink("p.html", ref);
    CLink* deep = page->AddChildLink("deep.html", ref);
    CLink* done = page->AddChildLink("done.html", ref);
    done->SetStatus(LinkStatus::Complete);
    for (CLink* link : {&m_root, page, deep, done})
        link->ApplyFilter();

    EXPECT_FALSE(m_root.HasFlag(LF_REFUSED)) << "the root is never refused";
    EXPECT_FALSE(page->HasFlag(LF_REFUSED));
    EXPECT_TRUE(deep->HasFlag(LF_REFUSED));
    EXPECT_EQ(deep->GetInfo(), "Filtered: Too deep.");
    EXPECT_TRUE(done->HasFlag(LF_REFUSED));

    depth->m_nLimit = 5;
    deep->ApplyFilter();
    EXPECT_TRUE(deep->HasFlag(LF_REFUSED)) << "a refusal stands until the tree is refiltered";
    m_root.RefilterTree();
    EXPECT_FALSE(deep->HasFlag(LF_REFUSED));
    EXPECT_EQ(deep->GetInfo(), "");
    EXPECT_TRUE(done->HasFlag(LF_REFUSED)) << "a complete link keeps its state";
    EXPECT_EQ(done->GetInfo(), "Filtered: Too deep.");
}

TEST_F(LinkTest, AnInformationTextNamingTheCopySaysWhatItSaidWhenTheCopyMoves) {
    CLink link(m_engine);
    ASSERT_TRUE(link.Reset("http://site.example/docs/a.html", 1));
    const std::string local = link.GetLocalPath();
    const std::string rest = local.substr(m_dir.Path().size() + 1);
    const std::vector<std::string> texts = {"Saved as " + rest,
                                            "Resumed as " + rest,
                                            "Read local file " + local,
                                            "Saved as elsewhere.html",
                                            "Saved as ",
                                            "Saved as" + rest,
                                            "Read local file " + local + "x"};
    for (const std::string& text : texts) {
        ASSERT_TRUE(link.Reset("http://site.example/docs/a.html", 1));
        link.SetInfo(text);
        EXPECT_EQ(link.GetInfo(), text);
        // A new address makes a new local path; a new save folder too.
        ASSERT_TRUE(link.SetUrl("http://site.example/other/b.html"));
        ASSERT_NE(link.GetLocalPath(), local);
        EXPECT_EQ(link.GetInfo(), text);
    }
    const std::string saved = "Saved as " + link.GetLocalPath().substr(m_dir.Path().size() + 1);
    link.SetInfo(saved);
    m_engine.Settings().m_strSaveDirectory = m_dir.Path() + "/moved";
    link.MakeLocalPath("site.example/c.html");
    EXPECT_EQ(link.GetInfo(), saved);
}

TEST_F(LinkTest, KnownDateKeepsTheLatest) {
    CLink link(m_engine);
    double date = 0;
    EXPECT_FALSE(link.GetLastModified(date));
    double known = 0;
    EXPECT_FALSE(link.GetKnownDate(known));
    link.UpdateKnownDate(40000.5);
    link.UpdateKnownDate(39000.0);
    EXPECT_TRUE(link.GetKnownDate(known));
    EXPECT_DOUBLE_EQ(known, 40000.5);
    link.UpdateKnownDate(41000.25);
    EXPECT_TRUE(link.GetKnownDate(known));
    EXPECT_DOUBLE_EQ(known, 41000.25);
}

}  // namespace

TEST_F(LinkTest, AChainOfAHundredThousandPagesIsBuiltCountedWalkedAndDeleted) {
    // Each page links to the next: a tree one link wide and 100,000 deep. Building it must not
    // cost a walk over every ancestor per link, and walking and deleting it must not recurse
    // once per level.
    constexpr int kDepth = 100000;
    MakeRoot("http://h/");
    CLink* page = &m_root;
    std::vector<CLink*> chain{page};
    for (int i = 1; i <= kDepth; ++i) {
        std::string ref;
        page = page->AddChildLink("/" + std::to_string(i), ref);
        ASSERT_NE(page, nullptr) << i;
        chain.push_back(page);
    }
    EXPECT_EQ(chain.back()->GetDepth(), kDepth);
    // Every link below a page waits for its answer.
    EXPECT_EQ(m_root.GetPending(), kDepth);
    EXPECT_EQ(m_root.GetText(), "h/ (100000)");
    EXPECT_EQ(chain[kDepth / 2]->GetPending(), kDepth / 2);
    EXPECT_EQ(chain[kDepth - 1]->GetText(), "h/99999 (1)");
    EXPECT_EQ(chain.back()->GetText(), "h/100000");
    // Answers come back from the bottom: each page's parent counts one less, and so does
    // every page above it.
    chain[kDepth - 1]->AdjustPending(false);
    chain[kDepth / 2]->AdjustPending(false);
    EXPECT_EQ(m_root.GetPending(), kDepth - 2);
    EXPECT_EQ(chain[kDepth / 2]->GetPending(), kDepth / 2 - 2);
    EXPECT_EQ(chain[kDepth / 2 + 1]->GetPending(), kDepth / 2 - 2);
    EXPECT_EQ(chain[kDepth - 1]->GetText(), "h/99999");

    std::vector<CLink*> walked = m_root.CollectSubtree();
    ASSERT_EQ(walked.size(), chain.size());
    EXPECT_EQ(walked.back(), chain.back()) << "parents before children";
    m_root.SetIncluded(false);
    EXPECT_FALSE(chain.back()->HasFlag(LF_INCLUDED));
    m_root.RefilterTree();

    // A new crawl deletes the chain (the tables first, as the document does).
    m_engine.ClearVisited();
    m_root.DeleteAllChildren();
    EXPECT_EQ(m_root.GetChildCount(), 0);
    // A link deleted with its chain below it takes the chain along.
    page = &m_root;
    MakeRoot("http://h/");
    CLink* top = nullptr;
    for (int i = 1; i <= kDepth; ++i) {
        std::string ref;
        page = page->AddChildLink("/" + std::to_string(i), ref);
        ASSERT_NE(page, nullptr);
        if (!top)
            top = page;
    }
    m_engine.ClearVisited();
    delete top;
    EXPECT_EQ(m_root.GetChildCount(), 0);
}
