// The offline checker reads pages as a browser reads a file: URL. These cases pin what it
// finds and how it resolves, so that its verdict on a crawled copy can be trusted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/OfflineChecker.h"
#include "support/TempDir.h"

namespace {

// One piece of HTML and the references expected from it. An empty list means that none may be
// found.
struct CExtractCase {
    const char* m_pszName;
    const char* m_pszHtml;
    std::vector<std::string> m_values;  // "attribute=value" in document order
};

TEST(OfflineCheckerTest, FindsAddressesWhereABrowserFindsThem) {
    // Decoding depends on what follows a reference without a semicolon: "&amp" at the end of a
    // value becomes "&", but "&copy" before "=" stays as written, or q.html?a=1&copy=2 would lose
    // its second parameter.
    const CExtractCase cases[] = {
        {"quotes of every kind",
         "<a href=\"a.html\">a</a><img src='b.png'><a href=c.html>",
         {"href=a.html", "src=b.png", "href=c.html"}},
        {"names in any case, blanks around =",
         "<A HREF = \"a.html\"><IMG\nSRC=b.png>",
         {"href=a.html", "src=b.png"}},
        {"character references decoded",
         "<a href=\"q.html?a=1&amp;b=2&#38;c=&#x33;\">",
         {"href=q.html?a=1&b=2&c=3"}},
        {"legacy reference without semicolon", "<a href=\"q.html?x=1&amp\">", {"href=q.html?x=1&"}},
        {"no reference before a name",
         "<a href=\"q.html?a=1&copy=2\">",
         {"href=q.html?a=1&copy=2"}},
        {"comments are not tags",
         "<!-- <a href=\"c.html\"> --><a href=\"d.html\">",
         {"href=d.html"}},
        {"script, style and title are raw text",
         "<script>x = '<a href=\"s.html\">';</script><style>a{}</style>"
         "<title><img src=t.png></title><a href=\"e.html\">",
         {"href=e.html"}},
        {"a tag the page ends inside is dropped",
         "<a href=\"f.html\"><img src=\"g.png\" alt=\"x",
         {"href=f.html"}},
        {"an unclosed quote drops the tag", "<a href=\"h.html>text", {}},
        {"the first of two equal attributes counts",
         "<a href=\"i.html\" href=\"j.html\">",
         {"href=i.html"}},
        {"attributes the element does not load by", "<div src=\"k.png\"><p href=\"l.html\">", {}},
        {"an attribute name inside another value",
         "<img alt=\"src\" src=\"m.png\">",
         {"src=m.png"}},
        {"background, action, usemap",
         "<body background=\"bg.png\"><td background=c.png><form action=\"go.html\">"
         "<img usemap=\"#m\">",
         {"background=bg.png", "background=c.png", "action=go.html", "usemap=#m"}},
        {"refresh address",
         "<meta http-equiv=\"Refresh\" content=\"5; URL=next.html\">",
         {"content=next.html"}},
        {"refresh address in quotes",
         "<meta http-equiv=\"refresh\" content=\"0;url='n.html'\">",
         {"content=n.html"}},
        {"the first base only",
         "<base href=\"/x/\"><base href=\"/y/\"><a href=\"z\">",
         {"href=/x/", "href=z"}},
        {"a lone < is text", "a < b <3 <a href=\"o.html\">", {"href=o.html"}},
        {"end tags and doctypes carry nothing",
         "<!DOCTYPE html></a href=\"p.html\"><?x href=q?>",
         {}},
    };
    for (const CExtractCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        std::string html = c.m_pszHtml;
        std::vector<std::string> found;
        // The attribute name is part of the comparison, so an address credited to the wrong
        // attribute fails as well. For a refresh it is "content", with just the address as value:
        // "5; URL=next.html" gives content=next.html.
        for (const CPageReference& ref : ExtractReferences(html)) {
            found.push_back(ref.m_strAttribute + "=" + ref.m_strValue);
            // The end is an offset into the page's bytes, so it may equal the size but not pass
            // it.
            EXPECT_LE(ref.m_nEnd, html.size());
        }
        // Vectors compare by order and length too, so a reference that is extra, repeated or out
        // of order fails.
        EXPECT_EQ(found, c.m_values);
    }
}

// The skeleton is what remains of a page once its addresses are hidden. Equal skeletons mean that
// a crawl rewrote addresses and nothing else.
TEST(OfflineCheckerTest, TheSkeletonHidesOnlyTheAddresses) {
    std::string served =
        "<a href=\"http://h/a.html\">x</a><meta http-equiv=refresh content=\"1; url=b\">";
    // Differs from the served page in both addresses, which also change length: "b" becomes "c/d",
    // while the "1; url=" before it stays.
    std::string saved = "<a href=\"a.html\">x</a><meta http-equiv=refresh content=\"1; url=c/d\">";
    // Has the saved page's addresses but another link text, y for x, which the skeleton must not
    // hide.
    std::string other = "<a href=\"a.html\">y</a><meta http-equiv=refresh content=\"1; url=c/d\">";
    EXPECT_EQ(PageSkeleton(served, ExtractReferences(served)),
              PageSkeleton(saved, ExtractReferences(saved)));
    EXPECT_NE(PageSkeleton(saved, ExtractReferences(saved)),
              PageSkeleton(other, ExtractReferences(other)));
}

// A reference as a page holds it, the kind it must resolve to and, where it names a local file,
// that file's path.
struct CResolveCase {
    const char* m_pszName;
    const char* m_pszValue;
    ERefKind m_kind;
    const char* m_pszPath;  // for Local
};

TEST(OfflineCheckerTest, ResolvesAsAFileUrlIsResolved) {
    // References start from the page's folder, /s/a/: "../c/d.png" drops the a and gives
    // /s/c/d.png.
    const std::string base = "/s/a/p.html";
    // Escapes are decoded once, so "a%25b.html" ends as a%b.html. Dots count after decoding:
    // "%2e%2E/q" acts as "../q" and gives /s/q. An empty value, a bare query and a bare fragment
    // all stay on the page itself.
    const CResolveCase cases[] = {
        {"same folder", "b.html", ERefKind::Local, "/s/a/b.html"},
        {"parent folder", "../c/d.png", ERefKind::Local, "/s/c/d.png"},
        {"from the root", "/s/x", ERefKind::Local, "/s/x"},
        {"escapes decoded", "my%20f%C3%A9.html", ERefKind::Local, "/s/a/my f\xC3\xA9.html"},
        {"an escaped percent is a percent", "a%25b.html", ERefKind::Local, "/s/a/a%b.html"},
        {"query and fragment are no part of the file", "b.html_x=1?y#z", ERefKind::Local,
         "/s/a/b.html_x=1"},
        {"backslashes are slashes", "..\\c\\d.png", ERefKind::Local, "/s/c/d.png"},
        {"escaped dots are dots", "%2e%2E/q", ERefKind::Local, "/s/q"},
        {"not above the root", "../../../../x", ERefKind::Local, "/x"},
        {"blanks around, line ends inside", "  b.ht\nml\t", ERefKind::Local, "/s/a/b.html"},
        {"a folder", "sub/./", ERefKind::Local, "/s/a/sub/"},
        {"file scheme", "file:///s/z.html", ERefKind::Local, "/s/z.html"},
        {"file scheme, localhost", "FILE://localhost/s/z", ERefKind::Local, "/s/z"},
        {"fragment only", "#top", ERefKind::Self, ""},
        {"empty", "", ERefKind::Self, ""},
        {"bare query", "?q=1", ERefKind::Self, ""},
        {"http", "http://h/x", ERefKind::Remote, ""},
        {"https in capitals", "HTTPS://h/", ERefKind::Remote, ""},
        {"another host", "//h/x", ERefKind::Remote, ""},
        {"file on another host", "file://h/x", ERefKind::Remote, ""},
        {"mail", "mailto:a@b.invalid", ERefKind::Other, ""},
        {"script", "javascript:void(0)", ERefKind::Other, ""},
        {"data", "data:,x", ERefKind::Other, ""},
    };
    for (const CResolveCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // Fresh for each case, so a path left by the one before cannot pass for this one's result.
        std::string path;
        ERefKind kind = ResolveFileReference(base, c.m_pszValue, path);
        EXPECT_EQ(kind, c.m_kind);
        // The path is checked for local files alone; for the other kinds the test asks nothing of
        // it.
        if (c.m_kind == ERefKind::Local) {
            EXPECT_EQ(path, c.m_pszPath);
        }
    }
}

// Builds a small copy by hand in which each page brings out certain verdicts, then compares the
// report's lists whole, including their order.
TEST(OfflineCheckerTest, ReportsMissingAllowedAndOutsideReferencesApart) {
    CTempDir dir;
    const std::string save = dir / "copy";
    WriteFileBytes(save + "/h/img/a.png", "png");
    WriteFileBytes(save + "/h/t/x.html", "<!DOCTYPE html><a href=\"../img/a.png\">");
    // The space in the name is reached through "my%20file.html#part", so both the decoding and the
    // dropped fragment are needed to find it.
    WriteFileBytes(save + "/h/my file.html", "<html></html>");
    // The name does not end in .html, yet the file must be read as a page. Ten steps up lead from
    // h/ past the save folder to the root, where further ones have no effect, which leaves
    // /etc/passwd.
    WriteFileBytes(save + "/h/index.html_q=1",
                   "<!DOCTYPE html>\n"
                   "<a href=\"img/a.png\">ok</a>"
                   "<a href=\"my%20file.html#part\">ok</a>"
                   "<img src=\"img/gone.png\">"
                   "<a href=\"closed/p.html\">allowed</a>"
                   "<a href=\"../../../../../../../../../../etc/passwd\">outside</a>"
                   "<a href=\"t/\">a folder is no file</a>"
                   "<a href=\"http://h/x\">remote</a><a href=\"#top\">self</a>"
                   "<!-- <img src=\"commented.png\"> -->");
    // The base names a file, so addresses start from its folder h/t/: "../img/a.png" is
    // h/img/a.png and "a.png" is h/t/a.png, which does not exist. The base's own address is a
    // reference too, so h/t/x.html is expected twice among those found.
    WriteFileBytes(save + "/h/based.html",
                   "<html><head><base href=\"" + save +
                       "/h/t/x.html\"></head>"
                       "<a href=\"../img/a.png\">ok</a><a href=\"x.html\">ok</a>"
                       "<a href=\"a.png\">missing: relative to the base</a>");
    // Its link leads nowhere, so were the page not skipped it would show among the missing.
    WriteFileBytes(save + "/h/junk.html", "<a href=\"nowhere.html\">");
    // Listed among the pages despite its .bin name, since its content is HTML.
    WriteFileBytes(save + "/h/img/b.bin", "<html><a href=\"no.html\">");
    // A link is opened under its own name: its page's addresses resolve from there. A broken
    // one is no file, and the files after it are still found.
    std::filesystem::create_symlink("t/x.html", save + "/h/alias.html");
    // The target does not exist, so the image in y.html that names this link must be reported
    // missing although the folder has an entry of that name.
    std::filesystem::create_symlink("nowhere.png", save + "/h/aaa-broken.png");
    WriteFileBytes(save + "/h/t/y.html", "<!DOCTYPE html><img src=\"../aaa-broken.png\">");

    // Exceptions are set before Check() and name files relative to the save folder.
    COfflineChecker checker(save);
    checker.AllowMissing("h/closed/p.html", "closed by robots.txt");
    checker.Skip("h/junk.html");
    COfflineReport report = checker.Check();

    // Turns references into "page -> file" lines, so that a failed comparison prints something
    // readable.
    auto files = [](const std::vector<CCheckedReference>& refs) {
        std::vector<std::string> out;
        for (const CCheckedReference& ref : refs)
            out.push_back(ref.m_strPage + " -> " + ref.m_strFile);
        return out;
    };
    // Sorted by page and, within one, in document order. The alias shows that links are not
    // followed first: "../img/a.png" from h/ is img/a.png, while the same bytes opened as
    // h/t/x.html find h/img/a.png.
    EXPECT_EQ(files(report.m_missing),
              (std::vector<std::string>{
                  "h/alias.html -> img/a.png", "h/based.html -> h/t/a.png",
                  "h/img/b.bin -> h/img/no.html", "h/index.html_q=1 -> h/img/gone.png",
                  "h/index.html_q=1 -> h/t/", "h/t/y.html -> h/aaa-broken.png"}));
    EXPECT_EQ(files(report.m_allowed),
              (std::vector<std::string>{"h/index.html_q=1 -> h/closed/p.html"}));
    // Stops here on a wrong count, as the next line reads the first element.
    ASSERT_EQ(report.m_allowed.size(), 1u);
    EXPECT_EQ(report.m_allowed[0].m_strReason, "closed by robots.txt");
    ASSERT_EQ(report.m_outside.size(), 1u);
    // A file outside the copy has no name relative to it, so its full path is given.
    EXPECT_EQ(report.m_outside[0].m_strFile, "/etc/passwd");
    EXPECT_EQ(files(report.m_found),
              (std::vector<std::string>{
                  "h/based.html -> h/t/x.html", "h/based.html -> h/img/a.png",
                  "h/based.html -> h/t/x.html", "h/index.html_q=1 -> h/img/a.png",
                  "h/index.html_q=1 -> h/my file.html", "h/t/x.html -> h/img/a.png"}));
    // The http address and "#top", both in the index page.
    EXPECT_EQ(report.m_notLocal.size(), 2u);
    // The alias is a page of its own; the skipped page, the image and the broken link are not
    // listed.
    EXPECT_EQ(report.m_pages, (std::vector<std::string>{
                                  "h/alias.html", "h/based.html", "h/img/b.bin", "h/index.html_q=1",
                                  "h/my file.html", "h/t/x.html", "h/t/y.html"}));
}

}  // namespace
