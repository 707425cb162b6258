#pragma once

#include <list>
#include <mutex>
#include <thread>
#include <vector>

class CLink;

// Links waiting for a worker, and the pool of download threads that serve them.
//
// Threads: every operation takes m_lock for its own short work only; the lock also guards the
// engine's resume list while links are moved into it. The queue creates the download threads
// (in Add) and joins them: a slot's previous thread when the slot is taken again, all of them
// in JoinThreads and on destruction.
class CLinkQueue {
public:
    CLinkQueue() = default;
    ~CLinkQueue();
    CLinkQueue(const CLinkQueue&) = delete;
    CLinkQueue& operator=(const CLinkQueue&) = delete;

    // Reopens the queue for n threads (1 to 30). Called at the start of a crawl, while no
    // thread runs.
    void SetMax(int n);
    // Queues the link (at the head when it has LF_PRIORITY) and starts a thread when fewer
    // than the maximum run.
    void Add(CLink* link);
    CLink* Pop();
    bool IsStopped();
    // The thread in slot ended; returns how many still run.
    int ThreadEnded(int slot);
    void Clear();
    int GetCount();
    int GetRunningCount();
    // Moves every waiting link to the end of resume, in order, and refuses further work.
    void Stop(std::vector<CLink*>& resume);
    // Appends one link to resume under the queue's lock.
    void AppendToResume(std::vector<CLink*>& resume, CLink* link);
    // The queue's lock, for the engine's resume list.
    std::mutex& GetLock() { return m_lock; }
    // Waits for every started thread to finish and joins it (shutdown, tests).
    void JoinThreads();

private:
    std::mutex m_lock;
    std::list<CLink*> m_list;
    bool m_bStopped = false;
    std::vector<bool> m_slots;
    int m_nRunning = 0;
    int m_nMaxThreads = 0;
    std::vector<std::thread> m_threads;        // one per slot; joinable until joined
    std::vector<CLink*>* m_pResume = nullptr;  // where a stopped queue sends new links
};
