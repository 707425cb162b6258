// The page scanner: links, titles, line ends and the saved text, with pages split at every
// byte; the per-block checks (stop, exclusion, statistics); resuming; broken and hostile input.
#include <gtest/gtest.h>

#include <malloc.h>

#include <random>
#include <set>
#include <thread>

#include "common/Tick.h"
#include "html/HtmlTokenizer.h"
#include "ScanFixture.h"

namespace {

using namespace std::string_literals;

const std::string kDir = "http://host.example/dir/";

// Adds nothing to the fixture; it gives the tests here a suite name of their own.
class HtmlScannerTest : public ScanFixture {};

// Links found, which of them are embedded objects, with the tags left as written (rewriting
// off): the same whatever block boundary falls inside the page.
TEST_F(HtmlScannerTest, ExtractsLinksWhereverTheBlocksEnd) {
    struct Row {
        const char* name;
        std::string body;
        std::vector<std::string> links;  // sorted
        std::set<std::string> embedded;
    };
    // Of the attributes here, src, dynsrc and background mark an object as embedded, while href,
    // action, usemap, archive and code give plain links. Fragments are dropped from the address,
    // so "d.html#a" and "d.html#b" are one link. An attribute counts only by its whole name:
    // "xhref" gives nothing.
    const std::vector<Row> rows = {
        {"upper-case tag and attribute", "<IMG SRC=\"a.gif\">", {kDir + "a.gif"}, {kDir + "a.gif"}},
        {"dynsrc before src gives dynsrc only",
         "<img dynsrc=\"clip.avi\" src=\"still.gif\">",
         {kDir + "clip.avi"},
         {kDir + "clip.avi"}},
        {"link inside a comment", "a<!-- <a href=\"c.html\"> -->b", {kDir + "c.html"}, {}},
        {"fragment only", "<a href=\"#top\">top</a>", {}, {}},
        {"page link with a fragment", "<a href=\"p.html#part\">", {kDir + "p.html"}, {}},
        {"two fragments, one link",
         "<a href=\"d.html#a\"><a href=\"d.html#b\">",
         {kDir + "d.html"},
         {}},
        {"mailto", "<a href=\"mailto:me@host.example\">mail</a>", {}, {}},
        {"javascript", "<a href=\"javascript:void(0)\">js</a>", {}, {}},
        {"attribute name inside another name", "<a xhref=\"no.html\">", {}, {}},
        {"background and href in one tag",
         "<td background=\"bg.gif\" href=\"h.html\">",
         {kDir + "bg.gif", kDir + "h.html"},
         {kDir + "bg.gif"}},
        {"action, usemap, archive, code",
         "<form action=\"f.cgi\"><img usemap=\"m.map\"><applet code=\"A.class\" archive=\"a.jar\">",
         {kDir + "A.class", kDir + "a.jar", kDir + "f.cgi", kDir + "m.map"},
         {}},
        {"tags written by a script",
         "<script>document.write('<a href=\"s.html\">');</script>",
         {kDir + "s.html"},
         {}},
        {"a < inside a tag starts no tag", "<a href=\"x.html\" <b>y", {kDir + "x.html"}, {}},
        {"refresh address without the content's closing quote",
         "<meta http-equiv=\"refresh\" content=\"0; url=next.html\">",
         {kDir + "next.html"},
         {}},
        {"entities in the address", "<a href=\"l.cgi?a=1&amp;b=2\">", {kDir + "l.cgi?a=1&b=2"}, {}},
        {"absolute address on another server",
         "<a href=\"http://other.example/p.html\">",
         {"http://other.example/p.html"},
         {}},
    };
    SetFlags(FLAG_SAVE_LOCAL | FLAG_FULL_PATHS);
    // The attribute search on its own (style sheets and image sets: LinkStyles_test).
    m_engine.Settings().m_bFollowStyles = false;
    for (const Row& row : rows) {
        for (std::size_t cut = 0; cut <= row.body.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << row.name << ", block ends at " << cut);
            bool ok = false;
            EXPECT_EQ(Scan(row.body, {cut}, &ok), row.body);
            EXPECT_TRUE(ok);
            EXPECT_EQ(ChildUrls(), row.links);
            std::set<std::string> embedded;
            // LF_PRIORITY is the mark of an embedded object; collecting the marked addresses into
            // a set allows one comparison that catches missing marks and surplus ones.
            for (const std::string& url : ChildUrls())
                if (Child(url)->HasFlag(LF_PRIORITY))
                    embedded.insert(url);
            EXPECT_EQ(embedded, row.embedded);
            for (const std::string& url : ChildUrls())
                EXPECT_EQ(Child(url)->GetDepth(), 1);
        }
    }
}

TEST_F(HtmlScannerTest, EmbeddingMarksAKnownLinkAndFiltersIt) {
    m_engine.FilterRoot().AddChildSorted(new CRefuseFilter("known"));
    CLink otherPage(m_engine);  // the page that found the link first
    otherPage.Reset("http://host.example/other.html", 0);
    // Made with new because it becomes a child of otherPage, as links found by a scan are children
    // of their page.
    auto* known = new CLink(m_engine);
    known->Reset(kDir + "known.gif", 1);
    otherPage.AddChildSorted(known);
    ResetPage();
    m_engine.SetVisited(known->GetUrl(), known);
    // Seen from dir, "../dir/known.gif" is the address of the known link written another way, so
    // the match must be made on the resolved address.
    CBlockSource source("<img src=\"../dir/known.gif\">");
    CMemoryFile file;
    EXPECT_TRUE(m_page.ScanHtml(source, &file, false));
    EXPECT_EQ(m_page.GetChildCount(), 0);  // it stays where it was
    EXPECT_TRUE(known->HasFlag(LF_PRIORITY));
    EXPECT_TRUE(known->HasFlag(LF_REFUSED));
    // Refused: no copy to lead to, so the reference leads online.
    EXPECT_EQ(file.m_strWritten, "<img src=\"http://host.example/dir/known.gif\">");
    // The entry points to a link in otherPage's tree, and otherPage is destroyed at the end of
    // this test while the engine lives on.
    m_engine.ClearVisited();
}

TEST_F(HtmlScannerTest, NoFollowIsANoticeAndLinksAreStillTaken) {
    // The robots tag is recognised whatever its letter case. Its own src gives no link, as
    // meta.gif is missing from the expected list, yet the links before and after the tag are
    // taken.
    const std::string body =
        "<a href=\"before.html\"><META NAME=\"Robots\" CONTENT=\"noindex, NoFollow\" "
        "src=\"meta.gif\"><a href=\"after.html\">";
    const std::string notice =
        "'NoFollow' HTML tag prohibits Sitegarner from garning links on page " +
        std::string(kPageUrl) + ".";
    SetShowInformation(false);  // the notice is an ordinary entry, shown even so
    Scan(body);
    SetShowInformation(true);
    EXPECT_EQ(ChildUrls(), (std::vector<std::string>{kDir + "after.html", kDir + "before.html"}));
    EXPECT_EQ(m_page.GetInfo(), notice);
    EXPECT_EQ(TakeLog(), notice + "\n");

    // "noindex" alone gives no notice. The fresh page has no information text, and the log,
    // emptied by the TakeLog above, stays empty.
    Scan("<meta name=\"robots\" content=\"noindex\">");
    EXPECT_EQ(m_page.GetInfo(), "");
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(HtmlScannerTest, CapturesTheTitleWithinOneBlock) {
    const std::string page = "<head><title>Tom &amp; Jerry</title></head>";
    const std::size_t textStart = page.find("Tom");
    const std::size_t closeStart = page.find("</title>");
    struct Row {
        const char* name;
        std::string body;
        std::vector<std::size_t> cuts;
        std::string title;
    };
    // A title is taken only from the block in which its opening tag ends, and decoded only when
    // its closing tag ends in that block too. The text starts at "Tom", so a cut 6 bytes later
    // leaves "Tom &a". A cut 3 bytes into the closing tag leaves the whole text with "&amp;" still
    // in it. A cut inside the opening tag does no harm: the tag is completed in the second block,
    // and all of the title follows there.
    const std::vector<Row> rows = {
        {"one block: decoded", page, {}, "Tom & Jerry"},
        {"split in the text: cut there, not decoded", page, {textStart + 6}, "Tom &a"},
        {"split in the closing tag: not decoded", page, {closeStart + 3}, "Tom &amp; Jerry"},
        {"split in the opening tag: all in the second block", page, {textStart - 3}, "Tom & Jerry"},
        {"split before the text", page, {textStart}, ""},
        {"upper case tags", "<TITLE>A &lt;b&gt;</TITLE>", {}, "A <b>"},
        {"a title tag with attributes starts none", "<title lang=\"en\">X</title>", {}, ""},
        {"several titles are joined", "<title>A</title>b<title>C</title>", {}, "AC"},
        {"never closed", "<title>abc", {}, "abc"},
        {"line ends kept as they came", "<title>a\rb</title>", {}, "a\rb"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scan(row.body, row.cuts);
        EXPECT_EQ(m_page.GetTitle(), row.title);
    }
}

TEST_F(HtmlScannerTest, ShowsTheTitleOnceCaptured) {
    SetFlags(kBaseFlags | FLAG_SHOW_TITLES);
    Scan("<title>Home</title>");
    EXPECT_EQ(m_page.GetText(), "Home");
}

TEST_F(HtmlScannerTest, KeepsTitlesShort) {
    std::string body;
    // Three titles of 3000 letters make 9000 when joined, which is more than the limit keeps. The
    // text written to the file is not shortened.
    for (int i = 0; i < 3; ++i)
        body += "<title>" + std::string(3000, 'a' + i) + "</title>";
    std::vector<std::size_t> cuts;
    // The three parts have equal length, so the cuts fall exactly between them and each title lies
    // whole within its block.
    for (std::size_t i = 1; i < 3; ++i)
        cuts.push_back(i * (body.size() / 3));
    std::string written = Scan(body, cuts);
    EXPECT_EQ(written, body);
    EXPECT_EQ(m_page.GetTitle().size(), kMaxTitleBytes);
}

TEST_F(HtmlScannerTest, CompletesLoneCarriageReturnsWithinABlock) {
    struct Row {
        const char* name;
        std::string body;
        std::vector<std::size_t> cuts;
        std::string written;
    };
    // A CR is completed to CR LF only when the next byte is in the same block and is not LF. At a
    // block's end the next byte is not known yet: adding an LF there would turn "a\r", "\nb" into
    // "a\r\n\nb". So "a\rb" cut after the CR stays as it is, and so does a CR that ends the page.
    // Tags are treated like text, even just before their ">".
    const std::vector<Row> rows = {
        {"lone CR", "a\rb", {}, "a\r\nb"},
        {"CR LF unchanged", "a\r\nb\n", {}, "a\r\nb\n"},
        {"CR ending a block", "a\rb", {2}, "a\rb"},
        {"CR LF split by a block", "a\r\nb", {2}, "a\r\nb"},
        {"CR ending the page", "a\r", {}, "a\r"},
        {"two CRs", "\r\rx", {}, "\r\n\r\nx"},
        {"CR before a tag", "a\r<p>b", {}, "a\r\n<p>b"},
        {"CR inside a tag", "<a\rhref=x>", {}, "<a\r\nhref=x>"},
        {"CR before a tag's end", "<br\r>", {}, "<br\r\n>"},
    };
    SetFlags(FLAG_SAVE_LOCAL);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Scan(row.body, row.cuts), row.written);
    }
}

// The open tag is held back until its end is seen, so neither its text nor its link comes out when
// the page stops first. The scan still counts as complete. A tag longer than kMaxTagTextBytes
// behaves differently, see PassesAnOverlongTagThroughWithoutCollectingIt.
TEST_F(HtmlScannerTest, DropsATagThePageNeverCloses) {
    const std::string body = "text<p>more<a href=\"x.html\" title=\"t";
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "block ends at " << cut);
        bool ok = false;
        EXPECT_EQ(Scan(body, {cut}, &ok), "text<p>more");
        EXPECT_TRUE(ok);
        EXPECT_EQ(m_page.GetChildCount(), 0);
    }
}

TEST_F(HtmlScannerTest, RemovingTagsSavesTheTextAndStillFollowsLinks) {
    const std::string body =
        "<html><head><title>T</title><script>var s = \"q\";</script></head>"
        "<body><!-- c --><a href=\"x.html\">link</a> text<img src=\"i.gif\"></body></html>";
    SetFlags(kBaseFlags | FLAG_REMOVE_TAGS);
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "block ends at " << cut);
        // The title and the script's text are kept, since only what stands between angle brackets
        // goes; the comment goes as a whole.
        EXPECT_EQ(Scan(body, {cut}), "Tvar s = \"q\";link text");
        EXPECT_EQ(ChildUrls(), (std::vector<std::string>{kDir + "i.gif", kDir + "x.html"}));
    }
}

TEST_F(HtmlScannerTest, ReadsInBlocksAndCountsThem) {
    std::string body;
    // Each line is 20 bytes, so the body is exactly 10000 bytes: two full blocks and a shorter
    // third one.
    while (body.size() < 10000)
        body += "<p>line of text</p>\n";
    CBlockSource source(body);
    CMemoryFile file;
    ResetPage();
    EXPECT_TRUE(m_page.ScanHtml(source, &file, false));
    EXPECT_EQ(file.m_strWritten, body);
    EXPECT_EQ(source.m_nLargestRead, kReadBlockSize);
    EXPECT_EQ(file.m_nWrites, 3u);  // one write per block
    EXPECT_EQ(m_page.GetBytesRead(), body.size());
    // The counter is a double; a whole number of this size is held exactly, so comparing for
    // equality is sound.
    EXPECT_EQ(m_engine.Stats().Get().m_dBytes, static_cast<double>(body.size()));
}

// Moves on by 7 at every call, so time passes in a test without any waiting.
std::uint64_t g_nFakeTick = 0;
std::uint64_t FakeTick() {
    return g_nFakeTick += 7;
}

TEST_F(HtmlScannerTest, AddsItsTransferTime) {
    // Set before the start tick is taken, so that the start and the end are read from the same
    // clock.
    SetTickSource(FakeTick);
    m_page.SetStartTick(GetTickMs());
    CBlockSource source(std::string(5000, 'x'));
    EXPECT_TRUE(m_page.ScanHtml(source, nullptr, false));
    SetTickSource(nullptr);
    EXPECT_GT(m_page.GetElapsedMs(), 0u);
    // This scan is the one transfer of the test, so the engine's total must equal the page's own
    // time.
    EXPECT_EQ(m_engine.Stats().Get().m_dTransferMs, static_cast<double>(m_page.GetElapsedMs()));
}

TEST_F(HtmlScannerTest, ShowsProgressAsTheThreadStatus) {
    // Slots count from 0 and the shown lines from 1: slot 2 is lines[2] and reads "3: ".
    SetThreadSlot(2);
    Scan("<p>x</p>");
    std::vector<std::string> lines;
    CollectThreadStatus(lines);
    // Cleared while the thread still has its slot; after the next call it has none to clear.
    SetThreadStatus("");
    SetThreadSlot(-1);
    ASSERT_GE(lines.size(), 3u);
    // rfind with position 0 can match only at the start, so this is a prefix test; what follows
    // the path is left open.
    EXPECT_EQ(lines[2].rfind("3: Reading /dir/page.html", 0), 0u) << lines[2];
}

TEST_F(HtmlScannerTest, EmptyPageIsComplete) {
    bool ok = false;
    EXPECT_EQ(Scan("", {}, &ok), "");
    EXPECT_TRUE(ok);
}

// A stop ends the scan after the block in hand is scanned, before it is written, unless files in
// progress may finish.
TEST_F(HtmlScannerTest, StopsAfterTheBlockUnlessFilesMayFinish) {
    // The first block ends where this part does, so one.html is found before the stop takes effect
    // and two.html only if the scan goes on.
    const std::string first = "<a href=\"one.html\">" + std::string(100, 'x');
    const std::string body = first + "<a href=\"two.html\">";
    for (bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "files may finish" : "files stop");
        SetFlags(kBaseFlags | (finish ? FLAG_FINISH_FILES : 0));
        // Set before the scan begins, which shows that even then one block is read and scanned.
        m_engine.Settings().SetFlag(FLAG_STOPPING, true);
        bool ok = false;
        std::string written = Scan(body, {first.size()}, &ok);
        m_engine.Settings().SetFlag(FLAG_STOPPING, false);
        EXPECT_EQ(ok, finish);
        EXPECT_EQ(written, finish ? body : "");
        EXPECT_EQ(ChildUrls().size(), finish ? 2u : 1u);
        EXPECT_NE(Child(kDir + "one.html"), nullptr);
    }
}

// Dropping LF_INCLUDED has the effect of a stop: the first block is read, nothing is written, and
// the second block, from byte 5 on, is never asked for.
TEST_F(HtmlScannerTest, EndsWhenThePageIsNoLongerWanted) {
    ResetPage();
    m_page.ClearFlags(LF_INCLUDED);
    CBlockSource source("<a href=\"one.html\">", {5});
    CMemoryFile file;
    EXPECT_FALSE(m_page.ScanHtml(source, &file, false));
    EXPECT_EQ(file.m_strWritten, "");
    EXPECT_EQ(source.m_nReads, 1u);
}

TEST_F(HtmlScannerTest, ReadAndWriteErrorsEndTheScan) {
    {
        SCOPED_TRACE("read error");
        ResetPage();
        CBlockSource source("<p>first</p><p>second</p>");
        // "<p>first</p>" is 12 bytes, so the first block ends with it and the read that starts at
        // byte 12 throws. What was written before the error stays in the file, and the caller gets
        // false, not the exception.
        source.m_nBlockSize = 12;
        source.m_nThrowAt = 12;
        CMemoryFile file;
        EXPECT_FALSE(m_page.ScanHtml(source, &file, false));
        EXPECT_EQ(file.m_strWritten, "<p>first</p>");
    }
    {
        SCOPED_TRACE("write error");
        ResetPage();
        CBlockSource source("<p>first</p>");
        CMemoryFile file;
        file.m_bFailWrites = true;
        EXPECT_FALSE(m_page.ScanHtml(source, &file, false));
    }
}

// The saved part is scanned (its links count) but not written again; the network continues at
// the byte where it ends, and every block of both inputs is counted.
TEST_F(HtmlScannerTest, ResumesFromTheSavedPart) {
    std::string body;
    for (int i = 0; body.size() < 9000; ++i)
        body += "<a href=\"p" + std::to_string(i) + ".html\">link " + std::to_string(i) + "</a>\n";
    const std::size_t saved = body.rfind("<a", 5000);  // the saved part ends between tags
    // Links are not rewritten here, so the copy is byte for byte the page and its size is also the
    // offset at which the network must go on.
    SetFlags(FLAG_SAVE_LOCAL | FLAG_FULL_PATHS | FLAG_RESUME);
    ResetPage();
    m_page.SetFlags(LF_LOCAL | LF_RESUMED);
    CBlockSource source(body);
    CMemoryFile file(body.substr(0, saved));
    EXPECT_TRUE(m_page.ScanHtml(source, &file, true));
    EXPECT_EQ(file.m_strWritten, body.substr(saved));
    EXPECT_EQ(source.m_seeks, std::vector<std::uint64_t>{saved});
    EXPECT_EQ(m_page.GetBytesRead(), body.size());
    EXPECT_NE(Child(kDir + "p0.html"), nullptr);  // from the saved part
    // The links are numbered from 0 and named once each, so with none missing the count less one
    // is the number of the last.
    EXPECT_NE(Child(kDir + "p" + std::to_string(m_page.GetChildCount() - 1) + ".html"), nullptr);
    EXPECT_EQ(m_engine.Stats().Get().m_dBytes, 0.0);  // resumed transfers are not counted
    EXPECT_EQ(m_engine.Stats().Get().m_dTransferMs, 0.0);
}

TEST_F(HtmlScannerTest, ResumingACopyThatEndsInsideATagKeepsTheFileWhole) {
    const std::string body = "<p>saved</p><a href=\"x.html\">rest</a>";
    // The copy ends after 16 bytes with "<a h". The tag's start comes from the file and its rest
    // from the network: the link needs both, but only the rest may be written, or the file would
    // hold "<a h" twice.
    const std::size_t saved = body.find("ref");
    SetFlags(FLAG_SAVE_LOCAL | FLAG_FULL_PATHS | FLAG_RESUME);
    ResetPage();
    m_page.SetFlags(LF_LOCAL | LF_RESUMED);
    CBlockSource source(body);
    CMemoryFile file(body.substr(0, saved));
    EXPECT_TRUE(m_page.ScanHtml(source, &file, true));
    EXPECT_EQ(file.m_strExisting + file.m_strWritten, body);
    EXPECT_NE(Child(kDir + "x.html"), nullptr);
}

// The page is marked as resumed, but there is no saved part to scan, so everything comes from the
// network and is written.
TEST_F(HtmlScannerTest, ResumingAnEmptyCopyReadsTheWholePage) {
    const std::string body = "<p>all of it</p>";
    ResetPage();
    m_page.SetFlags(LF_LOCAL | LF_RESUMED);
    CBlockSource source(body);
    CMemoryFile file;
    EXPECT_TRUE(m_page.ScanHtml(source, &file, true));
    EXPECT_EQ(file.m_strWritten, body);
    EXPECT_EQ(m_page.GetBytesRead(), body.size());
}

// Two workers scan pages that embed the same objects while the interface reads the pages.
TEST_F(HtmlScannerTest, PagesScannedAtOnceShareTheirLinks) {
    std::string body = "<title>Shared</title>";
    // The addresses start at the server root, so both pages name the same 200 objects although
    // they lie in different folders.
    for (int i = 0; i < 200; ++i)
        body += "<img src=\"/img/" + std::to_string(i) + ".gif\">";
    CLink other(m_engine);
    other.Reset("http://host.example/other/page.html", 0);
    other.SetStatus(LinkStatus::Reading);
    m_engine.SetVisited(other.GetUrl(), &other);

    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            (void)m_page.GetTitle();
            (void)other.GetText();
            // Held for the count only and released at the end of each pass, so the scanning
            // threads get their turn.
            std::lock_guard lock(m_page.FieldLock());  // as a view walks the tree
            (void)m_page.GetChildCount();
        }
    });
    // Each worker writes its own element, and separate array elements can be written at once
    // without a lock.
    bool ok[2] = {false, false};
    std::thread first([&] {
        CBlockSource source(body);
        // Small blocks of unequal size split tags at different places in the two pages and make
        // the workers take turns over many reads.
        source.m_nBlockSize = 61;
        ok[0] = m_page.ScanHtml(source, nullptr, false);
    });
    std::thread second([&] {
        CBlockSource source(body);
        source.m_nBlockSize = 97;
        ok[1] = other.ScanHtml(source, nullptr, false);
    });
    first.join();
    second.join();
    // Set only after both workers are done, so the reader runs beside them to the end; it would
    // loop for ever without it.
    done = true;
    reader.join();

    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
    // Each object is a child of exactly one page, the one whose worker found it first. How the 200
    // are divided differs from run to run, so only the sum is checked.
    EXPECT_EQ(m_page.GetChildCount() + other.GetChildCount(), 200);
    for (CLink* page : {&m_page, &other})
        for (int i = 0; i < page->GetChildCount(); ++i)
            EXPECT_TRUE(static_cast<CLink*>(page->GetChild(i))->HasFlag(LF_PRIORITY));
    EXPECT_EQ(other.GetTitle(), "Shared");
    // The entries point to "other" and its children, so they are cleared before these go.
    m_engine.ClearVisited();
    other.DeleteAllChildren();
}

// Bad input: scanned to its end in bounded memory, without a crash.
TEST_F(HtmlScannerTest, ScansBinaryBytes) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(42);
    std::string body(1 << 20, '\0');
    for (char& c : body)
        c = static_cast<char>(random() & 0xFF);
    bool ok = false;
    CMemoryFile file;
    ResetPage();
    CBlockSource source(body);
    ok = m_page.ScanHtml(source, &file, false);
    EXPECT_TRUE(ok);
    EXPECT_EQ(m_page.GetBytesRead(), body.size());
    // The text is not compared with the body, because lone CRs in it gain an LF. The bound shows
    // that no stray "<" makes the scanner hoard the rest of the page.
    EXPECT_LT(file.m_nLargestWrite, 4 * kReadBlockSize);
}

TEST_F(HtmlScannerTest, ScansNulBytes) {
    const std::string nuls(50000, '\0');
    // The s suffix keeps the NUL inside the tag. As a plain literal the string would end there,
    // leaving "<p" without its ">".
    const std::string body = nuls + "<a href=\"n.html\">" + nuls + "<p\0>"s + nuls;
    EXPECT_EQ(Scan(body), body);
    EXPECT_EQ(ChildUrls(), std::vector<std::string>{kDir + "n.html"});
}

// Heap bytes in use, sampled at every read of the scan (0 where the allocator cannot tell, as
// under the address sanitizer).
class CHeapWatchingSource : public CBlockSource {
public:
    using CBlockSource::CBlockSource;
    // A read happens between two blocks, so each sample shows what the scan still holds from the
    // blocks before it.
    std::size_t Read(char* buffer, std::size_t count) override {
        std::size_t inUse = mallinfo2().uordblks;
        m_nLeast = std::min(m_nLeast, inUse);
        m_nMost = std::max(m_nMost, inUse);
        return CBlockSource::Read(buffer, count);
    }
    // Without a single read m_nLeast is still SIZE_MAX and m_nMost 0; the min makes the result 0
    // instead of wrapping around.
    std::size_t Growth() const { return m_nMost - std::min(m_nLeast, m_nMost); }

    // The two start at opposite ends so that the first sample sets both.
    std::size_t m_nLeast = SIZE_MAX;
    std::size_t m_nMost = 0;
};

TEST_F(HtmlScannerTest, HoldsNoMoreThanABlockWhenNothingIsSaved) {
    std::string body;
    while (body.size() < (8u << 20))
        body += "<p>a line of text, and more text</p>\n";
    SetFlags(FLAG_ADJUST_LINKS);
    ResetPage();
    // The source has its 8 MB body before the first sample is taken, so the body is part of the
    // least value and does not count as growth.
    CHeapWatchingSource source(body);
    EXPECT_TRUE(m_page.ScanHtml(source, nullptr, false));
    EXPECT_LT(source.Growth(), 1u << 20);
}

TEST_F(HtmlScannerTest, PassesAnOverlongTagThroughWithoutCollectingIt) {
    const std::string body = "a<" + std::string(20 << 20, 'b');  // 20 MB and no ">"
    {
        SCOPED_TRACE("saved");
        CMemoryFile file;
        ResetPage();
        CBlockSource source(body);
        EXPECT_TRUE(m_page.ScanHtml(source, &file, false));
        EXPECT_EQ(file.m_strWritten.size(), body.size());
        // EXPECT_TRUE on the comparison, not EXPECT_EQ, so that a failure does not print 20 MB
        // twice.
        EXPECT_TRUE(file.m_strWritten == body);
        // Once the limit is passed, the text held so far goes out together with the block in hand,
        // so the largest write is about one limit, not the whole tag.
        EXPECT_LT(file.m_nLargestWrite, kMaxTagTextBytes + 4 * kReadBlockSize);
    }
    {
        SCOPED_TRACE("not saved");
        ResetPage();
        CHeapWatchingSource source(body);
        EXPECT_TRUE(m_page.ScanHtml(source, nullptr, false));
        EXPECT_LT(source.Growth(), 2 * kMaxTagTextBytes + (1u << 20));
    }

    SetFlags(kBaseFlags | FLAG_REMOVE_TAGS);
    // With tags removed, an overlong tag is dropped up to its ">" and the text after it is kept.
    // The limit decides whether a tag is searched for links, not whether it is a tag.
    EXPECT_EQ(Scan("a<" + std::string(kMaxTagTextBytes + 10, 'b') + ">c"), "ac");
}

TEST_F(HtmlScannerTest, TakesLinksFromTagsUpToTheLimit) {
    const std::string head = "a href=\"x.html\" ";
    struct Row {
        const char* name;
        std::size_t tagBytes;
        bool linked;
    };
    const std::vector<Row> rows = {
        {"at the limit", kMaxTagTextBytes, true},
        {"one byte over", kMaxTagTextBytes + 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The limit counts the text between the angle brackets: head and filler together make
        // exactly tagBytes. One byte more and the href at the very front is no longer taken,
        // though the tag is still written unchanged.
        const std::string body =
            "<" + head + std::string(row.tagBytes - head.size(), 'y') + "><a href=\"after.html\">";
        EXPECT_TRUE(Scan(body) == body);
        EXPECT_EQ(Child(kDir + "x.html") != nullptr, row.linked);
        EXPECT_NE(Child(kDir + "after.html"), nullptr);  // the next tag is scanned as usual
    }
}

TEST_F(HtmlScannerTest, ScansATagWithAMillionAttributes) {
    std::string many = "<a";
    // Four bytes each give about 4 MB of tag text, which is over the limit: m.html is not taken,
    // but the tag is written whole and the next one is scanned as usual.
    for (int i = 0; i < 1000000; ++i)
        many += " x=1";
    const std::string body = many + " href=\"m.html\"><a href=\"after.html\">";
    EXPECT_TRUE(Scan(body) == body);
    EXPECT_EQ(ChildUrls(), std::vector<std::string>{kDir + "after.html"});

    std::string some = "<a";
    // 10000 attributes make about 40 KB, which is within the limit, so the href behind them all is
    // still found.
    for (int i = 0; i < 10000; ++i)
        some += " x=1";
    Scan(some + " href=\"m.html\">");
    EXPECT_EQ(ChildUrls(), std::vector<std::string>{kDir + "m.html"});
}

}  // namespace
