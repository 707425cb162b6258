// The window placement text (ten numbers): a placement read from any text reads back the same
// from its own text, and so does any placement made of the fuzzer's bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/Format.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool Same(const CWindowPlacement& a, const CWindowPlacement& b) {
    return a.m_bValid == b.m_bValid && a.m_nFlags == b.m_nFlags && a.m_nShowCmd == b.m_nShowCmd &&
           a.m_nMinX == b.m_nMinX && a.m_nMinY == b.m_nMinY && a.m_nMaxX == b.m_nMaxX &&
           a.m_nMaxY == b.m_nMaxY && a.m_nLeft == b.m_nLeft && a.m_nTop == b.m_nTop &&
           a.m_nRight == b.m_nRight && a.m_nBottom == b.m_nBottom;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const std::string text = in.Rest();
    CWindowPlacement read = CWindowPlacement::FromText(text);
    if (read.m_bValid) {
        CWindowPlacement again = CWindowPlacement::FromText(read.ToText());
        FUZZ_CHECK(Same(read, again), text + " -> " + read.ToText());
    }
    // Any placement, made of the text's bytes, reads back from its own text.
    CWindowPlacement made;
    std::uint32_t fields[10] = {};
    std::memcpy(fields, text.data(), std::min(text.size(), sizeof fields));
    made.m_nFlags = fields[0];
    made.m_nShowCmd = fields[1];
    made.m_nMinX = static_cast<std::int32_t>(fields[2]);
    made.m_nMinY = static_cast<std::int32_t>(fields[3]);
    made.m_nMaxX = static_cast<std::int32_t>(fields[4]);
    made.m_nMaxY = static_cast<std::int32_t>(fields[5]);
    made.m_nLeft = static_cast<std::int32_t>(fields[6]);
    made.m_nTop = static_cast<std::int32_t>(fields[7]);
    made.m_nRight = static_cast<std::int32_t>(fields[8]);
    made.m_nBottom = static_cast<std::int32_t>(fields[9]);
    made.m_bValid = true;
    FUZZ_CHECK(Same(CWindowPlacement::FromText(made.ToText()), made), made.ToText());
    return 0;
}
