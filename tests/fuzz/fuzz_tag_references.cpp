// The attributes and addresses of any tag text: every attribute and srcset candidate found
// lies inside its text, in order; a visitor that changes nothing leaves the tag as it was, and
// one that replaces every address writes nothing that could end the tag or open another.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "html/TagReferences.h"

namespace {

class CVisitor : public ITagReferenceVisitor {
public:
    explicit CVisitor(bool replace) : m_bReplace(replace) {}
    bool OnReference(std::string& value, bool, const std::string&) override {
        ++m_nVisits;
        if (!m_bReplace)
            return false;
        value = "r";
        return true;
    }
    int m_nVisits = 0;

private:
    bool m_bReplace;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const bool styles = in.Bit();
    const std::string tag = in.Rest();

    std::set<std::string> names;
    std::size_t last = 0;
    for (const CTagAttribute& attribute : ParseTagAttributes(tag)) {
        FUZZ_CHECK(names.insert(attribute.m_strName).second, attribute.m_strName);
        FUZZ_CHECK(attribute.m_nValueStart <= attribute.m_nValueEnd &&
                       attribute.m_nValueEnd <= tag.size() && attribute.m_nValueStart >= last,
                   tag);
        last = attribute.m_nValueEnd;
        std::string value =
            tag.substr(attribute.m_nValueStart, attribute.m_nValueEnd - attribute.m_nValueStart);
        std::size_t end = 0;
        for (const auto& [first, past] : SrcsetAddresses(value)) {
            FUZZ_CHECK(first >= end && first < past && past <= value.size(), value);
            end = past;
        }
    }

    std::string same = tag;
    CVisitor looker(false);
    VisitTagReferences(same, styles, looker);
    FUZZ_CHECK(same == tag, same);

    std::string replaced = tag;
    CVisitor writer(true);
    VisitTagReferences(replaced, styles, writer);
    // Whatever was written anew cannot end the tag, nor open one.
    if (tag.find_first_of("<>") == std::string::npos)
        FUZZ_CHECK(replaced.find_first_of("<>") == std::string::npos, replaced);
    FUZZ_CHECK((writer.m_nVisits == 0) == (looker.m_nVisits == 0), tag);
    return 0;
}
