/*
 * Checks how addresses are found in the text of a tag and written back into it. One test covers
 * the attribute parser, whose offsets point into the tag, and one the splitting of srcset values.
 * The others pass a tag to VisitTagReferences, which shows each address to a visitor and rewrites
 * the tag in place with what the visitor leaves. The visitor here notes the address and its
 * embedded flag before putting "L/" in front, so one call checks what was found and what was
 * written.
 */
#include "html/TagReferences.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Records what it is shown and gives every address "L/" in front.
class CVisitor : public ITagReferenceVisitor {
public:
    bool OnReference(std::string& value, bool embedded, const std::string&) override {
        // Noted before the change, so the list holds the address as it was read, with entities
        // decoded: "q.png?a=1&b=2".
        m_found.emplace_back(value, embedded);
        value = "L/" + value;
        return true;
    }
    std::vector<std::pair<std::string, bool>> m_found;
};

TEST(ParseTagAttributes, ReadsNamesAndValuesAsABrowserDoes) {
    const std::string tag = "img SRC=a.png alt = 'x y' data-src=\"b.png\" hidden src=dup /";
    std::vector<CTagAttribute> attributes = ParseTagAttributes(tag);
    // The four are src, alt, data-src and hidden; the closing slash is no attribute. This has to
    // be an ASSERT, as the lines below index the vector.
    ASSERT_EQ(attributes.size(), 4u) << "the second src counts not";
    EXPECT_EQ(attributes[0].m_strName, "src");
    // The offsets enclose the value without its quotes and the end is one past it: here 8 and 13,
    // which gives "a.png".
    EXPECT_EQ(tag.substr(attributes[0].m_nValueStart,
                         attributes[0].m_nValueEnd - attributes[0].m_nValueStart),
              "a.png");
    EXPECT_EQ(attributes[1].m_strName, "alt");
    EXPECT_EQ(attributes[1].m_cQuote, '\'');
    EXPECT_EQ(tag.substr(attributes[1].m_nValueStart, 3), "x y");
    EXPECT_EQ(attributes[2].m_strName, "data-src");
    EXPECT_EQ(attributes[3].m_strName, "hidden");
    // An attribute without a value has an empty range.
    EXPECT_EQ(attributes[3].m_nValueStart, attributes[3].m_nValueEnd);
}

TEST(SrcsetAddresses, SplitsCandidatesAtCommasOutsideAddresses) {
    struct Case {
        const char* name;
        std::string value;
        std::vector<std::string> addresses;
    };
    // White space ends an address, and a comma then ends the candidate. In "a.png 100w,b.png 200w"
    // the comma follows a width, so a new address starts; in "a.png,b.png" no white space came
    // first, so the comma is part of the address.
    const std::vector<Case> cases = {
        {"densities", "a.png 1x, b.png 2x", {"a.png", "b.png"}},
        {"widths without spaces", "a.png 100w,b.png 200w", {"a.png", "b.png"}},
        {"a comma inside an address", "a.png?x=1,2 1x", {"a.png?x=1,2"}},
        {"commas ending an address end the candidate", "a.png,, b.png 2x", {"a.png", "b.png"}},
        {"a run without white space is one address", "a.png,b.png", {"a.png,b.png"}},
        {"only an address", "  single.png  ", {"single.png"}},
        {"commas only", " , ,", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> found;
        // Each pair is a start and an end offset into the value, not a start and a length.
        for (auto [start, end] : SrcsetAddresses(c.value))
            found.push_back(c.value.substr(start, end - start));
        EXPECT_EQ(found, c.addresses);
    }
}

// The search takes a name wherever it stands, inside another attribute's value too; an unquoted
// address found there ends where that value ends, so that rewriting it leaves the quote that
// closes the value, and the browser reads the rest of the tag as before (a base's href, say).
TEST(VisitTagReferences, AnAddressInsideAQuotedValueEndsWithIt) {
    struct Case {
        const char* name;
        std::string tag;
        std::vector<std::pair<std::string, bool>> found;
        std::string rewritten;
    };
    // In the first case src=x stands inside the title, so the address stops at the quote that
    // closes it and that quote is written back as it was. In the last case the quote belongs to
    // the href's own value, so it is part of the address and comes back as &quot;. The base case
    // shows that visits need not follow the tag's order: href comes before the url to its left.
    const std::vector<Case> cases = {
        {"inside a title",
         "a title=\" src=x\"y href=h.html",
         {{"x", true}, {"h.html", false}},
         "a title=\" src=L/x\"y href=L/h.html"},
        {"a base's href after it",
         "base t=\" url=u\"e href=b/",
         {{"b/", false}, {"u", false}},
         "base t=\" url=L/u\"e href=L/b/"},
        {"a refresh address ends before the content's quote",
         "meta http-equiv=refresh content=\"0; url=next.html\"",
         {{"next.html", false}},
         "meta http-equiv=refresh content=\"0; url=L/next.html\""},
        {"a quote in an attribute's own unquoted value stays in it",
         "a href=x\"y",
         {{"x\"y", false}},
         "a href=L/x&quot;y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVisitor visitor;
        // A copy, because the visit changes the tag and c.tag is still needed for the comparison
        // below.
        std::string tag = c.tag;
        VisitTagReferences(tag, false, visitor);
        EXPECT_EQ(visitor.m_found, c.found);
        EXPECT_EQ(tag, c.rewritten);
        // Only names are compared, since the values are meant to differ. A lost closing quote
        // would swallow the attributes after it and shorten the list.
        std::vector<std::string> before, after;
        for (const CTagAttribute& attribute : ParseTagAttributes(c.tag))
            before.push_back(attribute.m_strName);
        for (const CTagAttribute& attribute : ParseTagAttributes(tag))
            after.push_back(attribute.m_strName);
        EXPECT_EQ(after, before) << "a browser reads the same attributes";
    }
}

TEST(VisitTagReferences, StylesAddImageSetsLazySourcesAndStyleAttributes) {
    struct Case {
        const char* name;
        std::string tag;
        std::vector<std::pair<std::string, bool>> classic, styles;  // visited
        std::string rewritten;                                      // with styles
    };
    // Descriptors such as "2x" stay in place while each srcset address is rewritten. A data-src
    // equal to src is neither visited nor changed; one that differs is visited as embedded. A
    // style value goes by the CSS rules, so url('bg.png') loses its quotes.
    const std::vector<Case> cases = {
        {"srcset and src",
         "img src=\"a.png\" srcset=\"a.png 1x, a@2.png 2x\"",
         {{"a.png", true}},
         {{"a.png", true}, {"a.png", true}, {"a@2.png", true}},
         "img src=\"L/a.png\" srcset=\"L/a.png 1x, L/a@2.png 2x\""},
        {"source srcset",
         "source srcset='w.webp' type=image/webp",
         {},
         {{"w.webp", true}},
         "source srcset='L/w.webp' type=image/webp"},
        {"srcset hides a later src from the classic search",
         "img srcset=\"s.png 2x\" src=\"t.png\"",
         {},
         {{"s.png", true}, {"t.png", true}},
         "img srcset=\"L/s.png 2x\" src=\"L/t.png\""},
        {"data-src beside another src",
         "img src=\"blank.gif\" data-src=\"real.jpg\"",
         {{"blank.gif", true}},
         {{"blank.gif", true}, {"real.jpg", true}},
         "img src=\"L/blank.gif\" data-src=\"L/real.jpg\""},
        {"data-src naming what src names",
         "img src=\"same.jpg\" data-src=\"same.jpg\"",
         {{"same.jpg", true}},
         {{"same.jpg", true}},
         "img src=\"L/same.jpg\" data-src=\"same.jpg\""},
        {"style attribute",
         "div style=\"background:url('bg.png')\" class=x",
         {},
         {{"bg.png", true}},
         "div style=\"background:url(L/bg.png)\" class=x"},
        {"entities in srcset",
         "img srcset=\"q.png?a=1&amp;b=2 1x\"",
         {},
         {{"q.png?a=1&b=2", true}},
         "img srcset=\"L/q.png?a=1&amp;b=2 1x\""},
        {"classic attributes keep their order",
         "a href=\"h.html\" style=\"x:url(i.png)\"",
         {{"h.html", false}},
         {{"h.html", false}, {"i.png", true}},
         "a href=\"L/h.html\" style=\"x:url(L/i.png)\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVisitor classic;
        std::string tag = c.tag;
        VisitTagReferences(tag, false, classic);
        EXPECT_EQ(classic.m_found, c.classic) << "without styles: the attribute search alone";
        CVisitor styles;
        // Starts again from the original, as the first visit has already put "L/" into the tag.
        tag = c.tag;
        VisitTagReferences(tag, true, styles);
        EXPECT_EQ(styles.m_found, c.styles);
        EXPECT_EQ(tag, c.rewritten);
    }
}

}  // namespace

namespace {

// A style sheet or an icon that a <link> names is shown with the page, as an image is; other
// <link>s and <a>s lead elsewhere.
TEST(VisitTagReferences, AStyleSheetsLinkIsEmbedded) {
    struct Case {
        std::string tag;
        bool embedded;
    };
    // The embedded flag needs both a tag named exactly link and a fitting rel, in any case.
    // "linkage" only begins with the name, and an <a> does not qualify even with rel="stylesheet".
    const std::vector<Case> cases = {
        {"link rel=\"stylesheet\" href=\"s.css\"", true},
        {"LINK REL='Shortcut Icon' HREF=i.ico", true},
        {"link rel=\"next\" href=\"2.html\"", false},
        {"a rel=\"stylesheet\" href=\"s.css\"", false},
        {"linkage rel=stylesheet href=s.css", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        std::string tag = c.tag;
        CVisitor visitor;
        VisitTagReferences(tag, false, visitor);
        // Found once in each case: the tag and its rel decide only the flag, not whether the
        // address is visited.
        ASSERT_EQ(visitor.m_found.size(), 1u);
        EXPECT_EQ(visitor.m_found[0].second, c.embedded);
    }
}

}  // namespace
