/*
 * Checks that a saved copy of a site works offline. Check lists the files and keeps those that
 * look like pages; CheckPage then scans each page for references, resolves them as a browser would
 * from a file: URL and sorts them into found, allowed, missing, outside and not local. The scanner
 * works on byte offsets: a reference carries both its decoded value, used for resolving, and the
 * place of its raw text in the page, which PageSkeleton needs to cut the addresses out. Resolving
 * is pure text work; the disk is asked only about paths below the save folder.
 */
#include "support/OfflineChecker.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "common/StrUtil.h"
#include "index/CCrawlIndex.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The character tests are spelled out for ASCII, so neither the locale nor negative char values
// matter. HTML does not count the vertical tab as white space.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerText(std::string text) {
    for (char& c : text)
        c = Lower(c);
    return text;
}

// Only text is folded, so head has to be given in lower case. A text too short for head is no
// match.
bool StartsWithNoCase(const std::string& text, std::size_t at, const char* head) {
    std::size_t n = std::strlen(head);
    if (at + n > text.size())
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (Lower(text[at + i]) != head[i])
            return false;
    return true;
}

// Elements whose content a browser does not parse for tags.
bool IsRawText(const std::string& name) {
    static const char* const kRaw[] = {"script", "style",  "title",   "textarea",
                                       "xmp",    "iframe", "noembed", "noframes"};
    for (const char* raw : kRaw)
        if (name == raw)
            return true;
    return false;
}

// Whether a browser loads or links by this attribute of this element.
bool IsReferenceAttribute(const std::string& element, const std::string& attribute) {
    // Looked up by attribute first, then element: "src" counts on an img but not on a link. The
    // srcset and meta refresh attributes are missing here because their addresses are embedded in
    // a longer value; ExtractReferences takes them apart itself.
    static const std::map<std::string, std::set<std::string>> kTable = {
        {"href", {"a", "area", "link", "base"}},
        {"src",
         {"img", "script", "iframe", "frame", "embed", "input", "source", "audio", "video",
          "track"}},
        {"background", {"body", "table", "thead", "tbody", "tfoot", "tr", "td", "th"}},
        {"action", {"form"}},
        {"usemap", {"img", "input", "object"}},
        {"dynsrc", {"img", "input"}},
        // What a lazy loader copies into src.
        {"data-src", {"img"}},
    };
    auto it = kTable.find(attribute);
    return it != kTable.end() && it->second.count(element) > 0;
}

// A browser reads a reference to NUL as U+FFFD.
void AppendReferenced(std::string& out, unsigned long code) {
    // The caller caps its sum at 0x110000, so a number that is far too large still arrives here as
    // out of range and becomes U+FFFD as well.
    AppendUtf8(out, code == 0 || code > 0x10FFFF ? 0xFFFD : static_cast<std::uint32_t>(code));
}

// An attribute with its undecoded value. The offsets are half open into the page and leave out the
// quotes; without a value both are equal.
struct CAttribute {
    std::string m_strName;
    std::string m_strRaw;
    std::size_t m_nStart = 0, m_nEnd = 0;
};

// Reads the attributes of a start tag from just after its name; false when the page ends
// before the tag does (a browser then drops the tag). at is left just past the ">".
bool ReadAttributes(const std::string& html, std::size_t& at, std::vector<CAttribute>& out) {
    const std::size_t n = html.size();
    for (;;) {
        // Slashes between attributes count as blanks, so "<img/src=x>" and "<img src=x />" read
        // alike.
        while (at < n && (IsSpace(html[at]) || html[at] == '/'))
            ++at;
        if (at >= n)
            return false;
        if (html[at] == '>') {
            ++at;
            return true;
        }
        CAttribute attribute;
        // The first character is taken whatever it is, even "=", so every round moves forward and
        // the loop cannot hang on odd input.
        std::size_t nameStart = at++;
        while (at < n && !IsSpace(html[at]) && html[at] != '/' && html[at] != '>' &&
               html[at] != '=')
            ++at;
        attribute.m_strName = LowerText(html.substr(nameStart, at - nameStart));
        while (at < n && IsSpace(html[at]))
            ++at;
        if (at < n && html[at] == '=') {
            ++at;
            while (at < n && IsSpace(html[at]))
                ++at;
            if (at >= n)
                return false;
            if (html[at] == '"' || html[at] == '\'') {
                // Inside quotes a ">" is plain text. If the closing quote is missing, the tag has
                // no end either.
                char quote = html[at++];
                std::size_t end = html.find(quote, at);
                if (end == std::string::npos)
                    return false;
                attribute.m_nStart = at;
                attribute.m_nEnd = end;
                at = end + 1;
            } else {
                attribute.m_nStart = at;
                // A slash does not end an unquoted value: "<a href=x/>" gives "x/".
                while (at < n && !IsSpace(html[at]) && html[at] != '>')
                    ++at;
                attribute.m_nEnd = at;
            }
            attribute.m_strRaw =
                html.substr(attribute.m_nStart, attribute.m_nEnd - attribute.m_nStart);
        } else {
            attribute.m_nStart = attribute.m_nEnd = at;
        }
        // When a name is repeated the first attribute wins, as in a browser; the later one is
        // still read, so that at moves past it.
        bool duplicate = std::any_of(out.begin(), out.end(), [&](const CAttribute& a) {
            return a.m_strName == attribute.m_strName;
        });
        if (!duplicate)
            out.push_back(attribute);
    }
}

// The address in a refresh meta tag's content ("5; url=x.html"), as offsets into raw.
bool RefreshAddress(const std::string& raw, std::size_t& start, std::size_t& end) {
    // For "5; url=x.html" the steps skip "5", ";" and the blank, find "url" at 3 and "=" at 6, and
    // give start 7 and end 13. A bare delay such as "5" has no address and gives false.
    std::size_t i = 0, n = raw.size();
    while (i < n && IsSpace(raw[i]))
        ++i;
    while (i < n && (IsDigit(raw[i]) || raw[i] == '.'))
        ++i;
    while (i < n && IsSpace(raw[i]))
        ++i;
    if (i < n && (raw[i] == ';' || raw[i] == ','))
        ++i;
    while (i < n && IsSpace(raw[i]))
        ++i;
    if (i >= n)
        return false;
    // Without a "=" after it, "url" is the beginning of the address itself: "0;urls.html" gives
    // "urls.html".
    if (StartsWithNoCase(raw, i, "url")) {
        std::size_t j = i + 3;
        while (j < n && IsSpace(raw[j]))
            ++j;
        if (j < n && raw[j] == '=') {
            i = j + 1;
            while (i < n && IsSpace(raw[i]))
                ++i;
        }
    }
    if (i < n && (raw[i] == '"' || raw[i] == '\'')) {
        char quote = raw[i++];
        // An unclosed quote lets the address run to the end of the content.
        std::size_t close = raw.find(quote, i);
        start = i;
        end = close == std::string::npos ? n : close;
    } else {
        start = i;
        end = n;
        while (end > start && IsSpace(raw[end - 1]))
            --end;
    }
    return end > start;
}

// RFC 3986 5.2.4, with "%2e" counted as "." as browsers count it.
std::string RemoveDotSegments(const std::string& path) {
    // Expects a path that starts with "/", hence the start at 1. "/a/b/../c.html" pushes a and b,
    // drops b again and ends as "/a/c.html"; a ".." at the root has nothing to drop and is
    // ignored.
    std::vector<std::string> out;
    std::size_t start = 1;
    bool trailingSlash = false;
    // The "<=" lets a closing slash yield an empty last segment, which keeps that slash: "/a/"
    // splits into "a" and "" and is joined to "/a/" again.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string segment =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // The folded copy serves only to recognise dots, so "%2E%2e" counts as ".."; other
        // segments are kept with their original spelling.
        std::string plain = LowerText(segment);
        for (std::size_t p; (p = plain.find("%2e")) != std::string::npos;)
            plain.replace(p, 3, ".");
        bool last = slash == std::string::npos;
        if (plain == ".") {
            trailingSlash = last;
        } else if (plain == "..") {
            if (!out.empty())
                out.pop_back();
            // A path that ends in a dot segment names a folder: "/a/b/.." becomes "/a/".
            trailingSlash = last;
        } else {
            out.push_back(segment);
            trailingSlash = false;
        }
        if (last)
            break;
        start = slash + 1;
    }
    std::string result;
    for (const std::string& segment : out)
        result += "/" + segment;
    if (trailingSlash || result.empty())
        result += "/";
    return result;
}

int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes in a single pass, so "%2B" becomes "+" (2 * 16 + 11 = 43) and "%2541" becomes "%41", not
// "A". A "%" without two hex digits after it stays as it is.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int hi, lo;
        if (text[i] == '%' && i + 2 < text.size() && (hi = HexValue(text[i + 1])) >= 0 &&
            (lo = HexValue(text[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Decodes numeric references and the few names in the table in one pass, so "&amp;lt;" gives
// "&lt;". An ampersand that starts neither is copied as text.
std::string DecodeCharacterReferences(const std::string& text) {
    static const std::pair<const char*, const char*> kNamed[] = {
        {"amp", "&"},   {"lt", "<"},   {"gt", ">"},
        {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '#') {
            std::size_t j = i + 2;
            bool hex = j < text.size() && Lower(text[j]) == 'x';
            if (hex)
                ++j;
            unsigned long code = 0;
            std::size_t digits = 0;
            while (j < text.size() && (hex ? HexValue(text[j]) >= 0 : IsDigit(text[j]))) {
                // Capping after every digit keeps a long row of digits from overflowing.
                code = std::min<unsigned long>(
                    code * (hex ? 16 : 10) + static_cast<unsigned long>(HexValue(text[j])),
                    0x110000);
                ++j;
                ++digits;
            }
            if (digits > 0) {
                if (j < text.size() && text[j] == ';')
                    ++j;
                AppendReferenced(out, code);
                // The loop's own ++i then moves on to j, the first character after the reference.
                // A numeric reference counts without its ";" too.
                i = j - 1;
                continue;
            }
            // "&#" without digits is no reference: the ampersand goes out here and the rest
            // follows as ordinary text.
            out += '&';
            continue;
        }
        bool decoded = false;
        for (const auto& [name, value] : kNamed) {
            std::size_t len = std::strlen(name);
            if (text.compare(i + 1, len, name) != 0)
                continue;
            // What follows the name decides: "a&lt" at the end becomes "a<", but "?a&lt=1" stays
            // as it is, since there "lt" is more likely a query parameter.
            std::size_t after = i + 1 + len;
            if (after < text.size() && text[after] == ';') {
                out += value;
                i = after;
                decoded = true;
            } else if (std::strcmp(name, "apos") != 0 && std::strcmp(name, "nbsp") != 0 &&
                       (after >= text.size() ||
                        !(IsAlpha(text[after]) || IsDigit(text[after]) || text[after] == '='))) {
                // Legacy references without ";" count in attributes unless a name or "="
                // follows.
                out += value;
                i = after - 1;
                decoded = true;
            }
            if (decoded)
                break;
        }
        if (!decoded)
            out += '&';
    }
    return out;
}

// Walks the page from one "<" to the next, skipping comments, declarations and end tags, and reads
// each start tag with ReadAttributes. For one tag the plain attributes are added first, then the
// srcset candidates, then a refresh address. A construct that is still open when the page ends
// stops the scan, and what was collected up to there is returned.
std::vector<CPageReference> ExtractReferences(const std::string& html) {
    std::vector<CPageReference> refs;
    bool haveBase = false;
    const std::size_t n = html.size();
    std::size_t at = 0;
    while (at < n) {
        std::size_t lt = html.find('<', at);
        if (lt == std::string::npos || lt + 1 >= n)
            break;
        at = lt + 1;
        char next = html[at];
        if (html.compare(at, 3, "!--") == 0) {
            // "<!-->" and "<!--->" end at once; otherwise at the next "-->".
            if (html.compare(at + 3, 1, ">") == 0) {
                at += 4;
                continue;
            }
            if (html.compare(at + 3, 2, "->") == 0) {
                at += 5;
                continue;
            }
            // Markup inside a comment yields no references, and a comment that is never closed
            // swallows the rest of the page.
            std::size_t end = html.find("-->", at + 3);
            if (end == std::string::npos)
                break;
            at = end + 3;
            continue;
        }
        // Declarations, processing instructions and "</" without a letter after it all run to the
        // next ">", as a browser reads them.
        if (next == '!' || next == '?' ||
            (next == '/' && (at + 1 >= n || !IsAlpha(html[at + 1])))) {
            std::size_t end = html.find('>', at);
            if (end == std::string::npos)
                break;
            at = end + 1;
            continue;
        }
        if (next == '/') {
            std::size_t end = html.find('>', at);
            if (end == std::string::npos)
                break;
            at = end + 1;
            continue;
        }
        if (!IsAlpha(next))
            continue;  // a "<" in text

        std::size_t nameStart = at;
        while (at < n && !IsSpace(html[at]) && html[at] != '/' && html[at] != '>')
            ++at;
        std::string element = LowerText(html.substr(nameStart, at - nameStart));
        std::vector<CAttribute> attributes;
        if (!ReadAttributes(html, at, attributes))
            break;

        // Gives null when the tag has no such attribute. The pointer leads into attributes, so it
        // is good for this tag only.
        auto value = [&](const char* name) -> const CAttribute* {
            for (const CAttribute& a : attributes)
                if (a.m_strName == name)
                    return &a;
            return nullptr;
        };
        for (const CAttribute& a : attributes) {
            if (!IsReferenceAttribute(element, a.m_strName))
                continue;
            CPageReference ref;
            ref.m_strElement = element;
            ref.m_strAttribute = a.m_strName;
            // Only the value is decoded; the offsets keep covering the raw text, which may be
            // longer: "&amp;" takes 5 bytes for one character.
            ref.m_strValue = DecodeCharacterReferences(a.m_strRaw);
            ref.m_nStart = a.m_nStart;
            ref.m_nEnd = a.m_nEnd;
            // Only the first base element with an href takes effect in a browser. Later ones are
            // left out of the result altogether, so at most one reference has m_bBase set.
            if (element == "base") {
                if (haveBase)
                    continue;
                haveBase = true;
                ref.m_bBase = true;
            }
            refs.push_back(ref);
        }
        // Each candidate of an image set: an address up to white space (commas ending it
        // belong to the list), then descriptors up to a comma.
        if (const CAttribute* set = value("srcset");
            set && (element == "img" || element == "source")) {
            const std::string& raw = set->m_strRaw;
            std::size_t i = 0;
            // In "a.jpg 1x, b.jpg 2x" the first round takes offsets 0 to 5, then skips " 1x," and
            // the next round finds b.jpg. Commas inside an address stay part of it.
            while (i < raw.size()) {
                while (i < raw.size() && (IsSpace(raw[i]) || raw[i] == ','))
                    ++i;
                std::size_t start = i;
                while (i < raw.size() && !IsSpace(raw[i]))
                    ++i;
                std::size_t end = i;
                bool last = false;
                // A comma directly after the address, as in "a.jpg, b.jpg", already ends the
                // candidate, so no descriptors may be skipped afterwards; that would swallow
                // b.jpg.
                while (end > start && raw[end - 1] == ',') {
                    --end;
                    last = true;
                }
                if (end > start) {
                    CPageReference ref;
                    ref.m_strElement = element;
                    ref.m_strAttribute = "srcset";
                    ref.m_strValue = DecodeCharacterReferences(raw.substr(start, end - start));
                    ref.m_nStart = set->m_nStart + start;
                    ref.m_nEnd = set->m_nStart + end;
                    refs.push_back(ref);
                }
                if (!last)
                    while (i < raw.size() && raw[i++] != ',') {
                    }
            }
        }
        const CAttribute* equiv = value("http-equiv");
        const CAttribute* content = value("content");
        if (element == "meta" && equiv && content &&
            LowerText(DecodeCharacterReferences(equiv->m_strRaw)) == "refresh") {
            // The address is searched in the raw content, because its offsets are added to the
            // attribute's own; decoding first would shift them.
            std::size_t start = 0, end = 0;
            if (RefreshAddress(content->m_strRaw, start, end)) {
                CPageReference ref;
                ref.m_strElement = element;
                ref.m_strAttribute = "content";
                ref.m_strValue =
                    DecodeCharacterReferences(content->m_strRaw.substr(start, end - start));
                ref.m_nStart = content->m_nStart + start;
                ref.m_nEnd = content->m_nStart + end;
                refs.push_back(ref);
            }
        }
        if (IsRawText(element)) {
            // Up to the matching end tag, whatever the content looks like.
            std::size_t close = at;
            for (;;) {
                close = html.find("</", close);
                if (close == std::string::npos)
                    break;
                // The name has to end here, so "</scripts>" does not close a script element.
                std::size_t after = close + 2 + element.size();
                if (StartsWithNoCase(html, close + 2, element.c_str()) &&
                    (after >= n || IsSpace(html[after]) || html[after] == '/' ||
                     html[after] == '>'))
                    break;
                close += 2;
            }
            if (close == std::string::npos)
                break;
            // Continues at the "</" itself, which the main loop then skips like any other end tag.
            at = close;
        }
    }
    return refs;
}

// Copies the page with one \x01 byte in place of an address, so that two versions can be compared
// apart from their links. The references have to come from this same html. An empty value still
// leaves its mark, because the byte is added even when start and end are equal.
std::string PageSkeleton(const std::string& html, const std::vector<CPageReference>& refs) {
    std::string out;
    std::size_t at = 0;
    for (const CPageReference& ref : refs) {
        if (ref.m_nStart < at || ref.m_nEnd > html.size())
            continue;
        out.append(html, at, ref.m_nStart - at);
        out += '\x01';
        at = ref.m_nEnd;
    }
    out.append(html, at, std::string::npos);
    return out;
}

// Sorts an address by kind and sets path, an absolute and decoded file path, only for Local. The
// value has to be free of character references already. With base "/s/h/a.html", the value
// "../b/c%20d.png" is joined to "/s/h/../b/c%20d.png" and ends as "/s/b/c d.png".
ERefKind ResolveFileReference(const std::string& basePath, const std::string& value,
                              std::string& path) {
    // A browser drops leading and trailing blanks and controls, and tabs and line ends inside.
    std::string v;
    std::size_t first = 0, last = value.size();
    while (first < last && static_cast<unsigned char>(value[first]) <= 0x20)
        ++first;
    while (last > first && static_cast<unsigned char>(value[last - 1]) <= 0x20)
        --last;
    for (std::size_t i = first; i < last; ++i)
        if (value[i] != '\t' && value[i] != '\n' && value[i] != '\r')
            v += value[i];
    // A file: URL is "special": a backslash is a slash.
    std::replace(v.begin(), v.end(), '\\', '/');

    // A colon ends a scheme only if a letter comes first and nothing but scheme characters lies
    // before it: "img/a:b.png" is a relative path because of its slash, while "mailto:x" has a
    // scheme.
    std::size_t colon = v.find(':');
    if (colon != std::string::npos && colon > 0 && IsAlpha(v[0]) &&
        std::all_of(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
            return IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.';
        })) {
        std::string scheme = LowerText(v.substr(0, colon));
        if (scheme == "http" || scheme == "https")
            return ERefKind::Remote;
        if (scheme != "file")
            return ERefKind::Other;
        v = v.substr(colon + 1);
        if (v.compare(0, 2, "//") == 0) {
            std::size_t slash = v.find('/', 2);
            std::string host =
                v.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
            if (!host.empty() && LowerText(host) != "localhost")
                return ERefKind::Remote;
            v = slash == std::string::npos ? "/" : v.substr(slash);
        }
    } else if (v.compare(0, 2, "//") == 0) {
        return ERefKind::Remote;
    }
    // Query and fragment are cut before decoding, so an escaped mark in a file name survives:
    // "a%3Fb.html" names the file "a?b.html".
    std::size_t cut = v.find_first_of("?#");
    if (cut != std::string::npos)
        v.resize(cut);
    // Nothing is left of "", "#top" or "?x", so they point back at the page.
    if (v.empty())
        return ERefKind::Self;
    // Only the base's folder counts: whatever follows its last slash is replaced.
    if (v.front() != '/')
        v = basePath.substr(0, basePath.rfind('/') + 1) + v;
    path = PercentDecode(RemoveDotSegments(v));
    return ERefKind::Local;
}

// Lists up to most references, one per line, and counts the rest: 12 references with most at 10
// end in "... and 2 more". An empty list gives an empty text.
std::string COfflineReport::Describe(const std::vector<CCheckedReference>& refs, std::size_t most) {
    std::string text;
    for (std::size_t i = 0; i < refs.size() && i < most; ++i) {
        const CCheckedReference& r = refs[i];
        text += "  " + r.m_strPage + ": <" + r.m_ref.m_strElement + " " + r.m_ref.m_strAttribute +
                "=\"" + r.m_ref.m_strValue + "\"> -> " + r.m_strFile +
                (r.m_strReason.empty() ? "" : " (" + r.m_strReason + ")") + "\n";
    }
    if (refs.size() > most)
        text += "  ... and " + std::to_string(refs.size() - most) + " more\n";
    return text;
}

// Closing slashes are dropped because the other methods add one themselves, and a doubled slash
// would spoil the prefix comparison in CheckPage. A lone "/" is kept.
COfflineChecker::COfflineChecker(std::string saveFolder) : m_strFolder(std::move(saveFolder)) {
    while (m_strFolder.size() > 1 && m_strFolder.back() == '/')
        m_strFolder.pop_back();
}

// The file is named relative to the save folder, the form CheckPage looks it up in. A second call
// for the same file replaces the reason.
void COfflineChecker::AllowMissing(const std::string& file, const std::string& reason) {
    m_allowed[file] = reason;
}

// Keeps the file from being scanned as a page; references to it from other pages are still
// checked.
void COfflineChecker::Skip(const std::string& file) {
    m_skipped.insert(file);
}

// The name decides first; any other file counts if its bytes start with an HTML doctype or html
// tag after optional blanks, which catches pages saved without an extension.
bool COfflineChecker::LooksLikePage(const std::string& name, const std::string& bytes) {
    std::string lower = LowerText(name);
    auto endsWith = [&](const char* tail) {
        std::size_t n = std::strlen(tail);
        return lower.size() >= n && lower.compare(lower.size() - n, n, tail) == 0;
    };
    if (endsWith(".html") || endsWith(".htm"))
        return true;
    std::size_t i = 0;
    while (i < bytes.size() && IsSpace(bytes[i]))
        ++i;
    return StartsWithNoCase(bytes, i, "<!doctype html") || StartsWithNoCase(bytes, i, "<html");
}

std::vector<std::string> COfflineChecker::ListFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    // The error code keeps the walk from throwing: a folder that cannot be opened gives an empty
    // list.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A link counts under its own name, as a browser opens it; a broken one is no file.
        std::error_code entry;
        if (!it->is_regular_file(entry))
            continue;
        std::string name = it->path().lexically_relative(folder).string();
        // The crawl index (and its journal) lies beside the copy; it is no part of it.
        if (name.compare(0, std::strlen(CCrawlIndex::kFileName), CCrawlIndex::kFileName) == 0)
            continue;
        files.push_back(std::move(name));
    }
    // Directory order is unspecified, so sorting makes the reports come out in the same order on
    // every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Reads everything from disk anew and changes nothing in the object, so it can be called again
// after the copy has changed.
COfflineReport COfflineChecker::Check() const {
    COfflineReport report;
    for (const std::string& file : ListFiles(m_strFolder)) {
        if (m_skipped.count(file))
            continue;
        std::string bytes = ReadFileBytes(m_strFolder + "/" + file);
        if (!LooksLikePage(file, bytes))
            continue;
        CheckPage(file, report);
    }
    return report;
}

// Puts each reference of the page, the base element's own included, into exactly one list of the
// report.
void COfflineChecker::CheckPage(const std::string& page, COfflineReport& report) const {
    const std::string pagePath = m_strFolder + "/" + page;
    const std::string html = ReadFileBytes(pagePath);
    report.m_pages.push_back(page);
    std::vector<CPageReference> refs = ExtractReferences(html);

    // The first base element sets the base of every address in the page.
    std::string base = pagePath;
    ERefKind baseKind = ERefKind::Local;
    // The base is resolved against the page itself. With "sub/" as base, a later "x.png" is looked
    // for in the page's folder under sub. A base that is empty or just a fragment leaves the page
    // as base.
    for (const CPageReference& ref : refs) {
        if (!ref.m_bBase)
            continue;
        std::string resolved;
        ERefKind kind = ResolveFileReference(pagePath, ref.m_strValue, resolved);
        if (kind == ERefKind::Local)
            base = resolved;
        if (kind == ERefKind::Remote || kind == ERefKind::Other)
            baseKind = kind;
    }

    // The closing slash matters: without it a file in "/save2" would pass as lying inside "/save".
    const std::string prefix = m_strFolder + "/";
    for (const CPageReference& ref : refs) {
        CCheckedReference checked;
        checked.m_strPage = page;
        checked.m_ref = ref;
        std::string path;
        checked.m_kind = ResolveFileReference(ref.m_bBase ? pagePath : base, ref.m_strValue, path);
        // Against a base on a server, a relative address is on that server too.
        if (!ref.m_bBase && baseKind != ERefKind::Local && checked.m_kind == ERefKind::Local)
            checked.m_kind = baseKind;
        // This list also takes references that point back at the page, such as "#top", since they
        // need no file.
        if (checked.m_kind != ERefKind::Local) {
            report.m_notLocal.push_back(checked);
            continue;
        }
        if (path.compare(0, prefix.size(), prefix) != 0) {
            checked.m_strFile = path;
            report.m_outside.push_back(checked);
            continue;
        }
        checked.m_strFile = path.substr(prefix.size());
        std::error_code ec;
        // Only a regular file counts as found, so a link to a folder does not, even if the folder
        // exists.
        if (fs::is_regular_file(path, ec)) {
            report.m_found.push_back(checked);
            continue;
        }
        // Looked up only after the file was not found, so an allowed file that does exist is
        // reported as found.
        auto allowed = m_allowed.find(checked.m_strFile);
        if (allowed != m_allowed.end()) {
            checked.m_strReason = allowed->second;
            report.m_allowed.push_back(checked);
        } else {
            report.m_missing.push_back(checked);
        }
    }
}
