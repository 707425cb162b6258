// Whole crawls against servers that misbehave on purpose: busy for ever, redirecting in a
// circle, gone in the middle of a crawl, sending megabytes of head, one endless line or noise
// for a page, and a crawl stopped in the middle of large objects. Each case is bounded in
// time, ends, and leaves the links and their files as a later crawl needs them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/Format.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "fetch/FetchFixture.h"
#include "support/RawServer.h"
#include "support/HostFolder.h"
#include "support/TestState.h"

using namespace std::chrono_literals;

namespace {

std::string Sha256(const std::string& bytes) {
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : out)
        text += std::string{hex[b >> 4], hex[b & 15]};
    return text;
}

std::string LinksPage(const std::vector<std::string>& hrefs) {
    std::string page = "<html><body>";
    for (const std::string& href : hrefs)
        page += "<a href=\"" + href + "\">x</a>\n";
    return page + "</body></html>";
}

std::set<std::string> ResumeUrls(CCrawlEngine& engine) {
    std::set<std::string> urls;
    for (CLink* link : engine.Queue().GetResume())
        urls.insert(link->GetUrl());
    return urls;
}

// A port on 127.0.0.1 that refuses connections while this lives: bound, never listening.
class CRefusedPort {
public:
    CRefusedPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            m_nPort = ntohs(addr.sin_port);
    }
    ~CRefusedPort() { Release(); }
    // Gives the port up, for a server to listen on.
    void Release() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    std::uint16_t Port() const { return m_nPort; }

private:
    int m_fd = -1;
    std::uint16_t m_nPort = 0;
};

TEST_F(FetchTest, AStormOfBusyAnswersEndsEveryLinkFailedAndTheCrawlEnds) {
    std::vector<std::string> hrefs;
    for (int i = 0; i < 20; ++i)
        hrefs.push_back("busy" + std::to_string(i) + ".html");
    CFixtureServer& server = NewServer();
    server.SetReply("/", Reply("text/html", LinksPage(hrefs)));
    server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(503, "busy"); });
    Engine().Settings().m_nThreads = 4;

    ASSERT_TRUE(Crawl(server.Url("/")));
    for (const std::string& href : hrefs) {
        CLink* link = Visited(server.Url("/" + href));
        ASSERT_NE(link, nullptr) << href;
        EXPECT_EQ(link->GetStatus(), LinkStatus::Failed) << href;
        EXPECT_EQ(server.RequestCount("/" + href), 5u) << "the first try and four retries";
    }
    EXPECT_EQ(Engine().Stats().Get().m_nFailed, 20);
    EXPECT_EQ(ResumeUrls(Engine()).size(), 20u) << "all wait for the next Go";
    EXPECT_FALSE(m_pDoc->WasLastAborted()) << "a busy server does not stop the crawl";
}

TEST_F(FetchTest, ARedirectionLoopEndsWithinTheAttempts) {
    CFixtureServer& server = NewServer();
    server.SetReply("/", Reply("text/html", LinksPage({"a.html", "self.html", "ok.gif"})));
    server.SetReply("/a.html", Redirect(302, "/b.html"));
    server.SetReply("/b.html", Redirect(301, server.Url("/a.html")));
    server.SetReply("/self.html", Redirect(307, "self.html"));
    server.SetReply("/ok.gif", Reply("image/gif", "GIF89a"));
    Engine().Settings().m_nThreads = 2;

    ASSERT_TRUE(Crawl(server.Url("/")));
    CLink* loop = Visited(server.Url("/a.html"));
    CLink* self = Visited(server.Url("/self.html"));
    ASSERT_TRUE(loop && self);
    EXPECT_EQ(loop->GetStatus(), LinkStatus::Failed);
    EXPECT_EQ(self->GetStatus(), LinkStatus::Failed);
    EXPECT_LE(server.RequestCount("/a.html") + server.RequestCount("/b.html"), 5u);
    EXPECT_LE(server.RequestCount("/self.html"), 5u);
    EXPECT_TRUE(Contains(loop->GetInfo(), "redirected to")) << loop->GetInfo();
    EXPECT_EQ(Visited(server.Url("/ok.gif"))->GetStatus(), LinkStatus::Complete);
}

TEST_F(FetchTest, AServerGoneWithAFullQueueLeavesEveryLinkToTheNextGo) {
    // One server of two refuses connections: that ends the crawl, every waiting link goes to
    // the resume list, and once the server is back the next Go fetches them all.
    CRefusedPort refused;
    ASSERT_NE(refused.Port(), 0);
    const std::string gone = "http://127.0.0.1:" + std::to_string(refused.Port());
    CFixtureServer& server = NewServer();
    std::vector<std::string> hrefs = {gone + "/0gone.gif"};
    // Named by "localhost", the pages sort after the gone server's link whatever the ports
    // (a link's text carries its port), so the one thread meets that link first.
    const std::string pages = "http://localhost:" + std::to_string(server.Port()) + "/";
    for (int i = 0; i < 12; ++i)
        hrefs.push_back(pages + "page" + std::to_string(i) + ".html");
    server.SetReply("/", Reply("text/html", LinksPage(hrefs)));
    server.SetCatchAll([](const CFixtureRequest&) { return Reply("text/html", "<html></html>"); });
    Engine().Settings().m_nThreads = 1;

    ASSERT_TRUE(Crawl(server.Url("/")));
    EXPECT_TRUE(m_pDoc->WasLastAborted());
    std::set<std::string> waiting = ResumeUrls(Engine());
    EXPECT_EQ(waiting.size(), 13u);
    EXPECT_TRUE(waiting.count(gone + "/0gone.gif"));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(server.RequestCount("/page" + std::to_string(i) + ".html"), 0u);

    refused.Release();
    // Its robots file counts as asked for (and missing) since the first contact: only the
    // object is asked for now.
    CRawServer back({CRawReply("HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: "
                               "6\r\n\r\nGIF89a",
                               CRawReply::KeepOpen)},
                    refused.Port());
    ASSERT_TRUE(Crawl(server.Url("/")));
    EXPECT_FALSE(m_pDoc->WasLastAborted());
    EXPECT_TRUE(ResumeUrls(Engine()).empty());
    EXPECT_EQ(Visited(gone + "/0gone.gif")->GetStatus(), LinkStatus::Complete);
    std::vector<std::string> asked = back.Requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("GET /0gone.gif ", 0), 0u) << asked[0];
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(server.RequestCount("/page" + std::to_string(i) + ".html"), 1u) << i;
}

TEST_F(FetchTest, MegabytesOfHeadFailTheLinkOnly) {
    CFixtureServer& server = NewServer();
    CRawServer flood;
    // 3 MB of header lines, sent as fast as the client takes them, then a body.
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    for (int i = 0; head.size() < 3 * 1024 * 1024; ++i)
        head += "X-Flood-" + std::to_string(i) + ": " + std::string(200, 'f') + "\r\n";
    std::string oneHeader = "HTTP/1.1 200 OK\r\nX-Huge: " + std::string(2 * 1024 * 1024, 'h') +
                            "\r\nContent-Length: 2\r\n\r\nok";
    flood.SetReplies({CRawReply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"),
                      CRawReply(head + "Content-Length: 2\r\n\r\nok"), CRawReply(oneHeader)});
    server.SetReply("/", Reply("text/html", LinksPage({flood.Url("/many.html"),
                                                       flood.Url("/huge.html"), "fine.gif"})));
    server.SetReply("/fine.gif", Reply("image/gif", "GIF89a"));
    Engine().Settings().m_nThreads = 1;

    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Crawl(server.Url("/")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    for (const char* path : {"/many.html", "/huge.html"}) {
        CLink* link = Visited(flood.Url(path));
        ASSERT_NE(link, nullptr) << path;
        EXPECT_EQ(link->GetStatus(), LinkStatus::Failed) << path;
        EXPECT_FALSE(link->GetInfo().empty()) << path;
    }
    EXPECT_EQ(Visited(server.Url("/fine.gif"))->GetStatus(), LinkStatus::Complete);
    EXPECT_FALSE(m_pDoc->WasLastAborted());
}

TEST_F(FetchTest, APageOfOneTwentyMegabyteLineIsScannedAndSavedWhole) {
    // No line end anywhere, links at its start, middle and end, and a tag of megabytes that
    // is passed through without being collected.
    const std::size_t size = 20 * 1024 * 1024;
    std::string filler(size / 4, 'w');
    std::string page = "<html><a href=\"start.gif\">s</a>" + filler +
                       "<a href=\"middle.gif\">m</a>" + filler + "<img alt=\"" + filler +
                       "\" src=\"ignored.gif\">" + filler + "<a href=\"end.gif\">e</a></html>";
    CFixtureServer& server = NewServer();
    server.SetReply("/line.html", Reply("text/html", page));
    server.SetCatchAll([](const CFixtureRequest&) { return Reply("image/gif", "GIF89a"); });
    Engine().Settings().SetFlag(FLAG_ADJUST_LINKS, false);

    ASSERT_TRUE(Crawl(server.Url("/line.html")));
    EXPECT_EQ(DocRoot().GetStatus(), LinkStatus::Complete);
    EXPECT_TRUE(ReadFileBytes(SaveDir() + "/" + HostFolderOf(server.Url("")) + "/line.html") ==
                page);
    for (const char* name : {"/start.gif", "/middle.gif", "/end.gif"}) {
        CLink* link = Visited(server.Url(name));
        ASSERT_NE(link, nullptr) << name;
        EXPECT_EQ(link->GetStatus(), LinkStatus::Complete) << name;
    }
    EXPECT_EQ(Visited(server.Url("/ignored.gif")), nullptr) << "the tag was too long to collect";
}

TEST_F(FetchTest, NoiseServedAsAPageScansToItsEnd) {
    const std::string noise = BinaryBytes(1024 * 1024, 77);
    CFixtureServer& server = NewServer();
    server.SetReply("/noise.html", Reply("text/html", noise));
    server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(404, "no"); });

    ASSERT_TRUE(Crawl(server.Url("/noise.html")));
    EXPECT_EQ(DocRoot().GetStatus(), LinkStatus::Complete);
    const std::string saved =
        ReadFileBytes(SaveDir() + "/" + HostFolderOf(server.Url("")) + "/noise.html");
    EXPECT_GT(saved.size(), noise.size() / 2);
    const std::string folder = SaveDir() + "/";
    for (int i = 0; i < DocRoot().GetChildCount(); ++i) {
        auto* child = static_cast<CLink*>(DocRoot().GetChild(i));
        const std::string local = child->GetLocalPath();
        EXPECT_EQ(local.compare(0, folder.size(), folder), 0) << local;
        EXPECT_EQ(local.find("/../"), std::string::npos) << local;
    }
}

TEST_F(FetchTest, AStoppedCrawlOfLargeObjectsEndsByteIdentical) {
    // Three binaries of 2 MB stopped in the middle: a later crawl completes the parts it finds
    // from where they end, and every file is the server's object, byte for byte. (A resumed
    // transfer pauses after every block, so the rest is kept small.)
    const std::size_t size = 2 * 1024 * 1024;
    const FileTime date = PastSecond(3);
    CFixtureServer& server = NewServer();
    std::vector<std::string> objects, hrefs;
    for (int i = 0; i < 3; ++i) {
        objects.push_back(BinaryBytes(size, 90 + static_cast<unsigned>(i)));
        hrefs.push_back("big" + std::to_string(i) + ".bin");
        CFixtureReply reply = Reply("application/octet-stream", objects.back());
        reply.Header("Last-Modified", FormatHttpDate(date));
        reply.m_bRanges = true;
        reply.m_nPauseAfter = size * 3 / 4;
        reply.m_nPauseMs = 1500;
        server.SetReply("/" + hrefs.back(), reply);
    }
    server.SetReply("/", Reply("text/html", LinksPage(hrefs)));
    Engine().Settings().m_nThreads = 3;

    ASSERT_TRUE(m_pDoc->StartCrawl(server.Url("/")));
    auto waited = std::chrono::steady_clock::now();
    auto allPaused = [&] {
        for (const std::string& href : hrefs) {
            CLink* link = Visited(server.Url("/" + href));
            if (!link || link->GetBytesRead() < size * 3 / 4)
                return false;
        }
        return true;
    };
    while (!allPaused() && std::chrono::steady_clock::now() - waited < 20s)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(allPaused());
    m_pDoc->StopCrawl();
    m_pDoc->StopCrawl();
    ASSERT_TRUE(m_sink.WaitFor(CrawlEvent::CrawlEnded, 1, 20s));
    Engine().Queue().JoinThreads();
    m_pDoc->OnCrawlEnded();
    const std::string folder = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/";
    for (std::size_t i = 0; i < hrefs.size(); ++i) {
        std::string part = ReadFileBytes(folder + hrefs[i]);
        EXPECT_GE(part.size(), size * 3 / 4) << hrefs[i];
        EXPECT_LT(part.size(), size) << hrefs[i];
        EXPECT_TRUE(part == objects[i].substr(0, part.size())) << hrefs[i];
    }

    // The next run of the program: a new document crawls the same address.
    ResetCase();
    server.ClearRecords();
    Engine().Settings().m_nThreads = 3;
    ASSERT_TRUE(Crawl(server.Url("/")));
    for (std::size_t i = 0; i < hrefs.size(); ++i) {
        SCOPED_TRACE(hrefs[i]);
        CLink* link = Visited(server.Url("/" + hrefs[i]));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->GetStatus(), LinkStatus::Complete);
        EXPECT_TRUE(link->HasFlag(LF_RESUMED));
        EXPECT_EQ(Sha256(ReadFileBytes(folder + hrefs[i])), Sha256(objects[i]));
    }
    std::size_t ranged = 0;
    for (const CFixtureRequest& request : server.Requests())
        ranged += request.HasHeader("Range") ? 1 : 0;
    EXPECT_EQ(ranged, 3u) << "each part was continued, not fetched again";
}

}  // namespace
