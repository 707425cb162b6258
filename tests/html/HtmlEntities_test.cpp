/*
 * Runs a table of short texts through DecodeHtmlEntities and compares the UTF-8 bytes it returns.
 * Text that forms no known reference must come back unchanged, while a well-formed number that
 * names no usable character becomes U+FFFD.
 */
#include "html/HtmlEntities.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(HtmlEntities, ReferencesBecomeTheirCharacters) {
    struct Case {
        const char* name;
        std::string text, expected;
    };
    // Number 151 is read as Windows-1252, where it is the em dash, so it gives the same bytes as
    // &#8212;. 129 has no character there and becomes EF BF BD. "&amp;lt;" stops at "&lt;" because
    // decoded output is not read again.
    const std::vector<Case> cases = {
        {"decimal", "a &#8212; b", "a \xE2\x80\x94 b"},
        {"hexadecimal either case", "&#x2014;&#X2014;", "\xE2\x80\x94\xE2\x80\x94"},
        {"leading zeros", "&#00065;", "A"},
        {"named", "&eacute;t&eacute; &amp; caf&eacute;", "\xC3\xA9t\xC3\xA9 & caf\xC3\xA9"},
        {"named beyond Latin-1", "&hellip;&euro;&rsquo;&thetasym;",
         "\xE2\x80\xA6\xE2\x82\xAC\xE2\x80\x99\xCF\x91"},
        {"apos", "it&apos;s", "it's"},
        {"four-byte character", "&#x1F600;", "\xF0\x9F\x98\x80"},
        {"unknown name stays", "&bogus; &amp", "&bogus; &amp"},
        {"names are case-sensitive", "&AMP; &Eacute;", "&AMP; \xC3\x89"},
        {"no digits", "&#; &#x;", "&#; &#x;"},
        {"bad digit", "&#12a;", "&#12a;"},
        {"decoded once", "&amp;lt;", "&lt;"},
        {"lone ampersands", "a & b && c&", "a & b && c&"},
        {"Windows-1252 range", "&#151;&#128;", "\xE2\x80\x94\xE2\x82\xAC"},
        {"its holes", "&#129;", "\xEF\xBF\xBD"},
        {"NUL", "&#0;", "\xEF\xBF\xBD"},
        {"control character", "&#27;[2J", "\xEF\xBF\xBD[2J"},
        {"white space kept", "&#9;&#10;", "\t\n"},
        {"surrogate", "&#xD800;", "\xEF\xBF\xBD"},
        {"beyond Unicode", "&#x110000;&#99999999999999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeHtmlEntities(c.text), c.expected);
    }
}

}  // namespace
