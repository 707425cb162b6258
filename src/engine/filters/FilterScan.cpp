/*
 * Converts numbers to and from text without asking the process locale: integers digit by digit,
 * fractions through from_chars and to_chars. A reader that fails leaves pos and its value as they
 * were, so calls can be chained with && on one position; a chain that breaks off keeps the advance
 * of the steps before. ScanInt narrows the result of ScanInteger, and LeadingInt turns a failed
 * ScanInt into 0.
 */
#include "engine/filters/FilterScan.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace filterscan {

namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool ScanInteger(std::string_view text, std::size_t& pos, std::int64_t& value) {
    std::size_t i = pos;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || !IsDigit(text[i]))
        return false;
    // Accumulated as a negative number, whose range reaches the lowest value.
    std::int64_t n = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        int digit = text[i] - '0';
        // Tests whether n * 10 - digit would pass the lowest value before computing it, since
        // signed overflow is undefined. With n at -922337203685477580 a digit 8 still fits exactly
        // and a 9 does not. Once at the limit n stays there, while the remaining digits are still
        // consumed.
        if (n < (INT64_MIN + digit) / 10)
            n = INT64_MIN;
        else
            n = n * 10 - digit;
    }
    // The lowest value has no positive counterpart, so an unsigned 9223372036854775808 becomes
    // 9223372036854775807.
    if (negative)
        value = n;
    else
        value = n == INT64_MIN ? INT64_MAX : -n;
    pos = i;
    return true;
}

bool ScanInt(std::string_view text, std::size_t& pos, int& value) {
    std::int64_t wide = 0;
    if (!ScanInteger(text, pos, wide))
        return false;
    // Held at the limit instead of wrapped: 3000000000 reads as 2147483647.
    value = static_cast<int>(std::clamp<std::int64_t>(wide, INT_MIN, INT_MAX));
    return true;
}

bool ScanDouble(std::string_view text, std::size_t& pos, double& value) {
    std::size_t i = pos;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // A digit must come first or right after the point: no "inf" or "nan". The decimal
    // reader below takes no hexadecimal form either ("0x1" reads as 0).
    bool digitFirst = i < text.size() && IsDigit(text[i]);
    // ".5" is a number, "." and ".e5" are not.
    bool pointFirst = i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1]);
    if (!digitFirst && !pointFirst)
        return false;
    double parsed = 0;
    // from_chars skips no white space and takes no "+", which is why both were handled above. It
    // stops at the first character that does not fit: "1.5,2" leaves pos on the comma.
    auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), parsed,
                                        std::chars_format::general);
    // Out of range: no number a filter could hold.
    if (error != std::errc())
        return false;
    value = negative ? -parsed : parsed;
    pos = static_cast<std::size_t>(end - text.data());
    return true;
}

bool ScanChar(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

int LeadingInt(std::string_view text) {
    std::size_t pos = 0;
    int value = 0;
    return ScanInt(text, pos, value) ? value : 0;
}

std::string FixedSix(double value) {
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters.
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (error != std::errc())
        return "0.000000";
    return std::string(buffer, end);
}

}  // namespace filterscan
