#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

// One scripted answer of the fixture server.
struct CFixtureReply {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    int m_nStatus = 200;
    // Sent as given, in this order (Content-Length and Transfer-Encoding are the server's).
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::string m_strBody;
    std::string m_strContentType = "text/html";  // empty: no Content-Type header
    bool m_bChunked = false;           // chunked transfer coding instead of a Content-Length
    bool m_bRanges = false;            // answer "Range: bytes=N-" with a 206 (If-Range honoured)
    unsigned m_nHeadDelayMs = 0;       // wait before the head goes out
    std::size_t m_nPauseAfter = npos;  // pause m_nPauseMs after this many body bytes
    unsigned m_nPauseMs = 0;
    std::size_t m_nDropAfter = npos;  // close the connection after this many body bytes
    // Let the library code the body as the request's Accept-Encoding allows (brotli before
    // gzip, text types only); otherwise every body goes out as given.
    bool m_bCompress = false;

    CFixtureReply() = default;
    CFixtureReply(int status, std::string body) : m_nStatus(status), m_strBody(std::move(body)) {}
    CFixtureReply& Header(std::string name, std::string value) {
        m_headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

// A request as the fixture server saw it.
struct CFixtureRequest {
    std::string m_strMethod;
    std::string m_strTarget;  // path and query exactly as on the request line
    std::string m_strPath;    // the target up to "?"
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::uint64_t m_nConnection = 0;  // number of the TCP connection it came on, from 1

    bool HasHeader(const std::string& name) const;  // name compared ignoring case
    std::string Header(const std::string& name) const;
    std::size_t HeaderCount(const std::string& name) const;
};

// An HTTP server on an ephemeral port of 127.0.0.1, running in its own threads from the
// constructor to the destructor (which stops it, bounded, interrupting scripted delays).
// Replies are scripted per path; unscripted paths go to the catch-all handler, else get a 404.
// Every request is recorded. Keep-alive connections are never closed by the server for
// their number of requests, and the pool serves 30 clients at once.
// Thread rules: every member may be called from any thread; m_lock guards the script and
// the records (the server's own threads read and write them too).
class CFixtureServer {
public:
    using CatchAll = std::function<CFixtureReply(const CFixtureRequest&)>;

    CFixtureServer();
    ~CFixtureServer();
    CFixtureServer(const CFixtureServer&) = delete;
    CFixtureServer& operator=(const CFixtureServer&) = delete;

    std::uint16_t Port() const { return m_nPort; }
    // "http://127.0.0.1:port" followed by path.
    std::string Url(const std::string& path) const;

    // path is matched against the request target, then against the part before "?".
    void SetReply(const std::string& path, CFixtureReply reply);
    // Successive requests for path get these in turn; the last one repeats.
    void SetReplies(const std::string& path, std::vector<CFixtureReply> replies);
    void SetCatchAll(CatchAll handler);

    std::vector<CFixtureRequest> Requests() const;
    // Requests whose target (when path has a "?") or path equals path.
    std::size_t RequestCount(const std::string& path) const;
    // Distinct TCP connections that carried requests.
    std::size_t ConnectionCount() const;
    void ClearRecords();

private:
    struct Script {
        std::vector<CFixtureReply> replies;
        std::size_t next = 0;
    };
    CFixtureReply Choose(const CFixtureRequest& request);
    // Sleeps up to ms; false when the server is stopping.
    bool Sleep(unsigned ms);

    std::atomic<std::uint64_t> m_nConnections{0};  // connections accepted so far
    std::unique_ptr<httplib::Server> m_pServer;
    std::thread m_thread;
    std::uint16_t m_nPort = 0;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bStopping = false;
    std::map<std::string, Script> m_scripts;
    CatchAll m_catchAll;
    std::vector<CFixtureRequest> m_requests;
};
