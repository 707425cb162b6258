#pragma once

#include <atomic>
#include <thread>

#include "common/BriefMutex.h"

// The lock over the fields of one engine's links that the views read while workers write
// them. Recursive, because filter tests run with it held and read fields through the same
// getters. It knows the thread that holds it, so the rules about it can be checked (no file
// written, no event loop entered while it is held).
class CLinkLock {
public:
    void lock() {
        if (IsHeldHere()) {
            ++m_nDepth;
            return;
        }
        // Held for a few field reads at a time by every worker: a brief wait beats a sleep.
        m_mutex.lock();
        Take();
    }
    bool try_lock() {
        if (IsHeldHere()) {
            ++m_nDepth;
            return true;
        }
        if (!m_mutex.try_lock())
            return false;
        Take();
        return true;
    }
    void unlock() {
        if (--m_nDepth > 0)
            return;
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }
    // Whether the calling thread holds it (only that thread writes its own id here).
    bool IsHeldHere() const {
        return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    void Take() {
        m_nDepth = 1;
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }

    CBriefMutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_nDepth = 0;  // the holder's only
};
