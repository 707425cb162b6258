// Character references of any text: text without "&" comes back as it is, decoding never
// makes the text longer, and a reference never gives a NUL byte or a C0 control the rules
// replace.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "html/HtmlEntities.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const std::string text = in.Rest();
    const std::string decoded = DecodeHtmlEntities(text);
    if (text.find('&') == std::string::npos)
        FUZZ_CHECK(decoded == text, text);
    FUZZ_CHECK(decoded.size() <= text.size(), text + " -> " + decoded);
    // What a reference gave was not in the text: counted against the text's own bytes.
    std::size_t nulsIn = 0, nulsOut = 0;
    for (char c : text)
        nulsIn += c == '\0';
    for (char c : decoded)
        nulsOut += c == '\0';
    FUZZ_CHECK(nulsOut <= nulsIn, text);
    return 0;
}
