/*
 * Carries crawl events from the threads that post them to the main loop, and answers questions
 * without a user. One mutex guards the queue, and a post wakes a loop sleeping in Wait.
 */
#include "cli/CConsoleSink.h"

#include <chrono>
#include <cstdio>

#include "cli/CConsoleView.h"

void CConsoleSink::PostEvent(int event, CLink* link) {
    {
        std::lock_guard lock(m_lock);
        m_events.emplace_back(event, link);
    }
    // Notified after the lock is released, so the woken thread need not wait for it.
    m_wake.notify_one();
}

int CConsoleSink::MessageBox(const std::string& text, unsigned type) {
    std::fprintf(stderr, "%s\n", text.c_str());
    // The default button of every box is its first: OK, or Yes.
    return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

bool CConsoleSink::PromptPassword(const std::string& url, bool proxy, std::string&, std::string&) {
    std::fprintf(stderr, "%s asks for a %spassword; no one is here to give one.\n",
                 CConsoleView::Clean(url).c_str(), proxy ? "proxy " : "");
    return false;
}

std::deque<std::pair<int, CLink*>> CConsoleSink::Wait(unsigned timeoutMs) {
    std::unique_lock lock(m_lock);
    // The condition is tested before sleeping too, so an event posted earlier is not missed. After
    // a timeout the result is empty.
    m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [this] { return !m_events.empty(); });
    std::deque<std::pair<int, CLink*>> events;
    events.swap(m_events);
    return events;
}
