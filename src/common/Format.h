#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text forms that other messages quote, so each is exact to the character. Numbers are
// written in the C locale whatever locale the process runs in. Any double is accepted:
// negative values fall to the last row of their table, NaN counts as zero.

// "0b" .. "1023b", "1.0Kb" .. "98.9Kb", "98Kb" .. "511Kb", "0.5Mb" .., "0.5Gb" ..; 1 Kb = 1024 b.
std::string FormatByteSize(double bytes);
// "0.0s", "1.0s", "59s", "1m 0s", "1h 0m", "1dy 0hr".
std::string FormatDuration(double seconds);

// RFC 4648 Base64 with "=" padding and no line breaks.
std::string Base64Encode(std::string_view bytes);
// Inverse of Base64Encode; nullopt for text outside the alphabet or with bad padding.
std::optional<std::string> Base64Decode(std::string_view text);

// Appends "If-Modified-Since: <RFC 1123 date>\r\n" for the date (days since 30 December 1899,
// UTC) to the header block; the date is always in English and GMT. A date that is no file
// time (NaN, before 1601) or lies beyond the year 9999 appends nothing.
void AppendIfModifiedSince(double date, std::string& headers);

// Main window placement and its ten-number text form
// "%u, %u, %d, %d, %d, %d, %d, %d, %d, %d" (flags, show command, minimised x, y, maximised x, y,
// normal left, top, right, bottom).
struct CWindowPlacement {
    std::uint32_t m_nFlags = 0;
    std::uint32_t m_nShowCmd = 0;
    std::int32_t m_nMinX = 0, m_nMinY = 0;
    std::int32_t m_nMaxX = 0, m_nMaxY = 0;
    std::int32_t m_nLeft = 0, m_nTop = 0, m_nRight = 0, m_nBottom = 0;
    bool m_bValid = false;

    std::string ToText() const;
    // Valid only when the text is not empty and all ten numbers parse.
    static CWindowPlacement FromText(std::string_view text);
};
