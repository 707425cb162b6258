// Rewriting found addresses into references to the local copies, as the saved page shows them.
#include <gtest/gtest.h>

#include "ScanFixture.h"

namespace {

// Folder of the scanned page, with its closing slash, so an expected address is this plus a name.
const std::string kDir = "http://host.example/dir/";

// Saved returns the text, while the links and the base stay in m_page. Each Scan starts from a
// fresh page, so what a test reads there after Saved comes from the last cut, not from all of them
// together.
class LinkRewriterTest : public ScanFixture {
protected:
    // The saved form of one tag, scanned in two blocks split at every byte.
    std::string Saved(const std::string& tag) {
        std::string first;
        // Both ends are included: at 0 and at the full size the cut falls outside the text, which
        // gives the unsplit case to compare with.
        for (std::size_t cut = 0; cut <= tag.size(); ++cut) {
            std::string written = Scan(tag, {cut});
            // The cut at 0 sets the text that later cuts must repeat. A wrong result at 0 is
            // caught by the caller's comparison, a wrong one at another cut by the check below.
            if (cut == 0)
                first = written;
            else
                EXPECT_EQ(written, first) << "block ends at " << cut;
        }
        return first;
    }
};

TEST_F(LinkRewriterTest, WritesReferencesToTheLocalCopies) {
    struct Row {
        const char* name;
        std::string address;
        std::string fullPaths;  // with "Generate full paths"
        std::string flat;       // without
    };
    // The page is host.example/dir/page.html. With full paths, a page on another server is reached
    // by climbing out of dir and host.example, hence "../../other.example/p.html"; flat copies
    // share one folder, so the name alone is enough. An address that ends in a slash is saved as
    // default.html. For "search.asp?q=1" the "?" becomes "_" and the extension is repeated at the
    // end.
    const std::vector<Row> rows = {
        {"relative path", "../img/a.gif", "../img/a.gif", "a.gif"},
        {"server root", "/", "../default.html", "default.html"},
        {"other server", "http://other.example/p.html", "../../other.example/p.html", "p.html"},
        {"query", "search.asp?q=1", "search.asp_q=1.asp", "search.asp_q=1.asp"},
        {"page with a fragment", "p.html#part", "p.html#part", "p.html#part"},
        {"fragment only", "#part", "#part", "#part"},
        {"the page itself with a fragment", "page.html#top", "page.html#top", "page.html#top"},
        {"mailto", "mailto:me@host.example", "mailto:me@host.example", "mailto:me@host.example"},
        {"javascript", "javascript:go()", "javascript:go()", "javascript:go()"},
        // The local name keeps the address's escapes; a browser must not decode them away.
        {"escaped name", "caf%C3%A9.html#x", "caf%25C3%25A9.html#x", "caf%25C3%25A9.html#x"},
    };
    for (bool fullPaths : {true, false}) {
        SetFlags(FLAG_SAVE_LOCAL | FLAG_ADJUST_LINKS | (fullPaths ? FLAG_FULL_PATHS : 0));
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.name << (fullPaths ? ", full paths" : ", flat"));
            const std::string& value = fullPaths ? row.fullPaths : row.flat;
            EXPECT_EQ(Saved("<a href=\"" + row.address + "\">"), "<a href=\"" + value + "\">");
        }
    }
}

TEST_F(LinkRewriterTest, ReplacesOnlyTheValue) {
    SetFlags(FLAG_SAVE_LOCAL | FLAG_ADJUST_LINKS);
    struct Row {
        const char* name;
        std::string tag;
        std::string saved;
    };
    // What surrounds the value must survive: letter case, spaces around "=", the kind of quote and
    // the other attributes. "&amp;" is decoded for the address and encoded again in the written
    // name. "%20" becomes a space in the local name, which may stand bare between quotes, but
    // would end an unquoted value and so is written as "%20" there.
    const std::vector<Row> rows = {
        {"apostrophes and spaces around =", "<A class=x HREF = '../img/a.gif' id=y>",
         "<A class=x HREF = 'a.gif' id=y>"},
        {"unquoted", "<img src=../img/a.gif alt=x>", "<img src=a.gif alt=x>"},
        {"several attributes", "<td background=\"../b/bg.gif\" href=\"../h/h.html\">",
         "<td background=\"bg.gif\" href=\"h.html\">"},
        {"refresh keeps the content's closing quote",
         "<meta http-equiv=\"refresh\" content=\"0; url=../sub/next.html\">",
         "<meta http-equiv=\"refresh\" content=\"0; url=next.html\">"},
        {"refresh in apostrophes", "<meta http-equiv=refresh content='5; url=../x/n.html'>",
         "<meta http-equiv=refresh content='5; url=n.html'>"},
        {"an ampersand in the local name", "<a href=\"../q/l.cgi?a=1&amp;b=2\">",
         "<a href=\"l.cgi_a=1&amp;b=2.cgi\">"},
        {"a space in a quoted value", "<a href=\"../s/my%20file.html\">",
         "<a href=\"my file.html\">"},
        {"a space in an unquoted value", "<a href=../s/my%20file.html>", "<a href=my%20file.html>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Saved(row.tag), row.saved);
    }
    // Scanned once more because the page now holds the links of the last row. The address must end
    // at "next.html", without the quote that closes the content attribute.
    Scan("<meta http-equiv=\"refresh\" content=\"0; url=../sub/next.html\">");
    EXPECT_EQ(ChildUrls(), std::vector<std::string>{"http://host.example/sub/next.html"});
}

// A base tag is written relative to the page (the copy may move); references after it resolve
// against the base, as a browser resolves them, and are made relative to its local target;
// references before it stay relative to the page.
TEST_F(LinkRewriterTest, MakesLaterReferencesRelativeToTheBase) {
    struct Row {
        const char* name;
        std::string baseTag;
    };
    const std::vector<Row> rows = {
        {"lower case", "base href=\"http://host.example/other/\""},
        {"upper case", "BASE HREF=\"http://host.example/other/\""},
        {"tab after the name", "base\thref=\"http://host.example/other/\""},
    };
    // The base is kept as the path of a local file, default.html for a folder address, and not as
    // the folder itself.
    const std::string baseTarget = Local("host.example/other/default.html");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The page lies in dir and the base in other. "after.html" keeps its text but now means
        // other/after.html, and "/img/x.gif" becomes "../img/x.gif" as seen from other.
        const std::string body = "<a href=\"../img/before.gif\"><" + row.baseTag +
                                 "><a href=\"after.html\"><img src=\"/img/x.gif\">";
        std::string expected = "<a href=\"../img/before.gif\"><" + row.baseTag +
                               "><a href=\"after.html\"><img src=\"../img/x.gif\">";
        expected.replace(expected.find("http://host.example/other/"), 26, "../other/default.html");
        EXPECT_EQ(Saved(body), expected);
        EXPECT_EQ(m_page.GetBaseLocalPath(), baseTarget);
        // The base names a link like any other, and the addresses after it are its.
        EXPECT_NE(Child("http://host.example/other/"), nullptr);
        EXPECT_NE(Child("http://host.example/other/after.html"), nullptr);
        EXPECT_EQ(Child(kDir + "after.html"), nullptr) << "the page never names this one";
        EXPECT_NE(Child("http://host.example/img/before.gif"), nullptr);
    }
}

// A browser takes the first base tag's href and nothing else of base tags: references made
// relative to another address would lead elsewhere, out of the save folder even (found by
// fuzzing).
TEST_F(LinkRewriterTest, OnlyTheFirstBaseHrefIsTheBase) {
    struct Row {
        const char* name;
        std::string body;
        std::string saved;
        std::string base;
    };
    // An address can be rewritten as a link without becoming the base, as with code or the href
    // behind a stray byte. "t:/x/" reads as an address with a scheme, so it stays as written and
    // "/y.gif" is still seen from dir: "../y.gif". With "./" in front the same text is a folder
    // path, dir/t:/x/, and "/y.gif" has three levels to climb: "../../../y.gif". A fragment takes
    // no part in the base path, even when it holds a slash.
    const std::vector<Row> rows = {
        {"an address of another attribute", "<base code=\"deep/deeper/\"><img src=\"x.gif\">",
         "<base code=\"deep/deeper/default.html\"><img src=\"x.gif\">", ""},
        {"a second base tag", "<base href=\"/other/\"><base href=\"/a/b/c/\"><img src=\"x.gif\">",
         "<base href=\"../other/default.html\"><base href=\"../a/b/c/default.html\">"
         "<img src=\"x.gif\">",
         "host.example/other/default.html"},
        {"a base whose first part holds a colon", "<base href=\"t:/x/\"><img src=\"/y.gif\">",
         "<base href=\"t:/x/\"><img src=\"../y.gif\">", ""},
        {"a base with a colon in its first folder", "<base href=\"./t:/x/\"><img src=\"/y.gif\">",
         "<base href=\"./t:/x/default.html\"><img src=\"../../../y.gif\">",
         "host.example/dir/t:/x/default.html"},
        {"an href a browser does not read", "<base \xFFhref=\"/other/\"><img src=\"y.gif\">",
         "<base \xFFhref=\"../other/default.html\"><img src=\"y.gif\">", ""},
        {"a base with a fragment", "<base href=\"/other/p.html#a/b\"><img src=\"x.gif\">",
         "<base href=\"../other/p.html#a/b\"><img src=\"x.gif\">", "host.example/other/p.html"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Saved(row.body), row.saved);
        EXPECT_EQ(m_page.GetBaseLocalPath(), row.base.empty() ? "" : Local(row.base));
    }
    // Holds for the last row: the base is other/p.html, so x.gif belongs to other. The slash in
    // "#a/b" must not add a folder.
    EXPECT_NE(Child("http://host.example/other/x.gif"), nullptr);
}

TEST_F(LinkRewriterTest, AFirstBaseTooLongToCombineIsStillTheBase) {
    // Its address gives a link all the same (the text as written): no later base is taken.
    const std::string tooLong = "b/" + std::string(300, 'x') + "/";
    Saved("<base href=\"" + tooLong + "\"><base href=\"/a/\">");
    // The exact path is left open. Not being empty shows that the first tag gave a base, and
    // differing from the path for "/a/" shows that the second did not replace it.
    const std::string base = m_page.GetBaseLocalPath();
    EXPECT_FALSE(base.empty());
    EXPECT_NE(base, Local("host.example/a/default.html")) << "found by fuzzing";
}

// A colon in the first part of a reference makes a browser read a scheme: "c:d.html" would be an
// address of scheme "c". "./" in front prevents this, and it must also be added when an absolute
// address is shortened to such a name. In "sub/e:f.gif" the colon comes after a slash, so nothing
// is needed.
TEST_F(LinkRewriterTest, AReferenceThatWouldReadAsAnAddressStaysAPath) {
    EXPECT_EQ(Saved("<a href=\"./c:d.html\"><img src=\"sub/e:f.gif\">"),
              "<a href=\"./c:d.html\"><img src=\"sub/e:f.gif\">");
    EXPECT_EQ(Saved("<a href=\"http://host.example/dir/c:d.html#x\">"),
              "<a href=\"./c:d.html#x\">");
}

// A mailto address gives no link and so no local file to be relative to; the reference after the
// tag stays relative to the page.
TEST_F(LinkRewriterTest, ABaseAddressWithoutALinkChangesNothing) {
    const std::string body = "<base href=\"mailto:x@host.example\"><a href=\"../img/a.gif\">";
    EXPECT_EQ(Saved(body), body);
    EXPECT_EQ(m_page.GetBaseLocalPath(), "");
}

// The refused object still becomes a child, marked and with the filter's reason as its
// information. Only its reference differs: the full address, next to a flat local name for the
// accepted image.
TEST_F(LinkRewriterTest, PointsRefusedLinksOnline) {
    m_engine.FilterRoot().AddChildSorted(new CRefuseFilter("big"));
    const std::string body = "<img src=\"../img/big.gif\"><img src=\"../img/small.gif\">";
    SetFlags(FLAG_SAVE_LOCAL | FLAG_ADJUST_LINKS);
    EXPECT_EQ(Saved(body), "<img src=\"http://host.example/img/big.gif\"><img src=\"small.gif\">")
        << "a relative reference to a refused object would name a local file that is never there";
    CLink* big = Child("http://host.example/img/big.gif");
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(big->HasFlag(LF_REFUSED));
    EXPECT_EQ(big->GetInfo(), "Filtered: contains big");
}

// A "#" in the save folder's name belongs to the local paths: it is no fragment.
TEST_F(LinkRewriterTest, AHashInTheSaveFolderIsPartOfThePath) {
    m_engine.FilterRoot().AddChildSorted(new CRefuseFilter("big"));
    // The folder must be set before the scan, since the local paths are built from it. Cutting a
    // path at its first "#" would leave only the part up to "copies", while "#part" in the page is
    // a real fragment and stays.
    m_engine.Settings().m_strSaveDirectory = m_dir.Path() + "/copies#1";
    SetFlags(FLAG_SAVE_LOCAL | FLAG_ADJUST_LINKS | FLAG_FULL_PATHS);
    EXPECT_EQ(Saved("<img src=\"../img/big.gif\"><a href=\"x.html#part\">"),
              "<img src=\"http://host.example/img/big.gif\"><a href=\"x.html#part\">");
    Saved("<base href=\"http://host.example/other/\"><a href=\"after.html\">");
    EXPECT_EQ(m_page.GetBaseLocalPath(),
              m_dir.Path() + "/copies#1/host.example/other/default.html");
}

// Without FLAG_ADJUST_LINKS the three addresses still become links, the base tag's among them, but
// no base path is recorded.
TEST_F(LinkRewriterTest, WithRewritingOffLeavesEveryAddress) {
    SetFlags(FLAG_SAVE_LOCAL);
    const std::string body = "<a href=\"../img/a.gif\"><base href=\"/x/\"><img src=\"y.gif\">";
    EXPECT_EQ(Saved(body), body);
    EXPECT_EQ(m_page.GetChildCount(), 3);
    EXPECT_EQ(m_page.GetBaseLocalPath(), "");
}

// There is no file to compare when saving is off, so the scan shows only that the link is found.
// ProcessTag is then called directly: it takes the text between the angle brackets and changes it
// in place.
TEST_F(LinkRewriterTest, WithSavingOffRewritesInMemoryAndWritesNothing) {
    SetFlags(FLAG_ADJUST_LINKS);
    CBlockSource source("<a href=\"../img/a.gif\">");
    EXPECT_TRUE(m_page.ScanHtml(source, nullptr, false));
    EXPECT_NE(Child("http://host.example/img/a.gif"), nullptr);

    std::string tag = "a href=\"../img/b.gif\"";
    m_page.ProcessTag(tag);
    EXPECT_EQ(tag, "a href=\"b.gif\"");
}

TEST_F(LinkRewriterTest, AnEmptyLocalReferenceIsNotWritten) {
    CLink found(m_engine);
    found.Reset(kDir + "a.gif", 1);
    std::string value = "a.gif";
    // An empty href leads a browser back to the page itself, so the call reports false and leaves
    // the value as it was.
    EXPECT_FALSE(m_page.RewriteFoundLink(found, "", nullptr, value, false));
    EXPECT_EQ(value, "a.gif");
}

}  // namespace
