#include "cli/CConsoleSink.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/CConsoleView.h"
#include "common/Log.h"

void CConsoleSink::PostEvent(CrawlEvent event, CLink* link) {
    bool first;
    {
        std::lock_guard lock(m_lock);
        first = m_events.empty();
        m_events.emplace_back(event, link);
    }
    // The main loop takes the whole queue at once: only the first event need wake it.
    if (first)
        m_wake.notify_one();
}

MessageBoxAnswer CConsoleSink::MessageBox(const std::string& text, MessageBoxType type) {
    std::fprintf(stderr, "%s\n", CConsoleView::Clean(MaskUrlPassword(text)).c_str());
    // The default button of every box is its first: OK, or Yes.
    return ButtonsOf(type) == MessageBoxType::MB_YESNO ? MessageBoxAnswer::IDYES
                                                       : MessageBoxAnswer::IDOK;
}

bool CConsoleSink::PromptPassword(const std::string& url, bool proxy, std::string&, std::string&) {
    std::fprintf(stderr, "%s asks for a %spassword; no one is here to give one.\n",
                 CConsoleView::Clean(MaskUrlPassword(url)).c_str(), proxy ? "proxy " : "");
    return false;
}

bool CConsoleSink::ShowNewVersion(const std::string& versionLine, const std::string& homePage) {
    std::fprintf(stderr,
                 "Sitegarner v%s Available\nA newer version of Sitegarner is available for "
                 "download. To find out more, visit the Sitegarner home page: %s\n",
                 CConsoleView::Clean(versionLine).c_str(), CConsoleView::Clean(homePage).c_str());
    return false;
}

std::deque<std::pair<CrawlEvent, CLink*>> CConsoleSink::Wait(unsigned timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // Events come by the thousand a second from many threads: taken together a few times a
    // second, they cost one wake of this thread each time, not one each.
    const auto due = m_lastTake + std::chrono::milliseconds(kGatherMs);
    if (const auto now = Clock::now(); now < due)
        std::this_thread::sleep_for(due - now);
    std::unique_lock lock(m_lock);
    m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [this] { return !m_events.empty(); });
    std::deque<std::pair<CrawlEvent, CLink*>> events;
    events.swap(m_events);
    lock.unlock();
    m_lastTake = Clock::now();
    return events;
}
