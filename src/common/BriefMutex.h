#pragma once

#include <mutex>

// A mutex for sections that last a few hundred nanoseconds but are entered by many threads at
// once (a crawl's thirty workers). A thread that finds it held tries again for a moment before
// it sleeps in the kernel: a sleep and its wake cost microseconds each and a context switch,
// far more than the wait. Used like std::mutex (std::lock_guard, std::unique_lock); not for use
// with std::condition_variable, which needs std::mutex itself.
class CBriefMutex {
public:
    void lock() {
        for (int spin = 0; !m_mutex.try_lock();) {
            if (++spin == kSpins) {
                m_mutex.lock();
                return;
            }
            Relax();
        }
    }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    // About two microseconds of trying: longer than such a section, shorter than a sleep.
    static constexpr int kSpins = 100;
    static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::mutex m_mutex;
};
