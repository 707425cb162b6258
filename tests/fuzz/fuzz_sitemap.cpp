// The sitemap reader on any document, fed in blocks of any size: the addresses do not depend
// on where the blocks end, stay within the bounds, and each is one line of text without
// controls, as a link address must be. The gzip reader never gives more than its limit.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "robots/SitemapReader.h"

namespace {

std::string Describe(const CSitemapReader& reader) {
    std::string out;
    for (const std::string& page : reader.Pages())
        out += "P " + page + "\n";
    for (const std::string& map : reader.Sitemaps())
        out += "S " + map + "\n";
    return out + (reader.WasCut() ? "cut" : "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const bool packed = in.Bit();
    std::vector<std::size_t> cuts = BlockCuts(in, size);
    const std::string text = in.Rest();
    cuts.push_back(text.size());

    if (packed) {
        // Whatever it is given: bounded output, and the same in one block as in many.
        const std::size_t limit = 1 << 16;
        std::string whole, pieces;
        CGzipReader once(limit), split(limit);
        once.Feed(text, whole);
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            cut = std::min(cut, text.size());
            if (cut > at && !split.Feed(std::string_view(text).substr(at, cut - at), pieces))
                break;
            at = std::max(at, cut);
        }
        FUZZ_CHECK(whole.size() <= limit && pieces.size() <= limit, std::to_string(whole.size()));
        FUZZ_CHECK(whole == pieces,
                   std::to_string(whole.size()) + " / " + std::to_string(pieces.size()));
        return 0;
    }

    CSitemapReader once;
    once.Feed(text);
    CSitemapReader split;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        cut = std::min(cut, text.size());
        if (cut > at && !split.Feed(std::string_view(text).substr(at, cut - at)))
            break;
        at = std::max(at, cut);
    }
    std::string a = Describe(once), b = Describe(split);
    FUZZ_CHECK(a == b, a.substr(0, 300) + " / " + b.substr(0, 300));
    FUZZ_CHECK(once.Pages().size() + once.Sitemaps().size() <= CSitemapReader::kMaxEntries,
               std::to_string(once.Pages().size()));
    for (const auto* list : {&once.Pages(), &once.Sitemaps()})
        for (const std::string& loc : *list) {
            FUZZ_CHECK(!loc.empty() && loc.size() <= CSitemapReader::kMaxLoc, loc.substr(0, 100));
            for (unsigned char c : loc)
                FUZZ_CHECK(c >= 0x20 && c != 0x7F, loc);
            FUZZ_CHECK(loc.front() != ' ' && loc.back() != ' ', loc);
        }
    return 0;
}
