#include "common/Tick.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<TickSource> g_tickSource{nullptr};

std::uint64_t MonotonicTick() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

std::uint64_t GetTickMs64() {
    TickSource source = g_tickSource.load(std::memory_order_acquire);
    return source ? source() : MonotonicTick();
}

std::uint32_t GetTickMs() {
    return static_cast<std::uint32_t>(GetTickMs64());
}

void SleepMs(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetTickSource(TickSource source) {
    g_tickSource.store(source, std::memory_order_release);
}
