/*
 * Compares string helpers with answers known beforehand. The byte-set search must agree with
 * std::string's own for each combination of stop set, text and start offset; the status line and
 * hex digit readers are held to fixed examples.
 */
#include "common/StrUtil.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Against the library's find_first_of, for stop bytes in each of the mask's ranges (below 64,
// below 128, beyond ASCII) and texts that hold every byte value.
TEST(FindFirstOf, AgreesWithTheLibraryForEveryByte) {
    const std::string stopSets[] = {
        "?#", "&<>\"' \t\n\r\f", std::string("\0/", 2), "@\x7F", "\x80\xFF", "?\xC3", "", "~"};
    std::string allBytes;
    // Byte c lands at index 255 - c: for the stops \x80 and \xFF, a search from 0 finds \xFF at
    // once, and one from 1 or 100 finds \x80 at 127.
    for (int c = 255; c >= 0; --c)
        allBytes += static_cast<char>(c);
    const std::string texts[] = {
        allBytes, "", "plain-text", "a?b#c", "caf\xC3\xA9?x", std::string("nul\0/", 5)};
    for (const std::string& stops : stopSets) {
        for (const std::string& text : texts) {
            for (std::size_t from :
                 {std::size_t{0}, std::size_t{1}, std::size_t{100}, text.size(), text.size() + 3}) {
                SCOPED_TRACE(testing::Message() << "stops of " << stops.size() << " bytes, from "
                                                << from << ", text of " << text.size());
                EXPECT_EQ(FindFirstOf(text, stops, from), text.find_first_of(stops, from));
            }
        }
    }
}

}  // namespace

TEST(StrUtil, StatusLinesGiveTheirCodeAndAnythingElseNone) {
    // Three digits make a code and what follows them is ignored, so 2000 reads as 200, while 30x
    // and 20 fall short and give 0.
    const std::vector<std::pair<std::string, unsigned>> cases = {
        {"HTTP/1.1 404 Not Found", 404},
        {"HTTP/2 200", 200},
        {"HTTP/1.0 30x Odd", 0},
        {"HTTP/1.1 20", 0},
        {"HTTP/1.1", 0},
        {"", 0},
        {"HTTP/1.1 2000 Long", 200},
    };
    for (const auto& [line, code] : cases)
        EXPECT_EQ(HttpStatusOf(line), code) << line;
    EXPECT_EQ(HexDigitValue('7'), 7);
    EXPECT_EQ(HexDigitValue('b'), 11);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('g'), -1);
    // In ASCII the slash stands just before '0', as 'g' just after 'f'.
    EXPECT_EQ(HexDigitValue('/'), -1);
}
