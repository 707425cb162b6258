#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// What a crawl did: counters, byte and time totals, recent transfer rates. Reset at every
// start. Added to by every download thread and polled by the interface thread, so every
// operation takes the object's lock (an addition is never lost).
class CCrawlStats {
public:
    void Reset();
    void AddBytes(double bytes);
    void AddTransferMs(double ms);
    void CountCompleted(bool binary);
    void CountFailed();
    void CountUnchanged();
    void CountSkipped();

    // Mean of the recent rate samples in bytes per second (0 when there are none).
    double GetCurrentRate();
    // The bytes received over the last seconds of the clock (GetTickMs64), per second: what a
    // crawl moves now, even while its objects are still on their way (the samples above
    // follow the transfer time, which grows only as objects end).
    double GetRecentRate();
    std::string FormatSummary();

    struct Snapshot {
        double m_dTransferMs, m_dBytes;
        int m_nCompleted, m_nCompletedBinary, m_nFailed, m_nUnchanged, m_nSkipped;
    };
    Snapshot Get();

    // Bytes received by moments of the crawl (seconds since Reset, bytes), for the report's
    // picture of the rate: about one sample a second (fewer, evenly thinned, for long crawls,
    // so the list stays short), the last one taken now.
    std::vector<std::pair<double, double>> GetTimeline();
    // Addresses a robots.txt file closed in this crawl, for the report.
    void NoteRobotsRefusal(const std::string& url);
    std::vector<std::string> GetRobotsRefusals();

private:
    std::mutex m_lock;
    double m_dTransferMs = 0;
    double m_dBytes = 0;
    int m_nCompleted = 0;
    int m_nCompletedBinary = 0;
    int m_nFailed = 0;
    int m_nUnchanged = 0;
    int m_nSkipped = 0;
    double m_samples[20] = {};
    int m_nSample = 0;
    double m_dLastSampleMs = 0;
    double m_dLastSampleBytes = 0;
    std::chrono::steady_clock::time_point m_tStart = std::chrono::steady_clock::now();
    std::vector<std::pair<double, double>> m_timeline{{0.0, 0.0}};
    double m_dTimelineStep = 1;
    std::vector<std::string> m_robotsRefusals;
    // Bytes by slice of the clock, the last kRecentSlices slices.
    static constexpr int kRecentSlices = 20;
    static constexpr std::uint64_t kSliceMs = 250;
    double m_recentBytes[kRecentSlices] = {};
    std::uint64_t m_recentSlice[kRecentSlices] = {};
    std::uint64_t m_nResetMs = 0;
};
