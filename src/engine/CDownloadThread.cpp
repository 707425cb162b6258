#include "engine/CDownloadThread.h"

#include <array>
#include <atomic>
#include <string_view>

#include "common/BuildConfig.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "common/Tick.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "settings/Settings.h"
#include "engine/CPageFixup.h"
#include "engine/ICrawlSink.h"
#include "engine/NewVersion.h"
#include "robots/CRobotsCache.h"
#include "storage/FolderWalk.h"
#include "url/UrlUtil.h"
#include "net/Internet.h"

const std::string& GetSessionAgent() {
    static const std::string agent =
        StrFormat("Sitegarner v%0.1f", SITEGARNER_VERSION_MAJOR + SITEGARNER_VERSION_MINOR / 10.0) +
        " - " + SITEGARNER_HOME_PAGE;
    return agent;
}

CDownloadThread::CDownloadThread(CCrawlEngine& engine, int slot, bool offline, int delaySeconds)
    : m_engine(engine), m_bOffline(offline), m_nSlot(slot), m_nDelay(delaySeconds) {}

CDownloadThread::~CDownloadThread() = default;

void CDownloadThread::ThreadMain() {
    try {
        Run();
    } catch (...) {
        if (ICrawlSink* sink = m_engine.GetSink())
            sink->MessageBox("Unhandled error in Download thread.",
                             MessageBoxType::MB_OK | MessageBoxType::MB_ICONERROR);
    }
    // Also after an unexpected error, so the slot is released and the crawl can end.
    Finish();
}

void CDownloadThread::Finish() {
    if (m_bFinished)
        return;
    m_bFinished = true;
    try {
        CloseSession();
    } catch (...) {
    }
    SetThreadStatus("Thread ended");
    if (m_engine.Queue().ThreadEnded(m_nSlot) == 0) {
        // The last thread out corrects the saved pages before the crawl is reported over: no
        // other worker runs then, and the interface thread is not held up.
        m_engine.SetFinishing(true);
        CorrectSavedCopies(m_engine);
        m_engine.KeepCookies();
        SetThreadStatus("Thread ended");
        m_engine.Notify(CrawlEvent::CrawlEnded, nullptr);
        m_engine.SetFinishing(false);
    }
}

int CDownloadThread::Run() {
    SetThreadSlot(m_nSlot);
    SetThreadStatus("Initialising thread");
    // The save folder and the last object's folder stay open from one object to the next.
    const CKeptFolders keptFolders;

    while (!m_engine.Queue().IsStopped()) {
        CLink* link = m_engine.Queue().Pop();
        if (!link)
            break;

        if (m_engine.IsTimeUp()) {
            // The stop bit also ends the crawl here (a server that could not be reached); the
            // message is only true when the time limit is what ran out.
            if (!m_engine.IsStopping())
                LogMessage("Time limit exceeded.");
            m_engine.Queue().Stop();
            m_engine.Queue().AddToResume(link);
            break;
        }

        std::string url = link->GetUrl();
        if (!Connect(link->GetHost(), link->GetPort(), IsSecureUrl(url))) {
            // A connection failure ends the whole crawl; the next Go resumes it.
            m_engine.Queue().Stop();
            m_engine.Queue().AddToResume(link);
            break;
        }

        // Acts once per run at most, on whichever thread gets here first. The maker's server
        // is no part of the crawl: its answer stays out of the archive.
        m_pSession->SetExchangeObserver(nullptr);
        CheckForNewVersion(m_engine, m_pSession.get(), url);
        m_pSession->SetExchangeObserver(m_engine.GetExchangeObserver());

        // A server that asked for a pause gets it; a Stop during it ends the crawl as usual.
        if (!m_engine.WaitForServer(CCrawlEngine::OriginOf(url))) {
            m_engine.Queue().AddToResume(link);
            break;
        }

        if (CheckRobots(link->GetPlainPath())) {
            bool done = link->Download(*m_pConnection);
            bool again = done && link->GetStatus() == LinkStatus::Pending;
            // Once the root is answered (not while it waits for another attempt).
            bool sitemaps = !again && !link->GetParentLink() && m_engine.Settings().m_bSitemaps &&
                            m_engine.TakeSitemaps();
            if (!done)
                m_engine.Queue().AddToResume(link);
            else if (again)
                m_engine.Enqueue(link);  // put back for another attempt, now that we are done
            if (sitemaps)
                ReadSitemaps(*link);
        } else {
            m_engine.Stats().NoteRobotsRefusal(url);
        }

        if (m_nDelay > 0) {
            std::uint32_t end = GetTickMs() + static_cast<std::uint32_t>(m_nDelay) * 1000u;
            SleepMs(100);
            for (std::uint32_t now = GetTickMs();
                 !m_engine.Queue().IsStopped() && TickIsAfter(end, now); now = GetTickMs()) {
                SetThreadStatus(StrFormat("Waiting between objects (%ds remaining)...",
                                          static_cast<int>((end - now) / 1000)));
                SleepMs(100);
            }
        }
        SleepMs(50);
    }
    Finish();
    return 0;
}

bool CDownloadThread::Connect(const std::string& host, std::uint16_t port, bool secure) {
    SetThreadStatus("Initialising connection");
    try {
        if (!m_pSession) {
            m_pSession = std::make_unique<CInternetSession>(GetSessionAgent(), m_bOffline);
            m_pSession->SetTimeouts(m_engine.Timeouts());
            m_pSession->SetCache(&m_engine.Cache());
            m_pSession->SetInterrupt(&m_engine.Interrupt());
            m_pSession->SetExchangeObserver(m_engine.GetExchangeObserver());
            m_pSession->SetCookieStore(m_engine.Cookies());
            m_pSession->SetProxy(ProxyAddress(m_engine.Settings()));
        }
        if (m_pConnection &&
            (!EqualsNoCase(m_pConnection->GetHost(), host) || m_pConnection->GetPort() != port ||
             m_pConnection->IsSecure() != secure))
            CloseConnection();
        if (!m_pConnection) {
            m_pConnection = m_pSession->GetHttpConnection(host, port, secure);
            if (!m_pConnection)
                return false;
        }
        ReadRobots();
        return true;
    } catch (const CInternetException& e) {
        if (e.m_dwError == ERROR_INTERNET_TIMEOUT)
            LogMessage(StrFormat("Timed out connecting to %s", host.c_str()));
        else
            LogMessage(StrFormat("Error connecting to %s - %s", host.c_str(),
                                 Truncate(e.m_strText, 1024).c_str()));
        return false;
    }
}

void CDownloadThread::CloseConnection() {
    if (m_pConnection)
        m_pConnection->Close();
    m_pConnection.reset();
}

void CDownloadThread::CloseSession() {
    // The connection was obtained from the session, so it is closed first.
    CloseConnection();
    if (m_pSession)
        m_pSession->Close();
    m_pSession.reset();
}

const std::string& CDownloadThread::RobotsKey() {
    const std::string& host = m_pConnection->GetHost();
    if (m_strRobotsOrigin.empty() || host != m_strRobotsHost ||
        m_pConnection->GetPort() != m_nRobotsPort || m_pConnection->IsSecure() != m_bRobotsSecure) {
        m_strRobotsHost = host;
        m_nRobotsPort = m_pConnection->GetPort();
        m_bRobotsSecure = m_pConnection->IsSecure();
        m_strRobotsOrigin = RobotsOrigin(m_strRobotsHost, m_nRobotsPort, m_bRobotsSecure);
    }
    return m_strRobotsOrigin;
}

// A server's robots.txt is read once per program run, and every link is checked against what
// it closes.
void CDownloadThread::ReadRobots() {
    if (!m_pConnection)
        return;
    const std::string& server = RobotsKey();
    if (m_engine.Robots().Lookup(server))
        return;

    SetThreadStatus("Reading robots file.");
    CRobotsParser parser;
    bool bodyWhole = true;
    bool cancelled = false;
    std::unique_ptr<CHttpFile> request;
    try {
        request =
            m_pConnection->OpenRequest("GET", "/robots.txt", std::string(),
                                       INTERNET_FLAGS_DOWNLOAD | INTERNET_FLAG_NO_CACHE_WRITE);
        if (request->SendRequest() && request->QueryStatusCode() == 200) {
            bodyWhole = false;
            std::array<char, 4096> block;
            // Past the parser's limit the rest of the body stays unread; closing drops it.
            while (std::size_t n = request->Read(block.data(), block.size()))
                if (!parser.Feed(std::string_view(block.data(), n)))
                    break;
            bodyWhole = true;
        }
    } catch (const CInternetException& e) {
        // A missing or unreadable robots file closes nothing; what was read before an error
        // still counts. One the user broke off was not read: the next Go asks again.
        cancelled = e.m_dwError == ERROR_INTERNET_OPERATION_CANCELLED;
    } catch (...) {
    }
    if (request) {
        try {
            request->Close();
        } catch (...) {
        }
        request.reset();
    }
    // Stored even without rules, so each server's file is asked for once per run.
    if (!cancelled)
        m_engine.Robots().Store(server, parser.Finish(bodyWhole), parser.Sitemaps());
}

bool CDownloadThread::CheckRobots(const std::string& plainPath) {
    if (!m_pConnection)
        return true;
    const std::string& host = m_pConnection->GetHost();
    if (m_engine.Robots().IsAllowed(RobotsKey(), plainPath))
        return true;
    LogMessage(StrFormat("Access denied to %s on %s (robots.txt file prohibits access)",
                         plainPath.c_str(), host.c_str()));
    return false;
}
