// The sitemaps of the root's server: their addresses become links of the root, filtered like
// any other.
#include <array>
#include <deque>
#include <set>

#include "common/Format.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "engine/CDownloadThread.h"
#include "engine/CLink.h"
#include "net/Internet.h"
#include "robots/SitemapReader.h"
#include "url/UrlUtil.h"

namespace {

// Sitemap files read in one crawl (robots.txt's, /sitemap.xml and what index files name).
constexpr std::size_t kMaxSitemapFiles = 50;
// Addresses all sitemaps of a crawl may add.
constexpr std::size_t kMaxSitemapLinks = 100000;

// The object part of url when it is on origin; empty otherwise.
std::string ObjectOn(const std::string& origin, const std::string& url) {
    // A url on origin without a path gives "/", so that an empty result can only mean a url that
    // is not on origin or could not be split.
    std::string copy = url, host, object;
    if (CCrawlEngine::OriginOf(url) != origin || !CrackUrl(copy, host, object))
        return {};
    return WithoutFragment(object.empty() ? std::string("/") : object);
}

}  // namespace

// Reads the sitemap files one after another over this thread's own connection. Index files add to
// the same queue, so a nest of them is worked through level by level without recursion, and every
// page found becomes a direct child of root however deep its sitemap was named.
void CDownloadThread::ReadSitemaps(CLink& root) {
    const std::string rootUrl = root.GetUrl();
    const std::string origin = CCrawlEngine::OriginOf(rootUrl);
    if (origin.empty() || !Connect(root.GetHost(), root.GetPort(), IsSecureUrl(rootUrl)))
        return;
    // Built just as ReadRobots builds the key it stores a server's rules under; another spelling
    // would find no sitemaps.
    const std::string server =
        RobotsOrigin(m_pConnection->GetHost(), m_pConnection->GetPort(), m_pConnection->IsSecure());

    std::deque<std::string> files;
    // Keeps the objects already read as well as those waiting, so index files that name themselves
    // or each other cannot loop.
    std::set<std::string> seen;
    auto addFile = [&](const std::string& url) {
        std::string object = ObjectOn(origin, url);
        if (object.empty()) {
            // Another server's robots rules and connection would be needed; not followed.
            LogMessage(StrFormat("Sitemap %s is on another server: left out", url.c_str()), true);
            return;
        }
        if (seen.insert(object).second)
            files.push_back(object);
    };
    for (const std::string& url : m_engine.Robots().Sitemaps(server))
        addFile(url);
    // Tried even when robots.txt does not name it; when it does, seen drops the second mention.
    addFile(origin + "/sitemap.xml");

    std::size_t read = 0, added = 0;
    bool cut = false;
    while (!files.empty() && !m_engine.IsTimeUp()) {
        std::string object = files.front();
        files.pop_front();
        // Tested only while another file waits: exactly 50 files pass without the closing message,
        // the 51st sets cut. Files that robots.txt closes or that fail to load count too.
        if (read == kMaxSitemapFiles) {
            cut = true;
            break;
        }
        ++read;
        // The rules are asked without the query: "/map.xml?p=2" is checked as "/map.xml".
        // CheckRobots logs a refusal itself.
        if (!CheckRobots(std::string(CutAtFirstOf(object, "?"))))
            continue;
        SetThreadStatus(StrFormat("Reading sitemap %s", object.c_str()));
        // Declared outside the try, so the addresses parsed before a transfer error are still used
        // below.
        CSitemapReader reader;
        bool whole = false;
        std::unique_ptr<CHttpFile> request;
        try {
            request = m_pConnection->OpenRequest(
                "GET", object, rootUrl, INTERNET_FLAGS_DOWNLOAD | INTERNET_FLAG_NO_CACHE_WRITE);
            request->AddRequestHeaders(m_engine.GetRequestHeaders());
            if (request->SendRequest() && request->QueryStatusCode() == 200) {
                std::array<char, 16384> block;
                std::unique_ptr<CGzipReader> gunzip;
                bool first = true, going = true;
                std::string unpacked;
                while (going) {
                    std::size_t n = request->Read(block.data(), block.size());
                    if (n == 0) {
                        // Set only at the real end of the body; a stop by the reader, the unpacker
                        // or the time limit leaves it false.
                        whole = true;
                        break;
                    }
                    std::string_view bytes(block.data(), n);
                    // A .xml.gz file is sent as it is stored, without a content coding.
                    if (first && CGzipReader::LooksLikeGzip(bytes))
                        gunzip = std::make_unique<CGzipReader>(CSitemapReader::kMaxBytes);
                    // Only the start of the file decides on unpacking: a later block may begin
                    // with the same bytes by chance.
                    first = false;
                    if (gunzip) {
                        unpacked.clear();
                        bool fine = gunzip->Feed(bytes, unpacked);
                        // The reader is fed first, since testing fine first would skip the text
                        // unpacked before the failure.
                        going = reader.Feed(unpacked) && fine;
                        if (!fine && !gunzip->Ended())
                            LogMessage(StrFormat("Sitemap %s could not be unpacked whole",
                                                 object.c_str()));
                    } else {
                        going = reader.Feed(bytes);
                    }
                    if (m_engine.IsTimeUp())
                        break;
                }
            }
        } catch (const CInternetException& e) {
            LogMessage(StrFormat("Error reading sitemap %s - %s", object.c_str(),
                                 Truncate(e.m_strText, 1024).c_str()));
        }
        // The request is null when OpenRequest threw. An error while closing is dropped, as the
        // addresses already read do not depend on it.
        if (request) {
            try {
                request->Close();
            } catch (...) {
            }
        }
        if (reader.WasCut())
            LogMessage(
                StrFormat("Sitemap %s is larger than a sitemap may be: the rest was left out",
                          object.c_str()));
        for (const std::string& url : reader.Sitemaps())
            addFile(url);
        std::size_t fromThis = 0;
        for (const std::string& url : reader.Pages()) {
            // Counts over all files of the crawl and is tested before each address, so cut is set
            // only when the list goes on after 100000 links were added.
            if (added == kMaxSitemapLinks) {
                cut = true;
                break;
            }
            // Without the fragment, "a.html#x" and "a.html#y" are one address. A known redirection
            // is followed before the visited test, so that test sees the address that would really
            // be loaded.
            std::string address = WithoutFragment(url);
            std::string destination;
            if (m_engine.FindRedirect(address, destination))
                address = destination;
            if ((!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://")) ||
                m_engine.FindVisited(address))
                continue;
            // Freed here only when Reset refuses the address; once handed to AttachChild it is not
            // deleted here.
            auto* link = new CLink(m_engine);
            if (!link->Reset(address, root.GetDepth() + 1)) {
                delete link;
                continue;
            }
            // Only a link new to the crawl is queued here; a known one has its own turn.
            if (root.AttachChild(link)) {
                ++added;
                ++fromThis;
                m_engine.Enqueue(link);
            }
        }
        // A sitemap that is simply not there leaves whole false and adds nothing, so the guessed
        // /sitemap.xml causes no message.
        if (whole || fromThis > 0)
            LogMessage(StrFormat("Sitemap %s added %zu addresses", object.c_str(), fromThis), true);
    }
    if (cut)
        LogMessage(
            StrFormat("The sitemaps of %s name more than the %zu files or %zu addresses "
                      "taken: the rest were left out",
                      origin.c_str(), kMaxSitemapFiles, kMaxSitemapLinks));
}
