#include "Tick.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<TickSource> g_tickSource{nullptr};

std::uint32_t MonotonicTick() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<std::uint32_t>(ms);
}
}  // namespace

std::uint32_t GetTickMs() {
    TickSource source = g_tickSource.load(std::memory_order_acquire);
    return source ? source() : MonotonicTick();
}

void SleepMs(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetTickSource(TickSource source) {
    g_tickSource.store(source, std::memory_order_release);
}
