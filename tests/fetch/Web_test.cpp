// Crawls of the web as servers serve it now: cookies, content codings, servers that ask for a
// pause, sitemaps.
#include <atomic>
#include <chrono>
#include <mutex>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <zlib.h>

#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "fetch/FetchFixture.h"
#include "platform/ConnectionState.h"
#include "support/NginxServer.h"
#include "support/TestPages.h"
#include "support/TestState.h"

namespace {

std::string Gzip(const std::string& data) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A page with its links and enough text that a coding pays.
std::string CodedPage(const std::vector<std::string>& links) {
    std::string filler;
    for (int i = 0; i < 200; ++i)
        filler += "<p>Paragraph " + std::to_string(i) + " of a page that packs well.</p>\n";
    return LinksPage(links, filler);
}

class WebCrawlTest : public FetchTest {
protected:
    std::string Saved(const std::string& url) {
        CLink* link = Visited(url);
        if (!link || link->GetStatus() != LinkStatus::Complete)
            return "<not complete>";
        return ReadFileBytes(link->GetLocalPath());
    }
    bool IsComplete(const std::string& url) {
        CLink* link = Visited(url);
        return link && link->GetStatus() == LinkStatus::Complete;
    }
};

// A site that sends every visitor without its session cookie to a page that sets it and sends
// them back: with the cookie kept, every page comes.
TEST_F(WebCrawlTest, ASiteThatNeedsItsSessionCookieIsCopiedWhole) {
    CFixtureServer& server = NewServer();
    server.SetCatchAll([&server](const CFixtureRequest& request) {
        if (request.m_strPath == "/robots.txt")
            return CFixtureReply(404, "");
        if (request.m_strPath == "/set-session") {
            CFixtureReply reply =
                Redirect(302, "/" + request.m_strTarget.substr(request.m_strTarget.find('=') + 1));
            reply.Header("Set-Cookie", "SID=s3ss10n; Path=/; HttpOnly");
            return reply;
        }
        if (request.Header("Cookie").find("SID=s3ss10n") == std::string::npos)
            return Redirect(302, server.Url("/set-session?back=" + request.m_strPath.substr(1)));
        if (request.m_strPath == "/")
            return Reply("text/html", LinksPage({"/a.html", "/b.html"}));
        if (request.m_strPath == "/a.html")
            return Reply("text/html", LinksPage({"/c.gif"}, "page a"));
        if (request.m_strPath == "/b.html")
            return Reply("text/html", "<html>page b</html>");
        if (request.m_strPath == "/c.gif")
            return Reply("image/gif", "GIF89a");
        return CFixtureReply(404, "");
    });
    Engine().Settings().m_nThreads = 3;

    ASSERT_TRUE(Crawl(server.Url("/")));
    for (const char* path : {"/", "/a.html", "/b.html", "/c.gif"})
        EXPECT_TRUE(IsComplete(server.Url(path))) << path;
    EXPECT_NE(Saved(server.Url("/a.html")).find("page a"), std::string::npos);
    EXPECT_EQ(Saved(server.Url("/c.gif")), "GIF89a");
    // The cookie is set once; every later request carries it.
    EXPECT_EQ(server.RequestCount("/set-session"), 1u);
    // Cookies are never logged.
    EXPECT_EQ(TakeLog().find("s3ss10n"), std::string::npos);
}

// An imported cookies.txt: each cookie goes to its own site only; a bad line is reported by
// number, without its content; the cookies that outlive the session are kept for the next run,
// readable by the user alone, and an imported session's cookie is not.
TEST_F(WebCrawlTest, ImportedCookiesReachOnlyTheirDomains) {
    CFixtureServer& server = NewServer();
    const std::string port = std::to_string(server.Port());
    const std::string other = "http://localhost:" + port;
    server.SetReply("/", Reply("text/html", LinksPage({"/private/p.html", other + "/q.html"})));
    server.SetReply("/private/p.html", Reply("text/html", "<html>p</html>"));
    server.SetReply("/q.html", Reply("text/html", "<html>q</html>"));
    std::string file = m_dir / "cookies.txt";
    WriteFileBytes(file,
                   "# Netscape HTTP Cookie File\n"
                   "127.0.0.1\tFALSE\t/\tFALSE\t4000000000\tnumeric\tn-v4lue\n"
                   "127.0.0.1\tFALSE\t/private\tFALSE\t0\tarea\tpr1vate\n"
                   "localhost\tFALSE\t/\tFALSE\t4000000000\tnamed\tl0calhost\n"
                   ".example.invalid\tTRUE\t/\tFALSE\t4000000000\telse\tn0where\n"
                   "127.0.0.1\tFALSE\t/\tFALSE\tsoon\tbroken\tbr0ken-secret\n");
    Engine().Settings().m_strCookieFile = file;

    ASSERT_TRUE(Crawl(server.Url("/")));
    ASSERT_TRUE(IsComplete(other + "/q.html"));
    ASSERT_TRUE(IsComplete(server.Url("/private/p.html")));
    for (const CFixtureRequest& request : server.Requests()) {
        std::string cookie = request.Header("Cookie");
        SCOPED_TRACE(request.m_strTarget + " on " + request.Header("Host") + ": " + cookie);
        bool named = request.Header("Host").rfind("localhost", 0) == 0;
        EXPECT_EQ(cookie.find("numeric=n-v4lue") != std::string::npos, !named);
        EXPECT_EQ(cookie.find("named=l0calhost") != std::string::npos, named);
        EXPECT_EQ(cookie.find("area=pr1vate") != std::string::npos,
                  request.m_strPath == "/private/p.html");
        EXPECT_EQ(cookie.find("n0where"), std::string::npos);
        EXPECT_EQ(cookie.find("br0ken"), std::string::npos);
    }
    std::string log = TakeLog();
    EXPECT_NE(log.find("Line 6 of the cookie file " + file + " was left out"), std::string::npos)
        << log;
    for (const char* secret : {"n-v4lue", "pr1vate", "l0calhost", "br0ken-secret"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;

    std::string kept = connection::GetCookieFilePath();
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0) << kept;
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string text = ReadFileBytes(kept);
    EXPECT_NE(text.find("numeric\tn-v4lue"), std::string::npos);
    EXPECT_NE(text.find("named\tl0calhost"), std::string::npos);
    EXPECT_EQ(text.find("pr1vate"), std::string::npos);

    // The next run of the program, without the import, still sends what was kept.
    ResetCase();
    connection::SetCookieFolder(std::filesystem::path(kept).parent_path().string());
    server.ClearRecords();
    ASSERT_TRUE(Crawl(server.Url("/")));
    bool sent = false;
    for (const CFixtureRequest& request : server.Requests())
        sent = sent || request.Header("Cookie").find("numeric=n-v4lue") != std::string::npos;
    EXPECT_TRUE(sent);
}

// Coded pages are saved decoded and scanned for their links: a brotli page the fixture
// library codes, and a gzip one sent whether asked or not.
TEST_F(WebCrawlTest, CodedPagesAreSavedDecodedAndTheirLinksFound) {
    CFixtureServer& server = NewServer();
    CFixtureReply brotli = Reply("text/html", CodedPage({"/from-br.gif", "/unasked.html"}));
    brotli.m_bCompress = true;
    server.SetReply("/", brotli);
    CFixtureReply gzip = Reply("text/html", Gzip(CodedPage({"/from-gzip.gif"})));
    gzip.Header("Content-Encoding", "gzip");
    server.SetReply("/unasked.html", gzip);
    server.SetReply("/from-br.gif", Reply("image/gif", "GIF89a-1"));
    server.SetReply("/from-gzip.gif", Reply("image/gif", "GIF89a-2"));

    ASSERT_TRUE(Crawl(server.Url("/")));
    for (const char* path : {"/", "/unasked.html"}) {
        std::string saved = Saved(server.Url(path));
        EXPECT_NE(saved.find("Paragraph 199 of a page that packs well."), std::string::npos)
            << path << ": " << saved.substr(0, 40);
    }
    EXPECT_EQ(Saved(server.Url("/from-br.gif")), "GIF89a-1");
    EXPECT_EQ(Saved(server.Url("/from-gzip.gif")), "GIF89a-2");
}

// The largest-object setting bounds what a coded body decodes to, whose coded length says
// nothing of it.
TEST_F(WebCrawlTest, TheLargestObjectBoundsTheDecodedBody) {
    CFixtureServer& server = NewServer();
    server.SetReply("/", Reply("text/html", LinksPage({"/big.html"})));
    std::string big = "<html>" + std::string(200 * 1024, 'a') + "</html>";
    CFixtureReply coded = Reply("text/html", Gzip(big));
    coded.Header("Content-Encoding", "gzip");
    server.SetReply("/big.html", coded);
    Engine().Settings().m_nMaxObjectSize = 64;  // Kb; the coded body has about 1 Kb

    ASSERT_TRUE(Crawl(server.Url("/")));
    CLink* link = Visited(server.Url("/big.html"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetStatus(), LinkStatus::Failed);
    EXPECT_NE(TakeLog().find("larger than the maximum object size"), std::string::npos);
}

TEST_F(WebCrawlTest, AGzipPageFromNginxIsSavedDecoded) {
    ASSERT_TRUE(CNginxServer::Available()) << "nginx is not installed";
    WriteFileBytes(m_dir / "www/index.html", CodedPage({"/next.html"}));
    WriteFileBytes(m_dir / "www/next.html", CodedPage({}));
    CNginxOptions options;
    options.m_strLocation = "gzip on; gzip_min_length 1; gzip_types text/html;";
    CNginxServer nginx(m_dir / "www", options);
    ASSERT_TRUE(nginx.IsRunning()) << nginx.ErrorText();

    ASSERT_TRUE(Crawl(nginx.Url("/index.html")));
    for (const char* path : {"/index.html", "/next.html"}) {
        std::string saved = Saved(nginx.Url(path));
        EXPECT_NE(saved.find("Paragraph 199 of a page that packs well."), std::string::npos)
            << path;
    }
    // On the wire it was coded: far fewer bytes than the page.
    std::string log = nginx.AccessLogWith("/next.html");
    std::size_t at = log.find("GET /next.html 200");
    ASSERT_NE(at, std::string::npos) << log;
    std::size_t sent = std::stoul(log.substr(log.find("sent=", at) + 5));
    EXPECT_LT(sent, CodedPage({}).size() / 4) << log;
}

// A 429 with Retry-After: the server's requests wait as told, the link is put back once and
// fetched after the wait, and the thread says why it waits.
TEST_F(WebCrawlTest, ARetryAfterIsWaitedOutAndCountedOnce) {
    CFixtureServer& server = NewServer();
    server.SetReply("/", Reply("text/html", LinksPage({"/busy.html"})));
    CFixtureReply busy(429, "slow down");
    busy.Header("Retry-After", "2");
    server.SetReplies("/busy.html", {busy, Reply("text/html", "<html>done</html>")});
    Engine().Settings().m_nThreads = 1;

    ASSERT_TRUE(Crawl(server.Url("/")));
    EXPECT_TRUE(IsComplete(server.Url("/busy.html")));
    ASSERT_EQ(server.RequestCount("/busy.html"), 2u);
    std::string log = TakeLog();
    std::size_t first = log.find("Retrying /busy.html - Too many requests");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Retrying", first + 1), std::string::npos) << log;
    CLink* link = Visited(server.Url("/busy.html"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetAttemptsLeft(), Engine().GetAttemptsPerLink() - 1);
}

// A 429 that never ends fails with its status once the attempts are spent.
TEST_F(WebCrawlTest, ATooManyRequestsAnswerThatNeverEndsFails) {
    CFixtureServer& server = NewServer();
    server.SetReply("/", Reply("text/html", LinksPage({"/limited.html"})));
    CFixtureReply limited(429, "");
    limited.Header("Retry-After", "0");
    server.SetReply("/limited.html", limited);
    Engine().Settings().m_nThreads = 1;

    ASSERT_TRUE(Crawl(server.Url("/")));
    CLink* link = Visited(server.Url("/limited.html"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetStatus(), LinkStatus::Failed);
    EXPECT_EQ(server.RequestCount("/limited.html"),
              static_cast<std::size_t>(Engine().GetAttemptsPerLink()) + 1);
    EXPECT_EQ(link->GetInfo(), "Status:  Request error, 429 - " + server.Url("/limited.html"));
}

TEST_F(WebCrawlTest, TheWaitIsTimedAndAStopEndsItAtOnce) {
    CFixtureServer& server = NewServer();
    std::atomic<int> asked{0};
    std::vector<std::chrono::steady_clock::time_point> times;
    std::mutex timesLock;
    server.SetCatchAll([&](const CFixtureRequest& request) {
        if (request.m_strPath == "/robots.txt")
            return CFixtureReply(404, "");
        {
            std::lock_guard lock(timesLock);
            times.push_back(std::chrono::steady_clock::now());
        }
        ++asked;
        CFixtureReply reply(503, "");
        // A date: an hour on, far above the bound.
        reply.Header("Retry-After", asked == 1 ? "1" : "Fri, 31 Dec 2100 23:59:59 GMT");
        return reply;
    });
    Engine().Settings().m_nThreads = 1;
    int ended = m_sink.Count(CrawlEvent::CrawlEnded);
    ASSERT_TRUE(m_pDoc->StartCrawl(server.Url("/")));
    // The first answer asks for one second, the second for longer than any pause kept.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (asked < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(asked.load(), 2);
    {
        std::lock_guard lock(timesLock);
        EXPECT_GE(times[1] - times[0], std::chrono::milliseconds(950));
    }
    // The status line says so while it waits.
    bool waiting = false;
    std::vector<std::string> lines;
    while (!waiting && std::chrono::steady_clock::now() < deadline) {
        if (CollectThreadStatus(lines))
            for (const std::string& status : lines)
                waiting = waiting || status.find("(server asked)") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(waiting);
    auto stopped = std::chrono::steady_clock::now();
    Engine().Stop();
    ASSERT_TRUE(m_sink.WaitFor(CrawlEvent::CrawlEnded, ended + 1, std::chrono::seconds(60)));
    Engine().Queue().JoinThreads();
    m_pDoc->OnCrawlEnded();
    // Far within the 10 minutes asked (a wait by sleeping would hold the thread for them).
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(20));
    EXPECT_EQ(asked.load(), 2);
}

// Sitemaps named by robots.txt (an index, a gzip-compressed sitemap) and /sitemap.xml add the
// pages no page links to; they go through the filters like any link. Off, nothing is asked.
TEST_F(WebCrawlTest, SitemapsAddPagesNotLinkedFromTheRoot) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "sitemaps on" : "sitemaps off");
        ResetCase();
        CFixtureServer& server = NewServer();
        server.SetReply("/robots.txt", Reply("text/plain",
                                             "User-agent: *\nDisallow: /closed/\n"
                                             "Sitemap: " +
                                                 server.Url("/maps/Index.xml") + "\n"));
        server.SetReply("/", Reply("text/html", LinksPage({"/linked.html"})));
        server.SetReply(
            "/maps/Index.xml",
            Reply("application/xml",
                  "<?xml version=\"1.0\"?>\n<sitemapindex xmlns=\"http://www.sitemaps."
                  "org/schemas/sitemap/0.9\"><sitemap><loc>" +
                      server.Url("/maps/one.xml.gz") + "</loc></sitemap></sitemapindex>"));
        server.SetReply(
            "/maps/one.xml.gz",
            Reply("application/gzip",
                  Gzip("<urlset><url><loc>" + server.Url("/hidden1.html") +
                       "</loc></url><url><loc><![CDATA[" + server.Url("/hidden2.html?a=1&b=2") +
                       "]]></loc></url><url><loc>" + server.Url("/closed/x.html") +
                       "</loc></url></urlset>")));
        server.SetReply(
            "/sitemap.xml",
            Reply("text/xml", "<urlset><url><loc>" + server.Url("/hidden3.html") +
                                  "</loc><!-- <loc>" + server.Url("/commented.html") +
                                  "</loc> --></url><url><loc>" + server.Url("/linked.html") +
                                  "</loc></url></urlset>"));
        server.SetCatchAll([](const CFixtureRequest& request) {
            return Reply("text/html", "<html>" + request.m_strTarget + "</html>");
        });
        Engine().Settings().m_bSitemaps = on;

        ASSERT_TRUE(Crawl(server.Url("/")));
        EXPECT_TRUE(IsComplete(server.Url("/linked.html")));
        EXPECT_EQ(server.RequestCount("/linked.html"), 1u);
        for (const char* path : {"/hidden1.html", "/hidden2.html?a=1&b=2", "/hidden3.html"}) {
            EXPECT_EQ(IsComplete(server.Url(path)), on) << path;
            EXPECT_EQ(server.RequestCount(path), on ? 1u : 0u) << path;
        }
        EXPECT_EQ(server.RequestCount("/commented.html"), 0u);
        EXPECT_EQ(server.RequestCount("/closed/x.html"), 0u);
        EXPECT_EQ(server.RequestCount("/sitemap.xml"), on ? 1u : 0u);
        EXPECT_EQ(server.RequestCount("/maps/one.xml.gz"), on ? 1u : 0u);
        if (on) {
            CLink* hidden = Visited(server.Url("/hidden1.html"));
            ASSERT_NE(hidden, nullptr);
            EXPECT_EQ(hidden->GetParentLink(), &DocRoot());
        }
    }
}

}  // namespace
