/*
 * Keeps one crawl's totals and derives two transfer rates from them. Reported bytes go at once
 * into the running total, a ring of clock slices and a timeline that thins itself as it grows.
 * Transfer time is added separately, and the sampled rate compares its growth with that of the
 * bytes. The mutex is not recursive, so no method calls another locking one while holding it.
 */
#include "engine/CCrawlStats.h"

#include <algorithm>

#include "common/Format.h"
#include "common/StrUtil.h"
#include "common/Tick.h"

void CCrawlStats::Reset() {
    std::lock_guard lock(m_lock);
    m_dTransferMs = 0;
    m_dBytes = 0;
    m_nCompleted = m_nCompletedBinary = m_nFailed = m_nUnchanged = m_nSkipped = 0;
    for (double& sample : m_samples)
        sample = 0;
    m_nSample = 0;
    m_dLastSampleMs = 0;
    m_dLastSampleBytes = 0;
    for (int i = 0; i < kRecentSlices; ++i) {
        m_recentBytes[i] = 0;
        m_recentSlice[i] = 0;
    }
    m_nResetMs = GetTickMs64();
    m_tStart = std::chrono::steady_clock::now();
    // The timeline must never be empty, since AddBytes and GetTimeline read its last entry
    // unchecked.
    m_timeline.assign(1, {0.0, 0.0});
    m_dTimelineStep = 1;
    m_robotsRefusals.clear();
}

void CCrawlStats::NoteRobotsRefusal(const std::string& url) {
    std::lock_guard lock(m_lock);
    m_robotsRefusals.push_back(url);
}

std::vector<std::string> CCrawlStats::GetRobotsRefusals() {
    std::lock_guard lock(m_lock);
    return m_robotsRefusals;
}

void CCrawlStats::AddBytes(double bytes) {
    const std::uint64_t slice = GetTickMs64() / kSliceMs;
    std::lock_guard lock(m_lock);
    m_dBytes += bytes;
    const int at = static_cast<int>(slice % kRecentSlices);
    // The slot still holds an older slice that shares its remainder, so its bytes are dropped
    // first. At tick 10300 the slice is 41 and the slot 1, last used by slice 21 or earlier.
    if (m_recentSlice[at] != slice) {
        m_recentSlice[at] = slice;
        m_recentBytes[at] = 0;
    }
    m_recentBytes[at] += bytes;
    std::chrono::duration<double> since = std::chrono::steady_clock::now() - m_tStart;
    if (since.count() - m_timeline.back().first < m_dTimelineStep)
        return;
    m_timeline.emplace_back(since.count(), m_dBytes);
    // At 721 entries, indices 0, 2, ... 720 stay, 361 in all; the newest survives, so the next
    // spacing test still measures from it.
    if (m_timeline.size() > 720) {
        // Every other sample goes, the first stays: the spacing doubles and stays even.
        std::size_t kept = 1;
        for (std::size_t i = 2; i < m_timeline.size(); i += 2)
            m_timeline[kept++] = m_timeline[i];
        m_timeline.resize(kept);
        m_dTimelineStep *= 2;
    }
}

double CCrawlStats::GetRecentRate() {
    const std::uint64_t now = GetTickMs64();
    const std::uint64_t slice = now / kSliceMs;
    std::lock_guard lock(m_lock);
    double bytes = 0;
    // Adding to the stored slice avoids the unsigned wrap that subtracting from a small current
    // slice would cause. A slice newer than this clock reading, stored by another thread before
    // the lock was taken, is left out.
    for (int i = 0; i < kRecentSlices; ++i)
        if (m_recentSlice[i] + kRecentSlices > slice && m_recentSlice[i] <= slice)
            bytes += m_recentBytes[i];
    // Over the window, or over the time since the reset when that is shorter (but a second at
    // least, so that the first block does not read as a burst).
    const std::uint64_t window = kRecentSlices * kSliceMs;
    // A Reset between the clock reading and the lock can make the start later than now; the test
    // keeps the subtraction from wrapping.
    std::uint64_t span = now >= m_nResetMs ? std::min(window, now - m_nResetMs) : window;
    span = std::max<std::uint64_t>(span, 1000);
    return bytes * 1000.0 / static_cast<double>(span);
}

std::vector<std::pair<double, double>> CCrawlStats::GetTimeline() {
    std::lock_guard lock(m_lock);
    std::vector<std::pair<double, double>> timeline = m_timeline;
    std::chrono::duration<double> since = std::chrono::steady_clock::now() - m_tStart;
    // The closing point goes only into the copy, so polling does not disturb the stored spacing.
    if (since.count() > timeline.back().first)
        timeline.emplace_back(since.count(), m_dBytes);
    return timeline;
}

void CCrawlStats::AddTransferMs(double ms) {
    std::lock_guard lock(m_lock);
    m_dTransferMs += ms;
}

void CCrawlStats::CountCompleted(bool binary) {
    std::lock_guard lock(m_lock);
    ++m_nCompleted;
    if (binary)
        ++m_nCompletedBinary;
}

void CCrawlStats::CountFailed() {
    std::lock_guard lock(m_lock);
    ++m_nFailed;
}

void CCrawlStats::CountUnchanged() {
    std::lock_guard lock(m_lock);
    ++m_nUnchanged;
}

void CCrawlStats::CountSkipped() {
    std::lock_guard lock(m_lock);
    ++m_nSkipped;
}

double CCrawlStats::GetCurrentRate() {
    std::lock_guard lock(m_lock);
    double dt = m_dTransferMs - m_dLastSampleMs;
    double db = m_dBytes - m_dLastSampleBytes;
    // Until both conditions hold the baselines stay put, so small amounts add up for a later call.
    // 100000 bytes in 500 ms give a sample of 200000 per second.
    if (dt > 350 && db > 0) {
        m_dLastSampleMs = m_dTransferMs;
        m_dLastSampleBytes = m_dBytes;
        m_samples[m_nSample] = db / (dt * 0.001);
        m_nSample = (m_nSample + 1) % 20;
    }
    double sum = 0;
    int count = 0;
    for (double sample : m_samples) {
        // Zero marks an unused slot; a stored sample is always above it.
        if (sample != 0) {
            sum += sample;
            ++count;
        }
    }
    return count ? sum / count : 0;
}

std::string CCrawlStats::FormatSummary() {
    // Get releases the lock before the formatting starts, and all figures come from one moment.
    Snapshot s = Get();
    double seconds = s.m_dTransferMs * 0.001;
    // With no transfer time counted (everything unchanged or local) there is no rate to show.
    double rate = seconds > 0 ? s.m_dBytes / seconds : 0;
    return StrFormat(
        "%d links processed, %d binary, %d html. %d failed, %d skipped (unchanged), %s downloaded "
        "in %s. Data transfer rate: %s/sec.",
        s.m_nCompleted, s.m_nCompletedBinary, s.m_nCompleted - s.m_nCompletedBinary, s.m_nFailed,
        s.m_nUnchanged, FormatByteSize(s.m_dBytes).c_str(), FormatDuration(seconds).c_str(),
        FormatByteSize(rate).c_str());
}

CCrawlStats::Snapshot CCrawlStats::Get() {
    std::lock_guard lock(m_lock);
    // The values must follow the field order of Snapshot: swapped counters would still compile.
    return {m_dTransferMs, m_dBytes,     m_nCompleted, m_nCompletedBinary,
            m_nFailed,     m_nUnchanged, m_nSkipped};
}
