// The robots steps of the download thread: a server's robots.txt is read once per program run,
// and every link is checked against what it closes.
#include <array>
#include <string_view>

#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "engine/CDownloadThread.h"
#include "engine/CRobotsCache.h"
#include "http/Internet.h"

void CDownloadThread::ReadRobots() {
    if (!m_pConnection)
        return;
    std::string server =
        RobotsOrigin(m_pConnection->GetHost(), m_pConnection->GetPort(), m_pConnection->IsSecure());
    if (g_robots.Lookup(server))
        return;

    SetThreadStatus("Reading robots file.");
    CRobotsParser parser;
    bool bodyWhole = true;
    std::unique_ptr<CHttpFile> request;
    try {
        request =
            m_pConnection->OpenRequest("GET", "/robots.txt", std::string(), 1,
                                       INTERNET_FLAGS_DOWNLOAD | INTERNET_FLAG_NO_CACHE_WRITE);
        request->AddRequestHeaders(g_engine.m_strHeaders);
        if (request->SendRequest() && request->QueryStatusCode() == 200) {
            bodyWhole = false;
            std::array<char, 4096> block;
            // Past the parser's limit the rest of the body stays unread; closing drops it.
            while (std::size_t n = request->Read(block.data(), block.size()))
                if (!parser.Feed(std::string_view(block.data(), n)))
                    break;
            bodyWhole = true;
        }
    } catch (...) {
        // A missing or unreadable robots file closes nothing; what was read before an error
        // still counts.
    }
    if (request) {
        try {
            request->Close();
        } catch (...) {
        }
        request.reset();
    }
    // Stored even without rules, so each server's file is asked for once per run.
    g_robots.Store(server, parser.Finish(bodyWhole));
}

bool CDownloadThread::CheckRobots(const std::string& plainPath) {
    if (!m_pConnection)
        return true;
    const std::string& host = m_pConnection->GetHost();
    if (g_robots.IsAllowed(RobotsOrigin(host, m_pConnection->GetPort(), m_pConnection->IsSecure()),
                           ToLowerAscii(plainPath)))
        return true;
    LogMessage(StrFormat("Access denied to %s on %s (robots.txt file prohibits access)",
                         plainPath.c_str(), host.c_str()));
    return false;
}
