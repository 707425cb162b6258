/*
 * Checks the HTTP client against servers on the loopback address. A test scripts the replies of a
 * fixture server, or exact bytes of a raw one, opens a request through the fixture's session,
 * sends it and compares what the client reports with what the server recorded. Requests of one
 * test share a session and with it the single connection it keeps, which several tests count.
 * Network failures arrive as exceptions with a number, while a malformed address or verb makes
 * SendRequest return false. The last part checks resuming and certificates against nginx.
 */
#include "net/Internet.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/FixtureServer.h"
#include "support/NginxServer.h"
#include "support/RawServer.h"
#include "support/TempDir.h"

namespace {

// Loopback requests must not wander off to a proxy of the machine's environment.
const bool kProxiesCleared = [] {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
    // The value serves to run the lambda while globals are set up, before the first test or thread
    // starts.
    return true;
}();

const char* const kAgent = "SitegarnerTest/1.0";

// Pseudo-random bytes that depend on size and seed alone, so a test or another thread can build
// the same body again to compare. Unsigned arithmetic wraps, which is well defined.
std::string Pattern(std::size_t size, unsigned seed = 1) {
    std::string out(size, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (char& c : out) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a sequence repeat after very few
        // steps.
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// Reads to the end in blocks of block bytes; largest gets the biggest block seen.
std::string ReadAll(CHttpFile& file, std::size_t block = 4095, std::size_t* largest = nullptr) {
    std::string out;
    std::vector<char> buffer(block);
    for (;;) {
        // A read of 0 is the end of the body; a failure comes as an exception and passes through
        // to the caller.
        std::size_t n = file.Read(buffer.data(), block);
        if (n == 0)
            break;
        // The value is only ever raised, so the caller has to start it at 0.
        if (largest)
            *largest = std::max(*largest, n);
        out.append(buffer.data(), n);
    }
    return out;
}

// Reads until the end or an error; error gets its number (0 when the body simply ended).
std::string ReadUntilError(CHttpFile& file, unsigned long& error) {
    // Declared outside the try block, so the bytes that came before a failure are still returned
    // along with its number.
    std::string out;
    char buffer[4095];
    error = 0;
    try {
        for (std::size_t n; (n = file.Read(buffer, sizeof buffer)) > 0;)
            out.append(buffer, n);
    } catch (const CInternetException& e) {
        error = e.m_dwError;
    }
    return out;
}

// A 200 head sent in pieces lines header lines long, one every pauseMs, then a short body.
CRawReply DrippedHead(int lines, unsigned pauseMs) {
    // With 30 lines and 100 ms the head takes about three seconds, though no single gap is longer
    // than a tenth of a second.
    CRawReply reply("HTTP/1.1 200 OK\r\n");
    for (int i = 0; i < lines; ++i)
        reply.Then("X-Slow: " + std::to_string(i) + "\r\n", pauseMs);
    reply.Then("Content-Length: 2\r\n\r\nok", pauseMs);
    return reply;
}

// A port bound but not listening: connecting to it is refused for as long as this lives.
class CRefusingPort {
public:
    CRefusingPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in addr is left at 0, so the system picks a free one at bind and getsockname
        // tells which.
        socklen_t len = sizeof addr;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_nPort = ntohs(addr.sin_port);
    }
    // Until here the socket holds the port, so that no other program can start listening on it.
    ~CRefusingPort() { ::close(m_fd); }
    std::uint16_t Port() const { return m_nPort; }

private:
    int m_fd = -1;
    std::uint16_t m_nPort = 0;
};

// Sets or, given null, removes a variable for as long as the object lives, then puts back what was
// there.
class CScopedEnv {
public:
    CScopedEnv(std::string name, const char* value) : m_strName(std::move(name)) {
        // The old value is copied before the change, because the pointer from getenv need not
        // survive a setenv.
        if (const char* old = std::getenv(m_strName.c_str()))
            m_old = old;
        if (value)
            ::setenv(m_strName.c_str(), value, 1);
        else
            ::unsetenv(m_strName.c_str());
    }
    ~CScopedEnv() {
        if (m_old)
            ::setenv(m_strName.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_strName.c_str());
    }

private:
    std::string m_strName;
    // Empty when the variable was not set at all, which is not the same as set to an empty text:
    // the first is removed again, the second restored.
    std::optional<std::string> m_old;
};

class InternetTest : public ::testing::Test {
protected:
    // Five seconds for tests that do not care; those about time-outs set their own before they
    // send.
    InternetTest() { SetTimeouts(5000, 5000); }

    void SetTimeouts(unsigned connectMs, unsigned receiveMs) {
        CInternetTimeouts timeouts;
        timeouts.m_nConnectMs = connectMs;
        timeouts.m_nReceiveMs = receiveMs;
        m_session.SetTimeouts(timeouts);
    }

    std::unique_ptr<CHttpFile> Open(std::uint16_t port, const std::string& object,
                                    const std::string& verb = "GET",
                                    const std::string& referer = "") {
        // The connection object is replaced at each call, so a file opened earlier has to work
        // without the one it came from. The TCP connection is a different matter: it belongs to
        // the session and outlasts these objects.
        m_connection = m_session.GetHttpConnection("127.0.0.1", port, false);
        return m_connection->OpenRequest(verb, object, referer, INTERNET_FLAGS_DOWNLOAD);
    }
    std::unique_ptr<CHttpFile> Open(const std::string& object, const std::string& verb = "GET") {
        return Open(m_server.Port(), object, verb);
    }

    // Members in this order: the session goes before the servers it talks to.
    CFixtureServer m_server;
    CRawServer m_raw;
    CInternetSession m_session{kAgent, false};
    std::unique_ptr<CHttpConnection> m_connection;
};

// Eight requests with different endings must fit on one TCP connection: bodies read whole, an
// error and a redirect left unread, 30000 bytes left unread, and a rest that is still arriving at
// Close.
TEST_F(InternetTest, ConsecutiveRequestsShareOneConnection) {
    m_server.SetReply("/a", CFixtureReply(200, "alpha"));
    m_server.SetReply("/b", CFixtureReply(200, Pattern(30000)));
    m_server.SetReply("/missing", CFixtureReply(404, std::string(3000, 'n')));
    m_server.SetReply("/moved", CFixtureReply(301, "gone").Header("Location", "/a"));
    CFixtureReply slowTail(404, std::string(3000, 't'));
    slowTail.m_nPauseAfter = 1000;  // the rest is still on its way when the request is closed
    slowTail.m_nPauseMs = 50;
    m_server.SetReply("/tail", slowTail);
    struct Step {
        const char* path;
        unsigned status;
        bool readBody;
    } steps[] = {{"/a", 200, true},     {"/b", 200, true},      {"/missing", 404, false},
                 {"/a", 200, true},     {"/moved", 301, false}, {"/b", 200, false},
                 {"/tail", 404, false}, {"/a", 200, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.path);
        auto file = Open(step.path);
        ASSERT_TRUE(file->SendRequest());
        EXPECT_EQ(file->QueryStatusCode(), step.status);
        // Steps that skip the body leave it to Close to deal with.
        if (step.readBody) {
            EXPECT_FALSE(ReadAll(*file).empty());
        }
        file->Close();  // an unread small rest is drained, so the connection survives
    }
    EXPECT_EQ(m_server.RequestCount("/a"), 3u);
    EXPECT_EQ(m_server.ConnectionCount(), 1u);
}

TEST_F(InternetTest, OnlyOneConnectionIsKeptPerSession) {
    CFixtureServer other;
    m_server.SetReply("/a", CFixtureReply(200, "a"));
    other.SetReply("/b", CFixtureReply(200, "b"));
    for (auto [port, path] :
         {std::pair{m_server.Port(), "/a"}, {other.Port(), "/b"}, {m_server.Port(), "/a"}}) {
        auto file = Open(port, path);
        ASSERT_TRUE(file->SendRequest());
        // path + 1 skips the slash, so "/a" must be answered with "a" and "/b" with "b".
        EXPECT_EQ(ReadAll(*file), path + 1);
    }
    // The connection to the first server was let go when the second one's was kept.
    EXPECT_EQ(m_server.ConnectionCount(), 2u);
    // The local server goes at the end of this test, before the session of the fixture does, so
    // the session is closed first.
    m_session.Close();
}

TEST_F(InternetTest, RedirectIsReturnedNotFollowed) {
    m_server.SetReply("/old", CFixtureReply(301, "moved").Header("Location", "/new"));
    m_server.SetReply("/new", CFixtureReply(200, "new"));
    auto file = Open("/old");
    ASSERT_TRUE(file->SendRequest());
    EXPECT_EQ(file->QueryStatusCode(), 301u);
    // The line ends on both sides make this match one whole header line and not part of another.
    EXPECT_NE(file->QueryRawHeaders().find("\r\nLocation: /new\r\n"), std::string::npos);
    // The body of a redirect can be read like that of any other answer.
    EXPECT_EQ(ReadAll(*file), "moved");
    EXPECT_EQ(m_server.RequestCount("/new"), 0u);
}

// The raw server is used because these heads have to arrive byte for byte. A chunked answer that
// also names a length of 9 for two bytes must report no length at all, and 5000000000 does not fit
// in 32 bits, which hold at most 4294967295.
TEST_F(InternetTest, ResponseHeadIsReportedAsReceived) {
    struct Case {
        const char* name;
        const char* verb;
        std::string reply;
        unsigned status;
        std::string raw;  // empty: not compared
        const char* header;
        const char* value;  // nullptr: absent
        // No value means that QueryContentLength has to return false, which is different from a
        // length of 0.
        std::optional<std::uint64_t> length;
    } cases[] = {
        {"interim answers are skipped", "GET",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-A: 1\r\n\r\nok",
         200, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-A: 1\r\n\r\n", "x-a", "1", 2},
        {"bare line feeds come back as CR LF", "GET",
         "HTTP/1.1 200 OK\nContent-Length: 2\nX-A: 1\n\nok", 200,
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-A: 1\r\n\r\n", "X-A", "1", 2},
        {"names ignore case and the first wins", "GET",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nx-dup: first\r\nX-Dup: second\r\n\r\n",
         404, "", "X-DUP", "first", 0},
        {"a length beyond 32 bits", "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\n",
         200, "", "Content-Type", nullptr, 5000000000ull},
        {"a chunked body has no length", "GET",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: "
         "9\r\n\r\n2\r\nok\r\n0\r\n\r\n",
         200, "", "Transfer-Encoding", "chunked", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_raw.SetReplies({CRawReply(c.reply)});
        auto file = Open(m_raw.Port(), "/h", c.verb);
        ASSERT_TRUE(file->SendRequest());
        EXPECT_EQ(file->QueryStatusCode(), c.status);
        if (!c.raw.empty()) {
            EXPECT_EQ(file->QueryRawHeaders(), c.raw);
        }
        std::string value;
        // Asked for in another case than the one sent in some rows, such as "x-a" for "X-A".
        EXPECT_EQ(file->QueryInfo(c.header, value), c.value != nullptr);
        if (c.value) {
            EXPECT_EQ(value, c.value);
        }
        std::uint64_t length = 0;
        EXPECT_EQ(file->QueryContentLength(length), c.length.has_value());
        if (c.length) {
            EXPECT_EQ(length, *c.length);
        }
    }
}

TEST_F(InternetTest, NetworkFailuresCarryTheirNumbers) {
    // The 300 ms for receiving are longer than the 100 ms between the lines of the dripped head. A
    // wait that started afresh with each line would not run out, so this row passes only if the
    // head as a whole is limited.
    SetTimeouts(2000, 300);
    CRefusingPort refusing;
    struct Case {
        const char* name;
        std::optional<CRawReply> reply;  // none: the refusing port
        unsigned long error;
    } cases[] = {
        {"refused connection", std::nullopt, ERROR_INTERNET_CANNOT_CONNECT},
        {"accepts and never answers", CRawReply("", CRawReply::Hang), ERROR_INTERNET_TIMEOUT},
        {"stalls inside the head", CRawReply("HTTP/1.1 200 OK\r\nContent-Le", CRawReply::Hang),
         ERROR_INTERNET_TIMEOUT},
        // A byte now and then, each within the time-out, must not hold the request (and a
        // crawl that wants to stop) for as long as the server likes.
        {"drips its head", DrippedHead(30, 100), ERROR_INTERNET_TIMEOUT},
        {"closes without an answer", CRawReply("", CRawReply::Close),
         ERROR_INTERNET_CONNECTION_RESET},
        {"answers garbage", CRawReply("NOT HTTP AT ALL\r\n\r\n"),
         ERROR_HTTP_INVALID_SERVER_RESPONSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply)
            m_raw.SetReplies({*c.reply});
        auto file = Open(c.reply ? m_raw.Port() : refusing.Port(), "/x");
        try {
            file->SendRequest();
            // Reached when SendRequest returns, with true or false: these failures must be thrown.
            ADD_FAILURE() << "no exception";
        } catch (const CInternetException& e) {
            // The number tells the kinds of failure apart: silence is a time-out, a close without
            // an answer is a reset, and text that is not HTTP is an invalid response.
            EXPECT_EQ(e.m_dwError, c.error) << e.m_strText;
            EXPECT_FALSE(e.m_strText.empty());
            EXPECT_LE(e.m_strText.size(), 1024u);
        }
    }
}

// The delays are far from the limits on both sides, 100 ms against 3000 and 3000 ms against 200,
// so that a slow machine does not turn one case into the other.
TEST_F(InternetTest, HeadLaterThanTheReceiveTimeOutIsATimeOut) {
    struct Case {
        const char* name;
        unsigned delayMs;
        unsigned receiveMs;
        unsigned long error;  // 0: the answer arrives
    } cases[] = {
        {"in time", 100, 3000, 0},
        {"too late", 3000, 200, ERROR_INTERNET_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTimeouts(2000, c.receiveMs);
        CFixtureReply reply(200, "late");
        reply.m_nHeadDelayMs = c.delayMs;
        m_server.SetReply("/late", reply);
        auto file = Open("/late");
        unsigned long error = 0;
        try {
            ASSERT_TRUE(file->SendRequest());
            EXPECT_EQ(ReadAll(*file), "late");
        } catch (const CInternetException& e) {
            error = e.m_dwError;
        }
        EXPECT_EQ(error, c.error);
    }
}

// The head promises 100 bytes and three come. They are handed over first; the time-out follows on
// a later read and does not swallow them.
TEST_F(InternetTest, StallInsideTheBodyTimesOutAfterTheBytesThatCame) {
    SetTimeouts(2000, 300);
    m_raw.SetReplies(
        {CRawReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", CRawReply::Hang)});
    auto file = Open(m_raw.Port(), "/slow");
    ASSERT_TRUE(file->SendRequest());
    unsigned long error = 0;
    EXPECT_EQ(ReadUntilError(*file, error), "abc");
    EXPECT_EQ(error, ERROR_INTERNET_TIMEOUT);
}

TEST_F(InternetTest, AnInterruptEndsEveryWaitAtOnce) {
    // Long time-outs: only the interrupt can end these waits within the test's bound.
    SetTimeouts(30000, 30000);
    // Belongs to the test while the session belongs to the fixture and lives longer, so it must be
    // detached again before the test returns.
    CInternetInterrupt interrupt;
    m_session.SetInterrupt(&interrupt);
    struct Case {
        const char* name;
        CRawReply reply;
        std::string body;  // what arrives before the wait
    };
    const Case cases[] = {
        {"no answer head", CRawReply("", CRawReply::Hang), ""},
        {"half an answer head", CRawReply("HTTP/1.1 200 OK\r\nContent-", CRawReply::Hang), ""},
        {"inside the body",
         CRawReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", CRawReply::Hang), "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A triggered interrupt stays triggered, so without this the second case would end before
        // it had waited for anything.
        interrupt.Reset();
        m_raw.SetReplies({c.reply});
        auto file = Open(m_raw.Port(), "/silent");
        // The pause of 300 ms lets the request reach its wait before the interrupt comes.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            interrupt.Trigger();
        });
        auto start = std::chrono::steady_clock::now();
        unsigned long error = 0;
        std::string got;
        // A wait for the head throws out of SendRequest and is caught below, while a wait inside
        // the body is caught by ReadUntilError. Both leave their number in error.
        try {
            if (file->SendRequest())
                got = ReadUntilError(*file, error);
        } catch (const CInternetException& e) {
            error = e.m_dwError;
        }
        // Joined before the checks, so that no late trigger can fall into the next case.
        stopper.join();
        EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
        EXPECT_EQ(got, c.body);
        // Ten seconds leave room for a slow machine and are still well below the time-out of
        // thirty.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        // Until it is reset, a new request is not even sent.
        auto next = Open(m_raw.Port(), "/next");
        EXPECT_THROW(next->SendRequest(), CInternetException);
    }
    // After a reset the same session can be used as before.
    interrupt.Reset();
    m_raw.SetReplies({CRawReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
    auto after = Open(m_raw.Port(), "/after");
    ASSERT_TRUE(after->SendRequest());
    EXPECT_EQ(ReadAll(*after), "ok");
    // Without this the session would keep the address of an object that is about to go.
    m_session.SetInterrupt(nullptr);
}

TEST_F(InternetTest, TimeSpentNotReadingIsNoTimeout) {
    // A paused transfer must not count against the receive time-out: only waiting does.
    SetTimeouts(2000, 200);
    std::string body = Pattern(1 << 20);
    m_server.SetReply("/big", CFixtureReply(200, body));
    auto file = Open("/big");
    ASSERT_TRUE(file->SendRequest());
    char buffer[4095];
    // The read is an argument, so it has filled buffer before the constructor copies that many
    // bytes out of it.
    std::string got(buffer, file->Read(buffer, sizeof buffer));
    // Three times the receive time-out, spent without a read in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    got += ReadAll(*file);
    EXPECT_EQ(got, body);
}

TEST_F(InternetTest, BodiesAreReadWholeInBlocksOfAtMostTheRequestedSize) {
    // Not a multiple of the block size: at best 24 blocks of 4095 bytes and one of 1723.
    std::string body = Pattern(100003);
    struct Case {
        const char* name;
        CFixtureReply reply;
    } cases[] = {
        {"with a length", CFixtureReply(200, body)},
        {"chunked",
         [&] {
             CFixtureReply r(200, body);
             r.m_bChunked = true;
             return r;
         }()},
        {"with a pause inside",
         [&] {
             CFixtureReply r(200, body);
             r.m_nPauseAfter = 50000;
             r.m_nPauseMs = 100;
             return r;
         }()},
        {"empty", CFixtureReply(200, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.SetReply("/body", c.reply);
        auto file = Open("/body");
        ASSERT_TRUE(file->SendRequest());
        std::size_t largest = 0;
        std::string got = ReadAll(*file, 4095, &largest);
        EXPECT_EQ(got.size(), c.reply.m_strBody.size());
        // Compared inside EXPECT_TRUE so that a failure does not print 100 kB of binary data.
        EXPECT_TRUE(got == c.reply.m_strBody);
        EXPECT_LE(largest, 4095u);
        char extra[16];
        // Reading on after the end gives 0 again and is no error.
        EXPECT_EQ(file->Read(extra, sizeof extra), 0u);
        // By now the length is known even for the chunked answer, which named none in its head.
        EXPECT_EQ(file->GetLength(), c.reply.m_strBody.size());
    }
}

TEST_F(InternetTest, ReadsABodyOfTensOfMegabytesWhole) {
    // 40 times 2 to the 20th, 41943040 bytes.
    const std::size_t size = 40u << 20;
    std::string body = Pattern(size, 7);
    m_server.SetReply("/huge", CFixtureReply(200, body));
    auto file = Open("/huge");
    ASSERT_TRUE(file->SendRequest());
    std::uint64_t length = 0;
    ASSERT_TRUE(file->QueryContentLength(length));
    EXPECT_EQ(length, size);
    std::size_t offset = 0;
    bool same = true;
    char buffer[4095];
    // The bytes are compared as they come instead of being collected in a second large string. The
    // check against size stands before memcmp, so that a body longer than expected cannot make it
    // read past the end; offset moves on after the comparison.
    for (std::size_t n; (n = file->Read(buffer, sizeof buffer)) > 0; offset += n)
        same = same && offset + n <= size && std::memcmp(buffer, body.data() + offset, n) == 0;
    EXPECT_EQ(offset, size);
    EXPECT_TRUE(same);
}

TEST_F(InternetTest, QueryDataAvailableWaitsForTheFirstByte) {
    CFixtureReply reply(200, "late body");
    reply.m_bChunked = true;
    // The pause comes before the first body byte, so the head is there about 100 ms before there
    // is anything to read.
    reply.m_nPauseAfter = 0;
    reply.m_nPauseMs = 100;
    m_server.SetReply("/late", reply);
    auto file = Open("/late");
    ASSERT_TRUE(file->SendRequest());
    // Must wait for data rather than answer 0, because 0 is the answer at the end of the body, as
    // the last check shows.
    EXPECT_GE(file->QueryDataAvailable(), 1u);
    EXPECT_EQ(ReadAll(*file), "late body");
    EXPECT_EQ(file->QueryDataAvailable(), 0u);
}

// A line ends at CR LF, at LF or at a lone CR. With "a\r\nb" cut after two bytes the CR arrives 50
// ms before its LF, and the LF must not count as a further, empty line. An end at the close of the
// body starts no new line either: "x\r" gives just "x".
TEST_F(InternetTest, LinesComeWithoutTheirEnds) {
    struct Case {
        const char* name;
        std::string body;
        std::size_t pauseAfter;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF, LF and a lone CR", "a\r\nb\nc\rd", CFixtureReply::npos, {"a", "b", "c", "d"}},
        {"a lone CR at the end", "x\r", CFixtureReply::npos, {"x"}},
        {"empty lines", "x\r\n\r\n\ny", CFixtureReply::npos, {"x", "", "", "y"}},
        {"no body", "", CFixtureReply::npos, {}},
        {"CR and LF in different deliveries", "a\r\nb", 2, {"a", "b"}},
        {"a line split between deliveries", "abc\ndef", 1, {"abc", "def"}},
        {"a line over 1 MiB comes in pieces",
         std::string(1 << 20, 'a') + "bc\n",
         CFixtureReply::npos,
         {std::string(1 << 20, 'a'), "bc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFixtureReply reply(200, c.body);
        reply.m_bChunked = true;
        // The pause falls at a chosen byte, which decides where a line is torn between two
        // deliveries.
        reply.m_nPauseAfter = c.pauseAfter;
        reply.m_nPauseMs = 50;
        m_server.SetReply("/lines", reply);
        auto file = Open("/lines");
        ASSERT_TRUE(file->SendRequest());
        std::vector<std::string> lines;
        // ReadString returns false when no line is left, so an empty line in between does not stop
        // the loop.
        for (std::string line; file->ReadString(line);)
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(InternetTest, RequestHeadersAreAddedOnlyWhenNew) {
    m_server.SetReply("/h", CFixtureReply(200, "ok"));
    // This referer is given when the request is opened, so the Referer line added below comes
    // second and is dropped.
    auto file = Open(m_server.Port(), "/h", "GET", "http://referer.example/page");
    // A repeated name is dropped quietly and the result is still true; "x-one" counts as a repeat
    // of "X-One", as case does not matter.
    EXPECT_TRUE(file->AddRequestHeaders(
        "Accept: text/html\r\nX-One: 1\r\nx-one: 2\r\nReferer: http://other.example/\r\n"));
    EXPECT_TRUE(file->AddRequestHeaders("X-ONE: 3\r\nX-Two: 2\r\n"));
    // False reports that some line was refused, yet the good one in the same text is kept: X-Fine
    // is sent. The lone CR would end a line for some servers, so the line with it is dropped
    // whole, and neither X-Split nor Injected goes out.
    EXPECT_FALSE(
        file->AddRequestHeaders("No colon here\r\nX-Split: a\rInjected: yes\r\n"
                                "Bad Name: 1\r\nX-Fine: fine\r\n"));
    ASSERT_TRUE(file->SendRequest());
    ASSERT_EQ(m_server.Requests().size(), 1u);
    // Checks what arrived at the server, not what the client believes it sent.
    CFixtureRequest sent = m_server.Requests().front();
    EXPECT_EQ(sent.HeaderCount("X-One"), 1u);
    EXPECT_EQ(sent.Header("X-One"), "1");
    EXPECT_EQ(sent.Header("X-Two"), "2");
    EXPECT_EQ(sent.Header("X-Fine"), "fine");
    EXPECT_FALSE(sent.HasHeader("X-Split"));
    EXPECT_FALSE(sent.HasHeader("Injected"));
    EXPECT_EQ(sent.HeaderCount("Referer"), 1u);
    EXPECT_EQ(sent.Header("Referer"), "http://referer.example/page");
    EXPECT_EQ(sent.HeaderCount("Accept"), 1u);
    EXPECT_EQ(sent.Header("Accept"), "text/html");
    EXPECT_EQ(sent.Header("User-Agent"), kAgent);
    // Every coding the library decodes is asked for; the body still comes as the object.
    EXPECT_NE(sent.Header("Accept-Encoding").find("gzip"), std::string::npos);

    auto own = Open("/h");
    // A User-Agent of the request's own takes the place of the session's; the two are not sent
    // together.
    own->AddRequestHeaders("User-Agent: Mine/2\r\n");
    ASSERT_TRUE(own->SendRequest());
    CFixtureRequest second = m_server.Requests().back();
    EXPECT_EQ(second.HeaderCount("User-Agent"), 1u);
    EXPECT_EQ(second.Header("User-Agent"), "Mine/2");
    EXPECT_FALSE(second.HasHeader("X-One"));  // options do not stick to the next request

    // An empty value is sent as such, not taken as "remove this header".
    m_raw.SetReplies({CRawReply("HTTP/1.1 204 No Content\r\n\r\n")});
    auto empty = Open(m_raw.Port(), "/e");
    empty->AddRequestHeaders("X-Empty:\r\n");
    ASSERT_TRUE(empty->SendRequest());
    EXPECT_NE(m_raw.Requests().back().find("\r\nX-Empty:"), std::string::npos);
}

TEST_F(InternetTest, ProxyHeaderReachesOnlyAProxy) {
    m_server.SetReply("/p", CFixtureReply(200, "origin"));
    {
        auto direct = Open("/p");
        direct->SetProxyHeader("Proxy-Authorization: Basic dXNlcjpwdw==\r\n");
        ASSERT_TRUE(direct->SendRequest());
        EXPECT_EQ(ReadAll(*direct), "origin");
        EXPECT_FALSE(m_server.Requests().back().HasHeader("Proxy-Authorization"));
    }
    CFixtureServer proxy;
    // A proxy is asked for the full address, not for a path alone, so the reply must not depend on
    // a path.
    proxy.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(200, "via proxy"); });
    // Set long after the session was made, and after its first request: the proxy has to be looked
    // up later than at the session's start.
    CScopedEnv env("http_proxy", proxy.Url("").c_str());
    auto viaProxy = Open("/p");
    // Given without a line end here and with one above; both forms are taken.
    viaProxy->SetProxyHeader("Proxy-Authorization: Basic dXNlcjpwdw==");
    ASSERT_TRUE(viaProxy->SendRequest());
    EXPECT_EQ(ReadAll(*viaProxy), "via proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests().front().Header("Proxy-Authorization"), "Basic dXNlcjpwdw==");
    // Still the one direct request: the second did not reach the origin server.
    EXPECT_EQ(m_server.RequestCount("/p"), 1u);
    // The request is destroyed before the session is closed and before the proxy it talked to
    // goes.
    viaProxy.reset();
    m_session.Close();  // the proxy goes first: leave it no idle connection to wait for
}

// Bytes that could not stand in a request line are encoded, and the rest is left alone: no dot
// segments are resolved, and "%zz" passes although it is no valid escape. A "#" becomes %23, or
// what follows it would be lost as a fragment.
TEST_F(InternetTest, ObjectIsSentAsGivenWithUnsafeBytesEncoded) {
    struct Case {
        const char* name;
        std::string object;
        std::string target;
    } cases[] = {
        {"dot segments and doubled slashes stay", "/a/../b/.//c", "/a/../b/.//c"},
        {"spaces and controls", "/a b\x01?q=1 2", "/a%20b%01?q=1%202"},
        {"bytes from 0x7F, in path and query", "/\xC3\xBC\x7F?\xFF", "/%C3%BC%7F?%FF"},
        {"a hash is no fragment here", "/a#b?c#d", "/a%23b?c%23d"},
        {"escapes stay as they were", "/%41%zz?%2F", "/%41%zz?%2F"},
        {"an empty object", "", "/"},
    };
    // Scripted once for all the cases, with the connection kept open between them.
    m_raw.SetReplies({CRawReply("HTTP/1.1 204 No Content\r\n\r\n", CRawReply::KeepOpen)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = Open(m_raw.Port(), c.object);
        ASSERT_TRUE(file->SendRequest());
        std::string head = m_raw.Requests().back();
        // Everything up to the first CR LF is the request line, so the target is compared exactly
        // as sent.
        EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET " + c.target + " HTTP/1.1");
    }
}

TEST_F(InternetTest, BadAddressesAreNotSent) {
    for (const char* host : {"evil.example@127.0.0.1", "127.0.0.1/x", "a b", ""}) {
        SCOPED_TRACE(host);
        auto connection = m_session.GetHttpConnection(host, m_server.Port(), false);
        auto file = connection->OpenRequest("GET", "/", "", 0);
        EXPECT_FALSE(file->SendRequest());
    }
    auto badVerb = Open("/", "GE T");
    // A space in the verb would shift the parts of the request line.
    EXPECT_FALSE(badVerb->SendRequest());
    // The port was the right one throughout, so a request that got out would have been recorded
    // here.
    EXPECT_EQ(m_server.Requests().size(), 0u);
}

TEST_F(InternetTest, SendRequestAgainSendsTheSameRequestAnew) {
    // The replies are given out in turn: first the refusal, then the content.
    m_server.SetReplies("/pw", {CFixtureReply(401, "who?"), CFixtureReply(200, "secret")});
    auto file = Open("/pw");
    file->AddRequestHeaders("X-Try: same\r\n");
    ASSERT_TRUE(file->SendRequest());
    EXPECT_EQ(file->QueryStatusCode(), 401u);
    // Sent again without reading the body of the 401 first and without opening a new file; the
    // added header has to be kept for it.
    ASSERT_TRUE(file->SendRequest());
    EXPECT_EQ(file->QueryStatusCode(), 200u);
    EXPECT_EQ(ReadAll(*file), "secret");
    auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("X-Try"), "same");
    EXPECT_EQ(requests[1].Header("X-Try"), "same");
}

TEST_F(InternetTest, BrokenBodiesEndWithoutHangOrCrash) {
    // A receive time-out of one second turns a hang into a failure with another number instead of
    // a stuck test.
    SetTimeouts(2000, 1000);
    std::string body = Pattern(100000);
    CFixtureReply dropped(200, body);
    // The connection breaks after 30000 of 100000 body bytes. These must come out whole before the
    // error.
    dropped.m_nDropAfter = 30000;
    m_server.SetReply("/dropped", dropped);
    {
        auto file = Open("/dropped");
        ASSERT_TRUE(file->SendRequest());
        unsigned long error = 0;
        std::string got = ReadUntilError(*file, error);
        EXPECT_EQ(error, ERROR_INTERNET_CONNECTION_ABORTED);
        EXPECT_TRUE(got == body.substr(0, 30000));
    }
    // A body that stops before its promised length counts as aborted, while chunk framing that
    // cannot be read counts as a reset. "ZZ" is no hexadecimal length, so the chunk "abc" before
    // it is still delivered.
    struct Case {
        const char* name;
        std::string reply;
        std::string body;
        unsigned long error;
    } cases[] = {
        {"length that promises more",
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(50, 'x'),
         std::string(50, 'x'), ERROR_INTERNET_CONNECTION_ABORTED},
        {"broken chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nZZ\r\n",
         "abc", ERROR_INTERNET_CONNECTION_RESET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_raw.SetReplies({CRawReply(c.reply)});
        auto file = Open(m_raw.Port(), "/broken");
        ASSERT_TRUE(file->SendRequest());
        unsigned long error = 0;
        EXPECT_EQ(ReadUntilError(*file, error), c.body);
        EXPECT_EQ(error, c.error);
    }
}

// Eleven bytes follow the ten that were promised. Taken for the start of the next answer they
// would spoil its head, so the second request has to get a clean one.
TEST_F(InternetTest, LengthThatPromisesLessEndsThereAndTheNextAnswerIsIntact) {
    m_raw.SetReplies(
        {CRawReply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789EXTRA-BYTES",
                   CRawReply::KeepOpen),
         CRawReply("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntwo", CRawReply::KeepOpen)});
    auto first = Open(m_raw.Port(), "/1");
    ASSERT_TRUE(first->SendRequest());
    EXPECT_EQ(ReadAll(*first), "0123456789");
    first->Close();
    auto second = Open(m_raw.Port(), "/2");
    ASSERT_TRUE(second->SendRequest());
    EXPECT_EQ(second->QueryStatusCode(), 200u);
    EXPECT_EQ(ReadAll(*second), "two");
}

// After Seek(40000) the rest is asked for with "bytes=40000-" and a validator, so that bytes of
// two versions cannot be joined. A weak tag does not promise equal bytes, so the date stands in
// for it. With neither, a second request could not be tied to the first, and the first answer is
// read on instead, dropping what lies before the offset.
TEST_F(InternetTest, SeekAsksForTheRestOfTheSameVersion) {
    std::string body = Pattern(100000, 3);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
        const char* ifRange;  // nullptr: the rest comes from the first answer, no new request
    } cases[] = {
        {"strong entity tag",
         {{"ETag", "\"v1\""}, {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}},
         "\"v1\""},
        {"weak tag: the date",
         {{"ETag", "W/\"v1\""}, {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}},
         "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"no validator", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so that index 1 below is the second request of this case.
        m_server.ClearRecords();
        CFixtureReply reply(200, body);
        reply.m_bRanges = true;
        reply.m_headers = c.headers;
        m_server.SetReply("/obj", reply);
        auto file = Open("/obj");
        // A condition of the first request must not be repeated with the range: it could bring a
        // "not modified" answer without a body.
        file->AddRequestHeaders("If-Modified-Since: Sat, 05 Nov 1994 08:49:37 GMT\r\n");
        ASSERT_TRUE(file->SendRequest());
        file->Seek(40000);
        EXPECT_TRUE(ReadAll(*file) == body.substr(40000));
        // The length is that of the whole object, 100000, not of the 60000 bytes read after the
        // seek.
        EXPECT_EQ(file->GetLength(), body.size());
        auto requests = m_server.Requests();
        ASSERT_EQ(requests.size(), c.ifRange ? 2u : 1u);
        if (c.ifRange) {
            EXPECT_EQ(requests[1].Header("Range"), "bytes=40000-");
            EXPECT_EQ(requests[1].Header("If-Range"), c.ifRange);
            EXPECT_FALSE(requests[1].HasHeader("If-Modified-Since"));
        }
    }
}

// A request that asks for a range itself: a 206 names its part and its body starts there; a
// server without ranges sends the whole. Either way Seek moves forward within that one answer.
TEST_F(InternetTest, ARequestForARangeIsContinuedWithinItsAnswer) {
    std::string body = Pattern(100000, 4);
    for (bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "a server with ranges" : "one without");
        m_server.ClearRecords();
        CFixtureReply reply(200, body);
        reply.m_bRanges = ranges;
        reply.Header("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
        m_server.SetReply("/obj", reply);
        auto file = Open("/obj");
        // Starts one byte before the later seek. A server with ranges then leaves a single byte to
        // skip, and one without leaves 40000.
        file->AddRequestHeaders(
            "Range: bytes=39999-\r\nIf-Range: Sun, 06 Nov 1994 08:49:37 GMT\r\n");
        ASSERT_TRUE(file->SendRequest());
        std::uint64_t first = 0, last = 0, total = 0;
        // False when the whole object was sent, as that answer names no range.
        EXPECT_EQ(file->QueryContentRange(first, last, total), ranges);
        if (ranges) {
            EXPECT_EQ(first, 39999u);
            EXPECT_EQ(last, 99999u);
            EXPECT_EQ(total, 100000u);
        }
        file->Seek(40000);
        EXPECT_TRUE(ReadAll(*file) == body.substr(40000));
        // With a range the answer carries 60001 bytes, yet the length still counts from the start
        // of the object.
        EXPECT_EQ(file->GetLength(), body.size());
        EXPECT_EQ(m_server.Requests().size(), 1u) << "no second request";
    }
}

// The body has 10 bytes and no validator, so moving to 20 means reading forward. The seek itself
// returns, and the failure shows at the next read instead of passing for an ordinary end.
TEST_F(InternetTest, SeekBeyondTheEndOfABodyWithoutVersionIsAnError) {
    m_server.SetReply("/short", CFixtureReply(200, "0123456789"));
    auto file = Open("/short");
    ASSERT_TRUE(file->SendRequest());
    ASSERT_GE(file->QueryDataAvailable(), 1u);
    file->Seek(20);
    char buffer[16];
    EXPECT_THROW(file->Read(buffer, sizeof buffer), CInternetException);
}

// Following offset 4 in a 10-byte object, the one fitting part is "bytes 4-9/10". Parts that start
// or stop elsewhere, name no range or belong to another tag are refused, and so is a 416.
TEST_F(InternetTest, SeekRefusesAnAnswerThatDoesNotContinueTheObject) {
    const std::string head200 =
        "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 10\r\n\r\n0123456789";
    struct Case {
        const char* name;
        std::string second;
    } cases[] = {
        {"a part from elsewhere",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/10\r\nContent-Length: "
         "10\r\n\r\n0123456789"},
        {"a part that stops short",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-6/10\r\nContent-Length: "
         "3\r\n\r\n456"},
        {"a part without its range",
         "HTTP/1.1 206 Partial Content\r\nContent-Length: 6\r\n\r\n456789"},
        {"another version in full",
         "HTTP/1.1 200 OK\r\nETag: \"v2\"\r\nContent-Length: 10\r\n\r\nabcdefghij"},
        {"range not satisfiable",
         "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_raw.SetReplies(
            {CRawReply(head200, CRawReply::KeepOpen), CRawReply(c.second, CRawReply::KeepOpen)});
        auto file = Open(m_raw.Port(), "/obj");
        ASSERT_TRUE(file->SendRequest());
        // Thrown by Seek itself, before the caller can read a byte of the wrong content.
        EXPECT_THROW(file->Seek(4), CInternetException);
    }
}

// The session has one connection to give. The second request takes it from the first, of which at
// most 100 bytes of 1 MiB were read, and the first must then fail loudly instead of looking like a
// short body.
TEST_F(InternetTest, AnotherRequestOfTheSessionEndsAnUnfinishedOne) {
    m_server.SetReply("/long", CFixtureReply(200, Pattern(1 << 20)));
    m_server.SetReply("/short", CFixtureReply(200, "short"));
    auto first = Open("/long");
    ASSERT_TRUE(first->SendRequest());
    char buffer[100];
    ASSERT_GT(first->Read(buffer, sizeof buffer), 0u);
    auto second = Open("/short");
    ASSERT_TRUE(second->SendRequest());
    EXPECT_EQ(ReadAll(*second), "short");
    EXPECT_THROW(ReadAll(*first), CInternetException);
}

TEST_F(InternetTest, RequestsOutliveTheirSessionHarmlessly) {
    m_server.SetReply("/a", CFixtureReply(200, Pattern(1 << 20)));
    std::unique_ptr<CHttpFile> file;
    {
        CInternetSession session(kAgent, false);
        auto connection = session.GetHttpConnection("127.0.0.1", m_server.Port(), false);
        file = connection->OpenRequest("GET", "/a", "", 0);
        ASSERT_TRUE(file->SendRequest());
    }
    // The session is gone with the block above. Reading from its file throws, sending again
    // returns false, and Close has to remain possible.
    EXPECT_THROW(ReadAll(*file), CInternetException);
    EXPECT_FALSE(file->SendRequest());
    file->Close();
}

TEST_F(InternetTest, OfflineSessionFetchesNothing) {
    // The second argument makes the session an offline one. The server is running and reachable,
    // so nothing else prevents the request.
    CInternetSession offline(kAgent, true);
    auto connection = offline.GetHttpConnection("127.0.0.1", m_server.Port(), false);
    auto file = connection->OpenRequest("GET", "/", "", 0);
    try {
        file->SendRequest();
        ADD_FAILURE() << "no exception";
    } catch (const CInternetException& e) {
        // Offline is reported by an exception with its own number, not by a false return as with a
        // bad address.
        EXPECT_EQ(e.m_dwError, ERROR_INTERNET_DISCONNECTED);
    }
    EXPECT_EQ(m_server.Requests().size(), 0u);
}

TEST_F(InternetTest, LastModifiedIsReadAsAFileTime) {
    FileTime expected = 0;
    ASSERT_TRUE(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT", expected));
    // The date is 784111777 seconds after the start of 1970, which ties the parser to a value
    // worked out independently of it.
    EXPECT_EQ(expected, FileTimeFromUnix(784111777));
    m_server.SetReply(
        "/dated", CFixtureReply(200, "x").Header("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"));
    m_server.SetReply("/undated", CFixtureReply(200, "x").Header("Last-Modified", "yesterday"));
    auto dated = Open("/dated");
    ASSERT_TRUE(dated->SendRequest());
    FileTime ft = 0;
    ASSERT_TRUE(dated->QueryLastModified(ft));
    EXPECT_EQ(ft, expected);
    auto undated = Open("/undated");
    ASSERT_TRUE(undated->SendRequest());
    // The header is present but no date, so the answer is false, not a made-up time.
    EXPECT_FALSE(undated->QueryLastModified(ft));
}

// The fixture server itself: what other tests take for granted.
TEST_F(InternetTest, FixtureServerAnswersAsScripted) {
    // The list is used in order and its last reply repeats: the third and the fourth request both
    // get "free".
    m_server.SetReplies("/busy", {CFixtureReply(503, "busy"), CFixtureReply(503, "busy"),
                                  CFixtureReply(200, "free")});
    CFixtureReply untyped(200, "raw");
    // An empty type makes the server leave the Content-Type header out, which the loop checks for
    // this one path.
    untyped.m_strContentType.clear();
    m_server.SetReply("/untyped", untyped);
    // Scripted with its query, so "/q?x=2" does not match and falls through to the catch-all.
    m_server.SetReply("/q?x=1", CFixtureReply(200, "query"));
    m_server.SetCatchAll(
        [](const CFixtureRequest& r) { return CFixtureReply(200, "made " + r.m_strTarget); });
    struct Case {
        const char* object;
        unsigned status;
        const char* body;
    } cases[] = {
        {"/busy", 503, "busy"},         {"/busy", 503, "busy"},   {"/busy", 200, "free"},
        {"/busy", 200, "free"},         {"/untyped", 200, "raw"}, {"/q?x=1", 200, "query"},
        {"/q?x=2", 200, "made /q?x=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        auto file = Open(c.object);
        ASSERT_TRUE(file->SendRequest());
        EXPECT_EQ(file->QueryStatusCode(), c.status);
        EXPECT_EQ(ReadAll(*file), c.body);
        std::string type;
        EXPECT_EQ(file->QueryInfo("Content-Type", type), std::string(c.object) != "/untyped")
            << type;
    }
    EXPECT_EQ(m_server.RequestCount("/busy"), 4u);
    // Without a query the count covers both requests to the path; with one it covers that target
    // alone.
    EXPECT_EQ(m_server.RequestCount("/q"), 2u);
    EXPECT_EQ(m_server.RequestCount("/q?x=1"), 1u);
    EXPECT_EQ(m_server.ConnectionCount(), 1u);
}

TEST(InternetSessions, SessionsInSeveralThreadsWorkSideBySide) {
    CFixtureServer server;
    const int threads = 4, requests = 20;
    // Each thread gets its own path and seed, so an answer that strayed into another thread would
    // not match.
    for (int t = 0; t < threads; ++t)
        server.SetReply("/t" + std::to_string(t), CFixtureReply(200, Pattern(20000, t + 1)));
    std::atomic<int> good{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // A session is made and used within one thread; the server is what they share.
            CInternetSession session(kAgent, false);
            auto connection = session.GetHttpConnection("127.0.0.1", server.Port(), false);
            std::string path = "/t" + std::to_string(t), expected = Pattern(20000, t + 1);
            for (int i = 0; i < requests; ++i) {
                // An exception leaving a thread would end the whole program. Caught here, it shows
                // as a missing success in the final count.
                try {
                    auto file = connection->OpenRequest("GET", path, "", 0);
                    if (file->SendRequest() && ReadAll(*file) == expected)
                        ++good;
                } catch (const CInternetException&) {
                }
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    // 4 threads times 20 requests, so 80 good answers.
    EXPECT_EQ(good.load(), threads * requests);
    // One connection per session, kept for all of its 20 requests.
    EXPECT_EQ(server.ConnectionCount(), static_cast<std::size_t>(threads));
}

// ---- against a real server ----

class InternetNginxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The set-up installs nginx; a machine without it must fail, not pass quietly.
        ASSERT_TRUE(CNginxServer::Available()) << "nginx is not installed";
        m_body = Pattern(100000, 5);
        WriteFileBytes(m_dir / "www/file.bin", m_body);
    }

    std::unique_ptr<CHttpFile> Open(CNginxServer& nginx, const std::string& object) {
        // Whether the connection is encrypted follows from how the server was configured.
        m_connection = m_session.GetHttpConnection("127.0.0.1", nginx.Port(), nginx.IsSecure());
        return m_connection->OpenRequest("GET", object, "", INTERNET_FLAGS_DOWNLOAD);
    }

    CTempDir m_dir;
    std::string m_body;
    CInternetSession m_session{kAgent, false};
    std::unique_ptr<CHttpConnection> m_connection;
};

// The caller gets the same 60000 bytes either way. With "max_ranges 0;" nginx answers the range
// request with 200 and the full file, and the client has to drop the first 40000 bytes itself.
TEST_F(InternetNginxTest, SeekResumesFromAnOffset) {
    struct Case {
        const char* name;
        const char* location;
        const char* secondStatus;  // of the request for the rest, in the access log
    } cases[] = {
        {"ranges honoured", "", "206"},
        {"ranges ignored", "max_ranges 0;", "200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNginxOptions options;
        options.m_strLocation = c.location;
        CNginxServer nginx(m_dir / "www", options);
        ASSERT_TRUE(nginx.IsRunning()) << nginx.ErrorText();
        auto file = Open(nginx, "/file.bin");
        ASSERT_TRUE(file->SendRequest());
        ASSERT_EQ(file->QueryStatusCode(), 200u);
        file->Seek(40000);
        std::string rest = ReadAll(*file);
        EXPECT_EQ(rest.size(), 60000u);
        EXPECT_TRUE(rest == m_body.substr(40000));
        file->Close();
        // nginx writes a quote in its log as \x22.
        const std::string line = std::string("GET /file.bin ") + c.secondStatus +
                                 " range=[bytes=40000-] if_range=[\\x22";
        std::string log = nginx.AccessLogWith(line);
        // The quote right after the bracket shows that the condition was a strong entity tag: a
        // weak one would begin with W/ and a date with a letter.
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
}

TEST_F(InternetNginxTest, SeekRefusesAnObjectChangedMeanwhile) {
    CNginxServer nginx(m_dir / "www");
    ASSERT_TRUE(nginx.IsRunning()) << nginx.ErrorText();
    auto file = Open(nginx, "/file.bin");
    ASSERT_TRUE(file->SendRequest());
    // One byte longer than before and of other content. nginx makes its entity tag from the time
    // and the size of the file, so both are changed.
    WriteFileBytes(m_dir / "www/file.bin", Pattern(100001, 6));
    // The time counts in whole seconds there, and a rewrite this soon might keep it, so it is
    // moved an hour ahead.
    std::filesystem::last_write_time(
        m_dir / "www/file.bin",
        std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    EXPECT_THROW(file->Seek(40000), CInternetException);
}

TEST_F(InternetNginxTest, CertificatesAreVerified) {
    ASSERT_EQ(std::system("command -v openssl >/dev/null 2>&1"), 0) << "no openssl";
    std::string cert = m_dir / "cert.pem", key = m_dir / "key.pem";
    // The certificate is made out to the very address asked for, so its name fits and the unknown
    // issuer is left as the reason to refuse it.
    std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout '" + key +
        "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    CNginxOptions options;
    options.m_strCertificate = cert;
    options.m_strKey = key;
    CNginxServer nginx(m_dir / "www", options);
    ASSERT_TRUE(nginx.IsRunning()) << nginx.ErrorText();
    auto file = Open(nginx, "/file.bin");
    try {
        file->SendRequest();
        ADD_FAILURE() << "a self-signed certificate was accepted";
    } catch (const CInternetException& e) {
        // An untrusted issuer has its own number, apart from a failure to connect.
        EXPECT_EQ(e.m_dwError, ERROR_INTERNET_INVALID_CA) << e.m_strText;
        EXPECT_FALSE(e.m_strText.empty());
    }
}

}  // namespace
