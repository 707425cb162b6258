// The filter tree's text form: any text reads without crash, and the tree read, written and
// read again holds the same filters with the same parameters in the same places (the order of
// siblings may change), with nothing lost on the way. Empty words are the one thing the form
// does not carry back.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/filters/CFilter.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The tree text with the children of every node in byte order: siblings are placed by the
// descriptions their types give before their entries are read, so the order of a tree read
// again may differ; what it holds may not.
std::string Canonical(std::string_view& text) {
    std::string entry;
    while (!text.empty() && text.front() != '{' && text.front() != '}') {
        entry += text.front();
        text.remove_prefix(1);
    }
    std::vector<std::string> children;
    while (!text.empty() && text.front() == '{') {
        text.remove_prefix(1);
        children.push_back("{" + Canonical(text) + "}");
        if (!text.empty())
            text.remove_prefix(1);  // its "}"
    }
    std::sort(children.begin(), children.end());
    for (const std::string& child : children)
        entry += child;
    return entry;
}

std::string Canonical(const std::string& text) {
    std::string_view rest = text;
    return Canonical(rest);
}

std::string ReadAndWrite(const std::string& text, bool& lost) {
    CNoFilter root;
    std::string rest = text;
    CTreeTextReport report;
    root.ReadTreeText(rest, report);
    lost = report.m_bLost;
    return root.ToTreeText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const std::string text = in.Rest();
    bool lost = false;
    const std::string first = ReadAndWrite(text, lost);
    // Empty words do not come back (a word list read keeps an empty last piece only before a
    // comma): a tree holding one is left out.
    for (const char* empty : {",,", ";,", ",}", ",{"})
        if (first.find(empty) != std::string::npos)
            return 0;
    const std::string second = ReadAndWrite(first, lost);
    FUZZ_CHECK(!lost, first.substr(0, 200));
    FUZZ_CHECK(Canonical(second) == Canonical(first),
               first.substr(0, 200) + " / " + second.substr(0, 200));
    return 0;
}
