/*
 * Serves scripted raw replies on a loopback port, so a test controls the exact bytes, pauses and
 * way of ending of a connection. One thread accepts, and a further thread per connection runs
 * Serve, which reads a request head, records it and plays the next reply. The reply position is
 * shared by the connections, so replies go out in the order in which heads arrive. m_lock guards
 * the replies, the records and the descriptor list, while m_bStop ends the loops, which look at it
 * between short polls.
 */
#include "support/RawServer.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Upper bound in milliseconds on one poll, and so on how long an idle loop takes to notice
// m_bStop.
constexpr int kPollMs = 20;
constexpr std::size_t kMaxHead = 1 << 20;
}  // namespace

CRawServer::CRawServer(std::vector<CRawReply> replies) : CRawServer(std::move(replies), 0) {}

CRawServer::CRawServer(std::vector<CRawReply> replies, std::uint16_t port)
    : m_replies(std::move(replies)) {
    m_nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_nListen < 0)
        throw std::runtime_error("raw server: no socket");
    int on = 1;
    ::setsockopt(m_nListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With port 0 the system picks a free port, which getsockname then writes back into addr for
    // m_nPort.
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    if (::bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_nListen, 64) != 0 ||
        ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(m_nListen);
        // The destructor does not run when construction fails, hence the close by hand just
        // before.
        throw std::runtime_error("raw server: cannot listen");
    }
    m_nPort = ntohs(addr.sin_port);
    // Started last, since the thread uses the listening socket at once.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

CRawServer::~CRawServer() {
    m_bStop = true;
    m_wake.notify_all();
    // The accept thread goes first: once it is joined, no client can be added behind the shutdown
    // below.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> clients;
    {
        std::lock_guard lock(m_lock);
        // Wakes every blocked send or poll of the client threads.
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
        clients.swap(m_clients);
    }
    // Joined without m_lock, because Serve takes that lock on its way out and would otherwise
    // deadlock with this loop.
    for (std::thread& t : clients)
        t.join();
    ::close(m_nListen);
}

std::string CRawServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_nPort) + path;
}

// Restarts at the first new reply; the recorded requests and the connection count carry on.
void CRawServer::SetReplies(std::vector<CRawReply> replies) {
    std::lock_guard lock(m_lock);
    m_replies = std::move(replies);
    m_nNext = 0;
}

std::vector<std::string> CRawServer::Requests() const {
    std::lock_guard lock(m_lock);
    return m_requests;
}

std::size_t CRawServer::ConnectionCount() const {
    std::lock_guard lock(m_lock);
    return m_nConnections;
}

void CRawServer::AcceptLoop() {
    while (!m_bStop) {
        pollfd p{m_nListen, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        int fd = ::accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Held until the descriptor and its thread are both listed, so Serve cannot remove the
        // descriptor before it was added.
        std::lock_guard lock(m_lock);
        ++m_nConnections;
        m_openFds.push_back(fd);
        m_clients.emplace_back([this, fd] { Serve(fd); });
    }
}

// Takes one head, blank line included, out of pending. Bytes received past it stay there for the
// next call, so requests sent back to back are not lost. False means stop, error, end of stream,
// or more than kMaxHead bytes without a blank line.
bool CRawServer::ReadHead(int fd, std::string& pending, std::string& head) {
    for (;;) {
        std::size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            head = pending.substr(0, end + 4);
            pending.erase(0, end + 4);
            return true;
        }
        if (m_bStop || pending.size() > kMaxHead)
            return false;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, kPollMs);
        if (r < 0)
            return false;
        if (r == 0)
            continue;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        pending.append(buf, static_cast<std::size_t>(n));
    }
}

bool CRawServer::SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (m_bStop)
            return false;
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, kPollMs);
        if (r < 0)
            return false;
        if (r == 0)
            continue;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return, where SIGPIPE would by
        // default end the test process. A partial send just advances done.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool CRawServer::Pause(unsigned ms) {
    std::unique_lock lock(m_lock);
    // The wait releases m_lock, so other connections go on during a pause, and the destructor's
    // notify can cut it short.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStop.load(); });
    return !m_bStop;
}

// Reads and discards until the peer closes, an error occurs or the server stops. The result is
// false in each case, so it carries no information.
bool CRawServer::WaitForClose(int fd) {
    while (!m_bStop) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, kPollMs);
        if (r < 0)
            return false;
        if (r == 0)
            continue;
        char buf[4096];
        if (::recv(fd, buf, sizeof buf, 0) <= 0)
            return false;
    }
    return false;
}

void CRawServer::Serve(int fd) {
    std::string pending, head;
    while (ReadHead(fd, pending, head)) {
        CRawReply reply;
        {
            std::lock_guard lock(m_lock);
            m_requests.push_back(head);
            // The last reply repeats: with two replies, m_nNext 0, 1, 2 picks 0, 1, 1. The empty
            // check also keeps size() - 1 from wrapping. The reply is copied so that sending needs
            // no lock and SetReplies may replace the list meanwhile.
            if (!m_replies.empty())
                reply = m_replies[std::min(m_nNext, m_replies.size() - 1)];
            ++m_nNext;
        }
        bool ok = true;
        for (const auto& [bytes, pauseMs] : reply.m_pieces) {
            if (!SendAll(fd, bytes) || (pauseMs && !Pause(pauseMs))) {
                ok = false;
                break;
            }
        }
        if (ok && reply.m_end == CRawReply::Reset) {
            // Closing with a zero linger time sends a reset instead of an orderly end.
            linger abort{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            break;
        }
        // An end other than Reset, Close or Hang loops back to ReadHead and keeps the connection
        // open for another request.
        if (!ok || reply.m_end == CRawReply::Close)
            break;
        if (reply.m_end == CRawReply::Hang) {
            WaitForClose(fd);
            break;
        }
    }
    std::lock_guard lock(m_lock);
    // Unlisted and closed under one lock, so the destructor never shuts down a number the system
    // has already reused.
    m_openFds.erase(std::remove(m_openFds.begin(), m_openFds.end(), fd), m_openFds.end());
    ::close(fd);
}
