// The page scanner with link rewriting, as a crawl runs it on a page that arrives in blocks of
// random sizes. The page always scans to its end; the links found and the page saved do not
// depend on where the blocks end (but for the LF a lone CR gets within a block); every link
// found has its local path below the save folder; and every reference the rewriter wrote into
// the saved page, followed as a browser follows it, stays below the save folder.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "fuzz/FuzzSupport.h"
#include "html/HtmlEntities.h"
#include "html/HtmlTokenizer.h"
#include "html/TagReferences.h"
#include "net/Internet.h"
#include "storage/LocalFile.h"
#include "url/UrlUtil.h"

namespace {

const std::string kSave = "/nonexistent-sitegarner-fuzz/save";

class CCutSource : public IDataSource {
public:
    CCutSource(const std::string& body, std::vector<std::size_t> cuts)
        : m_body(body), m_cuts(std::move(cuts)) {}
    std::size_t Read(char* buffer, std::size_t count) override {
        std::size_t end = std::min(m_body.size(), m_pos + count);
        for (std::size_t cut : m_cuts)
            if (cut > m_pos && cut < end)
                end = cut;
        std::copy(m_body.begin() + static_cast<std::ptrdiff_t>(m_pos),
                  m_body.begin() + static_cast<std::ptrdiff_t>(end), buffer);
        std::size_t n = end - m_pos;
        m_pos = end;
        return n;
    }
    void Seek(std::uint64_t offset) override {
        m_pos = std::min<std::size_t>(m_body.size(), offset);
    }

private:
    const std::string& m_body;
    std::vector<std::size_t> m_cuts;
    std::size_t m_pos = 0;
};

// The saved page, in memory.
class CMemoryPage : public CLocalFile {
public:
    void Write(const char* data, std::size_t count) override { m_strText.append(data, count); }
    std::string m_strText;
};

struct CScan {
    bool m_bResult = false;
    std::string m_strSaved;
    std::vector<std::string> m_children;  // address and local path
    std::string m_strPageFile;
    std::string m_strBase;  // the local path of the base the scanner took, if any
};

CScan Scan(const std::string& pageUrl, std::uint32_t flags, const std::string& body,
           std::vector<std::size_t> cuts) {
    CScan scan;
    CCrawlEngine engine;
    engine.Settings().m_strSaveDirectory = kSave;
    engine.Settings().m_flags.Set(flags);
    {
        CLink page(engine);
        if (!page.Reset(pageUrl, 0))
            FuzzFail(__FILE__, __LINE__, "page address", pageUrl);
        page.SetKind(LinkKind::KindHtml);
        page.SetStatus(LinkStatus::Reading);
        engine.SetVisited(page.GetUrl(), &page);
        CCutSource source(body, std::move(cuts));
        CMemoryPage file;
        scan.m_bResult = page.ScanHtml(source, &file, false);
        scan.m_strSaved = file.m_strText;
        scan.m_strPageFile = page.GetLocalPath();
        scan.m_strBase = page.GetBaseLocalPath();
        for (int i = 0; i < page.GetChildCount(); ++i) {
            auto* child = static_cast<CLink*>(page.GetChild(i));
            scan.m_children.push_back(child->GetUrl() + " " + child->GetLocalPath());
            FUZZ_CHECK(StaysBelow(kSave + "/", child->GetLocalPath()), child->GetLocalPath());
        }
        std::sort(scan.m_children.begin(), scan.m_children.end());
        engine.ClearVisited();
        page.DeleteAllChildren();
    }
    GetLogQueue().Clear();
    return scan;
}

// A LF after a CR says nothing here: the scanner adds one to a lone CR within a read block, so
// where the blocks end decides whether it is there, raw or, in an address written anew,
// encoded ("%0D%0A").
std::string WithoutLineFeedsAfterCr(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i > 0 && text[i - 1] == '\r')
            continue;
        if (text.compare(i, 3, "%0A") == 0 && i >= 3 && text.compare(i - 3, 3, "%0D") == 0) {
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Whether a browser reads the reference as an address of its own: a scheme (a letter, then
// letters, digits, "+", "-" or ".") and a colon before any "/", "?" or "#".
bool HasScheme(const std::string& reference) {
    std::size_t colon = reference.find(':');
    if (colon == 0 || colon == std::string::npos || reference.find_first_of("/?#") < colon)
        return false;
    if (!std::isalpha(static_cast<unsigned char>(reference[0])))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(reference[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// A relative reference followed from a folder (a list of parts) as a browser follows it:
// ".." takes one part off, "." none, and every other part, an empty one too, is added.
std::string PercentDecoded(const std::string& part) {
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '%' && i + 2 < part.size() &&
            std::isxdigit(static_cast<unsigned char>(part[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(part[i + 2]))) {
            out += static_cast<char>(std::stoi(part.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += part[i];
        }
    }
    return out;
}

std::vector<std::string> Follow(std::vector<std::string> folder, const std::string& reference) {
    // A browser takes the escapes of a reference for the bytes of the file's name.
    std::vector<std::string> parts = PathSegments(reference);
    for (std::string& part : parts)
        part = PercentDecoded(part);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == "..") {
            if (!folder.empty())
                folder.pop_back();
        } else if (part != ".") {
            folder.push_back(part);
        }
    }
    return folder;
}

const char* const kLinkNames[] = {"background", "dynsrc", "src",     "href", "action",
                                  "usemap",     "url",    "archive", "code"};

// The tags of a page, as the tokenizer hands them on.
class CTagList : public IHtmlTagHandler {
public:
    void OnTag(std::string& tagText) override { m_tags.push_back(tagText); }
    void OnTitle(const std::string&) override {}
    std::vector<std::string> m_tags;
};

std::vector<std::string> TagsOf(const std::string& page) {
    CTagList list;
    CHtmlTokenizer tokenizer(list, false, std::string());
    // In the blocks the scan read, so that line ends are completed the same way.
    for (std::size_t at = 0; at < page.size(); at += kReadBlockSize)
        tokenizer.ScanBlock(page.data() + at, std::min(kReadBlockSize, page.size() - at));
    return list.m_tags;
}

// The link attributes of a tag as a browser reads them (name, raw value), and whether the
// scanner's own search of the tag (which takes the first occurrence of a name wherever it
// stands) found an attribute somewhere else: inside another attribute's value ("href=//x
// url=y" gives a url), where rewriting it changes that value without the rewriter writing it.
struct CTagView {
    std::map<std::string, std::string> m_values;
    bool m_bNested = false;
};

CTagView ViewOf(const std::string& tag) {
    CTagView view;
    std::vector<CTagAttribute> attributes = ParseTagAttributes(tag);
    for (const CTagAttribute& attribute : attributes)
        view.m_values[attribute.m_strName] =
            tag.substr(attribute.m_nValueStart, attribute.m_nValueEnd - attribute.m_nValueStart);
    for (const char* name : kLinkNames) {
        std::string value;
        std::size_t start = 0, end = 0;
        if (!GetAttributeValue(tag, name, value, &start, &end))
            continue;
        bool asBrowser = false;
        for (const CTagAttribute& attribute : attributes)
            if (attribute.m_strName == name && attribute.m_nValueStart == start)
                asBrowser = true;
        if (!asBrowser)
            view.m_bNested = true;
    }
    return view;
}

// Every address the rewriter wrote into the saved page (a value that differs from the page's
// own), read as a browser reads it and followed from the page's folder, or from the folder of
// the page's first base tag, leads below the save folder, and reads as a path, not an address.
void CheckRewrittenReferences(const std::string& pageFile, const std::string& engineBase,
                              const std::string& original, const std::string& saved) {
    const std::vector<std::string> saveParts = PathSegments(kSave);
    std::vector<std::string> page = PathSegments(pageFile);
    page.pop_back();
    std::vector<std::string> folder = page;
    bool baseSeen = false;
    std::vector<std::string> before = TagsOf(original), after = TagsOf(saved);
    FUZZ_CHECK(before.size() == after.size(), "rewriting added or removed a tag");
    for (std::size_t i = 0; i < after.size(); ++i) {
        CTagView was = ViewOf(before[i]);
        CTagView now = ViewOf(after[i]);
        const bool base = IsBaseTag(after[i]) && !baseSeen;
        if (base && now.m_values.count("href"))
            baseSeen = true;  // the browser's base, whatever follows
        for (const char* name : kLinkNames) {
            auto it = now.m_values.find(name);
            if (it == now.m_values.end())
                continue;
            const bool baseHref = base && std::string(name) == "href";
            // The other addresses of a base tag mean nothing to a browser.
            if (IsBaseTag(after[i]) && !baseHref)
                continue;
            std::string value = WithoutLineFeedsAfterCr(DecodeHtmlEntities(it->second));
            auto old = was.m_values.find(name);
            bool changed = old == was.m_values.end() ||
                           WithoutLineFeedsAfterCr(DecodeHtmlEntities(old->second)) != value;
            const bool written = changed && !was.m_bNested;
            std::string path = value.substr(0, value.find_first_of("?#"));
            if (baseHref && (!written && (was.m_bNested || HasScheme(value) || path.empty() ||
                                          path[0] == '/' || path[0] == '\\')))
                return;  // a base online, or hidden: what follows is not relative to the copy
            if (!written && !baseHref)
                continue;
            std::vector<std::string> target =
                path[0] == '/' ? Follow({}, path) : Follow(baseHref ? page : folder, path);
            if (written) {
                FUZZ_CHECK(!HasScheme(value), value + " in <" + after[i] + ">");
                FUZZ_CHECK(target.size() > saveParts.size() &&
                               std::equal(saveParts.begin(), saveParts.end(), target.begin()),
                           value + " in <" + after[i] + ">");
            }
            if (baseHref) {
                // The folder of the base: a value ending in a folder names that folder.
                const std::vector<std::string> parts = PathSegments(path);
                if (!target.empty() && parts.back() != "." && parts.back() != ".." &&
                    !parts.back().empty())
                    target.pop_back();
                // A base the scanner did not take (a browser reads an href the scanner's
                // search misses, with a quote left open, say) leaves references made relative
                // to something else: a disagreement this check does not judge.
                std::vector<std::string> taken = PathSegments(engineBase);
                if (!taken.empty())
                    taken.pop_back();
                // A base the rewriter wrote is the one it makes references relative to.
                if (written)
                    FUZZ_CHECK(!engineBase.empty() && taken == target,
                               value + " in <" + after[i] + "> against " + engineBase);
                if (engineBase.empty() || taken != target)
                    return;
                folder = target;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        SetShowInformation(false);
        return true;
    }();
    (void)quiet;
    CFuzzInput in(data, size);
    static const char* const kPages[] = {"http://host.example/dir/page.html", "http://h/",
                                         "https://x.example:8443/a/b/c.asp?q=1"};
    const std::string pageUrl = kPages[in.Byte() % 3];
    const std::uint8_t options = in.Byte();
    std::uint32_t flags = FLAG_SAVE_LOCAL;
    if (options & 1)
        flags |= FLAG_ADJUST_LINKS;
    if (options & 2)
        flags |= FLAG_FULL_PATHS;
    if (options & 4)
        flags |= FLAG_REMOVE_TAGS;
    std::vector<std::size_t> cuts = BlockCuts(in, size);
    const std::string body = in.Rest();
    if (body.size() > 64 * 1024)
        return 0;

    CScan whole = Scan(pageUrl, flags, body, {});
    CScan split = Scan(pageUrl, flags, body, cuts);
    FUZZ_CHECK(whole.m_bResult && split.m_bResult, body.substr(0, 200));
    FUZZ_CHECK(whole.m_children == split.m_children, body.substr(0, 200));
    FUZZ_CHECK(
        WithoutLineFeedsAfterCr(whole.m_strSaved) == WithoutLineFeedsAfterCr(split.m_strSaved),
        whole.m_strSaved.substr(0, 200) + " / " + split.m_strSaved.substr(0, 200));

    if ((flags & FLAG_ADJUST_LINKS) && !(flags & FLAG_REMOVE_TAGS)) {
        CheckRewrittenReferences(whole.m_strPageFile, whole.m_strBase, body, whole.m_strSaved);
    }
    return 0;
}
