// Dialling, hanging up and the connection monitor, over a fake of the platform's dial-up
// functions (this platform's own reports a LAN and never dials); the per-user offline state.
#include "net/Dialup.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ConnectionState.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"
#include "support/TestState.h"

using namespace std::chrono_literals;

namespace {

// A machine as the test describes it; records what was asked of it.
class CFakeDialup : public CDialupApi {
public:
    // The kind of line goes out through the pointer and whether it is up is the return value. A
    // row can therefore describe a modem that is set up but down: the modem bit together with
    // false. A null pointer is accepted.
    bool GetConnectedState(std::uint32_t* flags) override {
        if (flags)
            *flags = m_nState;
        return m_bConnected;
    }
    // The mode is recorded before the answer is given, so a dial that fails still counts as one
    // that was asked for.
    bool Autodial(int mode) override {
        m_dials.push_back(mode);
        return m_bDialWorks;
    }
    // Counts attempts, not successes; the row "hang-up fails" expects one.
    bool AutodialHangup() override {
        ++m_nHangups;
        return m_bHangupWorks;
    }

    // Left untouched, the fake is a connected LAN on which a dial or a hang-up would succeed; a
    // test sets what differs.
    std::uint32_t m_nState = INTERNET_CONNECTION_LAN;
    bool m_bConnected = true;
    bool m_bDialWorks = true;
    bool m_bHangupWorks = true;
    std::vector<int> m_dials;
    int m_nHangups = 0;
};

class DialupTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProcessStateForTest(); }
};

// A true result means that nothing stands in the way of going on, not that a line was dialled: an
// unconnected LAN, working offline and a switched-off option give true without a dial. A busy
// modem gives false without one and logs the failure line alone.
TEST_F(DialupTest, DialsOnlyAModemThatIsDownAndFree) {
    struct Row {
        const char* name;
        std::uint32_t state;
        bool connected;
        bool offline;
        bool autoDial;
        bool dialWorks;
        bool result;
        bool dials;
        const char* log;
    };
    const std::uint32_t modem = INTERNET_CONNECTION_MODEM;
    const Row rows[] = {
        {"LAN", INTERNET_CONNECTION_LAN, true, false, true, true, true, false, ""},
        {"LAN, not connected", INTERNET_CONNECTION_LAN, false, false, true, true, true, false, ""},
        {"proxy", INTERNET_CONNECTION_PROXY, true, false, true, true, true, false, ""},
        {"modem up", modem, true, false, true, true, true, false, ""},
        {"modem down", modem, false, false, true, true, true, true, "Connecting to Internet...\n"},
        {"modem down, dial fails", modem, false, false, true, false, false, true,
         "Connecting to Internet...\nConnection to the internet failed.\n"},
        {"modem busy", modem | INTERNET_CONNECTION_MODEM_BUSY, false, false, true, true, false,
         false, "Connection to the internet failed.\n"},
        {"working offline", modem, false, true, true, true, true, false, ""},
        {"option off", modem, false, false, false, true, true, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFakeDialup api;
        api.m_nState = row.state;
        api.m_bConnected = row.connected;
        api.m_bDialWorks = row.dialWorks;
        // The word starts without FLAG_DIALLED, so finding the bit afterwards proves that this
        // call set it.
        CFlagsWord flags(row.autoDial ? FLAG_AUTO_DIAL : 0);
        TakeLog();
        EXPECT_EQ(ConnectToInternet(flags, row.offline, &api), row.result);
        // Comparing the whole list checks the mode and catches a second dial as well.
        EXPECT_EQ(api.m_dials, row.dials ? std::vector<int>{INTERNET_AUTODIAL_FORCE_UNATTENDED}
                                         : std::vector<int>{});
        // Only a dial of the program's own marks the line as its.
        EXPECT_EQ((flags.Get() & FLAG_DIALLED) != 0, row.dials && row.dialWorks);
        EXPECT_EQ(TakeLog(), row.log);
    }
    // This platform's functions: a LAN, whatever the options.
    CFlagsWord flags(FLAG_AUTO_DIAL | FLAG_AUTO_HANGUP);
    EXPECT_TRUE(ConnectToInternet(flags, false));
    EXPECT_EQ(flags.Get() & FLAG_DIALLED, 0u);
    DisconnectFromInternet(flags);
    EXPECT_EQ(TakeLog(), "");
}

// Each row starts with FLAG_DIALLED set. The bit is cleared once a hang-up has been tried, even if
// it failed: that row expects one attempt, a clear bit and an empty log. Without an attempt the
// bit stays.
TEST_F(DialupTest, HangsUpAModemLineOnlyWhenBothOptionsAreSet) {
    struct Row {
        const char* name;
        std::uint32_t flags;
        std::uint32_t state;
        bool connected;
        bool hangupWorks;
        int hangups;
        const char* log;
    };
    const std::uint32_t both = FLAG_AUTO_DIAL | FLAG_AUTO_HANGUP;
    const std::uint32_t modem = INTERNET_CONNECTION_MODEM;
    const Row rows[] = {
        {"both, modem up", both, modem, true, true, 1, "Modem disconnected.\n"},
        {"hang-up fails", both, modem, true, false, 1, ""},
        {"only hang up", FLAG_AUTO_HANGUP, modem, true, true, 0, ""},
        {"only dial", FLAG_AUTO_DIAL, modem, true, true, 0, ""},
        {"LAN", both, INTERNET_CONNECTION_LAN, true, true, 0, ""},
        {"modem down", both, modem, false, true, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFakeDialup api;
        api.m_nState = row.state;
        api.m_bConnected = row.connected;
        api.m_bHangupWorks = row.hangupWorks;
        CFlagsWord flags(row.flags | FLAG_DIALLED);
        TakeLog();
        DisconnectFromInternet(flags, &api);
        EXPECT_EQ(api.m_nHangups, row.hangups);
        EXPECT_EQ((flags.Get() & FLAG_DIALLED) == 0, row.hangups > 0);
        EXPECT_EQ(TakeLog(), row.log);
    }
}

// Registers for notifications and lets the test raise them; shared by the API objects the
// monitor makes, one per cycle.
struct CNotifier {
    // Guards the two pointers and the count, which the monitor sets through its API objects while
    // the test reads them.
    std::mutex lock;
    std::condition_variable changed;
    // Borrowed pointers to the events handed in at registration. They are null until then, and a
    // later registration of the same kind replaces them.
    CDialupEvent* connected = nullptr;
    CDialupEvent* disconnected = nullptr;
    // A cycle that registers both kinds adds one, since the disconnection kind alone is counted.
    int registrations = 0;

    // Waits (bounded) until the monitor has registered count times in all.
    bool WaitForRegistrations(int count) {
        std::unique_lock guard(lock);
        // The condition is tested before sleeping, so a registration that came earlier is not
        // missed.
        return changed.wait_for(guard, 10s, [&] { return registrations >= count; });
    }
    // Needs an earlier registration of that kind, or the pointer is still null.
    void Raise(bool up) {
        CDialupEvent* event;
        {
            std::lock_guard guard(lock);
            event = up ? connected : disconnected;
        }
        // Set after the lock is released, so the monitor it wakes can take the same lock to
        // register again.
        event->Set();
    }
};

class CNotifyingDialup : public CDialupApi {
public:
    // Keeps a reference: the notifier must outlive the objects made for the monitor's cycles.
    explicit CNotifyingDialup(CNotifier& notifier) : m_notifier(notifier) {}
    bool NotifyOnRasEvent(CDialupEvent& event, int kind) override {
        std::lock_guard guard(m_notifier.lock);
        (kind == RASCN_Connection ? m_notifier.connected : m_notifier.disconnected) = &event;
        if (kind == RASCN_Disconnection)
            ++m_notifier.registrations;
        m_notifier.changed.notify_all();
        return true;
    }

private:
    CNotifier& m_notifier;
};

TEST_F(DialupTest, TheMonitorReportsEachConnectionEventAndStopsWhenTold) {
    // The notifier, the lock and the list are declared before the monitor, so they outlive it even
    // when an ASSERT leaves the test early.
    CNotifier notifier;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<bool> seen;
    CDialupMonitor monitor;
    monitor.Start(
        [&](bool connected) {
            std::lock_guard guard(lock);
            seen.push_back(connected);
            changed.notify_all();
        },
        [&notifier] { return std::make_unique<CNotifyingDialup>(notifier); });
    ASSERT_TRUE(notifier.WaitForRegistrations(1));
    // Raising is possible only now that the first registration has filled in the pointer.
    notifier.Raise(false);
    // Each cycle registers anew before it waits again.
    ASSERT_TRUE(notifier.WaitForRegistrations(2));
    notifier.Raise(true);
    // A third registration shows that the second event was taken up and the monitor is waiting
    // once more.
    ASSERT_TRUE(notifier.WaitForRegistrations(3));
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return seen.size() == 2; }));
        EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    }
    EXPECT_TRUE(monitor.IsRunning());
    // IsRunning must be false as soon as Stop returns; nothing waits in between.
    monitor.Stop();
    EXPECT_FALSE(monitor.IsRunning());
}

TEST_F(DialupTest, WithoutNotificationsTheMonitorEndsAtOnce) {
    int calls = 0;
    CDialupMonitor monitor;
    // No factory is passed, so the platform's own functions are asked.
    monitor.Start([&calls](bool) { ++calls; });
    // Polls for at most 1000 times 10 ms, about ten seconds, and leaves as soon as the monitor has
    // ended.
    for (int i = 0; i < 1000 && monitor.IsRunning(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(monitor.IsRunning());
    // Stop is also called on a monitor that has already ended by itself.
    monitor.Stop();
    EXPECT_EQ(calls, 0);
}

TEST_F(DialupTest, TheWorkOfflineChoiceOutlivesTheProgramInTheUsersFolder) {
    CTempDir folder;
    // Set before the first question, because the path of the offline file is built from this
    // folder.
    store::SetFolder(folder.Path());
    EXPECT_FALSE(IsWorkingOffline());
    ASSERT_TRUE(SetWorkingOffline(true));
    EXPECT_EQ(connection::GetOfflineStatePath(), folder.Path() + "/Quillfen/Sitegarner.offline");
    EXPECT_TRUE(FileExists(connection::GetOfflineStatePath()));
    EXPECT_TRUE(IsWorkingOffline());
    ASSERT_TRUE(SetWorkingOffline(false));
    // Going back online removes the file rather than writing another value into it.
    EXPECT_FALSE(FileExists(connection::GetOfflineStatePath()));
    EXPECT_FALSE(IsWorkingOffline());
    // Only "1" means offline: a file of anything else is no choice to work offline.
    WriteFileBytes(connection::GetOfflineStatePath(), "0\n");
    EXPECT_FALSE(IsWorkingOffline());
    // The store was pointed at a folder that belongs to this test, so the process state is reset
    // before leaving.
    ResetProcessStateForTest();
}

}  // namespace
