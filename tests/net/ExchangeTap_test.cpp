// The raw-exchange tap: what an observer of a session sees of each transfer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/Internet.h"
#include "support/FixtureServer.h"
#include "support/TempDir.h"

namespace {

const bool kProxiesCleared = [] {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
    return true;
}();

// What one exchange showed. The ends are counted, so that a second OnEnd would be noticed.
struct CSeen {
    std::string m_strUrl, m_strRequest, m_strHead, m_strBody;
    int m_nEnds = 0;
    bool m_bComplete = false;
};

class CRecordingObserver : public IExchangeObserver {
public:
    class CTap : public IExchangeTap {
    public:
        explicit CTap(CSeen& seen) : m_seen(seen) {}
        // Heads and bodies are appended, not assigned, since a tap may be handed its bytes in
        // several pieces.
        void OnRequestHead(std::string_view bytes) override { m_seen.m_strRequest.append(bytes); }
        void OnResponseHead(std::string_view bytes) override { m_seen.m_strHead.append(bytes); }
        void OnResponseBody(std::string_view bytes) override { m_seen.m_strBody.append(bytes); }
        void OnEnd(bool complete) override {
            ++m_seen.m_nEnds;
            m_seen.m_bComplete = complete;
        }

    private:
        // Points into a record owned by the observer, which must outlive the tap.
        CSeen& m_seen;
    };
    std::unique_ptr<IExchangeTap> BeginExchange(const std::string& url) override {
        m_seen.push_back(std::make_unique<CSeen>());
        m_seen.back()->m_strUrl = url;
        return std::make_unique<CTap>(*m_seen.back());
    }
    // Held by pointer because taps keep references to the records: when the vector grows it moves
    // the pointers and the records stay where they are.
    std::vector<std::unique_ptr<CSeen>> m_seen;
};

std::string ReadAll(CHttpFile& file) {
    std::string out;
    char block[4095];
    while (std::size_t n = file.Read(block, sizeof block))
        out.append(block, n);
    return out;
}

// Standard error of this process goes to a file while the object lives.
class CStderrCapture {
public:
    CStderrCapture() : m_strPath(m_dir / "stderr") {
        // Text already buffered is flushed to the real standard error first, or it would land in
        // the file.
        std::fflush(stderr);
        m_nSaved = ::dup(2);
        int fd = ::open(m_strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Puts standard error back even when an ASSERT leaves the test before Restore is called.
    ~CStderrCapture() { Restore(); }
    // May be called twice: after the first call m_nSaved is -1, so the descriptors are left alone
    // and the file is just read again.
    std::string Restore() {
        if (m_nSaved >= 0) {
            // Flushed while descriptor 2 still leads to the file, so that buffered output is
            // captured too.
            std::fflush(stderr);
            ::dup2(m_nSaved, 2);
            ::close(m_nSaved);
            m_nSaved = -1;
        }
        return ReadFileBytes(m_strPath);
    }

private:
    CTempDir m_dir;
    std::string m_strPath;
    int m_nSaved = -1;
};

TEST(ExchangeTap, SeesEachTransferAsItWentOverTheWireAndPrintsNothing) {
    CFixtureServer server;
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body += "line " + std::to_string(i) + "\n";
    CFixtureReply chunked(200, body);
    chunked.m_bChunked = true;
    server.SetReply("/chunked", chunked);
    server.SetReply("/plain", CFixtureReply(200, "plain body"));

    CRecordingObserver observer;
    CStderrCapture capture;
    {
        // The session ends with this block, before the capture does, so output written while it
        // closes is caught as well.
        CInternetSession session("TapTest/1.0", false);
        session.SetExchangeObserver(&observer);
        auto connection = session.GetHttpConnection("127.0.0.1", server.Port(), false);
        for (const char* path : {"/chunked", "/plain"}) {
            auto request = connection->OpenRequest("GET", path, "", INTERNET_FLAGS_DOWNLOAD);
            ASSERT_TRUE(request->AddRequestHeaders("X-Test: 1\r\n"));
            ASSERT_TRUE(request->SendRequest());
            EXPECT_EQ(ReadAll(*request), std::string(path) == "/plain" ? "plain body" : body);
            request->Close();
        }
    }
    EXPECT_EQ(capture.Restore(), "") << "the callback takes the verbose output over";

    ASSERT_EQ(observer.m_seen.size(), 2u);
    const CSeen& first = *observer.m_seen[0];
    EXPECT_EQ(first.m_strUrl, server.Url("/chunked"));
    // rfind with position 0 can match at the very start alone, which makes it a "starts with"
    // test.
    EXPECT_EQ(first.m_strRequest.rfind("GET /chunked HTTP/1.1\r\n", 0), 0u) << first.m_strRequest;
    EXPECT_NE(first.m_strRequest.find("\r\nX-Test: 1\r\n"), std::string::npos);
    EXPECT_NE(first.m_strRequest.find("\r\nUser-Agent: TapTest/1.0\r\n"), std::string::npos);
    // The blank line that ends a head belongs to the head, not to the body.
    EXPECT_EQ(first.m_strRequest.substr(first.m_strRequest.size() - 4), "\r\n\r\n");
    EXPECT_EQ(first.m_strHead.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(first.m_strHead.substr(first.m_strHead.size() - 4), "\r\n\r\n");
    // The body with its chunk framing, as it came.
    EXPECT_GT(first.m_strBody.size(), body.size());
    // The closing chunk, a zero length and an empty line, is five bytes long.
    EXPECT_EQ(first.m_strBody.substr(first.m_strBody.size() - 5), "0\r\n\r\n");
    EXPECT_NE(first.m_strBody.find("line 2999\n"), std::string::npos);
    EXPECT_EQ(first.m_nEnds, 1);
    EXPECT_TRUE(first.m_bComplete);
    const CSeen& second = *observer.m_seen[1];
    // Sent without chunks, the body has no framing, and the tap sees exactly what the reader got.
    EXPECT_EQ(second.m_strBody, "plain body");
    EXPECT_EQ(second.m_nEnds, 1);
    EXPECT_TRUE(second.m_bComplete);
}

// With 8 MiB to come and at most 100 bytes read, Close gives the transfer up instead of finishing
// it. The tap still gets its one OnEnd, with false, by the time Close returns.
TEST(ExchangeTap, ABodyLeftUnreadEndsTheExchangeCutShort) {
    CFixtureServer server;
    server.SetReply("/big", CFixtureReply(200, std::string(8 * 1024 * 1024, 'x')));
    CRecordingObserver observer;
    CInternetSession session("TapTest/1.0", false);
    session.SetExchangeObserver(&observer);
    auto connection = session.GetHttpConnection("127.0.0.1", server.Port(), false);
    auto request = connection->OpenRequest("GET", "/big", "", INTERNET_FLAGS_DOWNLOAD);
    ASSERT_TRUE(request->SendRequest());
    char block[100];
    ASSERT_GT(request->Read(block, sizeof block), 0u);
    request->Close();
    ASSERT_EQ(observer.m_seen.size(), 1u);
    EXPECT_EQ(observer.m_seen[0]->m_nEnds, 1);
    EXPECT_FALSE(observer.m_seen[0]->m_bComplete);
    EXPECT_LT(observer.m_seen[0]->m_strBody.size(), 8u * 1024 * 1024);

    // Without an observer nothing is shown.
    session.SetExchangeObserver(nullptr);
    auto again = connection->OpenRequest("GET", "/big", "", INTERNET_FLAGS_DOWNLOAD);
    ASSERT_TRUE(again->SendRequest());
    again->Close();
    EXPECT_EQ(observer.m_seen.size(), 1u);
}

}  // namespace
