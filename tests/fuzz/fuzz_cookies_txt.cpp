// The cookies.txt reader on any text, fed in blocks of any size: the cookies and the problems
// do not depend on where the blocks end, stay within the bounds, and every cookie kept reads
// back as itself from its own line, which holds no line end and no field separator of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "net/CookieFile.h"

namespace {

std::string Describe(const CCookieFileReader& reader) {
    std::string out;
    for (const CCookieEntry& entry : reader.Entries())
        out += entry.ToLine() + "\n";
    for (const CCookieFileProblem& problem : reader.Problems())
        out += std::to_string(problem.m_nLine) + ":" + problem.m_strReason + "\n";
    out += std::to_string(reader.BadLines()) + (reader.WasCut() ? " cut" : "");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    std::vector<std::size_t> cuts = BlockCuts(in, size);
    const std::string text = in.Rest();

    CCookieFileReader once;
    once.Feed(text);
    once.Finish();
    CCookieFileReader split;
    std::size_t at = 0;
    cuts.push_back(text.size());
    for (std::size_t cut : cuts) {
        cut = std::min(cut, text.size());
        if (cut > at)
            split.Feed(std::string_view(text).substr(at, cut - at));
        at = std::max(at, cut);
    }
    split.Finish();
    std::string a = Describe(once), b = Describe(split);
    FUZZ_CHECK(a == b, a.substr(0, 300) + " / " + b.substr(0, 300));

    FUZZ_CHECK(once.Entries().size() <= CCookieFileReader::kMaxEntries,
               std::to_string(once.Entries().size()));
    FUZZ_CHECK(once.Problems().size() <= CCookieFileReader::kMaxProblems,
               std::to_string(once.Problems().size()));
    for (const CCookieEntry& entry : once.Entries()) {
        std::string line = entry.ToLine();
        FUZZ_CHECK(line.size() <= CCookieFileReader::kMaxLine + 16, line.substr(0, 100));
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos, line);
        FUZZ_CHECK(entry.m_strValue.find_first_of("\t;") == std::string::npos, line);
        FUZZ_CHECK(!entry.m_strName.empty() && !entry.m_strDomain.empty(), line);
        CCookieEntry again;
        const char* reason = nullptr;
        FUZZ_CHECK(ParseCookieLine(line, again, reason), line);
        FUZZ_CHECK(again.ToLine() == line, line + " / " + again.ToLine());
    }
    return 0;
}
