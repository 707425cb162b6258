#include "html/TagReferences.h"

#include <algorithm>
#include <array>

#include "common/StrUtil.h"
#include "html/CssScanner.h"
#include "html/HtmlTokenizer.h"
#include "url/UrlUtil.h"

namespace {

struct CLinkAttribute {
    std::string_view m_strName;
    bool m_bEmbedded;  // an object the page shows or runs: fetched before plain links
};

// Every tag is searched for these, in this order.
constexpr std::array<CLinkAttribute, 9> kLinkAttributes{{{"background", true},
                                                         {"dynsrc", true},
                                                         {"src", true},
                                                         {"href", false},
                                                         {"action", false},
                                                         {"usemap", false},
                                                         {"url", false},
                                                         {"archive", false},
                                                         {"code", false}}};

// The classic search; returns whether it found a src.
// lower: the tag text in lower case, kept so as the tag is rewritten.
// A <link> whose href the page shows with it: a style sheet or an icon.
bool IsEmbeddingLink(const std::string& tagText, const std::string& lower) {
    // The text between "<" and ">".
    if (lower.compare(0, 4, "link") != 0 || lower.size() < 5 || !IsWhite(lower[4]))
        return false;
    std::string rel;
    return GetAttributeValue(tagText, "rel", rel) &&
           (ContainsNoCase(rel, "stylesheet") || ContainsNoCase(rel, "icon"));
}

bool VisitClassic(std::string& tagText, std::string& lower, ITagReferenceVisitor& visitor) {
    bool foundSrc = false;
    // Kept from tag to tag, so that an address costs no allocation once it has grown.
    thread_local std::string value;
    const bool embeddingLink = IsEmbeddingLink(tagText, lower);
    for (const CLinkAttribute& attribute : kLinkAttributes) {
        // A name missing from the lower-case text cannot be found by the attribute search
        // either.
        // The lower-case text finds what the attribute search would find: it is not searched
        // twice.
        const std::size_t at = lower.find(attribute.m_strName);
        if (at == std::string::npos)
            continue;
        std::size_t start = 0, end = 0;
        if (!GetAttributeValueAt(tagText, at, attribute.m_strName.size(), value, &start, &end))
            continue;
        if (start > end || end > tagText.size())
            continue;
        if (std::string_view(attribute.m_strName) == "src")
            foundSrc = true;
        const char quote = start > 0 && IsHtmlQuote(tagText[start - 1]) ? tagText[start - 1] : '\0';

        // An unquoted value the search found inside another attribute's quoted value ends with
        // that value: the quote closing it belongs to the tag, and rewriting it away would make
        // a browser read the rest of the tag otherwise (a base's href after it; found by
        // fuzzing).
        if (!quote && FindFirstOf(value, "\"'") != std::string::npos) {
            for (const CTagAttribute& other : ParseTagAttributes(tagText)) {
                if (other.m_cQuote && other.m_nValueStart < start && start < other.m_nValueEnd &&
                    end > other.m_nValueEnd) {
                    end = other.m_nValueEnd;
                    value.resize(end - start);
                    break;
                }
            }
            if (value.empty())
                continue;
        }

        // content="0; url=page.html": the unquoted address runs to the end of the tag and so
        // takes the closing quote of the content text with it. That quote belongs to the
        // content attribute: it is neither part of the address nor replaced when rewriting.
        if (!quote && !value.empty() && std::string_view(attribute.m_strName) == "url" &&
            IsHtmlQuote(value.back())) {
            value.pop_back();
            --end;
            if (value.empty())
                continue;
        }

        // The page writes "&amp;" and its kin for the characters themselves; the address is
        // what a browser would read.
        DecodeEntities(value);
        const bool embedded = attribute.m_bEmbedded ||
                              (embeddingLink && std::string_view(attribute.m_strName) == "href");
        if (visitor.OnReference(value, embedded, tagText)) {
            if (NeedsAttributeEscape(value))
                tagText.replace(start, end - start, EscapeAttributeValue(value, quote));
            else
                tagText.replace(start, end - start, value);
            LowerAsciiInto(lower, tagText);
        }
    }
    return foundSrc;
}

struct CEdit {
    std::size_t m_nStart, m_nEnd;
    std::string m_strText;
};

class CStyleReferences : public ICssReferenceHandler {
public:
    CStyleReferences(ITagReferenceVisitor& visitor, const std::string& tagText)
        : m_visitor(visitor), m_tagText(tagText) {}
    bool OnCssReference(std::string& reference) override {
        return m_visitor.OnReference(reference, true, m_tagText);
    }

private:
    ITagReferenceVisitor& m_visitor;
    const std::string& m_tagText;
};

std::string RawValue(const std::string& tagText, const CTagAttribute& attribute) {
    return tagText.substr(attribute.m_nValueStart, attribute.m_nValueEnd - attribute.m_nValueStart);
}

std::string DecodedValue(const std::string& tagText, const CTagAttribute& attribute) {
    std::string value = RawValue(tagText, attribute);
    DecodeEntities(value);
    return value;
}

// The src value of a tag as the page wrote it, decoded; empty when it has none.
std::string SrcOf(const std::string& tagText) {
    for (const CTagAttribute& attribute : ParseTagAttributes(tagText))
        if (attribute.m_strName == "src")
            return DecodedValue(tagText, attribute);
    return {};
}

void VisitStyles(std::string& tagText, bool classicFoundSrc, const std::string& writtenSrc,
                 ITagReferenceVisitor& visitor) {
    const std::vector<CTagAttribute> attributes = ParseTagAttributes(tagText);

    // Visited in the tag's order; applied from the back, so that positions stay valid.
    std::vector<CEdit> edits;
    for (const CTagAttribute& attribute : attributes) {
        if (attribute.m_nValueStart == attribute.m_nValueEnd)
            continue;
        const std::string& name = attribute.m_strName;
        if (name == "srcset") {
            std::string value = DecodedValue(tagText, attribute);
            std::string rewritten;
            std::size_t copied = 0;
            bool changed = false;
            for (auto [start, end] : SrcsetAddresses(value)) {
                std::string address = value.substr(start, end - start);
                rewritten.append(value, copied, start - copied);
                if (visitor.OnReference(address, true, tagText)) {
                    // A candidate's address ends at white space or a comma.
                    std::string safe;
                    for (char c : address)
                        safe += c == ' '   ? std::string("%20")
                                : c == ',' ? std::string("%2C")
                                           : std::string(1, c);
                    rewritten += safe;
                    changed = true;
                } else {
                    rewritten.append(value, start, end - start);
                }
                copied = end;
            }
            rewritten.append(value, copied, std::string::npos);
            if (changed)
                edits.push_back({attribute.m_nValueStart, attribute.m_nValueEnd,
                                 EscapeAttributeValue(rewritten, attribute.m_cQuote)});
        } else if ((name == "data-src" && DecodedValue(tagText, attribute) != writtenSrc) ||
                   (name == "src" && !classicFoundSrc)) {
            std::string value = DecodedValue(tagText, attribute);
            if (visitor.OnReference(value, true, tagText))
                edits.push_back({attribute.m_nValueStart, attribute.m_nValueEnd,
                                 EscapeAttributeValue(value, attribute.m_cQuote)});
        } else if (name == "style") {
            const std::string raw = RawValue(tagText, attribute);
            if (raw.find('(') == std::string::npos)
                continue;
            CStyleReferences handler(visitor, tagText);
            std::string rewritten = ScanCssText(raw, handler, true);
            if (rewritten != raw)
                edits.push_back({attribute.m_nValueStart, attribute.m_nValueEnd, rewritten});
        }
    }
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        tagText.replace(it->m_nStart, it->m_nEnd - it->m_nStart, it->m_strText);
}

}  // namespace

std::vector<CTagAttribute> ParseTagAttributes(std::string_view tagText) {
    std::vector<CTagAttribute> attributes;
    const std::size_t n = tagText.size();
    std::size_t i = 0;
    while (i < n && !IsHtmlTagSpace(tagText[i]) && tagText[i] != '/')
        ++i;
    for (;;) {
        while (i < n && (IsHtmlTagSpace(tagText[i]) || tagText[i] == '/'))
            ++i;
        if (i >= n)
            break;
        const std::size_t nameStart = i++;  // a first "=" belongs to the name
        while (i < n && !IsHtmlTagSpace(tagText[i]) && tagText[i] != '/' && tagText[i] != '=')
            ++i;
        CTagAttribute attribute;
        attribute.m_strName = ToLowerAscii(tagText.substr(nameStart, i - nameStart));
        std::size_t after = i;
        while (after < n && IsHtmlTagSpace(tagText[after]))
            ++after;
        attribute.m_nValueStart = attribute.m_nValueEnd = i;
        if (after < n && tagText[after] == '=') {
            i = after + 1;
            while (i < n && IsHtmlTagSpace(tagText[i]))
                ++i;
            if (i < n && IsHtmlQuote(tagText[i])) {
                attribute.m_cQuote = tagText[i];
                const std::size_t start = i + 1;
                std::size_t end = tagText.find(attribute.m_cQuote, start);
                if (end == std::string_view::npos)
                    end = n;
                attribute.m_nValueStart = start;
                attribute.m_nValueEnd = end;
                i = std::min(n, end + 1);
            } else {
                attribute.m_nValueStart = i;
                while (i < n && !IsHtmlTagSpace(tagText[i]))
                    ++i;
                attribute.m_nValueEnd = i;
            }
        }
        const bool seen =
            std::any_of(attributes.begin(), attributes.end(),
                        [&](const CTagAttribute& a) { return a.m_strName == attribute.m_strName; });
        if (!seen)
            attributes.push_back(std::move(attribute));
    }
    return attributes;
}

std::vector<std::pair<std::size_t, std::size_t>> SrcsetAddresses(std::string_view value) {
    std::vector<std::pair<std::size_t, std::size_t>> addresses;
    const std::size_t n = value.size();
    std::size_t i = 0;
    while (i < n) {
        while (i < n && (IsHtmlTagSpace(value[i]) || value[i] == ','))
            ++i;
        if (i >= n)
            break;
        const std::size_t start = i;
        while (i < n && !IsHtmlTagSpace(value[i]))
            ++i;
        std::size_t end = i;
        bool candidateEnds = false;
        while (end > start && value[end - 1] == ',') {
            --end;
            candidateEnds = true;
        }
        if (end > start)
            addresses.emplace_back(start, end);
        if (candidateEnds)
            continue;
        // Descriptors ("2x", "300w") up to the comma that ends the candidate.
        int depth = 0;
        for (; i < n; ++i) {
            if (value[i] == '(')
                ++depth;
            else if (value[i] == ')')
                --depth;
            else if (value[i] == ',' && depth <= 0) {
                ++i;
                break;
            }
        }
    }
    return addresses;
}

void LowerAsciiInto(std::string& lower, std::string_view text) {
    lower.assign(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

void VisitTagReferences(std::string& tagText, bool followStyles, ITagReferenceVisitor& visitor) {
    // Once per tag: the buffer is the calling thread's (a visitor never visits a tag itself).
    thread_local std::string lower;
    LowerAsciiInto(lower, tagText);
    VisitTagReferences(tagText, lower, followStyles, visitor);
}

void VisitTagReferences(std::string& tagText, std::string& lower, bool followStyles,
                        ITagReferenceVisitor& visitor) {
    if (!followStyles) {
        VisitClassic(tagText, lower, visitor);
        return;
    }
    // Most tags name none of these: they are not parsed again.
    const bool lazy = lower.find("data-src") != std::string::npos;
    const bool more = lazy || lower.find("srcset") != std::string::npos ||
                      lower.find("style") != std::string::npos;
    const bool anySrc = lower.find("src") != std::string::npos;
    const std::string writtenSrc = lazy ? SrcOf(tagText) : std::string();
    const bool foundSrc = VisitClassic(tagText, lower, visitor);
    if (more || (!foundSrc && anySrc))
        VisitStyles(tagText, foundSrc, writtenSrc, visitor);
}
