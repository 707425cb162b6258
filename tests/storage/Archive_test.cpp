/*
 * Pins the byte layout that CArchiveWriter produces and CArchiveReader takes back, with plain
 * strings as the streams. The round-trip tests write values, compare the raw bytes, then read them
 * back and require that nothing remains. The wide-string and damaged-stream tests hand made-up
 * bytes straight to the reader. Tables of cases run under SCOPED_TRACE, so a failure names its
 * row.
 */
#include "storage/Archive.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Takes ints so that 0xFF can be listed without a narrowing error where char is signed. Appending
// one char at a time keeps zero bytes, which a C string would end at.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

TEST(Archive, IntegersAreLittleEndian) {
    CArchiveWriter ar;
    ar.WriteUInt16(8);
    // Stored low byte first, 0x7AC4DD becomes DD C4 7A 00, and -2 below becomes FE FF FF FF, its
    // two's complement pattern.
    ar.WriteUInt32(0x7AC4DD);
    ar.WriteInt32(-2);
    EXPECT_EQ(ar.Data(), Bytes({0x08, 0x00, 0xDD, 0xC4, 0x7A, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}));

    CArchiveReader in(ar.Data());
    std::uint16_t schema = 0;
    std::uint32_t flags = 0;
    std::int32_t negative = 0;
    ASSERT_TRUE(in.ReadUInt16(schema) && in.ReadUInt32(flags) && in.ReadInt32(negative));
    EXPECT_EQ(schema, 8);
    EXPECT_EQ(flags, 0x7AC4DDu);
    EXPECT_EQ(negative, -2);
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(Archive, StringLengthPrefixesGrowWithTheLength) {
    struct Case {
        const char* name;
        std::size_t length;
        std::string prefix;
    };
    // The length takes one byte up to 254, then FF and two bytes, then FF FF FF and four. In the
    // 16-bit form 0xFFFE would give FF FE FF, the bytes that open a wide string, so it already
    // needs the four-byte form. 70000 is 0x11170, hence 70 11 01 00.
    const std::vector<Case> cases = {
        {"empty", 0, Bytes({0x00})},
        {"nine", 9, Bytes({0x09})},
        {"254, the last one-byte length", 254, Bytes({0xFE})},
        {"255", 255, Bytes({0xFF, 0xFF, 0x00})},
        {"0xFFFD, the last 16-bit length", 0xFFFD, Bytes({0xFF, 0xFD, 0xFF})},
        {"0xFFFE, which would read as the wide marker", 0xFFFE,
         Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {"70000", 70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text(c.length, 'x');
        // Calling back() on an empty string is undefined. The different last character shows up a
        // text cut or shifted at its end.
        if (!text.empty())
            text.back() = 'y';
        CArchiveWriter ar;
        ASSERT_TRUE(ar.WriteString(text));
        ASSERT_EQ(ar.Data().size(), c.prefix.size() + c.length);
        EXPECT_EQ(ar.Data().substr(0, c.prefix.size()), c.prefix);
        EXPECT_EQ(ar.Data().substr(c.prefix.size()), text);

        CArchiveReader in(ar.Data());
        std::string back;
        ASSERT_TRUE(in.ReadString(back));
        EXPECT_EQ(back, text);
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

TEST(Archive, WideStringsAreReadAsUtf8) {
    // After FF FE FF comes a length in 16-bit units, then the units low byte first. 34 D8 1E DD is
    // D834 DD1E, which is U+1D11E and takes four bytes in UTF-8. A high surrogate followed by 'a'
    // gives U+FFFD, and the 'a' is kept.
    struct Case {
        const char* name;
        std::string stream, expected;
    };
    // "hé" and the musical G clef (a surrogate pair), then a lone high surrogate.
    const std::vector<Case> cases = {
        {"short length", Bytes({0xFF, 0xFE, 0xFF, 0x02, 'h', 0, 0xE9, 0}), "h\xC3\xA9"},
        {"surrogate pair", Bytes({0xFF, 0xFE, 0xFF, 0x02, 0x34, 0xD8, 0x1E, 0xDD}),
         "\xF0\x9D\x84\x9E"},
        {"lone surrogate", Bytes({0xFF, 0xFE, 0xFF, 0x02, 0x34, 0xD8, 'a', 0}),
         "\xEF\xBF\xBD"
         "a"},
        {"16-bit length", Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 'A', 0}), "A"},
        {"32-bit length", Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 'B', 0}), "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArchiveReader in(c.stream);
        std::string text;
        ASSERT_TRUE(in.ReadString(text));
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

TEST(Archive, TruncatedAndHostileStreamsFailWithoutReadingPastTheEnd) {
    struct Case {
        const char* name;
        std::string stream;
    };
    // The doubling row holds 0x80000000 units: twice that is 2^32, which wraps to 0 in 32 bits and
    // would pass a check made on the product. Two wide units need four bytes, so three are too
    // few.
    const std::vector<Case> cases = {
        {"nothing", ""},
        {"length without text", Bytes({0x05, 'a', 'b'})},
        {"16-bit length cut", Bytes({0xFF, 0x10})},
        {"16-bit length beyond the end", Bytes({0xFF, 0x00, 0x01, 'a'})},
        {"32-bit length of 4 GiB", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
        {"32-bit length cut", Bytes({0xFF, 0xFF, 0xFF, 0x01, 0x00})},
        {"wide marker alone", Bytes({0xFF, 0xFE, 0xFF})},
        {"wide length counts units of two bytes", Bytes({0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 'b'})},
        {"wide 32-bit length overflowing when doubled",
         Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 'a', 0})},
        {"two wide markers", Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArchiveReader in(c.stream);
        std::string text = "kept";
        EXPECT_FALSE(in.ReadString(text));
        EXPECT_EQ(text, "kept") << "a failed read leaves the value alone";
        EXPECT_TRUE(in.Failed());
        std::uint16_t word = 0;
        EXPECT_FALSE(in.ReadUInt16(word)) << "a failed reader stays failed";
    }
    CArchiveReader shortInt(Bytes({0x01, 0x02, 0x03}));
    std::uint32_t value = 7;
    EXPECT_FALSE(shortInt.ReadUInt32(value));
    EXPECT_EQ(value, 7u);
}

}  // namespace
