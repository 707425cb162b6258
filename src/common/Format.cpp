/*
 * Formats sizes and durations for display, converts Base64 both ways, adds the conditional request
 * header and stores window placements as text. Doubles go through Whole or OneDecimal, so values
 * out of range and the process locale do not disturb the result. The readers take all or nothing:
 * one bad character gives an empty optional or a default placement, not a partial result.
 */
#include "common/Format.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/FileTime.h"
#include "common/StrUtil.h"

namespace {

// Whole part toward zero; NaN, infinities and values beyond the type are clamped, since
// converting them is undefined.
template <typename Int>
Int Whole(double v) {
    if (std::isnan(v))
        return 0;
    // The comparison includes equality because the largest 64-bit integer rounds up to 2^63 as a
    // double, and converting that value back would be out of range.
    if (v >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    if (v <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(v);
}

// "%0.1f" in the C locale whatever the process locale is (the Qt application sets the user's,
// which could make the point a comma); rounds exactly as the C formatter does.
std::string OneDecimal(double v) {
    // The largest double has 309 digits before the point, so sign, point and one decimal fit as
    // well.
    char buffer[512];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1);
    if (ec != std::errc())
        return "0.0";
    return std::string(buffer, end);
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // '=' lands here too, so padding is accepted only where Base64Decode passes over it.
    return -1;
}

// One decimal number of the placement text, optional sign, within [min, max].
bool ParseNumber(std::string_view text, std::size_t& i, long long min, long long max,
                 long long& value) {
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::size_t start = i;
    unsigned long long magnitude = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
        // Stops long before the 64-bit value could overflow; 2^32 is already outside the ranges
        // FromText asks for.
        if (magnitude > (1ULL << 32))
            return false;
        ++i;
    }
    // A sign without digits is no number.
    if (i == start)
        return false;
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return value >= min && value <= max;
}

}  // namespace

std::string FormatByteSize(double bytes) {
    if (std::isnan(bytes))
        bytes = 0;
    // Each larger unit starts at half its size: 536870912 bytes are "0.5Gb" and 524288 bytes
    // "0.5Mb".
    if (bytes > 536870911)
        return OneDecimal(bytes / 1073741824.0) + "Gb";
    if (bytes > 524287)
        return OneDecimal(bytes / 1048576.0) + "Mb";
    // Above this limit, about 98.9 Kb, the decimal is dropped and the value cut off: 200000 bytes
    // are "195Kb", while 2048 are "2.0Kb".
    if (bytes > 101277)
        return StrFormat("%dKb", Whole<int>(bytes / 1024));
    if (bytes > 1023)
        return OneDecimal(bytes / 1024) + "Kb";
    return StrFormat("%ldb", Whole<long>(bytes));
}

std::string FormatDuration(double seconds) {
    if (std::isnan(seconds))
        seconds = 0;
    // Two units at most are shown and the rest is cut off: 90000 seconds are "1dy 1hr" and 3725
    // are "1h 2m".
    if (seconds >= 86400) {
        double days = std::trunc(seconds / 86400);
        return StrFormat("%ddy %dhr", Whole<int>(days),
                         Whole<int>((seconds - days * 86400) / 3600));
    }
    if (seconds >= 3600) {
        double hours = std::trunc(seconds / 3600);
        return StrFormat("%dh %dm", Whole<int>(hours), Whole<int>((seconds - hours * 3600) / 60));
    }
    if (seconds >= 60) {
        double minutes = std::trunc(seconds / 60);
        return StrFormat("%dm %ds", Whole<int>(minutes), Whole<int>(seconds - minutes * 60));
    }
    // Exactly one second goes to the last line and gives "1.0s", while 1.9 gives "1s".
    if (seconds > 1)
        return StrFormat("%lds", Whole<long>(seconds));
    return OneDecimal(seconds) + "s";
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Four characters for each three bytes begun: 4 bytes need 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts matter where char is signed: a byte from 0x80 up would otherwise spread its
        // sign over the bits of the others. "Man" becomes "TWFu".
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16 |
                              static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                              static_cast<std::uint8_t>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kBase64Alphabet[(group >> shift) & 63];
    }
    std::size_t left = bytes.size() - i;
    if (left > 0) {
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (left == 2)
            group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        out += kBase64Alphabet[(group >> 18) & 63];
        out += kBase64Alphabet[(group >> 12) & 63];
        // One byte left over gives two characters and "==", two give three characters and "=": "M"
        // becomes "TQ==".
        out += left == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    // Unpadded text fails here, while empty text passes and decodes to an empty string.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        std::size_t padding = 0;
        // Only the end of the last group may hold padding; an '=' elsewhere has no value and fails
        // the whole text.
        if (last && text[i + 3] == '=')
            padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Padding positions count as zero bits: "TQ==" yields the single byte "M".
            int v = k < 4 - padding ? Base64Value(text[i + k]) : 0;
            if (v < 0)
                return std::nullopt;
            group = group << 6 | static_cast<std::uint32_t>(v);
        }
        out += static_cast<char>(group >> 16);
        if (padding < 2)
            out += static_cast<char>(group >> 8 & 0xFF);
        if (padding < 1)
            out += static_cast<char>(group & 0xFF);
    }
    return out;
}

void AppendIfModifiedSince(double date, std::string& headers) {
    // A date that is no file time (not a number, before 1601) or needs five year digits
    // gives no header rather than a false one.
    FileTime ft = FileTimeFromDate(date);
    if (ft == 0)
        return;
    std::string text = FormatHttpDate(ft);
    if (text.empty())
        return;
    headers += "If-Modified-Since: " + text + "\r\n";
}

std::string CWindowPlacement::ToText() const {
    return StrFormat("%u, %u, %d, %d, %d, %d, %d, %d, %d, %d", m_nFlags, m_nShowCmd, m_nMinX,
                     m_nMinY, m_nMaxX, m_nMaxY, m_nLeft, m_nTop, m_nRight, m_nBottom);
}

// Reads ten numbers separated by commas, with white space allowed around them, so the output of
// ToText is accepted. m_bValid is set only after the whole text has passed.
CWindowPlacement CWindowPlacement::FromText(std::string_view text) {
    constexpr long long kIntMin = std::numeric_limits<std::int32_t>::min();
    constexpr long long kIntMax = std::numeric_limits<std::int32_t>::max();
    constexpr long long kUintMax = std::numeric_limits<std::uint32_t>::max();
    long long values[10];
    std::size_t i = 0;
    for (int k = 0; k < 10; ++k) {
        while (i < text.size() && IsWhite(text[i]))
            ++i;
        if (k > 0) {
            if (i >= text.size() || text[i] != ',')
                return {};
            ++i;
            while (i < text.size() && IsWhite(text[i]))
                ++i;
        }
        // ParseNumber alone would let "-0" into the two unsigned fields, since its value is within
        // the range.
        if (k < 2 && i < text.size() && text[i] == '-')
            return {};
        if (!ParseNumber(text, i, k < 2 ? 0 : kIntMin, k < 2 ? kUintMax : kIntMax, values[k]))
            return {};
    }
    while (i < text.size() && IsWhite(text[i]))
        ++i;
    // Text after the tenth number, such as an eleventh, voids the whole placement.
    if (i != text.size())
        return {};

    CWindowPlacement p;
    // The casts lose nothing, because each value was held to the range of its field above.
    p.m_nFlags = static_cast<std::uint32_t>(values[0]);
    p.m_nShowCmd = static_cast<std::uint32_t>(values[1]);
    p.m_nMinX = static_cast<std::int32_t>(values[2]);
    p.m_nMinY = static_cast<std::int32_t>(values[3]);
    p.m_nMaxX = static_cast<std::int32_t>(values[4]);
    p.m_nMaxY = static_cast<std::int32_t>(values[5]);
    p.m_nLeft = static_cast<std::int32_t>(values[6]);
    p.m_nTop = static_cast<std::int32_t>(values[7]);
    p.m_nRight = static_cast<std::int32_t>(values[8]);
    p.m_nBottom = static_cast<std::int32_t>(values[9]);
    p.m_bValid = true;
    return p;
}
