#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

// Small text helpers shared by every layer. Texts are UTF-8 byte strings; case folding here is
// ASCII only, as the protocol and file-name comparisons need.

// printf into a std::string.
std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* format, va_list args);

std::string ToLowerAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Position of the first occurrence of needle in haystack ignoring ASCII case, or npos.
std::size_t FindNoCase(std::string_view haystack, std::string_view needle);
bool ContainsNoCase(std::string_view haystack, std::string_view needle);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Removes spaces, tabs, CR, LF, vertical tabs and form feeds at both ends.
std::string TrimWhite(std::string_view text);
bool IsWhite(char c);
// The value of a hexadecimal digit, or -1 for any other character.
int HexDigitValue(char c);
// The three-digit code of an HTTP status line ("HTTP/1.1 404 Not Found"), or 0 when it has none.
unsigned HttpStatusOf(std::string_view statusLine);

// Position of the first byte of text at or after from that is one of stops, or npos: the
// library's find_first_of for the few stop bytes of addresses, with one mask test per byte
// (a loop over the stops is compiled into a library call per byte).
inline std::size_t FindFirstOf(std::string_view text, std::string_view stops,
                               std::size_t from = 0) {
    std::uint64_t low = 0, high = 0;
    bool beyondAscii = false;
    for (char stop : stops) {
        const auto u = static_cast<unsigned char>(stop);
        if (u < 64)
            low |= std::uint64_t{1} << u;
        else if (u < 128)
            high |= std::uint64_t{1} << (u - 64);
        else
            beyondAscii = true;
    }
    for (std::size_t i = from; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        const bool stop = u < 64    ? ((low >> u) & 1) != 0
                          : u < 128 ? ((high >> (u - 64)) & 1) != 0
                                    : beyondAscii && stops.find(text[i]) != std::string_view::npos;
        if (stop)
            return i;
    }
    return std::string_view::npos;
}
// Cuts text at the first occurrence of any character of stops.
std::string_view CutAtFirstOf(std::string_view text, std::string_view stops);

// Limits a text to at most max bytes without splitting a UTF-8 sequence.
std::string Truncate(std::string_view text, std::size_t max);

// Every byte outside printable ASCII (0x20 to 0x7E) becomes a space.
std::string PrintableAscii(std::string_view text);

// Length of the well-formed UTF-8 character at the front of text (no overlong forms, no
// surrogates, nothing above U+10FFFF), 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text);

// "/" and "\" both separate the parts of a path where a path may come from another platform.
inline bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

// Appends c as "%" and two upper-case hex digits.
void AppendPercentEscape(std::string& out, unsigned char c);

// Appends the character as UTF-8; a surrogate or a number above U+10FFFF, which no UTF-8 text
// may hold, becomes U+FFFD.
void AppendUtf8(std::string& out, std::uint32_t code);
