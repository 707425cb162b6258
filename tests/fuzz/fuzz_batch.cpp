// The batch file reader on any text: entries stay within the bounds, hold no line end and
// start with no white space, and the entries read, written one a line, read back the same.
#include <cstdint>
#include <string>
#include <vector>

#include "app/BatchFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const std::string text = in.Rest();
    CBatchRead read = ParseBatchText(text, "batch.txt");
    FUZZ_CHECK(read.m_entries.size() <= kMaxBatchEntries, read.m_strProblem);
    std::string written;
    for (const std::string& entry : read.m_entries) {
        FUZZ_CHECK(!entry.empty() && entry.size() <= kMaxBatchLineBytes, entry.substr(0, 64));
        FUZZ_CHECK(entry.find('\n') == std::string::npos, entry.substr(0, 64));
        FUZZ_CHECK(entry[0] != ' ' && entry[0] != '\t', entry.substr(0, 64));
        written += entry + "\n";
    }
    // An entry that ends in a CR (a last line without its line end) loses it: written as a
    // line, the CR and the LF after it read as a line end.
    std::vector<std::string> expected = read.m_entries;
    for (std::string& entry : expected)
        if (entry.back() == '\r')
            entry.pop_back();
    CBatchRead back = ParseBatchText(written, "batch.txt");
    FUZZ_CHECK(back.m_entries == expected, written.substr(0, 200));
    return 0;
}
