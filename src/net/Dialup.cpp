#include "net/Dialup.h"

#include "common/Log.h"
#include "platform/ConnectionState.h"

// ---- CDialupApi: a machine that reaches the Internet through its local network ----

bool CDialupApi::GetConnectedState(std::uint32_t* flags) {
    if (flags)
        *flags = INTERNET_CONNECTION_LAN;
    return true;
}

bool CDialupApi::Autodial(int) {
    return false;
}

bool CDialupApi::AutodialHangup() {
    return false;
}

bool CDialupApi::NotifyOnRasEvent(CDialupEvent&, int) {
    return false;
}

// ---- The work-offline state ----

bool IsWorkingOffline() {
    return connection::IsOfflineChosen();
}

bool SetWorkingOffline(bool offline) {
    return connection::SetOfflineChosen(offline);
}

// ---- Dialling and hanging up ----

bool ConnectToInternet(CFlagsWord& flags, bool workingOffline, CDialupApi* api) {
    if (workingOffline || (flags.Get() & FLAG_AUTO_DIAL) == 0)
        return true;
    CDialupApi platform;
    if (!api)
        api = &platform;
    std::uint32_t state = 0;
    bool connected = api->GetConnectedState(&state);
    if ((state & INTERNET_CONNECTION_MODEM) == 0 || connected)
        return true;
    // A modem that is down. One that is busy (dialling for someone else) is not dialled.
    if ((state & INTERNET_CONNECTION_MODEM_BUSY) == 0) {
        LogMessage("Connecting to Internet...");
        if (api->Autodial(INTERNET_AUTODIAL_FORCE_UNATTENDED)) {
            flags.SetBits(FLAG_DIALLED);
            return true;
        }
    }
    LogMessage("Connection to the internet failed.");
    return false;
}

void DisconnectFromInternet(CFlagsWord& flags, CDialupApi* api) {
    constexpr std::uint32_t both = FLAG_AUTO_DIAL | FLAG_AUTO_HANGUP;
    if ((flags.Get() & both) != both)
        return;
    CDialupApi platform;
    if (!api)
        api = &platform;
    std::uint32_t state = 0;
    if (!api->GetConnectedState(&state) || (state & INTERNET_CONNECTION_MODEM) == 0)
        return;
    flags.ClearBits(FLAG_DIALLED);
    // Whoever dialled the line, it goes.
    if (api->AutodialHangup())
        LogMessage("Modem disconnected.");
}

// ---- CDialupMonitor ----

void CDialupEvent::Set() {
    {
        std::lock_guard lock(m_monitor.m_lock);
        m_bSet = true;
    }
    m_monitor.m_wake.notify_all();
}

CDialupMonitor::~CDialupMonitor() {
    Stop();
}

void CDialupMonitor::Start(Handler handler, ApiFactory api) {
    Stop();
    m_handler = std::move(handler);
    m_api = std::move(api);
    {
        std::lock_guard lock(m_lock);
        m_stop.m_bSet = m_connected.m_bSet = m_disconnected.m_bSet = false;
        m_bRunning = true;
    }
    m_thread = std::thread([this] { Run(); });
}

void CDialupMonitor::Stop() {
    if (!m_thread.joinable())
        return;
    m_stop.Set();
    m_thread.join();
}

bool CDialupMonitor::IsRunning() {
    std::lock_guard lock(m_lock);
    return m_bRunning;
}

void CDialupMonitor::Run() {
    bool end = !m_handler;
    while (!end) {
        std::unique_ptr<CDialupApi> api = m_api ? m_api() : std::make_unique<CDialupApi>();
        // Without notifications there is nothing to wait for: the program simply gets none.
        end = !api || !api->NotifyOnRasEvent(m_connected, RASCN_Connection) ||
              !api->NotifyOnRasEvent(m_disconnected, RASCN_Disconnection);
        if (!end) {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] {
                return m_stop.m_bSet || m_connected.m_bSet || m_disconnected.m_bSet;
            });
            // Stop first, as it is the first of the events waited for.
            if (m_stop.m_bSet) {
                end = true;
            } else {
                bool connected = m_connected.m_bSet;
                (connected ? m_connected : m_disconnected).m_bSet = false;
                lock.unlock();
                m_handler(connected);
            }
        }
        api.reset();  // the platform's libraries go with it, every cycle
    }
    std::lock_guard lock(m_lock);
    m_bRunning = false;
}
