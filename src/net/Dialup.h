#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "settings/CrawlSettings.h"

// Dial-up connections and the work-offline state.
//
// This platform has no modem services: CDialupApi reports a connection through the local
// network, dials nothing and offers no connection notifications, so the monitor ends at once
// and the program behaves as on a permanently connected machine. The rules above the API (when
// to dial, when to hang up, what a dropped line does) are kept whole, so that an API for a
// platform that has these services (or a test's) brings them to life.

// Connection types as the connected state reports them.
inline constexpr std::uint32_t INTERNET_CONNECTION_MODEM = 0x1;
inline constexpr std::uint32_t INTERNET_CONNECTION_LAN = 0x2;
inline constexpr std::uint32_t INTERNET_CONNECTION_PROXY = 0x4;
inline constexpr std::uint32_t INTERNET_CONNECTION_MODEM_BUSY = 0x8;

// Dial without asking the user.
inline constexpr int INTERNET_AUTODIAL_FORCE_UNATTENDED = 2;

// Kinds of connection event a monitor registers for.
inline constexpr int RASCN_Connection = 1;
inline constexpr int RASCN_Disconnection = 2;

class CDialupMonitor;

// An event a monitor waits for, signalled by the platform when a connection comes or goes.
// Auto-reset: the wait it ends clears it. Set may be called from any thread.
class CDialupEvent {
public:
    void Set();

private:
    friend class CDialupMonitor;
    explicit CDialupEvent(CDialupMonitor& monitor) : m_monitor(monitor) {}
    CDialupMonitor& m_monitor;
    bool m_bSet = false;  // guarded by the monitor's lock
};

// The platform's dial-up functions. Short-lived: made where it is needed. The operations of
// this platform's API report what a machine on a local network would; a test (or a platform
// with a modem) overrides them.
class CDialupApi {
public:
    virtual ~CDialupApi() = default;
    // True when connected; flags (when given) get the connection type bits.
    virtual bool GetConnectedState(std::uint32_t* flags = nullptr);
    // True when the connection was established.
    virtual bool Autodial(int mode);
    // True when the line was hung up.
    virtual bool AutodialHangup();
    // Registers event to be set on every new connection (kind RASCN_Connection) or lost one
    // (RASCN_Disconnection); false when the platform offers no notifications.
    virtual bool NotifyOnRasEvent(CDialupEvent& event, int kind);
};

// The user's per-user work-offline choice, which outlives the program (see
// connection::IsOfflineChosen).
bool IsWorkingOffline();
// False when the choice could not be stored.
bool SetWorkingOffline(bool offline);

// The dial-up check when a crawl starts: true when the Internet can be reached. Dials (bit
// FLAG_AUTO_DIAL) only when the connection is a modem's and is down; a successful dial sets
// FLAG_DIALLED. Never dials while working offline. api null: this platform's.
bool ConnectToInternet(CFlagsWord& flags, bool workingOffline, CDialupApi* api = nullptr);
// After a crawl: hangs up a modem connection when FLAG_AUTO_DIAL and FLAG_AUTO_HANGUP are both
// set, and clears FLAG_DIALLED.
void DisconnectFromInternet(CFlagsWord& flags, CDialupApi* api = nullptr);

// Watches the machine's dial-up connections on a thread of its own and reports each new
// (true) or lost (false) connection to the handler, on the monitor's thread: the handler must
// hand it on without waiting (the desktop program queues a call to its window). Each cycle
// registers anew and waits for one event; when the API cannot register, the thread ends
// after its first cycle. Start and Stop are called by the owner's thread.
class CDialupMonitor {
public:
    using Handler = std::function<void(bool connected)>;
    using ApiFactory = std::function<std::unique_ptr<CDialupApi>()>;

    CDialupMonitor() = default;
    // Stops the thread.
    ~CDialupMonitor();
    CDialupMonitor(const CDialupMonitor&) = delete;
    CDialupMonitor& operator=(const CDialupMonitor&) = delete;

    // api: makes the API object of each cycle (null: this platform's).
    void Start(Handler handler, ApiFactory api = nullptr);
    // Signals stop and waits for the current cycle to finish.
    void Stop();
    // Whether the thread still runs its cycles (tests).
    bool IsRunning();

private:
    friend class CDialupEvent;
    void Run();

    Handler m_handler;
    ApiFactory m_api;
    std::thread m_thread;
    std::mutex m_lock;  // guards the events' marks and m_bRunning
    std::condition_variable m_wake;
    CDialupEvent m_stop{*this}, m_connected{*this}, m_disconnected{*this};
    bool m_bRunning = false;
};
