#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Dates of the local clock and calendar, in the platform's day numbers: days since midnight of
// 30 December 1899, the fraction the time of day (before that midnight the whole days count
// backwards and the time of day forwards: 6:00 on 29 December 1899 is -1.25). A day number is
// valid from 1 January 100 to 31 December 9999. Safe to call from any thread.
namespace dates {

inline constexpr double kMinDate = -657434.0;         // 0100-01-01 00:00
inline constexpr double kMaxDate = 2958465.99999999;  // 9999-12-31 23:59:59.999...

bool IsValidDate(double date);
// The current moment of the local clock.
double LocalNow();
// The local day number of a moment given in milliseconds since 1970 (UTC).
double LocalDateFromUnixMs(std::int64_t ms);
// The moment (milliseconds since 1970, UTC) of a local day number; nullopt for an invalid one,
// and where the platform knows no moment for it (a local time that a clock change skips).
std::optional<std::int64_t> UnixMsFromLocalDate(double date);
// The date alone, without the time of day, as the user's locale writes a short date; empty for
// an invalid day number.
std::string LocalDateText(double date);

// A moment (milliseconds since 1970, UTC) in local time as the user's locale writes a short
// date and a time with its seconds; the year always has four digits and no time zone is
// written, so that the text reads back to the same second.
std::string LocalDateTimeText(std::int64_t unixMs);
// The moment a text of LocalDateTimeText names, read with the same locale; nullopt when it
// does not parse.
std::optional<std::int64_t> ParseLocalDateTimeText(const std::string& text);

}  // namespace dates
