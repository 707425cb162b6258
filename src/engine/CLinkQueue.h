#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CCrawlEngine;
class CLink;

// Links waiting for a worker, the resume list of links left for the next Go, and the pool of
// download threads that serve them.
//
// Threads: m_lock guards everything here; every operation holds it for its own short work only
// and calls nothing outside the queue meanwhile (a link's flags are atomics). The queue creates
// the download threads (in Add) and joins them: a slot's previous thread when the slot is
// taken again, all of them in JoinThreads and on destruction.
class CLinkQueue {
public:
    explicit CLinkQueue(CCrawlEngine& engine);
    ~CLinkQueue();
    CLinkQueue(const CLinkQueue&) = delete;
    CLinkQueue& operator=(const CLinkQueue&) = delete;

    // Reopens the queue for n threads (1 to 30). Called at the start of a crawl, while no
    // thread runs.
    void SetMax(int n);
    // Queues the link (at the head when it has LF_PRIORITY) and starts a thread when fewer
    // than the maximum run. A stopped queue sends the link to the resume list instead. False
    // when no thread could be started and none runs: then the queue stops, and the link waits
    // with every other one in the resume list.
    bool Add(CLink* link);
    CLink* Pop();
    bool IsStopped();
    // The thread in slot ended; returns how many still run.
    int ThreadEnded(int slot);
    void Clear();
    int GetCount();
    int GetRunningCount();
    // Moves every waiting link to the end of the resume list, in order, and refuses further
    // work.
    void Stop();
    // Waits for every started thread to finish and joins it (shutdown, tests).
    void JoinThreads();

    // The resume list: links a stopped or failed crawl left, queued again by the next Go.
    void AddToResume(CLink* link);
    // Returns the list and empties it.
    std::vector<CLink*> TakeResume();
    std::vector<CLink*> GetResume();
    std::size_t GetResumeCount();
    void ClearResume();

    // How a download thread is started; tests replace it to see a start fail. The function
    // runs with the queue's lock held and must not call back into the queue.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    void SetThreadStarter(ThreadStarter starter);

private:
    CCrawlEngine& m_engine;
    std::mutex m_lock;
    // A big crawl queues tens of thousands of links: a pointer each, no node.
    std::deque<CLink*> m_list;
    std::vector<CLink*> m_resume;
    bool m_bStopped = false;
    std::vector<bool> m_slots;
    int m_nRunning = 0;
    int m_nMaxThreads = 0;
    std::vector<std::thread> m_threads;  // one per slot; joinable until joined
    ThreadStarter m_starter;
};
