// The terminal program's main loop takes the crawl's events in batches: none is lost or
// reordered, however many threads post them, and the first event of an empty queue wakes a
// waiting loop at once (the later ones of a batch do not signal).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include "cli/CConsoleSink.h"

namespace {

CLink* Tag(std::uintptr_t thread, std::uintptr_t n) {
    // Never dereferenced: the queue only carries the pointers.
    return reinterpret_cast<CLink*>((thread << 24) | (n << 4) | 8u);
}

TEST(ConsoleSink, EveryEventFromManyThreadsArrivesOnceInItsThreadsOrder) {
    CConsoleSink sink;
    constexpr std::uintptr_t kThreads = 6, kEach = 2000;
    std::vector<std::thread> posters;
    for (std::uintptr_t t = 0; t < kThreads; ++t)
        posters.emplace_back([&sink, t] {
            for (std::uintptr_t n = 0; n < kEach; ++n)
                sink.PostEvent(n % 2 ? CrawlEvent::LinkAdded : CrawlEvent::LinkChanged, Tag(t, n));
        });
    std::vector<std::pair<CrawlEvent, CLink*>> events;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (events.size() < kThreads * kEach && std::chrono::steady_clock::now() < limit)
        for (auto& event : sink.Wait(1000))
            events.push_back(event);
    for (std::thread& poster : posters)
        poster.join();
    std::map<std::uintptr_t, std::uintptr_t> next;  // thread -> the number it posted next
    std::size_t taken = 0;
    for (auto& [event, link] : events) {
        const auto value = reinterpret_cast<std::uintptr_t>(link);
        const std::uintptr_t thread = value >> 24, n = (value >> 4) & 0xFFFFF;
        ASSERT_LT(thread, kThreads);
        ASSERT_EQ(n, next[thread]) << "thread " << thread;
        EXPECT_EQ(event, n % 2 ? CrawlEvent::LinkAdded : CrawlEvent::LinkChanged);
        ++next[thread];
        ++taken;
    }
    EXPECT_EQ(taken, kThreads * kEach);
    EXPECT_TRUE(sink.Wait(0).empty());
}

TEST(ConsoleSink, AnEventPostedWhileTheLoopWaitsWakesIt) {
    CConsoleSink sink;
    EXPECT_TRUE(sink.Wait(0).empty());
    for (int round = 0; round < 3; ++round) {
        std::thread poster([&sink] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            sink.PostEvent(CrawlEvent::LinkAdded, Tag(1, 1));
            sink.PostEvent(CrawlEvent::LinkChanged, Tag(1, 2));
        });
        const auto start = std::chrono::steady_clock::now();
        // Without a wake the wait would last its whole 30 s.
        auto events = sink.Wait(30000);
        while (events.size() < 2) {
            auto more = sink.Wait(30000);
            events.insert(events.end(), more.begin(), more.end());
        }
        poster.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].second, Tag(1, 1));
        EXPECT_EQ(events[1].second, Tag(1, 2));
    }
}

}  // namespace
