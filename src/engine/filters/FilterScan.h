#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reading and writing the numbers of the filter text form as the C library's scanf and printf
// do in the C locale, whatever locale the process runs in (a decimal comma would break the
// form). Readers advance pos past what they read and leave it alone when they read nothing.
namespace filterscan {

// "%d": white space skipped, an optional sign, at least one digit; saturates at the 64-bit
// limits.
bool ScanInteger(std::string_view text, std::size_t& pos, std::int64_t& value);
// The same, held to the 32-bit range.
bool ScanInt(std::string_view text, std::size_t& pos, int& value);
// "%f": white space skipped, an optional sign, digits with an optional point and exponent
// (no infinities or NaNs).
bool ScanDouble(std::string_view text, std::size_t& pos, double& value);
// One literal character, as a scanf format matches it (no white space skipped).
bool ScanChar(std::string_view text, std::size_t& pos, char c);
// The decimal number at the start of text, 0 when there is none.
int LeadingInt(std::string_view text);
// "%f": six decimals.
std::string FixedSix(double value);

}  // namespace filterscan
