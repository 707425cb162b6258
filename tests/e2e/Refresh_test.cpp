// Later runs over a copy that has a crawl index, through nginx (which answers ETag and
// Last-Modified conditions): a refresh asks every object once, on condition, and walks below
// the pages answered 304 to the same objects as the first copy; the change list of a run after
// an edit names exactly what changed; a damaged or foreign index costs a full crawl and says so.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/FileTime.h"
#include "e2e/SiteCrawl.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "index/CCrawlIndex.h"
#include "support/HostFolder.h"
#include "support/SiteGenerator.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The copy's files: the save folder without the crawl's report, which tells the times of the
// last run and so is written anew by each.
std::map<std::string, std::string> CopyTree(const std::string& save) {
    std::map<std::string, std::string> tree = ReadTree(save);
    for (auto it = tree.begin(); it != tree.end();) {
        const std::string& name = it->first;
        bool report = name.find('/') == std::string::npos && name.size() > 12 &&
                      name.compare(name.size() - 12, 12, ".report.html") == 0;
        it = report ? tree.erase(it) : std::next(it);
    }
    return tree;
}

CSiteShape SmallShape() {
    CSiteShape shape;
    shape.m_nSeed = 99;
    shape.m_nPages = 40;
    shape.m_nBinaries = 30;
    shape.m_bBadPages = false;
    return shape;
}

// One line of the test nginx's access log.
struct CRequest {
    std::string m_strTarget, m_strStatus, m_strIfNoneMatch, m_strSent;
};

std::string Field(const std::string& line, const std::string& name) {
    std::size_t at = line.find(" " + name + "=");
    if (at == std::string::npos)
        return std::string();
    at += name.size() + 2;
    std::size_t end = line[at] == '[' ? line.find(']', at) + 1 : line.find(' ', at);
    return line.substr(at, end - at);
}

// A request target as the site's objects name it: percent escapes decoded.
std::string Decoded(const std::string& target) {
    std::string out;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size() &&
            std::isxdigit((unsigned char)target[i + 1]) &&
            std::isxdigit((unsigned char)target[i + 2])) {
            out += static_cast<char>(std::stoi(target.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += target[i];
        }
    }
    return out;
}

std::vector<CRequest> Requests(const std::string& log) {
    std::vector<CRequest> requests;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string method;
        CRequest request;
        if (!(words >> method >> request.m_strTarget >> request.m_strStatus))
            continue;
        request.m_strIfNoneMatch = Field(line, "inm");
        request.m_strSent = Field(line, "sent");
        requests.push_back(std::move(request));
    }
    return requests;
}

// The access log past offset once it holds at least count requests (nginx logs a request
// when it is done with it), or what it holds after 5 s.
std::vector<CRequest> RequestsSince(CNginxServer& server, std::size_t offset, std::size_t count) {
    std::vector<CRequest> requests;
    for (int i = 0; i < 100; ++i) {
        std::string log = server.AccessLog();
        requests = Requests(log.size() > offset ? log.substr(offset) : std::string());
        if (requests.size() >= count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return requests;
}

// Every link of the crawl the document holds, with its status (a link redirected onto an
// address another link fetches carries that address too).
std::multiset<std::pair<std::string, LinkStatus>> LinkStates(CSitegarnerDoc& doc) {
    std::multiset<std::pair<std::string, LinkStatus>> states;
    for (CLink* link : doc.Engine().GetVisitedLinks())
        states.insert({link->GetUrl(), link->GetStatus()});
    return states;
}

class RefreshTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CNginxServer::Available()) << "no nginx on this machine"; }
    CSiteCrawl m_crawl;
};

TEST_F(RefreshTest, ARefreshAsksEveryObjectOnConditionAndWalksBelowUnchangedPages) {
    CSiteGenerator site(SmallShape());
    ASSERT_TRUE(m_crawl.Serve(site.NginxDirectives())) << m_crawl.Server().ErrorText();
    site.Write(m_crawl.Www(), m_crawl.Url(""));
    std::set<std::string> saved;
    for (const CSiteObject& object : site.Objects())
        if (object.m_fate == ESiteFate::Saved)
            saved.insert(object.m_strTarget);
    ASSERT_GT(saved.size(), 50u);

    for (bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "resuming on" : "resuming off");
        m_crawl.Configure(
            [resume](CCrawlEngine& engine) { engine.Settings().SetFlag(FLAG_RESUME, resume); });
        const std::string save = m_crawl.NewSaveFolder(resume ? "on" : "off");
        ASSERT_TRUE(m_crawl.Crawl(m_crawl.Url("/"), save, 4));
        const auto first = LinkStates(m_crawl.Doc());
        const std::map<std::string, std::string> firstTree = CopyTree(save);
        ASSERT_TRUE(FileExists(save + "/" + CCrawlIndex::kFileName));
        std::size_t offset = m_crawl.Server().AccessLog().size();

        ASSERT_TRUE(m_crawl.Crawl(m_crawl.Url("/"), save, 4)) << "a new program run";
        std::map<std::string, int> asked;
        for (const CRequest& request : RequestsSince(m_crawl.Server(), offset, saved.size())) {
            const std::string target = Decoded(request.m_strTarget);
            if (!saved.count(target))
                continue;  // robots.txt, redirections, missing objects
            ++asked[target];
            EXPECT_EQ(request.m_strStatus, "304") << target;
            EXPECT_NE(request.m_strIfNoneMatch, "[-]") << "asked on condition: " << target;
            EXPECT_EQ(request.m_strSent, "0") << target;
        }
        for (const std::string& target : saved)
            EXPECT_EQ(asked[target], 1) << "asked once: " << target;
        const auto second = LinkStates(m_crawl.Doc());
        std::string differ;
        for (const auto& state : first)
            if (second.count(state) != first.count(state))
                differ += " " + state.first;
        for (const auto& state : second)
            if (!first.count(state))
                differ += " " + state.first + " (new)";
        EXPECT_EQ(second, first) << "the same objects, in the same states:" << differ;
        EXPECT_EQ(CopyTree(save), firstTree) << "no file of the copy changed";
        EXPECT_NE(m_crawl.Log().find("0 changed, 0 new, 0 gone"), std::string::npos)
            << m_crawl.Log();
        for (const CrawlChange& change : m_crawl.Doc().GetLastChanges())
            if (saved.count(site.TargetOf(change.strUrl))) {
                EXPECT_EQ(change.eKind, ChangeKind::Unchanged) << change.strUrl;
            }
    }
}

TEST_F(RefreshTest, TheChangeListNamesExactlyTheEditedTheNewAndTheGoneObjects) {
    ASSERT_TRUE(m_crawl.Serve()) << m_crawl.Server().ErrorText();
    const std::string www = m_crawl.Www();
    WriteFileBytes(www + "/index.html",
                   "<html><head><link rel=\"stylesheet\" href=\"c.css\"></head><body>"
                   "<a href=\"a.html\">a</a><a href=\"d.html\">d</a><img src=\"b.bin\">"
                   "<a href=\"gone.bin\">gone</a><a href=\"e.html\">e</a></body></html>");
    WriteFileBytes(www + "/a.html", "<html><body><a href=\"index.html\">home</a></body></html>");
    WriteFileBytes(www + "/d.html", "<html><body>d</body></html>");
    WriteFileBytes(www + "/e.html", "<html><body>e</body></html>");
    WriteFileBytes(www + "/b.bin", std::string(30000, '\x01'));
    WriteFileBytes(www + "/c.css", "body { color: black; }\n");
    WriteFileBytes(www + "/gone.bin", std::string(2000, '\x02'));
    const std::string save = m_crawl.NewSaveFolder("save");
    ASSERT_TRUE(m_crawl.Crawl(m_crawl.Url("/"), save, 2));
    EXPECT_TRUE(m_crawl.Doc().GetLastChanges().empty()) << "the first run changes nothing";
    EXPECT_EQ(m_crawl.Log().find(" changed, "), std::string::npos) << m_crawl.Log();

    // Three objects edited (one of them now names a new page), one deleted.
    WriteFileBytes(www + "/a.html", "<html><body><a href=\"new.html\">new</a></body></html>");
    WriteFileBytes(www + "/b.bin", std::string(31000, '\x03'));
    WriteFileBytes(www + "/c.css", "body { color: red; }\n");
    WriteFileBytes(www + "/new.html", "<html><body>new</body></html>");
    fs::remove(www + "/gone.bin");
    for (const char* edited : {"/a.html", "/b.bin", "/c.css"})
        ASSERT_TRUE(SetLocalFileTime(www + edited, FileTimeNow() + 20000000));
    ASSERT_TRUE(m_crawl.Crawl(m_crawl.Url("/"), save, 2));

    std::map<std::string, ChangeKind> changes;
    const std::string host = HostFolderOf(m_crawl.Url(""));
    for (const CrawlChange& change : m_crawl.Doc().GetLastChanges()) {
        EXPECT_TRUE(changes.emplace(change.strUrl, change.eKind).second) << change.strUrl;
        const std::string name = change.strUrl.substr(m_crawl.Url("/").size());
        EXPECT_EQ(change.strLocal, save + "/" + host + "/" + (name.empty() ? "default.html" : name))
            << change.strUrl;
    }
    const std::map<std::string, ChangeKind> expected = {
        {m_crawl.Url("/"), ChangeKind::Unchanged},
        {m_crawl.Url("/a.html"), ChangeKind::Changed},
        {m_crawl.Url("/b.bin"), ChangeKind::Changed},
        {m_crawl.Url("/c.css"), ChangeKind::Changed},
        {m_crawl.Url("/d.html"), ChangeKind::Unchanged},
        {m_crawl.Url("/e.html"), ChangeKind::Unchanged},
        {m_crawl.Url("/gone.bin"), ChangeKind::Gone},
        {m_crawl.Url("/new.html"), ChangeKind::New},
    };
    EXPECT_EQ(changes, expected);
    EXPECT_NE(m_crawl.Log().find("3 changed, 1 new, 1 gone"), std::string::npos) << m_crawl.Log();
    EXPECT_EQ(ReadFileBytes(save + "/" + host + "/b.bin"), std::string(31000, '\x03'));
    EXPECT_EQ(ReadFileBytes(save + "/" + host + "/new.html"), "<html><body>new</body></html>");
}

TEST_F(RefreshTest, ADamagedOrForeignIndexGivesItsMessageAndAFullCrawl) {
    CSiteGenerator site(SmallShape());
    ASSERT_TRUE(m_crawl.Serve(site.NginxDirectives())) << m_crawl.Server().ErrorText();
    site.Write(m_crawl.Www(), m_crawl.Url(""));
    std::set<std::string> saved;
    for (const CSiteObject& object : site.Objects())
        if (object.m_fate == ESiteFate::Saved && !object.m_bPage)
            saved.insert(object.m_strTarget);
    // Resuming off: without an index a binary is asked on its copy's date alone.
    m_crawl.Configure([](CCrawlEngine& engine) { engine.Settings().SetFlag(FLAG_RESUME, false); });
    const std::string save = m_crawl.NewSaveFolder("save");
    const std::string index = save + "/" + CCrawlIndex::kFileName;
    ASSERT_TRUE(m_crawl.Crawl(m_crawl.Url("/"), save, 4));
    const std::map<std::string, std::string> firstTree = CopyTree(save);

    struct CCase {
        const char* name;
        const char* words;
    } const cases[] = {{"damaged", "is damaged"}, {"foreign", "is no crawl index of this program"}};
    int aside = 0;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "damaged") {
            std::string bytes = ReadFileBytes(index);
            ASSERT_GT(bytes.size(), 4096u);
            // Every page after the first overwritten: the file names itself ours but holds
            // nothing a reader can follow.
            for (std::size_t i = 4096; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>(i * 7);
            WriteFileBytes(index, bytes);
        } else {
            // Another program's database in its place.
            fs::remove(index);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(index.c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('x');",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        const std::size_t offset = m_crawl.Server().AccessLog().size();
        ASSERT_TRUE(m_crawl.Crawl(m_crawl.Url("/"), save, 4));
        EXPECT_NE(m_crawl.Log().find(c.words), std::string::npos) << m_crawl.Log();
        EXPECT_TRUE(FileExists(index + ".bad" + std::to_string(++aside)));
        // A full crawl: no binary is asked with an ETag, none is known; the copy is the same.
        for (const CRequest& request : RequestsSince(m_crawl.Server(), offset, saved.size())) {
            const std::string target = Decoded(request.m_strTarget);
            if (saved.count(target)) {
                EXPECT_EQ(request.m_strIfNoneMatch, "[-]") << target;
            }
        }
        EXPECT_EQ(CopyTree(save), firstTree);
        EXPECT_TRUE(m_crawl.Doc().GetLastChanges().empty()) << "a first run again";
    }
}

}  // namespace
