#include "engine/CLinkQueue.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "engine/CCrawlEngine.h"
#include "engine/CDownloadThread.h"
#include "engine/CLink.h"

CLinkQueue::CLinkQueue(CCrawlEngine& engine)
    : m_engine(engine),
      m_starter([](std::function<void()> body) { return std::thread(std::move(body)); }) {}

CLinkQueue::~CLinkQueue() {
    JoinThreads();
}

void CLinkQueue::SetMax(int n) {
    n = std::clamp(n, 1, 30);
    std::lock_guard lock(m_lock);
    m_bStopped = false;
    if (static_cast<int>(m_slots.size()) != n) {
        // No thread runs now; any thread object left is past its end and joins at once.
        for (std::thread& thread : m_threads)
            if (thread.joinable())
                thread.join();
        m_slots.assign(static_cast<std::size_t>(n), false);
        m_threads.clear();
        m_threads.resize(static_cast<std::size_t>(n));
    } else {
        std::fill(m_slots.begin(), m_slots.end(), false);
    }
    m_nMaxThreads = n;
}

bool CLinkQueue::Add(CLink* link) {
    std::lock_guard lock(m_lock);
    if (m_bStopped) {
        // A stopped queue takes no new work; the link waits in the resume list with the rest.
        m_resume.push_back(link);
        return true;
    }
    if (link->HasFlag(LF_PRIORITY))
        m_list.push_front(link);
    else
        m_list.push_back(link);

    if (m_nRunning >= m_nMaxThreads)
        return true;
    auto free = std::find(m_slots.begin(), m_slots.end(), false);
    if (free == m_slots.end())
        return true;
    int slot = static_cast<int>(free - m_slots.begin());

    std::thread& previous = m_threads[static_cast<std::size_t>(slot)];
    // The slot's previous thread has released it and only returns now.
    if (previous.joinable())
        previous.join();
    int delay = m_nMaxThreads < 2 ? m_engine.Settings().m_nObjectDelay : 0;
    auto worker =
        std::make_shared<CDownloadThread>(m_engine, slot, m_engine.IsWorkingOffline(), delay);
    try {
        previous = m_starter([worker] { worker->ThreadMain(); });
    } catch (const std::system_error&) {
        if (m_nRunning > 0)
            return true;  // a running thread takes the link
        // Nothing would take the link, and with no thread running no end of the crawl would
        // ever come: the queue stops and its links wait in the resume list for the next Go.
        m_resume.insert(m_resume.end(), m_list.begin(), m_list.end());
        m_list.clear();
        m_bStopped = true;
        return false;
    }
    m_slots[static_cast<std::size_t>(slot)] = true;
    ++m_nRunning;
    return true;
}

CLink* CLinkQueue::Pop() {
    std::lock_guard lock(m_lock);
    if (m_list.empty())
        return nullptr;
    CLink* link = m_list.front();
    m_list.pop_front();
    return link;
}

bool CLinkQueue::IsStopped() {
    std::lock_guard lock(m_lock);
    return m_bStopped;
}

int CLinkQueue::ThreadEnded(int slot) {
    std::lock_guard lock(m_lock);
    --m_nRunning;
    if (slot >= 0 && slot < static_cast<int>(m_slots.size()))
        m_slots[static_cast<std::size_t>(slot)] = false;
    return m_nRunning;
}

void CLinkQueue::Clear() {
    std::lock_guard lock(m_lock);
    m_list.clear();
}

int CLinkQueue::GetCount() {
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_list.size());
}

int CLinkQueue::GetRunningCount() {
    std::lock_guard lock(m_lock);
    return m_nRunning;
}

void CLinkQueue::Stop() {
    std::lock_guard lock(m_lock);
    m_resume.insert(m_resume.end(), m_list.begin(), m_list.end());
    m_list.clear();
    m_bStopped = true;
}

void CLinkQueue::AddToResume(CLink* link) {
    std::lock_guard lock(m_lock);
    m_resume.push_back(link);
}

std::vector<CLink*> CLinkQueue::TakeResume() {
    std::lock_guard lock(m_lock);
    std::vector<CLink*> resume;
    resume.swap(m_resume);
    return resume;
}

std::vector<CLink*> CLinkQueue::GetResume() {
    std::lock_guard lock(m_lock);
    return m_resume;
}

std::size_t CLinkQueue::GetResumeCount() {
    std::lock_guard lock(m_lock);
    return m_resume.size();
}

void CLinkQueue::ClearResume() {
    std::lock_guard lock(m_lock);
    m_resume.clear();
}

void CLinkQueue::SetThreadStarter(ThreadStarter starter) {
    std::lock_guard lock(m_lock);
    m_starter = std::move(starter);
}

void CLinkQueue::JoinThreads() {
    // Joined outside the lock: running threads need it to finish. Threads may start others
    // meanwhile, so loop until none is left.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_lock);
            for (std::thread& thread : m_threads)
                if (thread.joinable())
                    threads.push_back(std::move(thread));
        }
        if (threads.empty())
            return;
        for (std::thread& thread : threads)
            thread.join();
    }
}
