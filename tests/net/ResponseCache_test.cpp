// The response cache on its own: what it keeps, what it hands back, and that a damaged or
// foreign file is never taken for an answer.
#include "net/ResponseCache.h"

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/StrUtil.h"
#include "support/TempDir.h"

namespace {

const std::string kUrl = "http://127.0.0.1:8080/dir/page.html";

std::vector<std::string> Head200(const std::string& extra = {}) {
    std::vector<std::string> head = {"HTTP/1.1 200 OK", "Content-Type: text/html",
                                     "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT"};
    if (!extra.empty())
        head.push_back(extra);
    return head;
}

std::string ReadBody(CCachedAnswer& answer, std::size_t block = 7) {
    std::string out(block, '\0'), body;
    for (long long n; (n = answer.Read(out.data(), block)) > 0;)
        body.append(out.data(), static_cast<std::size_t>(n));
    return body;
}

std::string Bytes(std::size_t count) {
    std::string out(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<char>((i * 131 + 7) % 256);
    return out;
}

std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed))
        names.push_back(entry.path().filename().string());
    return names;
}

class ResponseCacheTest : public ::testing::Test {
protected:
    ResponseCacheTest() : m_cache(m_dir / "cache") {}

    // Keeps body as the answer to url with head; whether it was kept.
    bool Keep(const std::string& url, const std::vector<std::string>& head,
              const std::string& body) {
        auto writer = m_cache.BeginEntry(url, head);
        if (!writer)
            return false;
        for (std::size_t at = 0; at < body.size(); at += 1000)
            if (!writer->Append(body.data() + at, std::min<std::size_t>(1000, body.size() - at)))
                return false;
        return writer->Commit();
    }

    CTempDir m_dir;
    CResponseCache m_cache;
};

TEST_F(ResponseCacheTest, HandsBackTheKeptAnswerWithItsLength) {
    std::string body = Bytes(150000);
    ASSERT_TRUE(
        Keep(kUrl,
             {"HTTP/1.1 200 OK", "Content-Type: image/png", "Transfer-Encoding: chunked",
              "Connection: close, X-Hop", "X-Hop: 1", "Keep-Alive: timeout=5", "ETag: \"v1\""},
             body));
    auto answer = m_cache.Answer(kUrl, {});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Status(), 200u);
    // The framing and the connection's own headers went; the length is the kept body's.
    EXPECT_EQ(answer->Head(),
              (std::vector<std::string>{"HTTP/1.1 200 OK", "Content-Type: image/png",
                                        "ETag: \"v1\"", "Content-Length: 150000"}));
    EXPECT_EQ(answer->BodyLength(), body.size());
    EXPECT_EQ(ReadBody(*answer, 4095), body);
    ASSERT_TRUE(answer->SeekBody(149990));
    EXPECT_EQ(ReadBody(*answer), body.substr(149990));
    EXPECT_FALSE(answer->SeekBody(150001));
    // Another address has no answer; the files are the user's alone.
    EXPECT_FALSE(m_cache.Answer(kUrl + "?other", {}));
    struct stat info {};
    ASSERT_EQ(stat((m_dir / "cache").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(m_cache.EntryPath(kUrl).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ResponseCacheTest, KeepsOnlyWhatACacheMayKeep) {
    CResponseCacheLimits limits;
    limits.m_nMaxObject = 5000;
    m_cache.SetLimits(limits);
    struct Row {
        const char* name;
        std::vector<std::string> head;
        std::size_t bodySize;
        bool kept;
    };
    const Row rows[] = {
        {"200", Head200(), 100, true},
        {"301 redirection", {"HTTP/1.1 301 Moved", "Location: /b"}, 0, true},
        {"404", {"HTTP/1.1 404 Not Found"}, 10, true},
        {"206 part", {"HTTP/1.1 206 Partial Content"}, 10, false},
        {"304", {"HTTP/1.1 304 Not Modified"}, 0, false},
        {"401", {"HTTP/1.1 401 Unauthorized"}, 10, false},
        {"500", {"HTTP/1.1 500 Internal Server Error"}, 10, false},
        {"no-store", Head200("Cache-Control: private, No-Store"), 10, false},
        {"no-cache is kept", Head200("Cache-Control: no-cache"), 10, true},
        {"announced too large", Head200("Content-Length: 5001"), 0, false},
        {"grows too large", Head200(), 5001, false},
        {"just fits", Head200(), 5000, true},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string url = kUrl + std::to_string(++n);
        EXPECT_EQ(Keep(url, row.head, Bytes(row.bodySize)), row.kept);
        EXPECT_EQ(m_cache.Answer(url, {}) != nullptr, row.kept);
    }
    // Nothing half-written is left behind by the entries given up.
    for (const std::string& name : Files(m_dir / "cache"))
        EXPECT_NE(name.rfind(".tmp-", 0), 0u) << name;
}

TEST_F(ResponseCacheTest, AnEntryNotCommittedLeavesTheOldOneInPlace) {
    ASSERT_TRUE(Keep(kUrl, Head200(), "old body"));
    auto reader = m_cache.Answer(kUrl, {});
    ASSERT_TRUE(reader);
    {
        auto writer = m_cache.BeginEntry(kUrl, Head200());
        ASSERT_TRUE(writer);
        writer->Append("half", 4);
    }
    EXPECT_EQ(Files(m_dir / "cache").size(), 1u);
    auto again = m_cache.Answer(kUrl, {});
    ASSERT_TRUE(again);
    EXPECT_EQ(ReadBody(*again), "old body");
    // A new entry replaces the old one whole, and a reader of the old one is not disturbed.
    ASSERT_TRUE(Keep(kUrl, Head200(), "new body!"));
    EXPECT_EQ(ReadBody(*reader), "old body");
    auto fresh = m_cache.Answer(kUrl, {});
    ASSERT_TRUE(fresh);
    EXPECT_EQ(ReadBody(*fresh), "new body!");
}

TEST_F(ResponseCacheTest, ADamagedOrForeignEntryIsNoAnswer) {
    std::string body = Bytes(3000);
    struct Row {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    const Row rows[] = {
        {"cut short", [](std::string& f) { f.resize(f.size() - 1); }},
        {"longer", [](std::string& f) { f += "x"; }},
        {"a body byte changed", [](std::string& f) { f[f.size() - 10] ^= 0x20; }},
        {"a head byte changed", [](std::string& f) { f[f.find("OK")] = 'K'; }},
        {"the address changed", [](std::string& f) { f[f.find("dir")] = 'D'; }},
        {"no prefix", [](std::string& f) { f.erase(0, 58); }},
        {"prefix text", [](std::string& f) { f[2] = 'X'; }},
        {"empty", [](std::string& f) { f.clear(); }},
        // Head length one more, body length one less: the same bytes, split elsewhere.
        {"the border between head and body moved",
         [](std::string& f) {
             auto field = [&](std::size_t at, std::size_t width, long long change) {
                 unsigned long long value = std::stoull(f.substr(at, width), nullptr, 16);
                 std::string text = StrFormat("%0*llX", static_cast<int>(width), value + change);
                 f.replace(at, width, text);
             };
             field(15, 8, 1);
             field(24, 16, -1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Keep(kUrl, Head200(), body));
        std::string path = m_cache.EntryPath(kUrl);
        std::string file = ReadFileBytes(path);
        row.damage(file);
        WriteFileBytes(path, file);
        EXPECT_FALSE(m_cache.Answer(kUrl, {}));
    }
    // Another address whose file name came out the same (a collision) finds nothing either.
    ASSERT_TRUE(Keep(kUrl, Head200(), body));
    std::string other = "http://127.0.0.1:8080/elsewhere";
    std::filesystem::rename(m_cache.EntryPath(kUrl), m_cache.EntryPath(other));
    EXPECT_FALSE(m_cache.Answer(other, {}));
}

TEST_F(ResponseCacheTest, AConditionalRequestIsAnsweredAsTheServerWould) {
    ASSERT_TRUE(Keep(kUrl, Head200("ETag: \"e\""), "page"));
    struct Row {
        const char* since;
        unsigned status;
    };
    const Row rows[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 304},  // the same time
        {"Mon, 07 Nov 1994 00:00:00 GMT", 304},  // later
        {"Sun, 06 Nov 1994 08:49:36 GMT", 200},  // a second earlier
        {"not a date", 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.since);
        auto answer =
            m_cache.Answer(kUrl, {"Accept: */*", std::string("If-Modified-Since: ") + row.since});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Status(), row.status);
        if (row.status == 304) {
            EXPECT_EQ(answer->Head(),
                      (std::vector<std::string>{"HTTP/1.1 304 Not Modified", "ETag: \"e\"",
                                                "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT"}));
            EXPECT_EQ(ReadBody(*answer), "");
        } else {
            EXPECT_EQ(ReadBody(*answer), "page");
        }
    }
}

TEST_F(ResponseCacheTest, TrimmingRemovesTheOldestEntriesAndStaleTemporaries) {
    CResponseCacheLimits limits;
    limits.m_nMaxTotal = 10000;
    m_cache.SetLimits(limits);
    std::string body = Bytes(1700);
    std::vector<std::string> urls;
    for (int i = 0; i < 5; ++i) {
        urls.push_back(kUrl + "?" + std::to_string(i));
        ASSERT_TRUE(Keep(urls.back(), Head200(), body));
        // Each a minute older than the next, whatever the file system's clock resolution.
        struct utimbuf times {};
        times.actime = times.modtime = 1000000000 + i * 60;
        utime(m_cache.EntryPath(urls.back()).c_str(), &times);
    }
    std::string stale = m_dir / "cache/.tmp-ABC-1-1";
    std::string fresh = m_dir / "cache/.tmp-ABC-1-2";
    WriteFileBytes(stale, "x");
    WriteFileBytes(fresh, "x");
    struct utimbuf old {};
    utime(stale.c_str(), &old);
    // About 1900 bytes each (5 fit): the sixth passes the limit and the trim keeps nine tenths of
    // it.
    urls.push_back(kUrl + "?5");
    ASSERT_TRUE(Keep(urls.back(), Head200(), body));
    m_cache.Trim();
    EXPECT_FALSE(m_cache.Answer(urls[0], {}));
    EXPECT_FALSE(m_cache.Answer(urls[1], {}));
    for (std::size_t i = 2; i < urls.size(); ++i)
        EXPECT_TRUE(m_cache.Answer(urls[i], {})) << i;
    EXPECT_FALSE(FileExists(stale));
    EXPECT_TRUE(FileExists(fresh));
}

TEST_F(ResponseCacheTest, WithoutAFolderNothingIsKeptOrFound) {
    CResponseCache none;
    EXPECT_FALSE(none.BeginEntry(kUrl, Head200()));
    EXPECT_FALSE(none.Answer(kUrl, {}));
    none.Trim();
}

}  // namespace
