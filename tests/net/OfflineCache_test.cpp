// Sessions and the response cache together: online requests that may write it fill it, and an
// offline session answers from it without a byte on the network.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <string>

#include "net/Internet.h"
#include "net/ResponseCache.h"
#include "support/FixtureServer.h"
#include "support/TempDir.h"

namespace {

// Runs during static initialization, before any test opens a session, so that a proxy named in the
// environment cannot come between the tests and the server on 127.0.0.1.
const bool kProxiesCleared = [] {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    return true;
}();

// Deterministic filler: a linear congruential generator with a fixed seed, wrapping modulo 2^32,
// gives its top byte for each position. The same size gives the same bytes on every run, and a
// shorter pattern is a prefix of a longer one.
std::string Pattern(std::size_t size) {
    std::string out(size, '\0');
    std::uint32_t x = 77;
    for (char& c : out) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// Reads until Read returns 0, appending only the n bytes each call delivered. An exception from
// Read passes through and the partial body is lost with it; the dropped-transfer test relies on
// that.
std::string ReadAll(CHttpFile& file) {
    std::string out;
    char buffer[4095];
    for (std::size_t n; (n = file.Read(buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    return out;
}

// One cache shared by two sessions, so what m_online stores is what m_offline can find. Member
// order matters: m_cache is built from m_dir, and both sessions are handed a pointer to m_cache,
// so they are declared after it and destroyed before it.
class OfflineCacheTest : public ::testing::Test {
protected:
    OfflineCacheTest() : m_cache(m_dir / "cache") {
        m_online.SetCache(&m_cache);
        m_offline.SetCache(&m_cache);
        CInternetTimeouts timeouts;
        timeouts.m_nConnectMs = timeouts.m_nReceiveMs = 5000;
        m_online.SetTimeouts(timeouts);
    }

    // A GET of object on the fixture server through session, with the request flags given.
    std::unique_ptr<CHttpFile> Open(CInternetSession& session, const std::string& object,
                                    std::uint32_t flags = INTERNET_FLAGS_DOWNLOAD,
                                    const std::string& verb = "GET") {
        // Each call replaces the connection of the call before, which is destroyed even if a file
        // opened through it is still in use, as happens when a test opens a second object.
        m_connection = session.GetHttpConnection("127.0.0.1", m_server.Port(), false);
        return m_connection->OpenRequest(verb, object, "", flags);
    }
    // Fetches object online, reading its whole body; returns the body.
    std::string FetchOnline(const std::string& object,
                            std::uint32_t flags = INTERNET_FLAGS_DOWNLOAD) {
        auto file = Open(m_online, object, flags);
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and
        // so compile only in functions returning void.
        EXPECT_TRUE(file->SendRequest());
        std::string body = ReadAll(*file);
        file->Close();
        return body;
    }
    // Asks the cache directly, without a session, so the check itself sends no request and adds
    // nothing to the server's records.
    bool IsKept(const std::string& object) {
        return m_cache.Answer(m_server.Url(object), {}) != nullptr;
    }

    CTempDir m_dir;
    CFixtureServer m_server;
    CResponseCache m_cache;
    CInternetSession m_online{"SitegarnerTest/1.0", false};
    CInternetSession m_offline{"SitegarnerTest/1.0", true};
    std::unique_ptr<CHttpConnection> m_connection;
};

TEST_F(OfflineCacheTest, AnOfflineSessionAnswersFromWhatOnlineRequestsKept) {
    std::string big = Pattern(300000);
    CFixtureReply page(200, "<html>first line\r\nsecond</html>");
    page.Header("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
    m_server.SetReply("/page.html", page);
    CFixtureReply chunked(200, big);
    chunked.m_strContentType = "application/octet-stream";
    chunked.m_bChunked = true;
    m_server.SetReply("/big.bin", chunked);
    ASSERT_EQ(FetchOnline("/page.html"), page.m_strBody);
    ASSERT_EQ(FetchOnline("/big.bin"), big);
    // Forgets the two online fetches, so the check for no requests at the end of the test covers
    // only the offline part.
    m_server.ClearRecords();

    auto file = Open(m_offline, "/page.html");
    ASSERT_TRUE(file->SendRequest());
    EXPECT_EQ(file->QueryStatusCode(), 200u);
    std::string type;
    ASSERT_TRUE(file->QueryInfo("content-type", type));
    EXPECT_EQ(type, "text/html");
    FileTime ft = 0, expected = 0;
    // The expected time comes from the same header text through ParseHttpDate, so the test does
    // not depend on the units of FileTime.
    ASSERT_TRUE(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT", expected));
    ASSERT_TRUE(file->QueryLastModified(ft));
    EXPECT_EQ(ft, expected);
    std::string line;
    ASSERT_TRUE(file->ReadString(line));
    EXPECT_EQ(line, "<html>first line");
    ASSERT_TRUE(file->ReadString(line));
    // The last line has no line ending and is still returned; only the call after it reports the
    // end.
    EXPECT_EQ(line, "second</html>");
    EXPECT_FALSE(file->ReadString(line));

    // A chunked body comes back with its length, whole, and can be continued from any byte.
    auto bin = Open(m_offline, "/big.bin");
    ASSERT_TRUE(bin->SendRequest());
    std::uint64_t length = 0;
    ASSERT_TRUE(bin->QueryContentLength(length));
    EXPECT_EQ(length, big.size());
    EXPECT_EQ(bin->QueryRawHeaders().find("Transfer-Encoding"), std::string::npos);
    EXPECT_EQ(ReadAll(*bin), big);
    EXPECT_EQ(bin->GetLength(), big.size());
    // Moves back after the body was read to its end; the remaining 300000 - 250000 = 50000 bytes
    // must follow.
    bin->Seek(250000);
    EXPECT_EQ(ReadAll(*bin), big.substr(250000));
    // Position 300001 lies beyond the 300000-byte body and must be refused.
    EXPECT_THROW(bin->Seek(big.size() + 1), CInternetException);
    bin->Close();

    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(OfflineCacheTest, OnlyRequestsThatMayWriteTheCacheFillIt) {
    // Every path gets the same 200 answer, so only the flags or the verb can explain why one
    // object is kept and another is not.
    m_server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(200, "body"); });
    FetchOnline("/written");
    FetchOnline("/not-written", INTERNET_FLAGS_DOWNLOAD | INTERNET_FLAG_NO_CACHE_WRITE);
    auto head = Open(m_online, "/head-only", INTERNET_FLAGS_DOWNLOAD, "HEAD");
    ASSERT_TRUE(head->SendRequest());
    head->Close();
    EXPECT_TRUE(IsKept("/written"));
    EXPECT_FALSE(IsKept("/not-written"));
    EXPECT_FALSE(IsKept("/head-only"));
}

TEST_F(OfflineCacheTest, ABodyThatDidNotArriveWholeIsNotKept) {
    CFixtureReply cut(200, Pattern(100000));
    // The server drops the connection after 40000 of the 100000 bytes, so reading to the end must
    // throw instead of passing off a short body as complete.
    cut.m_nDropAfter = 40000;
    m_server.SetReply("/cut", cut);
    m_server.SetReply("/unread", CFixtureReply(200, Pattern(500000)));
    auto file = Open(m_online, "/cut");
    ASSERT_TRUE(file->SendRequest());
    EXPECT_THROW(ReadAll(*file), CInternetException);
    file->Close();
    // Closed after a few bytes: the rest is too long to drain, so the transfer ends there.
    auto unread = Open(m_online, "/unread");
    ASSERT_TRUE(unread->SendRequest());
    char buffer[10];
    ASSERT_GT(unread->Read(buffer, sizeof buffer), 0u);
    unread->Close();
    EXPECT_FALSE(IsKept("/cut"));
    EXPECT_FALSE(IsKept("/unread"));
}

TEST_F(OfflineCacheTest, WhatTheCacheCannotAnswerFailsWithoutReachingTheServer) {
    m_server.SetReply("/kept", CFixtureReply(200, "kept"));
    FetchOnline("/kept");
    m_server.ClearRecords();
    // The second object differs from the kept one only in its query, which shows that the query
    // counts when the cache looks for an entry.
    for (const char* object : {"/never-fetched", "/kept?query"}) {
        SCOPED_TRACE(object);
        auto file = Open(m_offline, object);
        try {
            file->SendRequest();
            // Reached only if SendRequest did not throw. The failure is not fatal, so the loop
            // still tries the next object.
            ADD_FAILURE() << "answered";
        } catch (const CInternetException& e) {
            EXPECT_EQ(e.m_dwError, ERROR_INTERNET_DISCONNECTED);
        }
    }
    // A session offline without any cache answers nothing.
    CInternetSession bare("SitegarnerTest/1.0", true);
    EXPECT_THROW(Open(bare, "/kept")->SendRequest(), CInternetException);
    EXPECT_TRUE(m_server.Requests().empty());
}

// A coded answer is kept as the body it decodes to, so an offline copy opens; the cookies it
// set are no part of it and never reach the disk.
TEST_F(OfflineCacheTest, ACodedAnswerIsKeptDecodedAndWithoutItsCookies) {
    // 6 + 5000 + 7 = 5013 bytes, nearly all one letter, so the compressed form is far shorter and
    // a length taken from it could not pass for the decoded one.
    std::string page = "<html>" + std::string(5000, 'a') + "</html>";
    CFixtureReply coded(200, page);
    coded.m_bCompress = true;
    // The cookie's value is a distinctive string that can be searched for in the cache's files.
    coded.Header("Set-Cookie", "sid=k33p-0ut; Path=/");
    m_server.SetReply("/coded.html", coded);
    ASSERT_EQ(FetchOnline("/coded.html"), page);

    auto file = Open(m_offline, "/coded.html");
    ASSERT_TRUE(file->SendRequest());
    std::string value;
    EXPECT_FALSE(file->QueryInfo("Content-Encoding", value)) << value;
    EXPECT_FALSE(file->QueryInfo("Set-Cookie", value)) << value;
    std::uint64_t length = 0;
    ASSERT_TRUE(file->QueryContentLength(length));
    EXPECT_EQ(length, page.size());
    EXPECT_EQ(ReadAll(*file), page);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir / "cache")) {
        if (!entry.is_regular_file())
            continue;
        // Counted so that an empty or misplaced cache directory cannot let the search below pass
        // without looking at a file.
        ++files;
        EXPECT_EQ(ReadFileBytes(entry.path()).find("k33p-0ut"), std::string::npos) << entry.path();
    }
    EXPECT_GT(files, 0u);
}

}  // namespace
