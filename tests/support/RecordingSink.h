#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/ICrawlSink.h"

// A sink for tests: records every event and message box, answers boxes and password prompts
// as told, and lets the test wait (bounded) for an event.
// Thread rules: every member may be called from any thread; m_lock guards everything.
class CRecordingSink : public ICrawlSink {
public:
    void PostEvent(int event, CLink* link) override;
    int MessageBox(const std::string& text, unsigned type) override;
    bool PromptPassword(const std::string& url, bool proxy, std::string& user,
                        std::string& password) override;

    // Waits until event has been posted count times in all; false on time-out.
    bool WaitFor(int event, int count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
    int Count(int event);
    std::vector<std::pair<int, CLink*>> Events();
    std::vector<std::string> Messages();
    std::vector<std::string> Prompts();

    // Answers to give.
    void AnswerBoxes(int answer);
    void AnswerPrompts(std::string user, std::string password);  // empty user: cancel

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::pair<int, CLink*>> m_events;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_prompts;
    int m_nAnswer = IDOK;
    std::string m_strUser, m_strPassword;
};
