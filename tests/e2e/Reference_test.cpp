// Small hand-written sites, each with one kind of address, crawled through nginx and checked
// offline: the least that shows whether that kind survives the trip into a local copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/SiteCrawl.h"
#include "support/OfflineChecker.h"
#include "support/HostFolder.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty site to fill through Put(), a server and a crawler, along with the
// offline check of the result.
class ReferenceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CNginxServer::Available()) << "no nginx on this machine"; }
    void Put(const std::string& file, const std::string& bytes) {
        WriteFileBytes(m_crawl.Www() + "/" + file, bytes);
    }
    // Crawls from path with one thread and checks the copy offline.
    COfflineReport CrawlAndCheck(const std::string& path, const std::string& save) {
        // ASSERT_TRUE cannot be used in a function that returns a value. After a failed crawl the
        // copy is therefore still checked, and the test gets a report.
        EXPECT_TRUE(m_crawl.Crawl(m_crawl.Url(path), save, 1)) << m_crawl.Log();
        return COfflineChecker(save).Check();
    }
    bool Requested(const std::string& target) {
        // The blank after the target ends it: "GET /x " does not match a request for /x.html.
        const std::string line = "GET " + target + " ";
        return m_crawl.Server().AccessLogWith(line).find(line) != std::string::npos;
    }

    CSiteCrawl m_crawl;
};

TEST_F(ReferenceTest, ARedirectedAddressStillBrowsesOffline) {
    Put("index.html",
        "<!DOCTYPE html><a href=\"old.html\">old</a><img src=\"old.png\">"
        "<a href=\"moved/page.html\">moved</a>");
    Put("new.html", "<!DOCTYPE html><title>new</title>");
    // The length is given because the bytes include a zero, at which a plain literal would end.
    Put("new.png", std::string("\x89PNG\0\x80", 6));
    // Opened under the old name, the page's own relative addresses must still lead home.
    Put("docs/index.html", "<!DOCTYPE html><a href=\"x.html\">x</a><img src=\"../new.png\">");
    // Named by docs/index.html alone, which is reached through the redirect from /moved/page.html.
    // The file is saved only if "x.html" was resolved from /docs/ and not from /moved/.
    Put("docs/x.html", "<!DOCTYPE html><title>x</title>");
    ASSERT_TRUE(
        m_crawl.Serve("location = /old.html { return 301 /new.html; }\n"
                      "location = /old.png { return 302 /new.png; }\n"
                      "location = /moved/page.html { return 301 /docs/; }\n"))
        << m_crawl.Server().ErrorText();
    const std::string save = m_crawl.NewSaveFolder("copy");
    COfflineReport report = CrawlAndCheck("/", save);

    // The address /docs/ names no file, so its page is stored as default.html and not under the
    // server's index.html.
    for (const char* name : {"new.html", "new.png", "docs/default.html", "docs/x.html"})
        EXPECT_TRUE(fs::exists(save + "/" + HostFolderOf(m_crawl.Url("")) + "/" + name)) << name;
    EXPECT_TRUE(report.m_missing.empty() && report.m_outside.empty())
        << "FAULT (redirection): a page names an address the server redirects; the copy must "
           "lead from that address's local name to the destination, and the destination "
           "page's relative addresses must work from there:\n"
        << COfflineReport::Describe(report.m_missing) << COfflineReport::Describe(report.m_outside);
}

// The page lies in /b/ and its base in /t/, so each relative address has two possible readings,
// and the files exist under /t/ alone.
TEST_F(ReferenceTest, ABaseTagNamingAnotherFolderLeadsToThatFolder) {
    Put("b/page.html",
        "<!DOCTYPE html><html><head><base href=\"/t/\"></head><body>"
        "<a href=\"x.html\">x</a><img src=\"pic.png\"></body></html>");
    // The base's own address, /t/, is a reference too; this page gives it something to lead to.
    Put("t/index.html", "<!DOCTYPE html><title>t</title>");
    Put("t/x.html", "<!DOCTYPE html><title>x</title>");
    Put("t/pic.png", std::string("\x89PNG\0\xff", 6));
    ASSERT_TRUE(m_crawl.Serve()) << m_crawl.Server().ErrorText();
    const std::string save = m_crawl.NewSaveFolder("copy");
    // The crawl starts at the page itself, as the site has no index at its root.
    COfflineReport report = CrawlAndCheck("/b/page.html", save);

    // A browser resolves the page's addresses against the base: /t/x.html and /t/pic.png.
    const char* fault =
        "FAULT (base tag): the addresses after a base tag are fetched relative to the page's "
        "own address instead of the base's, so the objects the page shows are not saved and "
        "others are asked for";
    // The files must exist under /t/, and the log must show no request for /b/x.html: a crawler
    // that tried both folders would pass the first check but not the second.
    EXPECT_TRUE(fs::exists(save + "/" + HostFolderOf(m_crawl.Url("")) + "/t/x.html")) << fault;
    EXPECT_TRUE(fs::exists(save + "/" + HostFolderOf(m_crawl.Url("")) + "/t/pic.png")) << fault;
    // Absent: read at once (a line that is late only lets this pass).
    EXPECT_EQ(m_crawl.Server().AccessLog().find("GET /b/x.html "), std::string::npos) << fault;
    EXPECT_TRUE(report.m_missing.empty()) << fault << ":\n"
                                          << COfflineReport::Describe(report.m_missing);
}

TEST_F(ReferenceTest, EscapedDelimitersInNamesBrowseOffline) {
    struct CCase {
        const char* m_pszName;
        const char* m_pszFile;  // as served
        const char* m_pszHref;  // as the page writes it
    };
    // Unescaped, "c#d.html" would mean the file c with a fragment, and "e?f.html" the file e with
    // a query. The space has no such second meaning.
    const CCase cases[] = {
        {"an escaped percent", "a%b.html", "a%25b.html"},
        {"an escaped hash", "c#d.html", "c%23d.html"},
        {"an escaped question mark", "e?f.html", "e%3Ff.html"},
        {"an escaped space, for comparison", "g h.html", "g%20h.html"},
    };
    std::string index = "<!DOCTYPE html>";
    // Links are written in the order of the cases, which lets the loop below pair refs[i] with
    // cases[i].
    for (const CCase& c : cases) {
        Put(c.m_pszFile, "<!DOCTYPE html><title>x</title>");
        index += "<a href=\"" + std::string(c.m_pszHref) + "\">x</a>\n";
    }
    Put("index.html", index);
    ASSERT_TRUE(m_crawl.Serve()) << m_crawl.Server().ErrorText();
    const std::string save = m_crawl.NewSaveFolder("copy");
    ASSERT_TRUE(m_crawl.Crawl(m_crawl.Url("/"), save, 1)) << m_crawl.Log();

    const std::string page = save + "/" + HostFolderOf(m_crawl.Url("")) + "/default.html";
    std::vector<CPageReference> refs = ExtractReferences(ReadFileBytes(page));
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(refs.size(), std::size(cases));
    for (std::size_t i = 0; i < refs.size(); ++i) {
        SCOPED_TRACE(cases[i].m_pszName);
        // The request has to carry the escape as the page wrote it, /a%25b.html for the first
        // case.
        EXPECT_TRUE(Requested("/" + std::string(cases[i].m_pszHref)));
        std::string path;
        ASSERT_EQ(ResolveFileReference(page, refs[i].m_strValue, path), ERefKind::Local);
        // A browser decodes once, so the reference depends on the name on disk: a file stored as
        // a%b.html needs "a%25b.html", and one stored as a%25b.html needs "a%2525b.html".
        EXPECT_TRUE(fs::is_regular_file(path))
            << "a local name that keeps an escape (\"%25\", \"%23\", \"%3F\") must be written "
               "escaped again, since a browser decodes the reference: \""
            << refs[i].m_strValue << "\" opens " << path;
    }
}

TEST_F(ReferenceTest, ACopyMovedElsewhereStillBrowses) {
    // The base names the page's own folder, so it changes no address on the server; what matters
    // is what the crawl writes in its place.
    Put("d/index.html",
        "<!DOCTYPE html><html><head><base href=\"/d/\"></head><body>"
        "<a href=\"x.html\">x</a></body></html>");
    Put("d/x.html", "<!DOCTYPE html><title>x</title>");
    ASSERT_TRUE(m_crawl.Serve()) << m_crawl.Server().ErrorText();
    const std::string save = m_crawl.NewSaveFolder("copy");
    ASSERT_TRUE(m_crawl.Crawl(m_crawl.Url("/d/"), save, 1)) << m_crawl.Log();
    // The copy must be whole where it was made, so that a failure after the move can be put down
    // to the move.
    ASSERT_TRUE(COfflineChecker(save).Check().m_missing.empty());

    // Copied to another disk, or another machine: the old folder is gone.
    const std::string moved = m_crawl.NewSaveFolder("moved");
    // Renaming leaves nothing at the old path, so an address that still holds the full path of the
    // first folder no longer finds its file.
    fs::rename(save, moved);
    COfflineReport report = COfflineChecker(moved).Check();
    // An address into the old folder now lies outside the copy, so both lists have to be empty.
    EXPECT_TRUE(report.m_missing.empty() && report.m_outside.empty())
        << "FAULT (base tag): the base tag is rewritten to the full path of the save folder, so "
           "a page with a base tag breaks as soon as the copy is moved:\n"
        << COfflineReport::Describe(report.m_outside) << COfflineReport::Describe(report.m_missing);
}

}  // namespace
