// Content codings, cookies shared by sessions, the cookies.txt reader and HTTP/2, at the level
// of the Internet library layer.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>
#include <zstd.h>

#include "net/CookieFile.h"
#include "net/CookieStore.h"
#include "net/Internet.h"
#include "support/FixtureServer.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"

namespace {

const bool kProxiesCleared = [] {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
    return true;
}();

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

std::string Zstd(const std::string& data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    std::size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 1);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(n);
    return out;
}

std::string Page(std::size_t links) {
    std::string page = "<html><body>";
    for (std::size_t i = 0; i < links; ++i)
        page += "<a href=\"/page" + std::to_string(i) + ".html\">Page number " + std::to_string(i) +
                "</a>\n";
    return page + "</body></html>";
}

std::string ReadAll(CHttpFile& file) {
    std::string out;
    char buffer[4095];
    for (std::size_t n; (n = file.Read(buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    return out;
}

class WebNetTest : public ::testing::Test {
protected:
    std::unique_ptr<CHttpFile> Open(const std::string& object,
                                    CInternetSession* session = nullptr) {
        CInternetSession& s = session ? *session : m_session;
        m_connections.push_back(s.GetHttpConnection("127.0.0.1", m_server.Port(), false));
        return m_connections.back()->OpenRequest("GET", object, "", INTERNET_FLAGS_DOWNLOAD);
    }

    CFixtureServer m_server;
    CCookieStore m_store;  // outlives the sessions that use it
    CInternetSession m_session{"SitegarnerTest/1.0", false};
    std::vector<std::unique_ptr<CHttpConnection>> m_connections;
};

// Whatever coding the server chose, asked for or not, the body comes as the object.
TEST_F(WebNetTest, CodedBodiesComeDecoded) {
    const std::string page = Page(2000);
    CFixtureReply brotli(200, page);
    brotli.m_bCompress = true;  // the fixture library codes it as the request allows
    m_server.SetReply("/br.html", brotli);
    m_server.SetReply("/gzip.html",
                      CFixtureReply(200, Gzip(page)).Header("Content-Encoding", "gzip"));
    m_server.SetReply("/zstd.html",
                      CFixtureReply(200, Zstd(page)).Header("Content-Encoding", "zstd"));
    m_server.SetReply("/plain.html", CFixtureReply(200, page));
    struct Case {
        const char* path;
        const char* coding;  // what the answer must have said
    } cases[] = {
        {"/br.html", "br"}, {"/gzip.html", "gzip"}, {"/zstd.html", "zstd"}, {"/plain.html", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto file = Open(c.path);
        ASSERT_TRUE(file->SendRequest());
        std::string coding;
        file->QueryInfo("Content-Encoding", coding);
        EXPECT_EQ(coding, c.coding);
        EXPECT_EQ(file->IsDecoded(), *c.coding != '\0');
        std::uint64_t length = 0;
        // A coded answer's Content-Length counts the coded bytes, not the body's.
        if (file->IsDecoded()) {
            EXPECT_FALSE(file->QueryContentLength(length));
        }
        EXPECT_EQ(ReadAll(*file), page);
    }
    std::string asked = m_server.Requests().front().Header("Accept-Encoding");
    for (const char* coding : {"br", "gzip", "deflate", "zstd"})
        EXPECT_NE(asked.find(coding), std::string::npos) << asked;
}

// A range is asked of the plain object; a server that codes the whole answer anyway is still
// decoded, so the copy opens.
TEST_F(WebNetTest, RangesAskForThePlainObject) {
    const std::string page = Page(300);
    m_server.SetReply("/unasked.html",
                      CFixtureReply(200, Gzip(page)).Header("Content-Encoding", "gzip"));
    auto file = Open("/unasked.html");
    file->AddRequestHeaders("Range: bytes=10-\r\n");
    ASSERT_TRUE(file->SendRequest());
    EXPECT_EQ(m_server.Requests().back().Header("Accept-Encoding"), "identity");
    EXPECT_EQ(ReadAll(*file), page);
}

TEST_F(WebNetTest, ADecompressionBombIsRefused) {
    const std::string zeros(64u << 20, '\0');
    m_server.SetReply("/bomb.html",
                      CFixtureReply(200, Zstd(zeros)).Header("Content-Encoding", "zstd"));
    // A page that packs well, but like a page, passes.
    std::string text;
    while (text.size() < (8u << 20))
        text += Page(50);
    m_server.SetReply("/big.html",
                      CFixtureReply(200, Gzip(text)).Header("Content-Encoding", "gzip"));

    auto bomb = Open("/bomb.html");
    ASSERT_TRUE(bomb->SendRequest());
    std::uint64_t got = 0;
    try {
        char buffer[4095];
        for (std::size_t n; (n = bomb->Read(buffer, sizeof buffer)) > 0;)
            got += n;
        ADD_FAILURE() << "the whole bomb was read";
    } catch (const CInternetException& e) {
        EXPECT_NE(e.m_strText.find("decompression bomb"), std::string::npos) << e.m_strText;
    }
    EXPECT_LT(got, 16u << 20);

    auto big = Open("/big.html");
    ASSERT_TRUE(big->SendRequest());
    EXPECT_EQ(ReadAll(*big), text);
}

// Cookies set on one session are sent by another session of the same store, by the rules:
// the path, the host, and an expiry.
TEST_F(WebNetTest, SessionsOfOneStoreShareCookies) {
    CCookieStore& store = m_store;
    ASSERT_NE(store.Handle(), nullptr);
    m_server.SetReply("/login", CFixtureReply(200, "in")
                                    .Header("Set-Cookie", "session=abc123; Path=/")
                                    .Header("Set-Cookie", "area=x; Path=/private")
                                    .Header("Set-Cookie", "keep=1; Max-Age=3600; Path=/"));
    m_server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(200, "page"); });

    m_session.SetCookieStore(&store);
    auto login = Open("/login");
    ASSERT_TRUE(login->SendRequest());
    ReadAll(*login);
    login->Close();

    // Sessions on other threads, as the download threads of a crawl.
    std::vector<std::thread> threads;
    std::atomic<int> sent{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            CInternetSession session("SitegarnerTest/1.0", false);
            session.SetCookieStore(&store);
            auto connection = session.GetHttpConnection("127.0.0.1", m_server.Port(), false);
            for (int i = 0; i < 5; ++i) {
                auto file = connection->OpenRequest("GET", "/public", "", 0);
                if (file->SendRequest()) {
                    ReadAll(*file);
                    ++sent;
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(sent.load(), 20);
    auto priv = Open("/private/x");
    ASSERT_TRUE(priv->SendRequest());
    ReadAll(*priv);

    // A session without the store sends nothing.
    CInternetSession other("SitegarnerTest/1.0", false);
    auto plain = Open("/plain", &other);
    ASSERT_TRUE(plain->SendRequest());
    ReadAll(*plain);

    for (const CFixtureRequest& r : m_server.Requests()) {
        std::string cookie = r.Header("Cookie");
        SCOPED_TRACE(r.m_strTarget + " " + cookie);
        if (r.m_strPath == "/login" || r.m_strPath == "/plain") {
            EXPECT_FALSE(r.HasHeader("Cookie"));
        } else {
            EXPECT_NE(cookie.find("session=abc123"), std::string::npos);
            EXPECT_NE(cookie.find("keep=1"), std::string::npos);
            EXPECT_EQ(cookie.find("area=x") != std::string::npos, r.m_strPath == "/private/x");
        }
    }
    std::vector<CCookieEntry> entries = store.Entries();
    EXPECT_EQ(entries.size(), 3u);
    int lasting = 0;
    for (const CCookieEntry& e : entries)
        lasting += e.m_nExpires != 0;
    EXPECT_EQ(lasting, 1);
}

TEST(CookieFileTest, ReadsTheExportFormatAndReportsBadLines) {
    std::string text =
        "# Netscape HTTP Cookie File\r\n"
        "\n"
        ".example.org\tTRUE\t/\tFALSE\t2000000000\tsid\tv1\r\n"
        "#HttpOnly_login.example.org\tFALSE\t/acct\tTRUE\t0\ttoken\ta=b c\n"
        "example.org\tTRUE\t/\tFALSE\tsoon\tbad\tx\n"     // 5: expiry no number
        "example.org\tMAYBE\t/\tFALSE\t0\tbad\tx\n"       // 6: flag
        "example.org\tTRUE\tnoslash\tFALSE\t0\tbad\tx\n"  // 7: path
        "example.org\tTRUE\t/\tFALSE\t0\tba;d\tx\n"       // 8: name
        "example.org\tTRUE\t/\tFALSE\t0\tbad\tx;y=1\n"    // 9: value would add a cookie
        "example.org\tTRUE\t/\tFALSE\t0\tbad\n"           // 10: six fields
        "exa mple.org\tTRUE\t/\tFALSE\t0\tbad\tx\n"       // 11: domain
        "EXAMPLE.net\tFALSE\t/\tFALSE\t0\tlast\t";        // no line end, empty value
    // Any split into blocks reads the same.
    for (std::size_t block : {text.size(), std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE(block);
        CCookieFileReader reader;
        for (std::size_t at = 0; at < text.size(); at += block)
            reader.Feed(std::string_view(text).substr(at, block));
        reader.Finish();
        ASSERT_EQ(reader.Entries().size(), 3u);
        const CCookieEntry& first = reader.Entries()[0];
        EXPECT_EQ(first.m_strDomain, ".example.org");
        EXPECT_TRUE(first.m_bSubdomains);
        EXPECT_EQ(first.m_nExpires, 2000000000);
        EXPECT_EQ(first.m_strValue, "v1");
        const CCookieEntry& second = reader.Entries()[1];
        EXPECT_TRUE(second.m_bHttpOnly);
        EXPECT_TRUE(second.m_bSecure);
        EXPECT_EQ(second.m_strPath, "/acct");
        EXPECT_EQ(second.m_strValue, "a=b c");
        EXPECT_EQ(second.ToLine(),
                  "#HttpOnly_login.example.org\tFALSE\t/acct\tTRUE\t0\ttoken\ta=b c");
        EXPECT_EQ(reader.Entries()[2].m_strDomain, "example.net");
        EXPECT_EQ(reader.Entries()[2].m_strValue, "");
        std::vector<std::size_t> lines;
        for (const CCookieFileProblem& p : reader.Problems())
            lines.push_back(p.m_nLine);
        EXPECT_EQ(lines, (std::vector<std::size_t>{5, 6, 7, 8, 9, 10, 11}));
        EXPECT_EQ(reader.BadLines(), 7u);
        EXPECT_FALSE(reader.WasCut());
    }
}

TEST(CookieFileTest, HostileFilesAreBounded) {
    CCookieFileReader reader;
    std::string line = "example.org\tFALSE\t/\tFALSE\t0\tn\tv\n";
    std::string longLine = "example.org\tFALSE\t/\tFALSE\t0\tn\t" +
                           std::string(CCookieFileReader::kMaxLine, 'v') + "\n";
    reader.Feed(longLine);
    std::string many;
    while (many.size() < CCookieFileReader::kMaxBytes + 1000)
        many += line;
    bool more = reader.Feed(many);
    reader.Finish();
    EXPECT_FALSE(more);
    EXPECT_TRUE(reader.WasCut());
    EXPECT_EQ(reader.Entries().size(), CCookieFileReader::kMaxEntries);
    ASSERT_FALSE(reader.Problems().empty());
    EXPECT_EQ(reader.Problems().front().m_nLine, 1u);
    EXPECT_EQ(reader.Problems().front().m_strReason, "the line is too long");
}

TEST(CookieFileTest, KeptFileIsTheUsersAloneAndReadsBack) {
    CTempDir dir;
    std::string path = dir / "data/cookies.txt";
    CCookieEntry lasting;
    lasting.m_strDomain = "example.org";
    lasting.m_strName = "keep";
    lasting.m_strValue = "1";
    lasting.m_nExpires = 4000000000;
    CCookieEntry session = lasting;
    session.m_strName = "gone";
    session.m_nExpires = 0;
    std::string error;
    ASSERT_TRUE(WriteCookieFile(path, {lasting, session}, error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    CCookieFileRead read = ReadCookieFile(path, false);
    ASSERT_TRUE(read.m_bOpened) << read.m_strError;
    ASSERT_EQ(read.m_reader.Entries().size(), 1u);  // a session's cookie dies with it
    EXPECT_EQ(read.m_reader.Entries()[0].ToLine(), lasting.ToLine());

    // What is no regular file is not read (a FIFO would block).
    std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadCookieFile(fifo, true).m_bOpened);
    std::string link = dir / "link";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    EXPECT_FALSE(ReadCookieFile(link, false).m_bOpened);
    EXPECT_TRUE(ReadCookieFile(link, true).m_bOpened);
}

// HTTP/2 where the server offers it, with resuming from an offset as over HTTP/1.1.
TEST(WebNginxTest, Http2OverTlsReadsAndResumes) {
    ASSERT_TRUE(CNginxServer::Available()) << "nginx is not installed";
    ASSERT_EQ(std::system("command -v openssl >/dev/null 2>&1"), 0) << "no openssl";
    CTempDir dir;
    std::string cert = dir / "cert.pem", key = dir / "key.pem";
    std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string body(3u << 20, '\0');
    std::uint32_t x = 7;
    for (char& c : body) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    std::filesystem::create_directories(dir / "www");
    std::ofstream(dir / "www/file.bin", std::ios::binary) << body;
    CNginxOptions options;
    options.m_strCertificate = cert;
    options.m_strKey = key;
    options.m_bHttp2 = true;
    CNginxServer nginx(dir / "www", options);
    ASSERT_TRUE(nginx.IsRunning()) << nginx.ErrorText();

    CInternetSession session("SitegarnerTest/1.0", false);
    session.SetCertificateAuthorities(cert);
    auto connection = session.GetHttpConnection("127.0.0.1", nginx.Port(), true);
    // Whole, through the pauses a slow reader makes.
    auto whole = connection->OpenRequest("GET", "/file.bin", "", INTERNET_FLAGS_DOWNLOAD);
    ASSERT_TRUE(whole->SendRequest());
    EXPECT_EQ(whole->QueryHttpVersion(), 2);
    EXPECT_EQ(ReadAll(*whole), body);
    whole->Close();

    // Resumed from an offset after part of the body was read.
    auto resumed = connection->OpenRequest("GET", "/file.bin", "", INTERNET_FLAGS_DOWNLOAD);
    ASSERT_TRUE(resumed->SendRequest());
    char buffer[4095];
    ASSERT_GT(resumed->Read(buffer, sizeof buffer), 0u);
    resumed->Seek(2000000);
    EXPECT_EQ(resumed->QueryHttpVersion(), 2);
    EXPECT_EQ(ReadAll(*resumed), body.substr(2000000));
    resumed->Close();

    // A range asked for by the caller.
    auto ranged = connection->OpenRequest("GET", "/file.bin", "", INTERNET_FLAGS_DOWNLOAD);
    ranged->AddRequestHeaders("Range: bytes=100-\r\n");
    ASSERT_TRUE(ranged->SendRequest());
    EXPECT_EQ(ranged->QueryStatusCode(), 206u);
    std::uint64_t first = 0, last = 0, total = 0;
    ASSERT_TRUE(ranged->QueryContentRange(first, last, total));
    EXPECT_EQ(first, 100u);
    EXPECT_EQ(total, body.size());
    EXPECT_EQ(ReadAll(*ranged), body.substr(100));
    EXPECT_EQ(ranged->QueryHttpVersion(), 2);
}

}  // namespace
