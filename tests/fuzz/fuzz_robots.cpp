// The robots.txt parser on any body, fed in blocks of any size: the rules do not depend on
// where the blocks end, stay within the node bound, are in lower case, and a path they close
// closes everything below it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "robots/CRobotsCache.h"

namespace {

// Turns a rule tree into one text, so that two parses can be compared as strings, and returns its
// node count, the root included. A null tree gives "none" and 0; a root with one plain child "a"
// gives "[ a=[]]" and 2.
std::size_t Describe(const CRobotsRules* node, std::string& out) {
    if (!node) {
        out += "none";
        return 0;
    }
    std::vector<std::string> names;
    for (const auto& [name, child] : node->m_segments)
        names.push_back(name);
    // Sorted so that equal trees give equal text whatever order the map yields its names in.
    std::sort(names.begin(), names.end());
    std::size_t count = 1;
    out += node->m_bAll ? "[all" : "[";
    for (const std::string& name : names) {
        for (char c : name)
            FUZZ_CHECK(!(c >= 'A' && c <= 'Z'), name);
        out += " " + name + "=";
        count += Describe(node->m_segments.at(name).get(), out);
    }
    out += "]";
    return count;
}

std::unique_ptr<CRobotsRules> Parse(const std::string& body, const std::vector<std::size_t>& cuts,
                                    bool whole) {
    CRobotsParser parser;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        cut = std::min(cut, body.size());
        // A cut at or before the current position feeds nothing: cuts 5, 3, 9 feed bytes 0-4, then
        // 5-8. A false from Feed ends the feeding, but Finish is still called.
        if (cut > at && !parser.Feed(std::string_view(body).substr(at, cut - at)))
            break;
        at = std::max(at, cut);
    }
    return parser.Finish(whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const bool whole = in.Bit();
    std::vector<std::size_t> cuts = BlockCuts(in, size);
    std::string probe = in.Until('\0');
    const std::string body = in.Rest();
    // The cuts were drawn before the body was known, so this last one makes sure its tail is fed.
    cuts.push_back(body.size());

    std::unique_ptr<CRobotsRules> once = Parse(body, {body.size()}, whole);
    std::unique_ptr<CRobotsRules> split = Parse(body, cuts, whole);
    std::string a, b;
    std::size_t nodes = Describe(once.get(), a);
    Describe(split.get(), b);
    FUZZ_CHECK(a == b, a.substr(0, 200) + " / " + b.substr(0, 200));
    FUZZ_CHECK(nodes <= CRobotsParser::kMaxNodes + CRobotsParser::kMaxLine, std::to_string(nodes));

    // A null result has no rules to probe. If "/a" is closed, "/a/x", "/a/" and "/a\y/z" must be
    // too.
    if (once && once->IsDisallowed(probe))
        for (const char* below : {"/x", "/", "\\y/z"})
            FUZZ_CHECK(once->IsDisallowed(probe + below), probe + below);
    return 0;
}
