#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// File times: 64-bit counts of 100 ns since 1 January 1601, UTC (0 means "none").
// Dates: days since midnight of 30 December 1899 as a double, the fraction the time of day.
// Both are converted from and to Unix times here; nothing else does the arithmetic.

using FileTime = std::uint64_t;

inline constexpr FileTime kFileTimeUnixEpoch = 116444736000000000ULL;  // 1970-01-01 as a file time

FileTime FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds = 0);
// Seconds and nanoseconds since 1970 for a file time (may be negative for dates before 1970).
void UnixFromFileTime(FileTime ft, std::int64_t& seconds, std::uint32_t& nanoseconds);
FileTime FileTimeNow();

double DateFromFileTime(FileTime ft);
FileTime FileTimeFromDate(double date);

// RFC 1123 form, "Sun, 06 Nov 1994 08:49:37 GMT" (29 characters).
std::string FormatHttpDate(FileTime ft);
// Accepts RFC 1123, RFC 850 and asctime forms, as RFC 9110 asks of recipients; false otherwise.
bool ParseHttpDate(std::string_view text, FileTime& ft);

// Last-write time of an existing file, at the resolution the file system keeps.
bool GetLocalFileTime(const std::string& path, FileTime& ft);
// Sets last-access and last-write times (and the creation time where the file system has one
// that can be set: on Linux it cannot) to ft. A zero time is refused.
bool SetLocalFileTime(const std::string& path, FileTime ft);
