#include "common/StrUtil.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Against the library's find_first_of, for stop bytes in each of the mask's ranges (below 64,
// below 128, beyond ASCII) and texts that hold every byte value.
TEST(FindFirstOf, AgreesWithTheLibraryForEveryByte) {
    const std::string stopSets[] = {
        "?#", "&<>\"' \t\n\r\f", std::string("\0/", 2), "@\x7F", "\x80\xFF", "?\xC3", "", "~"};
    std::string allBytes;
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
