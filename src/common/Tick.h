#pragma once

#include <cstdint>

// Millisecond tick count: monotonic, 32 bits wide, wrapping after about 49 days like the
// platform tick it stands for. Compare ticks with TickIsAfter, never with "<". Use it for
// short spans (elapsed times shown to the user); deadlines use GetTickMs64.
std::uint32_t GetTickMs();
// The same clock, 64 bits wide: it never wraps.
std::uint64_t GetTickMs64();

// True when tick a lies after tick b (wrap-around safe for spans under 24 days).
inline bool TickIsAfter(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0;
}

void SleepMs(unsigned ms);

// Replaces the clock, so a test can drive time; nullptr restores the monotonic clock. Set it
// only while no download thread runs.
using TickSource = std::uint64_t (*)();
void SetTickSource(TickSource source);
