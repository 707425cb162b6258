// A generated site of a few hundred objects, served by nginx and crawled from its root as the
// program crawls it: every reachable object saved (binaries byte for byte, pages with only
// their addresses changed), the folder robots.txt closes left alone, other hosts refused, the
// saved copy browsable offline, and the same copy whatever the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/SiteCrawl.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "url/UrlUtil.h"
#include "support/OfflineChecker.h"
#include "support/SiteGenerator.h"
#include "support/HostFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kRedirectFault =
    "FAULT (redirection): a page that names an address the server redirects keeps that "
    "address's local name, but the object is saved under the destination's name only, so the "
    "copy points at a file that is not there (smallest case: ReferenceTest."
    "ARedirectedAddressStillBrowsesOffline)";

constexpr const char* kAliasFault =
    "FAULT (redirection): what the copy keeps at a redirected page's old local name opens the "
    "destination page under the old name, so a browser resolves the page's relative addresses "
    "from the old name's folder and they lead nowhere (smallest case: ReferenceTest."
    "ARedirectedAddressStillBrowsesOffline)";

// Indents each line and cuts the list at the limit: with 45 lines and the default of 40, it prints
// 40 and then "... and 5 more".
std::string Join(const std::vector<std::string>& lines, std::size_t most = 40) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < most; ++i)
        text += "  " + lines[i] + "\n";
    if (lines.size() > most)
        text += "  ... and " + std::to_string(lines.size() - most) + " more\n";
    return text;
}

std::string EncodeSpaces(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

// A text shorter than head is compared by what it has, so it yields false rather than reading past
// the end; an empty head matches every text.
bool StartsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// The file a page's addresses are resolved against: the page, or its first base element.
std::string BaseOf(const std::string& pagePath, const std::vector<CPageReference>& refs) {
    // A base that does not resolve to a local file is passed over and the next one is tried. With
    // none left, the page itself is the base.
    for (const CPageReference& ref : refs) {
        if (!ref.m_bBase)
            continue;
        std::string path;
        if (ResolveFileReference(pagePath, ref.m_strValue, path) == ERefKind::Local)
            return path;
    }
    return pagePath;
}

// The '#' is part of the result: "a.html#top" gives "#top" and "a.html#" gives "#", so a lone '#'
// that gets lost still shows up as a difference.
std::string Fragment(const std::string& value) {
    std::size_t hash = value.find('#');
    return hash == std::string::npos ? std::string() : value.substr(hash);
}

// Identifies a reference by page, attribute, value and file, so that results of two checker runs
// can be compared as sets. Identical references on one page share a key and count once there.
std::string Key(const CCheckedReference& ref) {
    return ref.m_strPage + " | " + ref.m_ref.m_strAttribute + "=" + ref.m_ref.m_strValue + " | " +
           ref.m_strFile;
}

class SiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CNginxServer::Available()) << "no nginx on this machine";
        CSiteShape shape;
        shape.m_nSeed = 20240611;
        m_pSite = std::make_unique<CSiteGenerator>(shape);
        ASSERT_TRUE(m_crawl.Serve(m_pSite->NginxDirectives())) << m_crawl.Server().ErrorText();
        m_pSite->Write(m_crawl.Www(), m_crawl.Url(""));
    }

    // The decoded target ("/x?y") an address on a page of the site names, or empty when it
    // names no object of the site (another host, another scheme, the page itself).
    std::string SiteTarget(const std::string& pageTarget, const std::string& value) const {
        // Takes the address apart before resolving it. With the origin in front of
        // "/a/b.html?x=1#t", the origin goes first, then "#t", then "?x=1" is set aside;
        // "/a/b.html" is resolved and the query is put back, giving "/a/b.html?x=1".
        std::string v = value;
        const std::string origin = m_crawl.Url("");
        // The slash is part of the comparison so that a port which merely begins with this
        // server's digits is not taken for this server.
        if (StartsWith(v, origin + "/"))
            v = v.substr(origin.size());
        // The fragment is cut before the query is looked for, so a '?' inside a fragment is not
        // mistaken for the start of a query.
        std::size_t hash = v.find('#');
        if (hash != std::string::npos)
            v.resize(hash);
        std::string query;
        std::size_t mark = v.find('?');
        if (mark != std::string::npos) {
            query = v.substr(mark);
            v.resize(mark);
        }
        // The page's own query is no part of the path that relative addresses are resolved
        // against.
        std::string pagePath = pageTarget.substr(0, pageTarget.find('?'));
        // With no path left, the address stays on the page: "#top" names no other object and gives
        // an empty result, while "?y=2" on "/x?y=1" gives "/x?y=2".
        if (v.empty())
            return query.empty() ? std::string() : pagePath + query;
        std::string path;
        if (ResolveFileReference(pagePath, v, path) != ERefKind::Local)
            return {};
        return path + query;
    }

    // Local names every crawl of the site must save.
    std::set<std::string> ExpectedNames() const {
        std::set<std::string> names;
        for (const CSiteObject& object : m_pSite->Objects())
            if (object.m_fate == ESiteFate::Saved)
                names.insert(object.m_strLocalName);
        return names;
    }

    // Local names of addresses that redirect to a saved object: a copy may keep something
    // there that leads on to the destination, but need not.
    std::set<std::string> RedirectNames() const {
        std::set<std::string> names;
        for (const CSiteObject& object : m_pSite->Objects()) {
            // The final target may be unknown to the site, hence the null test below. A redirect
            // that ends at a closed or missing object is left out, so a file saved under its name
            // is reported as unexpected.
            const CSiteObject* final = m_pSite->Find(m_pSite->FinalTarget(object.m_strTarget));
            if (object.m_fate == ESiteFate::Redirected && final &&
                final->m_fate == ESiteFate::Saved)
                names.insert(object.m_strLocalName);
        }
        return names;
    }

    // The link the crawl made for a target, for failure messages.
    std::string LinkState(const std::string& address) {
        CLink* link = m_crawl.Doc().Engine().FindVisited(address);
        if (!link)
            return "never met";
        return link->GetStatusText() + ": " + link->GetInfo();
    }

    // Whether the saved page keeps every byte of the served one except its addresses, and
    // each address now names the local copy of what the served one named.
    void CheckPage(const CSiteObject& object, const std::string& save, const std::string& saved) {
        SCOPED_TRACE("page " + object.m_strTarget + " saved as " + object.m_strLocalName);
        const std::string& served = m_pSite->FileBytes(object.m_strFile);
        std::vector<CPageReference> before = ExtractReferences(served);
        std::vector<CPageReference> after = ExtractReferences(saved);
        ASSERT_EQ(PageSkeleton(served, before), PageSkeleton(saved, after))
            << "the saved page differs from the served one outside its addresses";
        ASSERT_EQ(before.size(), after.size());

        std::string servedBase = object.m_strTarget;
        for (const CPageReference& ref : before)
            if (ref.m_bBase)
                servedBase = SiteTarget(object.m_strTarget, ref.m_strValue);
        const std::string pagePath = save + "/" + object.m_strLocalName;
        const std::string savedBase = BaseOf(pagePath, after);

        for (std::size_t i = 0; i < before.size(); ++i) {
            const CPageReference& was = before[i];
            const CPageReference& now = after[i];
            std::string target =
                SiteTarget(was.m_bBase ? object.m_strTarget : servedBase, was.m_strValue);
            if (target.empty()) {
                EXPECT_EQ(now.m_strValue, was.m_strValue)
                    << "an address that names nothing on this server is left as written";
                continue;
            }
            // An object the copy does not have is reached online, at the address it ends at.
            const std::string final = m_pSite->FinalTarget(target);
            const CSiteObject* finalObject = m_pSite->Find(final);
            if (!was.m_bBase && !(finalObject && finalObject->m_fate == ESiteFate::Saved)) {
                const std::string online =
                    StartsWith(final, "http") ? final : m_crawl.Url(EncodeSpaces(final));
                EXPECT_EQ(now.m_strValue, online + Fragment(was.m_strValue))
                    << "\"" << was.m_strValue << "\" names an object the copy does not have";
                continue;
            }
            std::string path;
            ERefKind kind =
                ResolveFileReference(was.m_bBase ? pagePath : savedBase, now.m_strValue, path);
            ASSERT_EQ(kind, ERefKind::Local) << "\"" << was.m_strValue << "\" became \""
                                             << now.m_strValue << "\", not a local address";
            std::string file = StartsWith(path, save + "/") ? path.substr(save.size() + 1) : path;
            // A redirected address leads to the object's own name.
            const std::string wanted = m_pSite->LocalName(final);
            EXPECT_TRUE(file == wanted || (was.m_bBase && file == m_pSite->LocalName(target)))
                << "\"" << was.m_strValue << "\" became \"" << now.m_strValue << "\", which names "
                << file << " instead of " << wanted;
            if (!was.m_bBase) {
                EXPECT_EQ(Fragment(now.m_strValue), Fragment(was.m_strValue))
                    << "the fragment of \"" << was.m_strValue << "\" is kept";
            }
        }
    }

    CSiteCrawl m_crawl;
    std::unique_ptr<CSiteGenerator> m_pSite;
};

TEST_F(SiteTest, SavesEveryReachableObjectAndTheCopyBrowsesOffline) {
    const std::string save = m_crawl.NewSaveFolder("copy");
    ASSERT_TRUE(m_crawl.Crawl(m_crawl.Url("/"), save, 4))
        << "the crawl did not end in time (bad pages must not hang it)";
    std::map<std::string, std::string> saved = ReadTree(save);

    // The root's shortcut opens the saved root page.
    ASSERT_EQ(saved.count("Generated site.url"), 1u) << "the root page's shortcut";
    EXPECT_NE(saved["Generated site.url"].find("URL=" + save + "/" + HostFolderOf(m_crawl.Url("")) +
                                               "/default.html"),
              std::string::npos)
        << saved["Generated site.url"];
    saved.erase("Generated site.url");
    // Beside it, the page a Linux file manager opens forwards to the same page.
    ASSERT_EQ(saved.count("Generated site.html"), 1u) << "the root page's forwarding page";
    EXPECT_NE(saved["Generated site.html"].find("url=" + HostFolderOf(m_crawl.Url("")) +
                                                "/default.html\""),
              std::string::npos)
        << saved["Generated site.html"];
    saved.erase("Generated site.html");
    // The crawl's report lies beside the host's folder.
    const std::string reportName = HostFolderOf(m_crawl.Url("")) + ".report.html";
    ASSERT_EQ(saved.count(reportName), 1u) << "the crawl's report";
    EXPECT_NE(saved[reportName].find("<svg"), std::string::npos);
    saved.erase(reportName);

    // Exactly what the pages name is saved.
    const std::set<std::string> expected = ExpectedNames();
    ASSERT_GT(expected.size(), 250u) << "a site of a few hundred objects";
    std::vector<std::string> notSaved, unexpected;
    for (const CSiteObject& object : m_pSite->Objects())
        if (object.m_fate == ESiteFate::Saved && saved.count(object.m_strLocalName) == 0)
            notSaved.push_back(object.m_strTarget + " as " + object.m_strLocalName + " (" +
                               LinkState(m_crawl.Url(object.m_strTarget)) + ")");
    const std::set<std::string> redirectNames = RedirectNames();
    for (const auto& [name, bytes] : saved)
        if (expected.count(name) == 0 && redirectNames.count(name) == 0)
            unexpected.push_back(name);
    EXPECT_TRUE(notSaved.empty()) << "reachable objects that were not saved:\n" << Join(notSaved);
    EXPECT_TRUE(unexpected.empty()) << "saved, though no page names them:\n" << Join(unexpected);

    // Binaries, style sheets and scripts byte for byte; pages changed only in their addresses.
    int binaries = 0, pages = 0;
    for (const CSiteObject& object : m_pSite->Objects()) {
        auto it = saved.find(object.m_strLocalName);
        if (object.m_fate != ESiteFate::Saved || object.m_bBad || it == saved.end())
            continue;
        if (object.m_bPage) {
            ++pages;
            CheckPage(object, save, it->second);
            continue;
        }
        ++binaries;
        const std::string& served = m_pSite->FileBytes(object.m_strFile);
        EXPECT_EQ(HashText(it->second), HashText(served))
            << object.m_strTarget << " saved as " << object.m_strLocalName;
    }
    EXPECT_GT(binaries, 100);
    EXPECT_GT(pages, 120);

    // The closed folder: nothing asked for, nothing saved, the refusal logged. nginx writes a
    // request's line when it is done with it: wait (bounded) for one per address met.
    std::size_t asked = 0;
    for (const CSiteObject& object : m_pSite->Objects())
        if (object.m_fate != ESiteFate::Closed)
            ++asked;
    std::string log = m_crawl.Server().AccessLog();
    for (int i = 0; i < 300 && std::count(log.begin(), log.end(), '\n') < static_cast<long>(asked);
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = m_crawl.Server().AccessLog();
    }
    std::istringstream access(log);
    std::vector<std::string> closedRequests;
    int robotsRequests = 0;
    for (std::string line; std::getline(access, line);) {
        std::istringstream fields(line);
        std::string method, target;
        fields >> method >> target;
        if (StartsWith(target, "/private"))
            closedRequests.push_back(line);
        if (target == "/robots.txt")
            ++robotsRequests;
        EXPECT_EQ(target.find("never-seen"), std::string::npos)
            << "an address inside a tag that never closes was followed: " << line;
    }
    EXPECT_TRUE(closedRequests.empty()) << "requests into the closed folder:\n"
                                        << Join(closedRequests);
    EXPECT_GE(robotsRequests, 1);
    EXPECT_NE(
        m_crawl.Log().find(
            "Access denied to /private/p-1.html on 127.0.0.1 (robots.txt file prohibits access)"),
        std::string::npos)
        << m_crawl.Log().substr(0, 4000);

    // Other hosts: refused by the default filters and left as written (CheckPage saw to that).
    ASSERT_FALSE(m_pSite->ForeignAddresses().empty());
    for (const std::string& address : m_pSite->ForeignAddresses()) {
        CLink* link = m_crawl.Doc().Engine().FindVisited(address);
        ASSERT_NE(link, nullptr) << address;
        EXPECT_TRUE(link->HasFlag(LF_REFUSED)) << address << ": " << LinkState(address);
    }
    EXPECT_FALSE(fs::exists(save + "/127.0.0.2"));

    // Offline: every local address in every saved page names a saved file; what the site
    // lacks or robots.txt closed is reached online instead.
    COfflineChecker checker(save);
    const std::set<std::string> sourceNames = RedirectNames();
    for (const CSiteObject& object : m_pSite->Objects())
        if (object.m_bBad)
            checker.Skip(object.m_strLocalName);
    COfflineReport report = checker.Check();
    std::vector<CCheckedReference> redirected, fromAliases, missing, outside;
    for (const CCheckedReference& ref : report.m_missing) {
        if (sourceNames.count(ref.m_strPage))
            fromAliases.push_back(ref);
        else
            (sourceNames.count(ref.m_strFile) ? redirected : missing).push_back(ref);
    }
    for (const CCheckedReference& ref : report.m_outside)
        (sourceNames.count(ref.m_strPage) ? fromAliases : outside).push_back(ref);
    EXPECT_TRUE(missing.empty()) << "saved pages name local files that are not there:\n"
                                 << COfflineReport::Describe(missing);
    EXPECT_TRUE(redirected.empty()) << kRedirectFault << ":\n"
                                    << COfflineReport::Describe(redirected);
    EXPECT_TRUE(fromAliases.empty()) << kAliasFault << ":\n"
                                     << COfflineReport::Describe(fromAliases);
    EXPECT_TRUE(outside.empty()) << "addresses that lead out of the copy:\n"
                                 << COfflineReport::Describe(outside);
    EXPECT_TRUE(report.m_allowed.empty());
    // Online addresses of this site name only what the copy lacks, and some do.
    std::vector<std::string> onlineButSaved;
    std::set<ESiteFate> onlineFates;
    for (const CCheckedReference& ref : report.m_notLocal) {
        std::string target =
            m_pSite->TargetOf(ref.m_ref.m_strValue.substr(0, ref.m_ref.m_strValue.find('#')));
        if (ref.m_kind != ERefKind::Remote || target.empty())
            continue;
        ReplaceAll(target, "%20", " ");
        const CSiteObject* object = m_pSite->Find(target);
        if (!object)
            continue;
        onlineFates.insert(object->m_fate);
        if (object->m_fate == ESiteFate::Saved)
            onlineButSaved.push_back(ref.m_strPage + ": " + ref.m_ref.m_strValue);
    }
    EXPECT_TRUE(onlineButSaved.empty()) << "online addresses of saved objects:\n"
                                        << Join(onlineButSaved);
    EXPECT_EQ(onlineFates, (std::set<ESiteFate>{ESiteFate::Missing, ESiteFate::Closed}));
    EXPECT_GT(report.m_found.size(), 1000u);
    EXPECT_FALSE(report.m_notLocal.empty());
    std::set<std::string> checkedPages(report.m_pages.begin(), report.m_pages.end());
    for (const CSiteObject& object : m_pSite->Objects()) {
        if (object.m_fate == ESiteFate::Saved && object.m_bPage && !object.m_bBad &&
            saved.count(object.m_strLocalName)) {
            EXPECT_EQ(checkedPages.count(object.m_strLocalName), 1u)
                << "a saved page the checker did not read: " << object.m_strLocalName;
        }
    }

    // The checker can fail: with one saved image gone, exactly the addresses of that image
    // are reported, and nothing else is.
    std::map<std::string, std::vector<std::string>> byFile;
    for (const CCheckedReference& ref : report.m_found)
        byFile[ref.m_strFile].push_back(Key(ref));
    std::string victim;
    for (const auto& [file, keys] : byFile)
        if (file.find("/media/img/bin-") != std::string::npos &&
            (victim.empty() || keys.size() < byFile[victim].size()))
            victim = file;
    ASSERT_FALSE(victim.empty());
    ASSERT_TRUE(fs::remove(save + "/" + victim));
    COfflineReport broken = checker.Check();
    std::set<std::string> before, now;
    for (const CCheckedReference& ref : report.m_missing)
        before.insert(Key(ref));
    for (const CCheckedReference& ref : broken.m_missing)
        if (!before.count(Key(ref)))
            now.insert(Key(ref));
    EXPECT_EQ(now, std::set<std::string>(byFile[victim].begin(), byFile[victim].end()))
        << "after removing " << victim;
}

TEST_F(SiteTest, OneTwoAndEightThreadsSaveTheSameFiles) {
    std::map<int, std::map<std::string, std::string>> copies;
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::string save = m_crawl.NewSaveFolder("threads-" + std::to_string(threads));
        ASSERT_TRUE(m_crawl.Crawl(m_crawl.Url("/"), save, threads));
        // The finishing step had pages to correct (links to what the site lacks, redirections
        // met before they were known), and its corrections are part of what must agree.
        const std::string& log = m_crawl.Log();
        const std::size_t corrected = log.find("Corrected ");
        EXPECT_TRUE(corrected != std::string::npos &&
                    log.compare(corrected, 12, "Corrected 0 ") != 0)
            << "the finishing step's line: "
            << (corrected == std::string::npos ? "none" : log.substr(corrected, 80));
        std::map<std::string, std::string> tree = ReadTree(save);
        // The report tells times and rates, which differ from run to run.
        EXPECT_EQ(tree.erase(HostFolderOf(m_crawl.Url("")) + ".report.html"), 1u);
        // Base tags and the shortcut hold the save folder's own path.
        for (auto& [name, bytes] : tree)
            ReplaceAll(bytes, save + "/", "<save folder>/");
        copies[threads] = std::move(tree);
    }

    std::set<std::string> names;
    const std::set<std::string> redirectNames = RedirectNames();
    for (const auto& [name, bytes] : copies[1])
        if (name != "Generated site.url" && name != "Generated site.html" &&
            redirectNames.count(name) == 0)
            names.insert(name);
    EXPECT_EQ(names, ExpectedNames()) << "one thread saves what the pages name";
    for (int threads : {2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads against 1");
        std::vector<std::string> onlyOne, onlyMany, differ;
        for (const auto& [name, bytes] : copies[1]) {
            auto it = copies[threads].find(name);
            if (it == copies[threads].end())
                onlyOne.push_back(name);
            else if (it->second != bytes)
                differ.push_back(name + ": " + HashText(bytes) + " against " +
                                 HashText(it->second));
        }
        for (const auto& [name, bytes] : copies[threads])
            if (!copies[1].count(name))
                onlyMany.push_back(name);
        EXPECT_TRUE(onlyOne.empty()) << "saved by 1 thread only:\n" << Join(onlyOne);
        EXPECT_TRUE(onlyMany.empty()) << "saved by " << threads << " threads only:\n"
                                      << Join(onlyMany);
        EXPECT_TRUE(differ.empty()) << "saved with other bytes:\n" << Join(differ);
    }
}

}  // namespace
