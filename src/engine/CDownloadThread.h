#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CCrawlEngine;
class CHttpConnection;
class CLink;
class CInternetSession;

// One download thread: takes links from the queue until it is empty or stopped. Owns its
// Internet session and its one connection; nothing of them is shared.
class CDownloadThread {
public:
    CDownloadThread(CCrawlEngine& engine, int slot, bool offline, int delaySeconds);
    ~CDownloadThread();

    // The thread's whole life: Run, with the unhandled-error path that still closes the
    // session and releases the slot.
    void ThreadMain();
    int Run();
    bool Connect(const std::string& host, std::uint16_t port, bool secure);
    void CloseConnection();
    void CloseSession();
    void ReadRobots();
    bool CheckRobots(const std::string& plainPath);
    // Takes the addresses of the root server's sitemaps as links of root (once per crawl).
    void ReadSitemaps(CLink& root);

    // The thread's own session and connection, touched by no other thread (tests hand in a
    // connection of their own).
    std::unique_ptr<CInternetSession> m_pSession;
    std::unique_ptr<CHttpConnection> m_pConnection;

private:
    void Finish();

    CCrawlEngine& m_engine;
    // The robots rules' key of the connection's server, made again only when the server
    // changes: every link is checked against it.
    const std::string& RobotsKey();
    std::string m_strRobotsOrigin;
    std::string m_strRobotsHost;
    std::uint16_t m_nRobotsPort = 0;
    bool m_bRobotsSecure = false;
    bool m_bOffline;
    int m_nSlot;
    int m_nDelay;
    bool m_bFinished = false;
};

// "Sitegarner v8.0 - <home page>", built once per run.
const std::string& GetSessionAgent();
