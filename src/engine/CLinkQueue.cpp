#include "engine/CLinkQueue.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "engine/CCrawlEngine.h"
#include "engine/CDownloadThread.h"
#include "engine/CLink.h"

CLinkQueue::~CLinkQueue() {
    JoinThreads();
}

void CLinkQueue::SetMax(int n) {
    n = std::clamp(n, 1, 30);
    std::lock_guard lock(m_lock);
    m_bStopped = false;
    m_pResume = nullptr;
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

void CLinkQueue::Add(CLink* link) {
    std::lock_guard lock(m_lock);
    if (m_bStopped && m_pResume) {
        // A stopped queue takes no new work; the link waits in the resume list with the rest.
        m_pResume->push_back(link);
        return;
    }
    if (link->HasFlag(LF_PRIORITY))
        m_list.push_front(link);
    else
        m_list.push_back(link);

    if (m_nRunning >= m_nMaxThreads)
        return;
    auto free = std::find(m_slots.begin(), m_slots.end(), false);
    if (free == m_slots.end())
        return;
    int slot = static_cast<int>(free - m_slots.begin());

    ++m_nRunning;
    std::thread& previous = m_threads[static_cast<std::size_t>(slot)];
    // The slot's previous thread has released it and only returns now.
    if (previous.joinable())
        previous.join();
    int delay = m_nMaxThreads < 2 ? g_engine.m_settings.m_nObjectDelay : 0;
    auto worker =
        std::make_unique<CDownloadThread>(slot, this, g_engine.m_bWorkOffline.load(), delay);
    try {
        previous = std::thread([worker = std::move(worker)] { worker->ThreadMain(); });
        m_slots[static_cast<std::size_t>(slot)] = true;
    } catch (const std::system_error&) {
        // The link stays queued; a later Add tries again.
        --m_nRunning;
    }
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

void CLinkQueue::Stop(std::vector<CLink*>& resume) {
    std::lock_guard lock(m_lock);
    resume.insert(resume.end(), m_list.begin(), m_list.end());
    m_list.clear();
    m_bStopped = true;
    m_pResume = &resume;
}

void CLinkQueue::AppendToResume(std::vector<CLink*>& resume, CLink* link) {
    std::lock_guard lock(m_lock);
    resume.push_back(link);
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
