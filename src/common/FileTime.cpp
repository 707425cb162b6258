/*
 * Converts between file times, Unix times and day-count dates, and on that basis reads and writes
 * HTTP dates and the time stamps of files. Unix seconds are the meeting point for calendar dates
 * and file stamps, while day-count dates are converted from and to ticks directly. Calendar
 * arithmetic goes through day numbers, and the parser walks a cursor over the text, giving up at
 * the first mismatch. Times outside the range are clamped, not wrapped.
 */
#include "common/FileTime.h"

#include <cmath>
#include <ctime>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

#include "common/StrUtil.h"

namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr std::uint64_t kTicksPerDay = 86400 * kTicksPerSecond;
constexpr std::int64_t kUnixEpochSeconds = 11644473600;  // 1601 to 1970
// The two epochs agree: 11644473600 seconds are 134774 days, which is 109205 plus the 25569 days
// from 1899-12-30 to 1970-01-01.
constexpr std::int64_t kDateEpochDays = 109205;          // 1601-01-01 to 1899-12-30

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day comes last.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years, so yoe stays within 0 to
    // 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March. For 6 November the month index is 8, (153 * 8 + 2) / 5 gives the 245
    // days before November, and the result is 250.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years hold 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // 1994-11-06 has era 4 and doe 144155, which gives 584388 + 144155 - 719468 = 9075.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count before dividing by 365, so the last day of a leap
    // year does not spill into the next.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The reverse of the month formula: day 250 gives (5 * 250 + 2) / 153 = 8, which is November,
    // and then day 250 - 245 + 1 = 6.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so they get their year back here.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeapYear(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, since it indexes the table unchecked; the parser passes only what
    // MonthNumber found.
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

constexpr const char* kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A cursor over a date text; names compare without regard to case, numbers are plain ASCII
// digits, so nothing depends on the locale.
struct Cursor {
    // A view only: the text must outlive the cursor.
    std::string_view s;
    std::size_t i = 0;

    bool AtEnd() const { return i >= s.size(); }
    bool Char(char c) {
        if (AtEnd() || s[i] != c)
            return false;
        ++i;
        return true;
    }
    bool Spaces() {  // one or more
        std::size_t start = i;
        while (!AtEnd() && s[i] == ' ')
            ++i;
        return i > start;
    }
    // Gives an empty view when no letter follows, which matches no name.
    std::string_view Letters() {
        std::size_t start = i;
        while (!AtEnd() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z')))
            ++i;
        return s.substr(start, i - start);
    }
    // minDigits to maxDigits digits.
    bool Number(int minDigits, int maxDigits, int& value) {
        int n = 0;
        value = 0;
        while (!AtEnd() && n < maxDigits && s[i] >= '0' && s[i] <= '9') {
            value = value * 10 + (s[i] - '0');
            ++i;
            ++n;
        }
        // A further digit is a failure too, so "123" is not read as the two-digit number 12. The
        // cursor has moved even then, so a caller cannot try again from the same place.
        return n >= minDigits && (AtEnd() || s[i] < '0' || s[i] > '9');
    }
};

bool IsDayName(std::string_view name) {
    for (int k = 0; k < 7; ++k)
        if (EqualsNoCase(name, kShortDays[k]) || EqualsNoCase(name, kLongDays[k]))
            return true;
    return false;
}

bool MonthNumber(std::string_view name, unsigned& month) {
    for (unsigned k = 0; k < 12; ++k) {
        if (EqualsNoCase(name, kMonths[k])) {
            month = k + 1;
            return true;
        }
    }
    return false;
}

bool Clock(Cursor& c, int& hour, int& minute, int& second) {
    return c.Number(2, 2, hour) && c.Char(':') && c.Number(2, 2, minute) && c.Char(':') &&
           c.Number(2, 2, second);
}

bool Gmt(Cursor& c) {
    return c.Spaces() && EqualsNoCase(c.Letters(), "GMT");
}

// A two-digit year more than 50 years ahead belongs to the century before (RFC 9110 5.6.7).
int ExpandTwoDigitYear(int yy) {
    std::int64_t seconds;
    std::uint32_t ns;
    UnixFromFileTime(FileTimeNow(), seconds, ns);
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(seconds / 86400, y, m, d);
    // With 2030 as the current year, 94 first gives 2094, which is past 2080 and becomes 1994,
    // while 80 stays 2080.
    int year = static_cast<int>(y - y % 100) + yy;
    if (year > y + 50)
        year -= 100;
    return year;
}

}  // namespace

FileTime FileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
    constexpr std::uint64_t kMax = std::numeric_limits<FileTime>::max();
    constexpr std::int64_t kMaxSeconds =
        static_cast<std::int64_t>(kMax / kTicksPerSecond) - kUnixEpochSeconds;
    // Tested before anything is added, so a huge count of seconds cannot overflow the sums below.
    if (seconds > kMaxSeconds)
        return kMax;
    // Nanoseconds of a full second or more are carried over before the lower limit is tested.
    seconds += nanoseconds / 1000000000;
    nanoseconds %= 1000000000;
    if (seconds < -kUnixEpochSeconds)
        return 0;
    std::uint64_t since1601 = static_cast<std::uint64_t>(seconds + kUnixEpochSeconds);
    // The last second is only partly representable: second 1844674407370 has room for 9551615
    // ticks, so 0.96 s into it already gives the largest file time.
    if (since1601 > (kMax - nanoseconds / 100) / kTicksPerSecond)
        return kMax;
    return since1601 * kTicksPerSecond + nanoseconds / 100;
}

void UnixFromFileTime(FileTime ft, std::int64_t& seconds, std::uint32_t& nanoseconds) {
    seconds = static_cast<std::int64_t>(ft / kTicksPerSecond) - kUnixEpochSeconds;
    // The remainder counts forward even before 1970: half a second before the epoch is -1 second
    // and 500000000 nanoseconds.
    nanoseconds = static_cast<std::uint32_t>(ft % kTicksPerSecond) * 100;
}

FileTime FileTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return FileTimeFromUnix(now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec));
}

// Before 30 December 1899 the date type counts whole days backwards but the time of day
// forwards: 6:00 on 29 December 1899 is -1.25, not -0.75.
double DateFromFileTime(FileTime ft) {
    std::int64_t days = static_cast<std::int64_t>(ft / kTicksPerDay) - kDateEpochDays;
    double fraction = static_cast<double>(ft % kTicksPerDay) / static_cast<double>(kTicksPerDay);
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

FileTime FileTimeFromDate(double date) {
    if (!std::isfinite(date))
        return 0;
    double whole = std::trunc(date);
    // The time of day counts forward on both sides of the epoch, so its sign is dropped: -1.25 is
    // day -1 and a quarter of a day.
    double fraction = std::fabs(date - whole);
    // The largest day count whose ticks, with a whole day more, still fit the signed sum
    // below (the year 30828, the platform's last file time).
    constexpr double kMaxDays = 10675198 - kDateEpochDays;
    if (whole < -static_cast<double>(kDateEpochDays))
        return 0;
    if (whole > kMaxDays)
        return std::numeric_limits<FileTime>::max();
    // Rounded to the millisecond: a double holds a date only to some microseconds, and
    // truncating would turn 12:00:00 into 11:59:59.
    std::int64_t ms = std::llround(fraction * 86400000.0);
    // The milliseconds may have rounded up to 86400000, a full day, which simply carries into the
    // next one.
    std::int64_t ticks = (static_cast<std::int64_t>(whole) + kDateEpochDays) *
                             static_cast<std::int64_t>(kTicksPerDay) +
                         ms * 10000;
    return ticks < 0 ? 0 : static_cast<FileTime>(ticks);
}

std::string FormatHttpDate(FileTime ft) {
    std::int64_t seconds;
    std::uint32_t ns;
    UnixFromFileTime(ft, seconds, ns);
    // Rounds down, not toward zero: -1 second is day -1 with second 86399, that is 23:59:59 on 31
    // December 1969.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    std::int64_t secondOfDay = seconds - days * 86400;
    std::int64_t year;
    unsigned month, day;
    CivilFromDays(days, year, month, day);
    if (year > 9999)
        return {};
    // Day 0 gives 11 % 7 = 4, "Thu". Adding 11, which is 4 + 7, also keeps the sum positive for
    // the negative remainders of days before 1970.
    int weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    return StrFormat("%s, %02u %s %04d %02d:%02d:%02d GMT", kShortDays[weekday], day,
                     kMonths[month - 1], static_cast<int>(year),
                     static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                     static_cast<int>(secondOfDay % 60));
}

// The character after the day name picks the form: a comma for the two RFC forms, a space for
// asctime. The day name must be a real one but is not compared with the date. ft is written only
// on success.
bool ParseHttpDate(std::string_view text, FileTime& ft) {
    std::string trimmed = TrimWhite(text);
    Cursor c{trimmed};
    std::string_view dayName = c.Letters();
    if (!IsDayName(dayName))
        return false;

    int year = 0, day = 0, hour = 0, minute = 0, second = 0;
    unsigned month = 0;
    if (c.Char(',')) {
        if (!c.Spaces() || !c.Number(1, 2, day))
            return false;
        // A hyphen right after the day tells the RFC 850 form from RFC 1123.
        if (c.Char('-')) {
            // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
            int yearDigits = 0;
            std::size_t yearStart;
            if (!MonthNumber(c.Letters(), month) || !c.Char('-'))
                return false;
            yearStart = c.i;
            if (!c.Number(2, 4, year))
                return false;
            // The number of digits, not the value, decides: two are expanded, four are taken as
            // they stand.
            yearDigits = static_cast<int>(c.i - yearStart);
            if (yearDigits == 3)
                return false;
            if (yearDigits == 2)
                year = ExpandTwoDigitYear(year);
        } else {
            // RFC 1123: "Sun, 06 Nov 1994 08:49:37 GMT"
            if (!c.Spaces() || !MonthNumber(c.Letters(), month) || !c.Spaces() ||
                !c.Number(4, 4, year))
                return false;
        }
        if (!c.Spaces() || !Clock(c, hour, minute, second) || !Gmt(c))
            return false;
    } else {
        // asctime: "Sun Nov  6 08:49:37 1994"
        if (!c.Spaces() || !MonthNumber(c.Letters(), month) || !c.Spaces() ||
            !c.Number(1, 2, day) || !c.Spaces() || !Clock(c, hour, minute, second) || !c.Spaces() ||
            !c.Number(4, 4, year))
            return false;
    }
    if (!c.AtEnd())
        return false;
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    // The lower limit on the year keeps a parsed date from being clamped.
    if (year < 1601 || day < 1 || static_cast<unsigned>(day) > DaysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 60)
        return false;

    // "Sun, 06 Nov 1994 08:49:37 GMT" is day 9075 and 31777 seconds, which makes 784111777.
    std::int64_t seconds = DaysFromCivil(year, month, static_cast<unsigned>(day)) * 86400 +
                           hour * 3600 + minute * 60 + second;
    ft = FileTimeFromUnix(seconds);
    return true;
}

bool GetLocalFileTime(const std::string& path, FileTime& ft) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    ft = FileTimeFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    return true;
}

bool SetLocalFileTime(const std::string& path, FileTime ft) {
    // Zero means no time, so it must not be written as the year 1601.
    if (ft == 0 || path.empty())
        return false;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::int64_t seconds;
    std::uint32_t ns;
    UnixFromFileTime(ft, seconds, ns);
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = static_cast<long>(ns);
    // Access and write time get the same stamp.
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}
