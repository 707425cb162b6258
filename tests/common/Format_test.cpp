#include "common/Format.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "common/FileTime.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FormatByteSize, EveryBoundaryOfTheTable) {
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0b"},
        {1023, "1023b"},
        {1023.5, "1.0Kb"},  // the test is "above 1023", not "at least 1024"
        {1024, "1.0Kb"},
        {1075, "1.0Kb"},
        {1076, "1.1Kb"},
        {101277, "98.9Kb"},
        {101278, "98Kb"},  // whole kilobytes start here, not at 100Kb
        {102400, "100Kb"},
        {524287, "511Kb"},
        {524288, "0.5Mb"},
        {536870911, "512.0Mb"},
        {536870912, "0.5Gb"},
        {1610612736, "1.5Gb"},
        {5497558138880.0, "5120.0Gb"},
        {-5, "-5b"},
        {-2048, "-2048b"},
        {kNaN, "0b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatByteSize(c.bytes), c.text);
    }
}

TEST(FormatDuration, EveryBoundaryOfTheTable) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {86400, "1dy 0hr"}, {200000, "2dy 7hr"},   {86399.9, "23h 59m"}, {3600, "1h 0m"},
        {86399, "23h 59m"}, {3599.99, "59m 59s"},  {60, "1m 0s"},        {3599, "59m 59s"},
        {59.99, "59s"},     {59.9, "59s"},         {1.5, "1s"},          {1.0001, "1s"},
        {1, "1.0s"},        {0.5, "0.5s"},         {0.05, "0.1s"},       {0, "0.0s"},
        {-5, "-5.0s"},      {-86400, "-86400.0s"}, {kNaN, "0.0s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(FormatDuration(c.seconds), c.text);
    }
}

TEST(Base64, EncodesWithPadding) {
    const struct {
        std::string bytes;
        const char* text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"user:password", "dXNlcjpwYXNzd29yZA=="},
        {std::string("\xFF\xFE\x00", 3), "//4A"},
        {std::string("\xFB\xFF", 2), "+/8="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Base64Encode(c.bytes), c.text);
        std::optional<std::string> back = Base64Decode(c.text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.bytes);
    }
}

TEST(Base64, NoLineBreaksAndEveryByteValue) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    bytes += bytes;  // 512 bytes: far beyond any line length a MIME encoder would use
    std::string text = Base64Encode(bytes);
    EXPECT_EQ(text.size(), 684u);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(Base64Decode(text), bytes);
}

TEST(Base64, DecodeRefusesBadText) {
    const char* cases[] = {
        "Zg=",       // not a multiple of four
        "Zg==Zg==",  // padding before the end
        "Z===",      // three padding characters
        "=Zm9",     "Zm=v", "Zm9v!AAA", "Zm 9v", "Zm9v\n", "Zm9-", "Zm9_",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Base64Decode(text).has_value());
    }
}

// 06 Nov 1994 08:49:37 GMT as a date.
double ExampleDate() {
    return DateFromFileTime(FileTimeFromUnix(784111777));
}

TEST(AppendIfModifiedSince, AppendsOneRfc1123Line) {
    std::string headers = "Accept: */*\r\n";
    AppendIfModifiedSince(ExampleDate(), headers);
    EXPECT_EQ(headers, "Accept: */*\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n");
}

TEST(AppendIfModifiedSince, DateGivenAsDayNumber) {
    // 34644 days after 30 December 1899 plus 08:49:37 (31777 s of 86400).
    std::string headers;
    AppendIfModifiedSince(34644 + 31777.0 / 86400, headers);
    EXPECT_EQ(headers, "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n");
    headers.clear();
    AppendIfModifiedSince(36585.5, headers);  // leap day
    EXPECT_EQ(headers, "If-Modified-Since: Tue, 29 Feb 2000 12:00:00 GMT\r\n");
}

TEST(AppendIfModifiedSince, NothingForDatesThatAreNoHttpDate) {
    for (double date : {kNaN, std::numeric_limits<double>::infinity(), -200000.0, 3.0e6}) {
        SCOPED_TRACE(date);
        std::string headers = "X: y\r\n";
        AppendIfModifiedSince(date, headers);
        EXPECT_EQ(headers, "X: y\r\n");
    }
}

TEST(WindowPlacement, TextFormAndBack) {
    CWindowPlacement p;
    p.m_nFlags = 2;
    p.m_nShowCmd = 3;
    p.m_nMinX = -1;
    p.m_nMinY = -1;
    p.m_nMaxX = -8;
    p.m_nMaxY = -31;
    p.m_nLeft = 100;
    p.m_nTop = 50;
    p.m_nRight = 900;
    p.m_nBottom = 700;
    EXPECT_EQ(p.ToText(), "2, 3, -1, -1, -8, -31, 100, 50, 900, 700");

    CWindowPlacement back = CWindowPlacement::FromText(p.ToText());
    EXPECT_TRUE(back.m_bValid);
    EXPECT_EQ(back.ToText(), p.ToText());
    EXPECT_EQ(back.m_nMaxY, -31);
    EXPECT_EQ(back.m_nBottom, 700);
}

TEST(WindowPlacement, ExtremeValuesSurvive) {
    const char* text = "4294967295, 0, -2147483648, 2147483647, 0, 0, 0, 0, 0, 0";
    CWindowPlacement p = CWindowPlacement::FromText(text);
    ASSERT_TRUE(p.m_bValid);
    EXPECT_EQ(p.m_nFlags, 4294967295u);
    EXPECT_EQ(p.m_nMinX, -2147483647 - 1);
    EXPECT_EQ(p.ToText(), text);
}

TEST(WindowPlacement, OnlyTenNumbersAreValid) {
    const struct {
        const char* name;
        const char* text;
        bool valid;
    } cases[] = {
        {"without spaces", "0,1,2,3,4,5,6,7,8,9", true},
        {"white space around", " 0, 1,\t2, 3, 4, 5, 6, 7, 8, 9 ", true},
        {"empty", "", false},
        {"nine numbers", "0, 1, 2, 3, 4, 5, 6, 7, 8", false},
        {"eleven numbers", "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10", false},
        {"missing number", "0, 1, , 3, 4, 5, 6, 7, 8, 9", false},
        {"letters", "0, 1, 2, 3, 4, x, 6, 7, 8, 9", false},
        {"trailing text", "0, 1, 2, 3, 4, 5, 6, 7, 8, 9px", false},
        {"negative flags", "-1, 1, 2, 3, 4, 5, 6, 7, 8, 9", false},
        {"flags beyond 32 bits", "4294967296, 1, 2, 3, 4, 5, 6, 7, 8, 9", false},
        {"coordinate beyond 32 bits", "0, 1, 2147483648, 3, 4, 5, 6, 7, 8, 9", false},
        {"huge number", "0, 1, 2, 3, 4, 5, 6, 7, 8, 99999999999999999999999", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CWindowPlacement::FromText(c.text).m_bValid, c.valid);
    }
}

}  // namespace
