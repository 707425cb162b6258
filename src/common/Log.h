#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/BriefMutex.h"

// Process-wide logging channels. Every function here may be called from any thread; each
// channel has its own lock and no other lock is taken while one is held.

// Appends to the log queue and, when open, the log file ("<local date and time>: <text>", one
// line; an empty text goes to the queue only). Information entries are dropped while the
// show-information switch is off (it is on at start). Passwords in addresses are masked.
void LogMessage(const std::string& text, bool isInformation = false);
void SetShowInformation(bool show);
bool GetShowInformation();

// Texts waiting to be shown in the log pane, oldest first. Guarded by its own lock.
class CLogQueue {
public:
    void Append(std::string text);
    // Removes and returns the oldest entry; false when the queue is empty.
    bool PopFront(std::string& text);
    std::size_t GetCount();
    void Clear();

private:
    std::mutex m_lock;
    std::deque<std::string> m_entries;
};
CLogQueue& GetLogQueue();

// Opens the log file for appending (closing any open one); on failure logs
// "Error - unable to open logfile (%s)". An empty path means the executable's name + ".log".
// The file lock guards the open file, so lines stay whole and the file can be reopened while
// others log.
bool OpenLogFile(const std::string& path);
void CloseLogFile();
bool IsLogFileOpen();
// Whether path may be taken as a log file that someone else chose (a profile's): nothing is
// there yet, or an empty file, or a regular file whose first line reads as a line of this
// program's logs ("<local date and time>: <text>"). Anything else, a script say, is no log
// to append to.
bool IsNewOrProgramLogFile(const std::string& path);

// One line per download thread slot, "%d: %s" with the slot number plus one.
// Guarded by its own lock; written by download threads, read by the interface thread.
class CThreadStatusBoard {
public:
    void Set(int slot, const std::string& text);
    // Fills lines (one per slot up to the highest used) when something changed since the last
    // call; returns whether it did.
    bool Collect(std::vector<std::string>& lines);

private:
    // Each worker sets its line several times an object: a line keeps its storage, and the
    // lock is one made for such short holds.
    CBriefMutex m_lock;
    std::vector<std::string> m_lines;  // by slot; empty: no line
    int m_nUsed = 0;                   // slots up to the highest one with a line
    bool m_bChanged = false;
};
CThreadStatusBoard& GetThreadStatusBoard();

// The calling thread's slot (kept thread-locally); -1 on threads that are no download thread.
void SetThreadSlot(int slot);
int GetThreadSlot();
// Sets the calling download thread's line; an empty text removes it. Ignored on other threads.
void SetThreadStatus(const std::string& text);
// How often the calling thread has set its line: what remembers the last text it set knows
// from this whether another was set since.
std::uint64_t GetThreadStatusSets();
bool CollectThreadStatus(std::vector<std::string>& lines);

// "sitegarner_url.log" in the current folder, appended across runs; guarded by its own lock.
// Opening an open log keeps it; false when it cannot be opened (the run goes on without it).
bool OpenUrlLog();
void CloseUrlLog();
// Writes the address (password masked) as one line when the URL log is open. Callers write
// each address once, at its first sighting.
void LogNewUrl(const std::string& url);
// Whether LogNewUrl would do anything now (the URL log is open, or a test listens), so that
// callers make its text only then.
bool IsNewUrlLogged();
// Tests: called with every address LogNewUrl is given, on the caller's thread, before it is
// written (an empty function removes it).
void SetNewUrlHookForTest(std::function<void(const std::string&)> hook);

// The text with the password of every "scheme://user:password@host" in it replaced by "***"
// (the user name stays), so that logs never carry it.
std::string MaskUrlPassword(const std::string& text);
// The same with the password and its colon left out ("scheme://user@host"): an address that a
// saved file holds still names the user, and a browser asks for the password.
std::string DropUrlPassword(const std::string& text);
