// The stored Flags text ("%ld" of a 32-bit number, read back as strtol reads it, saturating
// at 32 bits): any text reads as an independent reading of that rule says, and the word read
// writes back as a text that reads as the same word.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "settings/Settings.h"

namespace {
// White space, a sign and decimal digits at the front; the rest ignored; clamped to 32 bits.
std::uint32_t FlagsOracle(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > (1LL << 32))
            value = 1LL << 32;  // beyond either limit already
    }
    if (negative)
        value = -value;
    value = std::max<long long>(INT32_MIN, std::min<long long>(INT32_MAX, value));
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const std::string text = in.Rest();
    // strtol stops at a NUL byte like any C string function.
    const std::string cText = text.substr(0, text.find('\0'));
    FUZZ_CHECK(ParseFlagsText(cText) == FlagsOracle(cText), cText);
    std::uint32_t word = ParseFlagsText(cText);
    FUZZ_CHECK(ParseFlagsText(std::to_string(static_cast<std::int32_t>(word))) == word, cText);
    return 0;
}
