#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// One scripted answer of the raw server: exact bytes, in pieces, each followed by a pause.
struct CRawReply {
    enum End {
        Close,     // close the connection after the last piece
        KeepOpen,  // wait for the next request on the same connection
        Hang,      // send nothing more; hold the connection until the client or the server ends
        Reset,     // break the connection off with a TCP reset after the last piece
    };
    std::vector<std::pair<std::string, unsigned>> m_pieces;  // bytes, then a pause in ms
    End m_end = Close;

    CRawReply() = default;
    explicit CRawReply(std::string bytes, End end = Close) : m_end(end) {
        m_pieces.emplace_back(std::move(bytes), 0);
    }
    CRawReply& Then(std::string bytes, unsigned pauseBeforeMs) {
        if (!m_pieces.empty())
            m_pieces.back().second += pauseBeforeMs;
        m_pieces.emplace_back(std::move(bytes), 0);
        return *this;
    }
};

// A TCP server on an ephemeral port of 127.0.0.1 for answers no HTTP library would produce: a
// Content-Length that lies, a head that never ends, a stall inside the head, garbage. Each
// request head (up to the empty line) is read and recorded, then the next scripted reply is
// sent; the last reply repeats. The destructor stops it, bounded: every wait inside polls the
// stop mark.
// Thread rules: every member may be called from any thread; m_lock guards script and records.
class CRawServer {
public:
    explicit CRawServer(std::vector<CRawReply> replies = {});
    // Listens on that port of 127.0.0.1 (one just given up by another socket, say).
    CRawServer(std::vector<CRawReply> replies, std::uint16_t port);
    ~CRawServer();
    CRawServer(const CRawServer&) = delete;
    CRawServer& operator=(const CRawServer&) = delete;

    std::uint16_t Port() const { return m_nPort; }
    std::string Url(const std::string& path) const;
    void SetReplies(std::vector<CRawReply> replies);

    // Every request head received, in order, with its line ends.
    std::vector<std::string> Requests() const;
    std::size_t ConnectionCount() const;

private:
    void AcceptLoop();
    void Serve(int fd);
    bool ReadHead(int fd, std::string& pending, std::string& head);
    bool SendAll(int fd, const std::string& bytes);
    bool Pause(unsigned ms);
    bool WaitForClose(int fd);

    int m_nListen = -1;
    std::uint16_t m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_acceptThread;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<CRawReply> m_replies;
    std::size_t m_nNext = 0;
    std::vector<std::string> m_requests;
    std::size_t m_nConnections = 0;
    std::vector<std::thread> m_clients;
    std::vector<int> m_openFds;
};
