#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "WarcReadBack.h"
#include "support/TempDir.h"
#include "warc/Sha1.h"
#include "warc/WarcWriter.h"

namespace {

std::string Hex(const std::array<std::uint8_t, 20>& digest) {
    std::string out;
    char text[3];
    for (std::uint8_t b : digest) {
        std::snprintf(text, sizeof text, "%02x", b);
        out += text;
    }
    return out;
}

std::string Sha1Label(const std::string& bytes) {
    CSha1 sha;
    sha.Update(bytes);
    return sha.FinalLabel();
}

TEST(Sha1, KnownDigestsWhateverThePieces) {
    struct Case {
        std::string text;
        const char* hex;
    };
    const std::vector<Case> cases = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                  std::size_t{100000}}) {
            SCOPED_TRACE(std::to_string(c.text.size()) + " bytes in pieces of " +
                         std::to_string(piece));
            CSha1 sha;
            for (std::size_t at = 0; at < c.text.size(); at += piece)
                sha.Update(c.text.data() + at, std::min(piece, c.text.size() - at));
            EXPECT_EQ(Hex(sha.Final()), c.hex);
        }
    }
    EXPECT_EQ(Sha1Label(""), "sha1:3I42H3S6NNFQ2MSVX7XZKYAYSCX5QBYJ");
}

TEST(Base32, EncodesAsTheStandardSays) {
    const std::vector<std::pair<std::string, std::string>> cases = {{"", ""},
                                                                    {"f", "MY======"},
                                                                    {"fo", "MZXQ===="},
                                                                    {"foo", "MZXW6==="},
                                                                    {"foob", "MZXW6YQ="},
                                                                    {"fooba", "MZXW6YTB"},
                                                                    {"foobar", "MZXW6YTBOI======"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Base32Encode(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()), out)
            << in;
}

TEST(SurtKey, ReversesTheHostAndSortsTheQuery) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://www.Example.com:8080/a?b=1&a=2", "com,example:8080)/a?a=2&b=1"},
        {"http://example.com", "com,example)/"},
        {"https://example.com:443/x#frag", "com,example)/x"},
        {"http://example.com:80/?z", "com,example)/?z"},
        {"http://127.0.0.1:8931/p.bin", "1,0,0,127:8931)/p.bin"},
        {"http://user:pw@sub.example.org/Path", "org,example,sub)/path"},
        {"http://[::1]:8080/", "[::1]:8080)/"},
    };
    for (const auto& [url, key] : cases)
        EXPECT_EQ(SurtKey(url), key) << url;
}

struct CExchangeScript {
    std::string url;
    std::string request;
    std::vector<std::string> heads;  // pieces of the answer's head, in order
    std::string body;
    std::size_t piece = 4096;  // body pieces
    bool complete = true;
};

void Feed(CWarcWriter& writer, const CExchangeScript& script) {
    std::unique_ptr<CWarcExchange> exchange = writer.BeginExchange(script.url);
    ASSERT_NE(exchange, nullptr);
    exchange->RequestHead(script.request);
    for (const std::string& head : script.heads)
        exchange->ResponseHead(head);
    for (std::size_t at = 0; at < script.body.size(); at += script.piece)
        exchange->ResponseBody(std::string_view(script.body).substr(at, script.piece));
    exchange->Finish(script.complete);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The value of "name": "value" in a line of the index.
std::string JsonField(const std::string& line, const std::string& name) {
    std::size_t at = line.find("\"" + name + "\": \"");
    if (at == std::string::npos)
        return {};
    at += name.size() + 5;
    return line.substr(at, line.find('"', at) - at);
}

class WarcWriterTest : public ::testing::Test {
protected:
    // Reads the archive and its index back; checks what every record must hold.
    void ReadBack() {
        std::string error;
        ASSERT_TRUE(m_writer.Close(error)) << error;
        m_records = ReadWarcMembers(ReadFileBytes(m_dir / "run.warc.gz"));
        ASSERT_FALSE(m_records.empty()) << "whole gzip members, one record each";
        for (const CReadRecord& r : m_records) {
            SCOPED_TRACE(r.Field("WARC-Type") + " " + r.Field("WARC-Target-URI"));
            EXPECT_EQ(r.m_strVersion, "WARC/1.1");
            EXPECT_TRUE(r.m_bEndsWell);
            EXPECT_EQ(r.Field("WARC-Block-Digest"), Sha1Label(r.m_strBlock));
            EXPECT_EQ(r.Field("WARC-Record-ID").rfind("<urn:uuid:", 0), 0u);
            EXPECT_FALSE(r.Field("WARC-Date").empty());
        }
        EXPECT_EQ(m_records[0].Field("WARC-Type"), "warcinfo");
        m_index = Lines(ReadFileBytes(m_dir / "run.cdxj"));
    }
    const CReadRecord* ResponseFor(const std::string& url) const {
        for (const CReadRecord& r : m_records)
            if (r.Field("WARC-Target-URI") == url && r.Field("WARC-Type") != "request")
                return &r;
        return nullptr;
    }

    CTempDir m_dir;
    CWarcWriter m_writer;
    std::vector<CReadRecord> m_records;
    std::vector<std::string> m_index;
};

TEST_F(WarcWriterTest, ExchangesBecomeRequestAndResponseRecordsWithTheirDigests) {
    std::string error;
    ASSERT_TRUE(m_writer.Open(m_dir / "run.warc.gz", "test 1.0", error)) << error;
    EXPECT_EQ(m_writer.GetWarcPath(), m_dir / "run.warc.gz");
    EXPECT_EQ(m_writer.GetCdxjPath(), m_dir / "run.cdxj");
    const std::string plainHead =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n\r\n";
    Feed(m_writer, {"http://a.example/plain",
                    "GET /plain HTTP/1.1\r\nHost: a.example\r\n\r\n",
                    {plainHead},
                    "hello"});
    // Chunk framing stays as it came; the payload digest covers the data alone.
    const std::string chunked = "5\r\nhello\r\n6;x=y\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n";
    Feed(m_writer, {"http://a.example/chunked",
                    "GET /chunked HTTP/1.1\r\n\r\n",
                    {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n"},
                    chunked,
                    1});
    Feed(m_writer,
         {"http://a.example/same",
          "GET /same HTTP/1.1\r\nIf-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n\r\n",
          {"HTTP/1.1 304 Not Modified\r\n\r\n"},
          ""});
    // An interim answer is no part of the record.
    Feed(m_writer, {"http://a.example/gone",
                    "GET /gone HTTP/1.1\r\n\r\n",
                    {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 404 Not Found\r\n",
                     "Content-Length: 3\r\n", "\r\n"},
                    "no!"});
    Feed(m_writer, {"http://a.example/secret",
                    "GET /secret HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYXNzd29yZA==\r\n"
                    "Proxy-Authorization: Basic cHJveHk6c2VjcmV0\r\nCookie: a=b\r\n\r\n",
                    {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n"},
                    "ok"});
    // No answer came: nothing to archive.
    Feed(m_writer, {"http://a.example/refused", "GET /refused HTTP/1.1\r\n\r\n", {}, "", 1, false});
    Feed(m_writer, {"http://a.example/cut",
                    "GET /cut HTTP/1.1\r\n\r\n",
                    {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"},
                    "only part",
                    4096,
                    false});
    ReadBack();

    ASSERT_EQ(m_records.size(), 1u + 2u * 6u) << "warcinfo, then a pair per answered exchange";
    for (std::size_t i = 1; i + 1 < m_records.size(); i += 2) {
        const CReadRecord& request = m_records[i];
        const CReadRecord& response = m_records[i + 1];
        EXPECT_EQ(request.Field("WARC-Type"), "request");
        EXPECT_EQ(request.Field("Content-Type"), "application/http; msgtype=request");
        EXPECT_EQ(request.Field("WARC-Concurrent-To"), response.Field("WARC-Record-ID"));
        EXPECT_EQ(response.Field("WARC-Concurrent-To"), request.Field("WARC-Record-ID"));
        EXPECT_EQ(request.Field("WARC-Target-URI"), response.Field("WARC-Target-URI"));
        EXPECT_EQ(response.Field("WARC-Warcinfo-ID"), m_records[0].Field("WARC-Record-ID"));
    }

    const CReadRecord* plain = ResponseFor("http://a.example/plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Field("WARC-Type"), "response");
    EXPECT_EQ(plain->m_strBlock, plainHead + "hello");
    EXPECT_EQ(plain->Field("WARC-Payload-Digest"), Sha1Label("hello"));
    EXPECT_EQ(plain->Field("WARC-Truncated"), "");

    const CReadRecord* chunkedRecord = ResponseFor("http://a.example/chunked");
    ASSERT_NE(chunkedRecord, nullptr);
    EXPECT_EQ(chunkedRecord->m_strBlock,
              "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked);
    EXPECT_EQ(chunkedRecord->Field("WARC-Payload-Digest"), Sha1Label("hello world"));

    const CReadRecord* same = ResponseFor("http://a.example/same");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->Field("WARC-Type"), "revisit");
    EXPECT_EQ(same->Field("WARC-Profile"),
              "http://netpreserve.org/warc/1.1/revisit/server-not-modified");
    EXPECT_EQ(same->Field("WARC-Refers-To-Target-URI"), "http://a.example/same");
    EXPECT_EQ(same->Field("WARC-Payload-Digest"), "");
    EXPECT_EQ(same->m_strBlock, "HTTP/1.1 304 Not Modified\r\n\r\n");

    const CReadRecord* gone = ResponseFor("http://a.example/gone");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->m_strBlock, "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!");

    bool sawSecretRequest = false;
    for (const CReadRecord& r : m_records) {
        EXPECT_EQ(r.m_strBlock.find("dXNlcjpwYXNzd29yZA"), std::string::npos);
        EXPECT_EQ(r.m_strBlock.find("cHJveHk6c2VjcmV0"), std::string::npos);
        if (r.Field("WARC-Type") == "request" &&
            r.Field("WARC-Target-URI") == "http://a.example/secret") {
            sawSecretRequest = true;
            EXPECT_NE(r.m_strBlock.find("\r\nAuthorization: Basic [masked]\r\n"), std::string::npos)
                << r.m_strBlock;
            EXPECT_NE(r.m_strBlock.find("\r\nCookie: a=b\r\n"), std::string::npos);
        }
    }
    EXPECT_TRUE(sawSecretRequest);
    EXPECT_EQ(ResponseFor("http://a.example/refused"), nullptr);
    const CReadRecord* cut = ResponseFor("http://a.example/cut");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->Field("WARC-Truncated"), "disconnect");

    // The index: one line per response or revisit, sorted, pointing at its record.
    ASSERT_EQ(m_index.size(), 6u);
    for (std::size_t i = 1; i < m_index.size(); ++i)
        EXPECT_LT(m_index[i - 1], m_index[i]);
    std::map<std::uint64_t, const CReadRecord*> byOffset;
    for (const CReadRecord& r : m_records)
        byOffset[r.m_nOffset] = &r;
    for (const std::string& line : m_index) {
        SCOPED_TRACE(line);
        std::string url = JsonField(line, "url");
        auto it = byOffset.find(std::stoull(JsonField(line, "offset")));
        ASSERT_NE(it, byOffset.end());
        EXPECT_EQ(it->second->Field("WARC-Target-URI"), url);
        EXPECT_NE(it->second->Field("WARC-Type"), "request");
        EXPECT_EQ(std::to_string(it->second->m_nLength), JsonField(line, "length"));
        EXPECT_EQ(line.substr(0, line.find(' ')), SurtKey(url));
        EXPECT_EQ(JsonField(line, "filename"), "run.warc.gz");
    }
    bool revisitLine = false;
    for (const std::string& line : m_index)
        if (JsonField(line, "url") == "http://a.example/same") {
            revisitLine = true;
            EXPECT_EQ(JsonField(line, "mime"), "warc/revisit");
            EXPECT_EQ(JsonField(line, "status"), "304");
        } else if (JsonField(line, "url") == "http://a.example/plain") {
            EXPECT_EQ("sha1:" + JsonField(line, "digest"), Sha1Label("hello"));
            EXPECT_EQ(JsonField(line, "mime"), "text/plain");
        }
    EXPECT_TRUE(revisitLine);
}

TEST_F(WarcWriterTest, ALargeBodyGoesThroughTheSpoolWhole) {
    std::string error;
    ASSERT_TRUE(m_writer.Open(m_dir / "run", "test", error)) << error;
    std::mt19937 random(7);
    std::string body(6 * 1024 * 1024 + 13, '\0');
    for (char& c : body)
        c = static_cast<char>(random());
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    Feed(m_writer, {"http://big.example/b", "GET /b HTTP/1.1\r\n\r\n", {head}, body, 7001});
    ReadBack();
    const CReadRecord* big = ResponseFor("http://big.example/b");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->Field("Content-Length"), std::to_string(head.size() + body.size()));
    EXPECT_TRUE(big->m_strBlock == head + body) << "the block, byte for byte";
    EXPECT_EQ(big->Field("WARC-Payload-Digest"), Sha1Label(body));
}

TEST_F(WarcWriterTest, ThreadsKeepEachExchangesRecordsTogether) {
    std::string error;
    ASSERT_TRUE(m_writer.Open(m_dir / "run", "test", error)) << error;
    constexpr int kThreads = 4, kEach = 30;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
                std::string body(static_cast<std::size_t>(1000 + 97 * i),
                                 static_cast<char>('a' + t));
                Feed(m_writer, {"http://m.example" + path,
                                "GET " + path + " HTTP/1.1\r\n\r\n",
                                {"HTTP/1.1 200 OK\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n"},
                                body,
                                301});
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    ReadBack();
    ASSERT_EQ(m_records.size(), 1u + 2u * kThreads * kEach);
    for (std::size_t i = 1; i + 1 < m_records.size(); i += 2) {
        EXPECT_EQ(m_records[i].Field("WARC-Type"), "request");
        EXPECT_EQ(m_records[i + 1].Field("WARC-Concurrent-To"),
                  m_records[i].Field("WARC-Record-ID"));
        std::string url = m_records[i + 1].Field("WARC-Target-URI");
        std::size_t slash = url.rfind('/');
        int t = url[slash - 1] - '0', n = std::stoi(url.substr(slash + 1));
        EXPECT_EQ(m_records[i + 1].Field("WARC-Payload-Digest"),
                  Sha1Label(std::string(static_cast<std::size_t>(1000 + 97 * n),
                                        static_cast<char>('a' + t))));
    }
    EXPECT_EQ(m_index.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST_F(WarcWriterTest, AFolderThatCannotBeWrittenIsReported) {
    std::string error;
    EXPECT_FALSE(m_writer.Open(m_dir / "no/such/folder/run", "test", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(m_writer.IsOpen());
    EXPECT_EQ(m_writer.BeginExchange("http://a.example/"), nullptr);
}

}  // namespace
