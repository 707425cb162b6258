// Placeholder bodies for the log file and URL log; the queue and the board work.
#include "common/Log.h"

#include <atomic>

namespace {
std::atomic<bool> g_bShowInformation{true};
thread_local int t_nThreadSlot = -1;
}  // namespace

void LogMessage(const std::string& text, bool isInformation) {
    if (isInformation && !g_bShowInformation.load()) return;
    GetLogQueue().Append(text);
}
void SetShowInformation(bool show) { g_bShowInformation.store(show); }
bool GetShowInformation() { return g_bShowInformation.load(); }

void CLogQueue::Append(std::string text) {
    std::lock_guard lock(m_lock);
    m_entries.push_back(std::move(text));
}
bool CLogQueue::PopFront(std::string& text) {
    std::lock_guard lock(m_lock);
    if (m_entries.empty()) return false;
    text = std::move(m_entries.front());
    m_entries.pop_front();
    return true;
}
std::size_t CLogQueue::GetCount() {
    std::lock_guard lock(m_lock);
    return m_entries.size();
}
void CLogQueue::Clear() {
    std::lock_guard lock(m_lock);
    m_entries.clear();
}
CLogQueue& GetLogQueue() {
    static CLogQueue queue;
    return queue;
}

bool OpenLogFile(const std::string&) { return false; }
void CloseLogFile() {}
bool IsLogFileOpen() { return false; }

void CThreadStatusBoard::Set(int slot, const std::string& text) {
    std::lock_guard lock(m_lock);
    if (text.empty())
        m_lines.erase(slot);
    else
        m_lines[slot] = std::to_string(slot + 1) + ": " + text;
    m_bChanged = true;
}
bool CThreadStatusBoard::Collect(std::vector<std::string>& lines) {
    std::lock_guard lock(m_lock);
    if (!m_bChanged) return false;
    lines.assign(m_lines.empty() ? 0 : static_cast<std::size_t>(m_lines.rbegin()->first + 1), {});
    for (auto& [slot, line] : m_lines) lines[static_cast<std::size_t>(slot)] = line;
    m_bChanged = false;
    return true;
}
CThreadStatusBoard& GetThreadStatusBoard() {
    static CThreadStatusBoard board;
    return board;
}
void SetThreadSlot(int slot) { t_nThreadSlot = slot; }
int GetThreadSlot() { return t_nThreadSlot; }
void SetThreadStatus(const std::string& text) {
    if (t_nThreadSlot >= 0) GetThreadStatusBoard().Set(t_nThreadSlot, text);
}
bool CollectThreadStatus(std::vector<std::string>& lines) {
    return GetThreadStatusBoard().Collect(lines);
}

bool OpenUrlLog() { return false; }
void CloseUrlLog() {}
void LogNewUrl(const std::string&) {}
std::string MaskUrlPassword(const std::string& text) { return text; }
