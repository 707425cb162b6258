#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// File times: 64-bit counts of 100 ns since 1 January 1601, UTC (0 means "none").
// Dates: days since midnight of 30 December 1899 as a double, the fraction the time of day.
// Both are converted from and to Unix times here; nothing else does the arithmetic.
// Before 30 December 1899 a date counts whole days backwards and the time of day forwards, as
// the platform's date type does (6:00 on 29 December 1899 is -1.25).

using FileTime = std::uint64_t;

inline constexpr FileTime kFileTimeUnixEpoch = 116444736000000000ULL;  // 1970-01-01 as a file time

// Times before 1601 give 0, times past the last file time the largest one.
FileTime FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds = 0);
// Seconds and nanoseconds since 1970 for a file time (may be negative for dates before 1970).
void UnixFromFileTime(FileTime ft, std::int64_t& seconds, std::uint32_t& nanoseconds);
FileTime FileTimeNow();

double DateFromFileTime(FileTime ft);
// Rounded to the nearest millisecond (a double keeps a date to a few microseconds only);
// NaN and dates before 1601 give 0.
FileTime FileTimeFromDate(double date);

// RFC 1123 form, "Sun, 06 Nov 1994 08:49:37 GMT" (29 characters), in English whatever the
// locale; empty past the year 9999.
std::string FormatHttpDate(FileTime ft);
// Accepts RFC 1123, RFC 850 and asctime forms, as RFC 9110 asks of recipients; false otherwise.
// Names are compared without regard to case; a two-digit year more than 50 years ahead is
// taken for the century before. Never depends on the locale.
bool ParseHttpDate(std::string_view text, FileTime& ft);

// Last-write time of an existing regular file, at the resolution the file system keeps (down
// to 100 ns). False for a missing file, a folder or another kind of file.
bool GetLocalFileTime(const std::string& path, FileTime& ft);
// Sets last-access and last-write times of an existing regular file to ft, keeping 100 ns
// where the file system does. Linux has no creation time that can be set, so none is.
// A zero time is refused.
bool SetLocalFileTime(const std::string& path, FileTime ft);
