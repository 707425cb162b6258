#include "common/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "common/StrUtil.h"
#include "platform/RegularFile.h"
#include "platform/Shell.h"

namespace {

std::atomic<bool> g_bShowInformation{true};
thread_local int t_nThreadSlot = -1;
thread_local std::uint64_t t_nThreadStatusSets = 0;

// A FIFO or a device put in a log's place would hold the program in open() or in every
// write: only a regular file is appended to.
int OpenAppend(const std::string& path) {
    return OpenRegularFile(AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND, 0666, nullptr, true);
}

// An open append-only file behind its own lock. Each line goes out in one write on an
// O_APPEND descriptor, so it stays whole even against other processes appending to the file.
class CAppendFile {
public:
    bool Open(const std::string& path) {
        int fd = OpenAppend(path);
        std::lock_guard lock(m_lock);
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
        m_bOpen = fd >= 0;
        return fd >= 0;
    }
    // Keeps an open file open.
    bool OpenOnce(const std::string& path) {
        std::lock_guard lock(m_lock);
        if (m_fd < 0)
            m_fd = OpenAppend(path);
        m_bOpen = m_fd >= 0;
        return m_fd >= 0;
    }
    void Close() {
        std::lock_guard lock(m_lock);
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        m_bOpen = false;
    }
    bool IsOpen() {
        std::lock_guard lock(m_lock);
        return m_fd >= 0;
    }
    // The same without the lock, which a line being written holds: for callers that hold
    // other locks and only want to know whether to make a line.
    bool IsOpenNow() const { return m_bOpen.load(std::memory_order_relaxed); }
    // Write errors are not reported: logging never fails its caller.
    void WriteLine(const std::string& line) {
        std::lock_guard lock(m_lock);
        const char* data = line.data();
        std::size_t left = line.size();
        while (m_fd >= 0 && left > 0) {
            ssize_t n = write(m_fd, data, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            data += n;
            left -= static_cast<std::size_t>(n);
        }
    }

private:
    std::mutex m_lock;
    int m_fd = -1;
    std::atomic<bool> m_bOpen{false};  // m_fd >= 0, as last set under the lock
};

CAppendFile& LogFile() {
    static CAppendFile file;
    return file;
}

CAppendFile& UrlLog() {
    static CAppendFile file;
    return file;
}

}  // namespace

void LogMessage(const std::string& text, bool isInformation) {
    if (isInformation && !g_bShowInformation.load())
        return;
    std::string safe = MaskUrlPassword(text);
    GetLogQueue().Append(safe);
    if (safe.empty() || !LogFile().IsOpen())
        return;
    LogFile().WriteLine(shell::LocalDateTimeText() + ": " + safe + "\n");
}
void SetShowInformation(bool show) {
    g_bShowInformation.store(show);
}
bool GetShowInformation() {
    return g_bShowInformation.load();
}

void CLogQueue::Append(std::string text) {
    std::lock_guard lock(m_lock);
    m_entries.push_back(std::move(text));
}
bool CLogQueue::PopFront(std::string& text) {
    std::lock_guard lock(m_lock);
    if (m_entries.empty())
        return false;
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

bool OpenLogFile(const std::string& path) {
    std::string name = path.empty() ? shell::GetExecutableName() + ".log" : path;
    if (LogFile().Open(name))
        return true;
    // Logged after the file lock is released: LogMessage takes it again.
    LogMessage(StrFormat("Error - unable to open logfile (%s)", name.c_str()));
    return false;
}
void CloseLogFile() {
    LogFile().Close();
}
namespace {

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// "<date> <time>: ": the locale's short date (digits first in every locale we know) and a
// time with a colon between digits; digits, letters, spaces and the date's separators only.
bool IsLogLinePrefix(std::string_view prefix) {
    if (prefix.empty() || prefix.size() > 64 || !IsAsciiDigit(prefix.front()))
        return false;
    bool time = false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(prefix[i]);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!IsAsciiDigit(static_cast<char>(c)) && !letter && c != ' ' && c != '.' && c != '/' &&
            c != '-' && c != ',' && c != ':' && c < 0x80)
            return false;
        if (c == ':' && i > 0 && i + 1 < prefix.size() && IsAsciiDigit(prefix[i - 1]) &&
            IsAsciiDigit(prefix[i + 1]))
            time = true;
    }
    return time;
}

}  // namespace

bool IsNewOrProgramLogFile(const std::string& path) {
    RegularFileOpen how;
    int fd = OpenRegularFile(AT_FDCWD, path, O_RDONLY, 0, &how, true);
    if (fd < 0)
        return how == RegularFileOpen::CannotOpen && errno == ENOENT;
    char head[256];
    ssize_t n;
    do
        n = read(fd, head, sizeof head);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n <= 0)
        return n == 0;
    std::string_view first(head, static_cast<std::size_t>(n));
    first = first.substr(0, first.find('\n'));
    // The first ": " after the time ends the prefix (a time holds ":" without a space).
    std::size_t colon = first.find(": ");
    return colon != std::string_view::npos && IsLogLinePrefix(first.substr(0, colon));
}

bool IsLogFileOpen() {
    return LogFile().IsOpen();
}

void CThreadStatusBoard::Set(int slot, const std::string& text) {
    if (slot < 0)
        return;
    const auto index = static_cast<std::size_t>(slot);
    char prefix[16];
    const int prefixLength = std::snprintf(prefix, sizeof prefix, "%d: ", slot + 1);
    std::lock_guard lock(m_lock);
    m_bChanged = true;
    if (text.empty()) {
        if (index < m_lines.size())
            m_lines[index].clear();
        while (m_nUsed > 0 && m_lines[static_cast<std::size_t>(m_nUsed - 1)].empty())
            --m_nUsed;
    } else {
        if (index >= m_lines.size())
            m_lines.resize(index + 1);
        std::string& line = m_lines[index];
        line.assign(prefix, static_cast<std::size_t>(prefixLength)).append(text);
        if (slot >= m_nUsed)
            m_nUsed = slot + 1;
    }
}
bool CThreadStatusBoard::Collect(std::vector<std::string>& lines) {
    std::lock_guard lock(m_lock);
    if (!m_bChanged)
        return false;
    lines.assign(m_lines.begin(), m_lines.begin() + m_nUsed);
    m_bChanged = false;
    return true;
}
CThreadStatusBoard& GetThreadStatusBoard() {
    static CThreadStatusBoard board;
    return board;
}
void SetThreadSlot(int slot) {
    t_nThreadSlot = slot;
}
int GetThreadSlot() {
    return t_nThreadSlot;
}
void SetThreadStatus(const std::string& text) {
    if (t_nThreadSlot < 0)
        return;
    ++t_nThreadStatusSets;
    // A text with no "@" holds no password to mask: no copy of it is made.
    if (text.find('@') == std::string::npos)
        GetThreadStatusBoard().Set(t_nThreadSlot, text);
    else
        GetThreadStatusBoard().Set(t_nThreadSlot, MaskUrlPassword(text));
}
std::uint64_t GetThreadStatusSets() {
    return t_nThreadStatusSets;
}
bool CollectThreadStatus(std::vector<std::string>& lines) {
    return GetThreadStatusBoard().Collect(lines);
}

bool OpenUrlLog() {
    return UrlLog().OpenOnce("sitegarner_url.log");
}
void CloseUrlLog() {
    UrlLog().Close();
}
namespace {
std::function<void(const std::string&)>& NewUrlHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
}  // namespace

void SetNewUrlHookForTest(std::function<void(const std::string&)> hook) {
    NewUrlHook() = std::move(hook);
}

bool IsNewUrlLogged() {
    return NewUrlHook() || UrlLog().IsOpenNow();
}

void LogNewUrl(const std::string& url) {
    if (NewUrlHook())
        NewUrlHook()(url);
    if (UrlLog().IsOpen())
        UrlLog().WriteLine(MaskUrlPassword(url) + "\n");
}

namespace {

// The text with ":password" of every "scheme://user:password@host" in it replaced by
// replacement (which takes the colon's place too).
std::string ReplaceUrlPasswords(const std::string& text, const char* replacement) {
    if (text.find('@') == std::string::npos)
        return text;
    std::string out;
    std::size_t copied = 0;  // text before this is in out
    std::size_t search = 0;
    for (;;) {
        std::size_t scheme = text.find("://", search);
        if (scheme == std::string::npos)
            break;
        std::size_t start = scheme + 3, end = start;
        // The authority ends at the path, query or fragment, or where the address ends in a
        // sentence.
        while (end < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[end]);
            if (c == '/' || c == '?' || c == '#' || c <= 0x20 || c == 0x7F)
                break;
            ++end;
        }
        search = end;
        std::size_t at = text.rfind('@', end == start ? start : end - 1);
        if (at == std::string::npos || at < start)
            continue;
        std::size_t colon = text.find(':', start);
        if (colon == std::string::npos || colon >= at || colon + 1 == at)
            continue;
        out.append(text, copied, colon - copied);
        out += replacement;
        copied = at;
    }
    if (copied == 0)
        return text;
    out.append(text, copied, std::string::npos);
    return out;
}

}  // namespace

std::string MaskUrlPassword(const std::string& text) {
    return ReplaceUrlPasswords(text, ":***");
}

std::string DropUrlPassword(const std::string& text) {
    return ReplaceUrlPasswords(text, "");
}
