// GetAttributeValue on any tag text, for every name the scanner looks for: a value found is
// exactly the text between its reported positions and never empty; and a value escaped for
// its quotes comes back whole from a tag written with it, so a rewritten address cannot end
// its attribute or its tag early.
#include <cstdint>
#include <string>

#include "common/StrUtil.h"
#include "fuzz/FuzzSupport.h"
#include "html/HtmlTokenizer.h"
#include "url/UrlUtil.h"

namespace {
const char* const kNames[] = {"background", "dynsrc",  "src",  "href", "action", "usemap",
                              "url",        "archive", "code", "name", "content"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const std::string tag = in.Rest();
    for (const char* name : kNames) {
        std::string value = "stale";
        std::size_t start = 0, end = 0;
        bool found = GetAttributeValue(tag, name, value, &start, &end);
        if (!found) {
            FUZZ_CHECK(value.empty(), value);
            continue;
        }
        FUZZ_CHECK(!value.empty(), tag);
        FUZZ_CHECK(start < end && end <= tag.size(), tag);
        FUZZ_CHECK(tag.compare(start, end - start, value) == 0, tag);
        FUZZ_CHECK(ToLowerAscii(tag).find(name) < start, tag);

        for (char quote : {'"', '\'', '\0'}) {
            std::string escaped = EscapeAttributeValue(value, quote);
            std::string written = std::string("a ") + name + "=" +
                                  (quote ? std::string(1, quote) : std::string()) + escaped +
                                  (quote ? std::string(1, quote) : std::string()) + " x";
            std::string back;
            FUZZ_CHECK(GetAttributeValue(written, name, back), written);
            FUZZ_CHECK(back == escaped, written);
            FUZZ_CHECK(escaped.find_first_of("<>") == std::string::npos, escaped);
        }
    }
    return 0;
}
