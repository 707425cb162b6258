#pragma once

#include <cstdint>

// Millisecond tick count: monotonic, 32 bits wide, wrapping after about 49 days like the
// platform tick it stands for. Compare ticks with TickIsAfter, never with "<".
std::uint32_t GetTickMs();

// True when tick a lies after tick b (wrap-around safe for spans under 24 days).
inline bool TickIsAfter(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0;
}

void SleepMs(unsigned ms);

// Replaces the clock, so a test can drive time; nullptr restores the monotonic clock. Set it
// only while no download thread runs.
using TickSource = std::uint32_t (*)();
void SetTickSource(TickSource source);
