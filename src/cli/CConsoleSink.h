#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "common/BriefMutex.h"
#include "engine/ICrawlSink.h"

// The terminal front end's sink: events wait in a locked queue that the main loop drains;
// questions are printed and take their default answer; password prompts are cancelled; a new
// version is announced on the error stream and the run goes on.
class CConsoleSink : public ICrawlSink {
public:
    void PostEvent(CrawlEvent event, CLink* link) override;
    MessageBoxAnswer MessageBox(const std::string& text, MessageBoxType type) override;
    bool PromptPassword(const std::string& url, bool proxy, std::string& user,
                        std::string& password) override;
    bool ShowNewVersion(const std::string& versionLine, const std::string& homePage) override;

    // Waits up to timeoutMs for events and takes all that are queued; at least kGatherMs after
    // the last time it took them.
    std::deque<std::pair<CrawlEvent, CLink*>> Wait(unsigned timeoutMs);

    static constexpr unsigned kGatherMs = 25;

private:
    std::chrono::steady_clock::time_point m_lastTake{};
    // Every worker posts a few events an object; the main loop waits a few times a second.
    CBriefMutex m_lock;
    std::condition_variable_any m_wake;
    std::deque<std::pair<CrawlEvent, CLink*>> m_events;
};
