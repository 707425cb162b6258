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
    void PostEvent(CrawlEvent event, CLink* link) override;
    MessageBoxAnswer MessageBox(const std::string& text, MessageBoxType type) override;
    bool PromptPassword(const std::string& url, bool proxy, std::string& user,
                        std::string& password) override;
    // Records "<version line> <home page>"; answers as AnswerNewVersion says.
    bool ShowNewVersion(const std::string& versionLine, const std::string& homePage) override;

    // Waits until event has been posted count times in all; false on time-out.
    bool WaitFor(CrawlEvent event, int count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
    int Count(CrawlEvent event);
    std::vector<std::pair<CrawlEvent, CLink*>> Events();
    std::vector<std::string> Messages();
    std::vector<std::string> Prompts();
    std::vector<std::string> NewVersions();

    // Answers to give.
    void AnswerBoxes(MessageBoxAnswer answer);
    void AnswerPrompts(std::string user, std::string password);  // empty user: cancel
    void AnswerNewVersion(bool noMoreNotices);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::pair<CrawlEvent, CLink*>> m_events;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_prompts;
    std::vector<std::string> m_newVersions;
    bool m_bNoMoreNotices = false;
    MessageBoxAnswer m_nAnswer = MessageBoxAnswer::IDOK;
    std::string m_strUser, m_strPassword;
};
