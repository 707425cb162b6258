/*
 * Runs a local HTTP server whose answers are scripted by the test, including ranges, delays,
 * pauses and broken transfers. A request is copied on a pool thread, recorded and matched by
 * Choose, cut by ApplyRange if it asks for a range, and then written at once or step by step. The
 * scripts, the record and the stop flag are shared between the test and the pool threads under
 * m_lock. The destructor wakes sleeping answers before it stops the loop and joins its thread.
 */
#include "support/FixtureServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>

#include <httplib.h>

#include "common/StrUtil.h"

namespace {

// The upper limit of one write, so a large body goes out in several steps and a stop or drop can
// take effect between them.
constexpr std::size_t kWriteSlice = 64 * 1024;
// Marks an answer that must go out without a type. It is set in one handler and removed in the
// other, so clients do not see it.
constexpr const char* kUntyped = "X-Fixture-Untyped";

// The number of the connection the current pool thread serves. Client ports cannot tell
// connections apart: on loopback a new connection often gets the port of one just closed.
thread_local std::uint64_t t_nConnection = 0;

// The library hands each accepted connection to the pool as one task: numbering the tasks
// numbers the connections.
class CCountingPool : public httplib::TaskQueue {
public:
    // The counter belongs to the caller and must outlive the pool.
    CCountingPool(std::size_t threads, std::atomic<std::uint64_t>& counter)
        : m_pool(threads), m_counter(counter) {}
    // The number is drawn when the connection is queued, so numbers follow the order of acceptance
    // and not the order in which threads get free. It starts at 1, which leaves 0 for a thread
    // that has served nothing. The thread keeps it for all requests of that connection.
    void enqueue(std::function<void()> fn) override {
        std::uint64_t id = ++m_counter;
        m_pool.enqueue([fn = std::move(fn), id] {
            t_nConnection = id;
            fn();
        });
    }
    void shutdown() override { m_pool.shutdown(); }

private:
    httplib::ThreadPool m_pool;
    std::atomic<std::uint64_t>& m_counter;
};

// "/a?b=1" gives "/a". Without a question mark find returns npos, and substr then takes the whole
// text.
std::string TargetPath(const std::string& target) {
    return target.substr(0, target.find('?'));
}

// Accepts digits alone, with no sign or space. At most 18 of them are allowed, so the value stays
// below 10 to the power of 18 and cannot overflow 64 bits. On failure the output is left as it
// was.
bool ParseSize(const std::string& text, std::size_t& value) {
    if (text.empty() || text.size() > 18)
        return false;
    std::size_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    value = v;
    return true;
}

std::string ReplyHeader(const CFixtureReply& reply, const std::string& name) {
    for (const auto& [n, v] : reply.m_headers)
        if (EqualsNoCase(n, name))
            return v;
    return {};
}

// Turns a full reply into the 206 (or 416) a range-capable server gives for "bytes=N-" or
// "bytes=N-M", unless If-Range names another version.
void ApplyRange(const CFixtureRequest& request, CFixtureReply& reply) {
    std::string range = request.Header("Range");
    // A reply that is no plain 200, or whose script turned ranges off, stays whole, like one to a
    // request without a byte range.
    if (!reply.m_bRanges || reply.m_nStatus != 200 || range.rfind("bytes=", 0) != 0)
        return;
    if (request.HasHeader("If-Range")) {
        std::string condition = request.Header("If-Range");
        // The condition is compared as text with either validator. If neither matches, the
        // client's part belongs to another version and it gets the full body with 200.
        if (condition != ReplyHeader(reply, "ETag") &&
            condition != ReplyHeader(reply, "Last-Modified"))
            return;
    }
    std::string rangeText = range.substr(6);
    std::size_t dash = rangeText.find('-');
    std::size_t first = 0, last = 0;
    std::size_t size = reply.m_strBody.size();
    // A suffix range such as "bytes=-5" has no first number and is ignored, so the full reply goes
    // out. A list of ranges fails in the same way when its end is parsed.
    if (dash == std::string::npos || !ParseSize(rangeText.substr(0, dash), first))
        return;
    std::string end = rangeText.substr(dash + 1);
    if (end.empty())
        last = size ? size - 1 : 0;
    else if (!ParseSize(end, last))
        return;
    // An empty body always lands here, because a first byte of 0 is already not below its size.
    if (first >= size || last < first) {
        reply.m_nStatus = 416;
        reply.m_headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        reply.m_strBody.clear();
        return;
    }
    // The size is at least 1 at this point, so the subtraction cannot wrap. With 10 bytes,
    // "bytes=4-99" is cut to last = 9 and gives "bytes 4-9/10" and 6 bytes.
    last = std::min(last, size - 1);
    reply.m_nStatus = 206;
    reply.m_headers.emplace_back(
        "Content-Range",
        "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
    reply.m_strBody = reply.m_strBody.substr(first, last - first + 1);
}

}  // namespace

bool CFixtureRequest::HasHeader(const std::string& name) const {
    return HeaderCount(name) > 0;
}

std::string CFixtureRequest::Header(const std::string& name) const {
    for (const auto& [n, v] : m_headers)
        if (EqualsNoCase(n, name))
            return v;
    return {};
}

// Counts repeated headers too, so a test can tell a header sent twice from one sent once. Names
// are compared without regard to case.
std::size_t CFixtureRequest::HeaderCount(const std::string& name) const {
    return static_cast<std::size_t>(
        std::count_if(m_headers.begin(), m_headers.end(),
                      [&](const auto& h) { return EqualsNoCase(h.first, name); }));
}

CFixtureServer::CFixtureServer() : m_pServer(std::make_unique<httplib::Server>()) {
    httplib::Server& server = *m_pServer;
    // Each idle keep-alive connection holds a pool thread: room for 30 clients and a few more.
    server.new_task_queue = [this] { return new CCountingPool(40, m_nConnections); };
    // Head and body go out in separate writes: without this each answer waits for a delayed ACK.
    server.set_tcp_nodelay(true);
    // The count is so high that in practice a connection ends by the idle time of 3 seconds or by
    // the client.
    server.set_keep_alive_max_count(1000000);
    server.set_keep_alive_timeout(3);
    server.set_read_timeout(10);
    server.set_write_timeout(10);
    // Runs for each request on a pool thread, so several can be in here at once. It returns
    // Handled, which keeps the library from looking for a route of its own.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // The script decides about ranges, not the library, which would cut any body.
        const_cast<httplib::Request&>(req).ranges.clear();
        CFixtureRequest request;
        request.m_strMethod = req.method;
        request.m_strTarget = req.target;
        request.m_strPath = TargetPath(req.target);
        for (const auto& [name, value] : req.headers)
            request.m_headers.emplace_back(name, value);
        request.m_nConnection = t_nConnection;
        CFixtureReply reply = Choose(request);
        ApplyRange(request, reply);
        // The library decides about coding from the request when it writes the answer.
        if (!reply.m_bCompress)
            const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        // Sleep returns false when the server is stopping. Dropping at offset 0 then ends the
        // answer without a body instead of holding up the shutdown.
        if (reply.m_nHeadDelayMs && !Sleep(reply.m_nHeadDelayMs))
            reply.m_nDropAfter = 0;

        res.status = reply.m_nStatus;
        for (const auto& [name, value] : reply.m_headers)
            res.headers.emplace(name, value);
        // Shared, because the content provider is called after this handler has returned.
        auto body = std::make_shared<std::string>(std::move(reply.m_strBody));
        bool plain = !reply.m_bChunked && reply.m_nPauseAfter == CFixtureReply::npos &&
                     reply.m_nDropAfter == CFixtureReply::npos;
        if (plain) {
            res.set_content(*body, reply.m_strContentType);
        } else {
            std::size_t pauseAt = reply.m_nPauseAfter, dropAt = reply.m_nDropAfter;
            unsigned pauseMs = reply.m_nPauseMs;
            // Shared as well: the lambda is copied into the library's function object, and all
            // copies must agree that the pause has taken place.
            auto paused = std::make_shared<bool>(false);
            // Writes up to the next scripted event; the library calls again from the new offset.
            auto step = [this, body, pauseAt, dropAt, pauseMs, paused](std::size_t offset,
                                                                       httplib::DataSink& sink) {
                // Returning false makes the library give up the answer and close the connection,
                // which the client sees as a broken transfer.
                if (offset >= dropAt)
                    return false;
                if (offset >= pauseAt && !*paused) {
                    *paused = true;
                    if (!Sleep(pauseMs))
                        return false;
                }
                // With a body of 100 bytes, a pause at 40 and a drop at 70, the first call writes
                // bytes 0 to 39, the second sleeps and writes 40 to 69, and the third finds the
                // offset at the drop and fails.
                std::size_t next = std::min(body->size(), offset + kWriteSlice);
                if (dropAt > offset)
                    next = std::min(next, dropAt);
                if (!*paused && pauseAt > offset)
                    next = std::min(next, pauseAt);
                if (next > offset && !sink.write(body->data() + offset, next - offset))
                    return false;
                // The end is signalled only if no drop is due. A drop exactly at the body's size
                // sends all bytes but leaves a chunked answer without its end. The function is
                // tested first because calling an empty one would throw.
                if (next >= body->size() && dropAt > body->size() && sink.done)
                    sink.done();
                return true;
            };
            if (reply.m_bChunked)
                res.set_chunked_content_provider(reply.m_strContentType, step);
            else
                res.set_content_provider(
                    body->size(), reply.m_strContentType,
                    [step](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        return step(offset, sink);
                    });
        }
        if (reply.m_strContentType.empty())
            res.set_header(kUntyped, "1");
        return httplib::Server::HandlerResponse::Handled;
    });
    // The library gives every body a type just before this runs; some tests need none.
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.has_header(kUntyped))
            return;
        res.headers.erase(kUntyped);
        res.headers.erase("Content-Type");
    });

    // The system picks a free port, so test processes running side by side do not collide.
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("fixture server: no port");
    m_nPort = static_cast<std::uint16_t>(port);
    m_thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() is only safe once the loop runs.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CFixtureServer::~CFixtureServer() {
    {
        // The flag is set under the lock, so a thread in Sleep cannot miss the wake-up between
        // testing the flag and starting to wait.
        std::lock_guard lock(m_lock);
        m_bStopping = true;
    }
    m_wake.notify_all();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_pServer->is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_pServer->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string CFixtureServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_nPort) + path;
}

void CFixtureServer::SetReply(const std::string& path, CFixtureReply reply) {
    SetReplies(path, {std::move(reply)});
}

void CFixtureServer::SetReplies(const std::string& path, std::vector<CFixtureReply> replies) {
    std::lock_guard lock(m_lock);
    // Replaces an earlier script for the path and starts again at its first reply.
    m_scripts[path] = Script{std::move(replies), 0};
}

void CFixtureServer::SetCatchAll(CatchAll handler) {
    std::lock_guard lock(m_lock);
    m_catchAll = std::move(handler);
}

// Looks for the exact target with its query first, then for the path alone, then asks the
// catch-all, and ends with a 404. The request is recorded before the choice, so unanswered
// addresses count as well.
CFixtureReply CFixtureServer::Choose(const CFixtureRequest& request) {
    CatchAll catchAll;
    {
        std::lock_guard lock(m_lock);
        m_requests.push_back(request);
        auto it = m_scripts.find(request.m_strTarget);
        if (it == m_scripts.end())
            it = m_scripts.find(request.m_strPath);
        if (it != m_scripts.end() && !it->second.replies.empty()) {
            Script& script = it->second;
            // The last reply repeats: a script of A and B gives A, B, B and so on. Entries with no
            // replies were passed over above, so the size less one cannot wrap.
            CFixtureReply reply = script.replies[std::min(script.next, script.replies.size() - 1)];
            ++script.next;
            return reply;
        }
        catchAll = m_catchAll;
    }
    // Outside the lock: a generated site may take its time.
    if (catchAll)
        return catchAll(request);
    return CFixtureReply(404, "<html><body>Not found</body></html>");
}

bool CFixtureServer::Sleep(unsigned ms) {
    std::unique_lock lock(m_lock);
    // The wait releases the lock, so other requests go on while this one sleeps.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStopping; });
    return !m_bStopping;
}

// Gives a copy, so a test can go through it while further requests arrive.
std::vector<CFixtureRequest> CFixtureServer::Requests() const {
    std::lock_guard lock(m_lock);
    return m_requests;
}

std::size_t CFixtureServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(m_lock);
    // A path with a question mark is compared with the full target; without one it counts all
    // requests to that path, whatever their query.
    bool withQuery = path.find('?') != std::string::npos;
    return static_cast<std::size_t>(
        std::count_if(m_requests.begin(), m_requests.end(), [&](const CFixtureRequest& r) {
            return (withQuery ? r.m_strTarget : r.m_strPath) == path;
        }));
}

std::size_t CFixtureServer::ConnectionCount() const {
    std::lock_guard lock(m_lock);
    // Counts the connections that carried a recorded request, so one opened and closed unused does
    // not show.
    std::set<std::uint64_t> connections;
    for (const CFixtureRequest& r : m_requests)
        connections.insert(r.m_nConnection);
    return connections.size();
}

void CFixtureServer::ClearRecords() {
    std::lock_guard lock(m_lock);
    // The scripts keep their place; only the record is emptied, and with it the connection count.
    m_requests.clear();
}
