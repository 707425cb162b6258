/*
 * Checks the conversions between 64-bit file times, Unix seconds, fractional day counts and HTTP
 * date text, and the reading and setting of times on real files. File times count 100-nanosecond
 * units from 1 January 1601, and the other forms are checked against that count. Values out of
 * range are expected to clamp to 0 or to the largest file time, while dates that cannot be parsed
 * and files that cannot be used give false and leave the output as it was.
 */
#include "common/FileTime.h"

#include <cmath>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

constexpr FileTime kSecond = 10000000;
constexpr FileTime kDay = 86400 * kSecond;
// 109205 is the number of days from 1 January 1601 to this date, which is why file time 0 is the
// date -109205.0 in the table below.
constexpr FileTime kDateEpoch = 109205 * kDay;  // 30 December 1899, 00:00 UTC
constexpr std::int64_t kExample = 784111777;    // Sun, 06 Nov 1994 08:49:37 GMT

TEST(FileTime, UnixConversions) {
    EXPECT_EQ(FileTimeFromUnix(0), kFileTimeUnixEpoch);
    // 500 ns are 5 units of 100 ns.
    EXPECT_EQ(FileTimeFromUnix(1, 500), kFileTimeUnixEpoch + kSecond + 5);
    // Nanoseconds beyond one second carry over: 1 s and 1999999999 ns make 2 s and 9999999 units,
    // with the last 99 ns dropped.
    EXPECT_EQ(FileTimeFromUnix(1, 1999999999), kFileTimeUnixEpoch + 2 * kSecond + 9999999);
    // 11644473600 seconds lie between the start of 1601 and that of 1970, so this is exactly 0,
    // and one second earlier clamps to 0 instead of wrapping to a huge value.
    EXPECT_EQ(FileTimeFromUnix(-11644473600), 0u);
    EXPECT_EQ(FileTimeFromUnix(-11644473601), 0u);  // before 1601
    // Half the largest second count times 10000000 is far beyond 64 bits, so the product must not
    // be formed unchecked.
    EXPECT_EQ(FileTimeFromUnix(std::numeric_limits<std::int64_t>::max() / 2),
              std::numeric_limits<FileTime>::max());
    EXPECT_EQ(FileTimeFromUnix(std::numeric_limits<std::int64_t>::max(), 999999999),
              std::numeric_limits<FileTime>::max());
    EXPECT_EQ(FileTimeFromUnix(std::numeric_limits<std::int64_t>::min()), 0u);

    std::int64_t seconds;
    std::uint32_t ns;
    // One unit before 1970 is second -1 plus 999999900 ns: seconds round downwards, so that the
    // nanoseconds stay positive.
    UnixFromFileTime(kFileTimeUnixEpoch - 1, seconds, ns);
    EXPECT_EQ(seconds, -1);
    EXPECT_EQ(ns, 999999900u);
    UnixFromFileTime(FileTimeFromUnix(kExample, 123456700), seconds, ns);
    EXPECT_EQ(seconds, kExample);
    EXPECT_EQ(ns, 123456700u);
}

TEST(FileTime, NowIsAfterThisCodeWasWritten) {
    // 1700000000 is 14 November 2023, so this fails on a machine whose clock is set earlier.
    EXPECT_GT(FileTimeNow(), FileTimeFromUnix(1700000000));
}

// Before the epoch the whole part counts days backwards but the fraction still counts forward from
// midnight. So -1.25 is 06:00 on 29 December 1899 and -1.75 is 18:00 on that day: the smaller
// number is the later time, and such dates cannot simply be multiplied by the length of a day.
TEST(FileTime, DatesCountDaysFrom1899) {
    const struct {
        const char* name;
        FileTime ft;
        double date;
    } cases[] = {
        {"the date epoch", kDateEpoch, 0.0},
        {"the Unix epoch", kFileTimeUnixEpoch, 25569.0},
        {"noon the day after", kDateEpoch + kDay + kDay / 2, 1.5},
        {"06:00 the day before", kDateEpoch - kDay + kDay / 4, -1.25},
        {"18:00 the day before", kDateEpoch - kDay + 3 * kDay / 4, -1.75},
        {"two days before", kDateEpoch - 2 * kDay, -2.0},
        {"1 January 1601", 0, -109205.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(DateFromFileTime(c.ft), c.date);
        EXPECT_EQ(FileTimeFromDate(c.date), c.ft);
    }
}

TEST(FileTime, WholeSecondsSurviveTheTripThroughADate) {
    // Truncating instead of rounding would give 08:49:36 for some of these.
    for (std::int64_t s = kExample; s < kExample + 2000; ++s) {
        FileTime ft = FileTimeFromUnix(s);
        ASSERT_EQ(FileTimeFromDate(DateFromFileTime(ft)), ft) << s;
    }
    // At this size neighbouring doubles are about 40 microseconds apart, some 400 units. Rounding
    // to the nearest 100 ns would therefore not restore the whole second; a coarser step is
    // needed.
    FileTime late = FileTimeFromUnix(253402300799);  // 9999-12-31 23:59:59
    EXPECT_EQ(FileTimeFromDate(DateFromFileTime(late)), late);
}

TEST(FileTime, DatesThatAreNoFileTime) {
    EXPECT_EQ(FileTimeFromDate(std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ(FileTimeFromDate(-std::numeric_limits<double>::infinity()), 0u);
    // Earlier than day -109205, the start of 1601.
    EXPECT_EQ(FileTimeFromDate(-200000.0), 0u);
    EXPECT_EQ(FileTimeFromDate(1e300), std::numeric_limits<FileTime>::max());
    // 15000000 plus 109205 days is about 1.3e19 units, more than a signed 64-bit count can hold
    // (about 9.2e18), so the result is the largest file time.
    EXPECT_EQ(FileTimeFromDate(1.5e7), std::numeric_limits<FileTime>::max());
    // The signed 64-bit limit lies about 10675199.1 days after 1601, so 10675198.999 days still
    // fits. The comparison two lines below shows that the result did not wrap to a small value.
    FileTime last = FileTimeFromDate(10675198 - 109205 + 0.999);
    EXPECT_EQ(FormatHttpDate(last), "");  // far past 9999, yet no overflow
    EXPECT_GT(last, FileTimeFromDate(10675198 - 109205 - 1));
}

// Fractions are cut off, not rounded: one unit before 1970 is still 23:59:59 of the day before.
// The form has room for four year digits, so the first second of the year 10000 gives an empty
// text.
TEST(HttpDate, FormatsRfc1123) {
    const struct {
        const char* name;
        FileTime ft;
        const char* text;
    } cases[] = {
        {"RFC example", FileTimeFromUnix(kExample), "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"fraction of a second dropped", FileTimeFromUnix(kExample, 999999999),
         "Sun, 06 Nov 1994 08:49:37 GMT"},
        {"Unix epoch", kFileTimeUnixEpoch, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {"just before it", kFileTimeUnixEpoch - 1, "Wed, 31 Dec 1969 23:59:59 GMT"},
        {"leap day", FileTimeFromUnix(951782400), "Tue, 29 Feb 2000 00:00:00 GMT"},
        {"first file time", 1, "Mon, 01 Jan 1601 00:00:00 GMT"},
        {"last four-digit year", FileTimeFromUnix(253402300799), "Fri, 31 Dec 9999 23:59:59 GMT"},
        {"five-digit year", FileTimeFromUnix(253402300800), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatHttpDate(c.ft), c.text);
    }
}

// Two-digit years are accepted in the RFC 850 form, where 94 is read as 1994 and 21 as 2021. The
// weekday has to be a day name but need not match the date, so "Mon" passes for a Sunday here
// while "Xyz" is refused in the next test.
TEST(HttpDate, ParsesTheThreeForms) {
    const FileTime example = FileTimeFromUnix(kExample);
    const struct {
        const char* name;
        const char* text;
        FileTime ft;
    } cases[] = {
        {"RFC 1123", "Sun, 06 Nov 1994 08:49:37 GMT", example},
        {"RFC 850", "Sunday, 06-Nov-94 08:49:37 GMT", example},
        {"asctime", "Sun Nov  6 08:49:37 1994", example},
        {"asctime with two-digit day", "Sun Nov 06 08:49:37 1994", example},
        {"RFC 1123 with one-digit day", "Sun, 6 Nov 1994 08:49:37 GMT", example},
        {"RFC 850 with four-digit year", "Sunday, 06-Nov-1994 08:49:37 GMT", example},
        {"names in other case", "SUN, 06 nov 1994 08:49:37 gmt", example},
        {"surrounding white space", " \tSun, 06 Nov 1994 08:49:37 GMT \r\n", example},
        {"weekday not checked", "Mon, 06 Nov 1994 08:49:37 GMT", example},
        {"leap day", "Tue, 29 Feb 2000 00:00:00 GMT", FileTimeFromUnix(951782400)},
        {"before 1970", "Wed, 31 Dec 1969 23:59:59 GMT", kFileTimeUnixEpoch - kSecond},
        {"RFC 850 recent two-digit year", "Friday, 01-Jan-21 00:00:00 GMT",
         FileTimeFromUnix(1609459200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileTime ft = 0;
        ASSERT_TRUE(ParseHttpDate(c.text, ft));
        EXPECT_EQ(ft, c.ft);
    }
}

// The near misses mark the limits: a two-digit year in the RFC 1123 form, an hour of one digit,
// "+0000" in place of "GMT", days the month does not have (1900 was no leap year), and a year
// before file times begin.
TEST(HttpDate, RefusesEverythingElse) {
    const char* cases[] = {
        "",
        "yesterday",
        "1994-11-06T08:49:37Z",
        "Sun, 06 Nov 1994 08:49:37",
        "Sun, 06 Nov 1994 08:49:37 PST",
        "Sun, 06 Nov 1994 08:49:37 +0000",
        "Sun, 06 Nov 1994 08:49:37 GMT extra",
        "Sun, 06 Nov 94 08:49:37 GMT",
        "Sun, 06 Nov 19945 08:49:37 GMT",
        "Sunday, 06-Nov-994 08:49:37 GMT",
        "Sun, 31 Nov 1994 08:49:37 GMT",
        "Thu, 29 Feb 1900 00:00:00 GMT",
        "Sun, 00 Nov 1994 08:49:37 GMT",
        "Sun, 06 Nov 1994 24:00:00 GMT",
        "Sun, 06 Nov 1994 08:60:00 GMT",
        "Sun, 06 Nov 1994 8:49:37 GMT",
        "Sun, 06 Nov 1994 08:49 GMT",
        "Sun, 06 Foo 1994 08:49:37 GMT",
        "Xyz, 06 Nov 1994 08:49:37 GMT",
        "06 Nov 1994 08:49:37 GMT",
        "Sun,06 Nov 1994 08:49:37 GMT",
        "Sun Nov  6 08:49:37 1994 GMT",
        "Sun Nov  6 08:49:37 94",
        "Mon, 01 Jan 1600 00:00:00 GMT",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // 42 is a marker: a refused text must leave the caller's value alone.
        FileTime ft = 42;
        EXPECT_FALSE(ParseHttpDate(text, ft));
        EXPECT_EQ(ft, 42u);
    }
}

TEST(HttpDate, FormattedDatesParseBack) {
    // The list runs from one second after the start of 1601, over the last second of 29 February
    // 2000, to 1 January 2100. Whole seconds are used because the text carries no fraction. Each
    // element has to be std::int64_t, or the list's type could not be deduced.
    for (std::int64_t s : {std::int64_t{-11644473600} + 1, std::int64_t{0}, kExample,
                           std::int64_t{951868799}, std::int64_t{4102444800}}) {
        SCOPED_TRACE(s);
        FileTime ft = FileTimeFromUnix(s), back = 0;
        ASSERT_TRUE(ParseHttpDate(FormatHttpDate(ft), back));
        EXPECT_EQ(back, ft);
    }
}

class LocalFileTimeTest : public ::testing::Test {
protected:
    // The folder is declared before the path because the path's initializer uses it, and members
    // are built in the order of declaration.
    CTempDir m_dir;
    std::string m_strFile = m_dir / "page.html";
    void SetUp() override { WriteFileBytes(m_strFile, "<html></html>"); }
};

TEST_F(LocalFileTimeTest, SetThenGetKeeps100Nanoseconds) {
    FileTime ft = FileTimeFromUnix(kExample, 123456700);
    ASSERT_TRUE(SetLocalFileTime(m_strFile, ft));
    FileTime back = 0;
    ASSERT_TRUE(GetLocalFileTime(m_strFile, back));
    struct stat st {};
    ASSERT_EQ(stat(m_strFile.c_str(), &st), 0);
    // A file system without fractions of a second cannot return the 123456700 ns that were set, so
    // the test is skipped instead of failing there.
    if (st.st_mtim.tv_nsec == 0)
        GTEST_SKIP() << "file system keeps whole seconds only";
    EXPECT_EQ(back, ft);
    EXPECT_EQ(st.st_atim.tv_sec, kExample);  // last access set as well
    EXPECT_EQ(st.st_atim.tv_nsec, 123456700);
}

TEST_F(LocalFileTimeTest, TimesBefore1970) {
    // 365 days before 1970 is 1 January 1969, a negative Unix time that has to survive both
    // directions.
    FileTime ft = FileTimeFromUnix(-86400 * 365);
    ASSERT_TRUE(SetLocalFileTime(m_strFile, ft));
    FileTime back = 0;
    ASSERT_TRUE(GetLocalFileTime(m_strFile, back));
    EXPECT_EQ(back, ft);
}

// Zero is also what the conversions above return for times before 1601 or for NaN, so a failed
// conversion passed on must not stamp the file. A known time is set first so that a change would
// show.
TEST_F(LocalFileTimeTest, ZeroTimeIsRefusedAndChangesNothing) {
    FileTime ft = FileTimeFromUnix(kExample);
    ASSERT_TRUE(SetLocalFileTime(m_strFile, ft));
    EXPECT_FALSE(SetLocalFileTime(m_strFile, 0));
    FileTime back = 0;
    ASSERT_TRUE(GetLocalFileTime(m_strFile, back));
    EXPECT_EQ(back, ft);
}

TEST_F(LocalFileTimeTest, FreshFileHasAboutTheCurrentTime) {
    FileTime back = 0;
    ASSERT_TRUE(GetLocalFileTime(m_strFile, back));
    FileTime now = FileTimeNow();
    // The file may appear up to a second newer than the clock read after it, or up to an hour
    // older, which leaves room for file systems with coarse or differently kept times.
    EXPECT_LE(back, now + kSecond);
    EXPECT_GE(back + 3600 * kSecond, now);
}

TEST_F(LocalFileTimeTest, OnlyExistingRegularFiles) {
    // The marker 7 must survive each failed read below, for a missing file, a folder and an empty
    // path.
    FileTime ft = 7;
    const std::string missing = m_dir / "missing.html";
    EXPECT_FALSE(GetLocalFileTime(missing, ft));
    EXPECT_FALSE(SetLocalFileTime(missing, FileTimeFromUnix(kExample)));
    EXPECT_FALSE(FileExists(missing));  // never created
    EXPECT_FALSE(GetLocalFileTime(m_dir.Path(), ft));
    EXPECT_FALSE(SetLocalFileTime(m_dir.Path(), FileTimeFromUnix(kExample)));
    EXPECT_FALSE(GetLocalFileTime("", ft));
    EXPECT_EQ(ft, 7u);

    // Opening a named pipe normally waits for the other end, which does not come here, so a plain
    // open in either function would hang the test.
    const std::string fifo = m_dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(GetLocalFileTime(fifo, ft));  // and does not block
    EXPECT_FALSE(SetLocalFileTime(fifo, FileTimeFromUnix(kExample)));
}

}  // namespace
