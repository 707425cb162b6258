#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The addresses one tag names, found in its text (what lies between "<" and ">") and handed
// to a visitor that may replace each. Pure: knows nothing of links; safe on any thread.

// One attribute of a tag as a browser reads it: a name, and a value after "=" (quoted or not).
struct CTagAttribute {
    std::string m_strName;  // lower case
    // Where the raw value stands in the tag text (start == end: no value or an empty one).
    std::size_t m_nValueStart = 0;
    std::size_t m_nValueEnd = 0;
    char m_cQuote = 0;  // '"', '\'' or 0
};

// The attributes of a tag text after its name, in order; a repeated name counts once (the
// first), as in a browser.
std::vector<CTagAttribute> ParseTagAttributes(std::string_view tagText);

// Where the addresses of a srcset value stand: each candidate's address, as [start, end).
std::vector<std::pair<std::size_t, std::size_t>> SrcsetAddresses(std::string_view value);

class ITagReferenceVisitor {
public:
    virtual ~ITagReferenceVisitor() = default;
    // One address (character references decoded). embedded: an object the page shows or runs,
    // which is fetched before plain links. tagText: the tag as it stands now. True when value
    // was changed; the tag then holds the new value in place of the old.
    virtual bool OnReference(std::string& value, bool embedded, const std::string& tagText) = 0;
};

// Visits the addresses of a tag in this order and rewrites the tag text in place:
//  - the attributes of the classic table, in its order (background, dynsrc and src embedded,
//    and the href of a style sheet's or icon's <link>; other hrefs, action, usemap, url, archive,
//    code), each as GetAttributeValue finds its first occurrence (the "url" of a refresh tag
//    without its closing quote);
//  - with styles: the addresses of srcset (on any tag, so <img> and <source> alike), data-src
//    unless the tag's src names the same address, a src that the classic search missed (a
//    "srcset" or "data-src" written before it hides it there), and the url()s of the style
//    attribute. All of these are embedded.
// Only the characters of a value are replaced; quotes and the rest of the tag stay.
void VisitTagReferences(std::string& tagText, bool followStyles, ITagReferenceVisitor& visitor);
// The same with the tag text in ASCII lower case made by the caller (lower is reused as a
// buffer and left changed).
void VisitTagReferences(std::string& tagText, std::string& lower, bool followStyles,
                        ITagReferenceVisitor& visitor);
// lower = text in ASCII lower case, lower's buffer reused.
void LowerAsciiInto(std::string& lower, std::string_view text);
