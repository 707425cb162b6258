// The style text scanner, fed in blocks of random sizes, as a style sheet or an attribute's
// value: with every reference left alone the text passes through byte for byte, and the
// references it finds do not depend on where the blocks end; none is longer than the bound.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "html/CssScanner.h"

namespace {

class CCollector : public ICssReferenceHandler {
public:
    bool OnCssReference(std::string& reference) override {
        FUZZ_CHECK(reference.size() <= kMaxCssTokenBytes, reference.substr(0, 64));
        m_references.push_back(reference);
        return false;
    }
    std::vector<std::string> m_references;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const bool inAttribute = in.Bit();
    std::vector<std::size_t> cuts = BlockCuts(in, size);
    const std::string text = in.Rest();
    cuts.push_back(text.size());

    CCollector whole, split;
    std::string once, pieces;
    {
        CCssScanner scanner(whole, inAttribute);
        scanner.Scan(text, once);
        scanner.Finish(once);
    }
    {
        CCssScanner scanner(split, inAttribute);
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            cut = std::min(cut, text.size());
            if (cut <= at)
                continue;
            scanner.Scan(std::string_view(text).substr(at, cut - at), pieces);
            at = cut;
        }
        scanner.Finish(pieces);
    }
    FUZZ_CHECK(once == text, once.substr(0, 200));
    FUZZ_CHECK(pieces == text, pieces.substr(0, 200));
    FUZZ_CHECK(whole.m_references == split.m_references, text.substr(0, 200));
    return 0;
}
