/*
 * Keeps what the crawl engine posts and asks in lists behind one mutex, and answers its questions
 * from settings the test can change at run time. PostEvent appends and wakes WaitFor, which
 * recounts the whole list. The getters return copies, so a test can look through them while the
 * crawl goes on recording.
 */
#include "support/RecordingSink.h"

#include <algorithm>

void CRecordingSink::PostEvent(CrawlEvent event, CLink* link) {
    {
        // The inner scope ends the lock before the notification, so a woken waiter need not block
        // on it again.
        std::lock_guard lock(m_lock);
        m_events.emplace_back(event, link);
    }
    m_changed.notify_all();
}

MessageBoxAnswer CRecordingSink::MessageBox(const std::string& text, MessageBoxType type) {
    std::lock_guard lock(m_lock);
    m_messages.push_back(text);
    // A yes/no box has no OK button, so the default IDOK is given as IDYES there; other answers
    // pass unchanged.
    if (m_nAnswer == MessageBoxAnswer::IDOK && ButtonsOf(type) == MessageBoxType::MB_YESNO)
        return MessageBoxAnswer::IDYES;
    return m_nAnswer;
}

bool CRecordingSink::PromptPassword(const std::string& url, bool proxy, std::string& user,
                                    std::string& password) {
    std::lock_guard lock(m_lock);
    m_prompts.push_back((proxy ? "proxy " : "") + url);
    // The prompt is already recorded here, so a cancelled one still shows up in Prompts.
    if (m_strUser.empty())
        return false;
    user = m_strUser;
    password = m_strPassword;
    return true;
}

bool CRecordingSink::ShowNewVersion(const std::string& versionLine, const std::string& homePage) {
    std::lock_guard lock(m_lock);
    m_newVersions.push_back(versionLine + " " + homePage);
    return m_bNoMoreNotices;
}

std::vector<std::string> CRecordingSink::NewVersions() {
    std::lock_guard lock(m_lock);
    return m_newVersions;
}

void CRecordingSink::AnswerNewVersion(bool noMoreNotices) {
    std::lock_guard lock(m_lock);
    m_bNoMoreNotices = noMoreNotices;
}

bool CRecordingSink::WaitFor(CrawlEvent event, int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    // Events posted before the call count too, so an early event is not missed.
    return m_changed.wait_for(lock, timeout, [&] {
        return std::count_if(m_events.begin(), m_events.end(),
                             [&](const auto& e) { return e.first == event; }) >= count;
    });
}

int CRecordingSink::Count(CrawlEvent event) {
    std::lock_guard lock(m_lock);
    return static_cast<int>(std::count_if(m_events.begin(), m_events.end(),
                                          [&](const auto& e) { return e.first == event; }));
}

std::vector<std::pair<CrawlEvent, CLink*>> CRecordingSink::Events() {
    std::lock_guard lock(m_lock);
    return m_events;
}

std::vector<std::string> CRecordingSink::Messages() {
    std::lock_guard lock(m_lock);
    return m_messages;
}

std::vector<std::string> CRecordingSink::Prompts() {
    std::lock_guard lock(m_lock);
    return m_prompts;
}

void CRecordingSink::AnswerBoxes(MessageBoxAnswer answer) {
    std::lock_guard lock(m_lock);
    m_nAnswer = answer;
}

void CRecordingSink::AnswerPrompts(std::string user, std::string password) {
    std::lock_guard lock(m_lock);
    m_strUser = std::move(user);
    m_strPassword = std::move(password);
}
