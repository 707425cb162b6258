/*
 * Builds a pseudo-random web site from a seed, renders it to files and works out what a crawl of
 * it should find. The constructor draws the abstract model: pages, links, binaries and
 * redirections. Write then renders that model for one origin, lets Walk list the reachable
 * objects, lets ApplyEdit revise some of their files, and puts the result on disk. Find,
 * FinalTarget and FileBytes answer from the tables Write fills, so they need a Write first, while
 * NginxDirectives needs only the model.
 */
#include "support/SiteGenerator.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <random>
#include <set>
#include <stdexcept>

#include "support/TempDir.h"

namespace {

// Where a link stands on its page, which decides the tag that carries it.
enum ETag {
    TagAnchor,
    TagImage,
    TagStyle,
    TagScript,
    TagBody,
    TagCell,
    TagRefresh,
    TagForm,
    TagArea
};
enum EForm { FormRelative, FormRoot, FormAbsolute };
enum EKind {
    KindObject,
    KindQueryOnly,
    KindForeign,
    KindMail,
    KindScriptUrl,
    KindFragmentOnly,
    KindImageSet  // an image with a srcset (m_strTarget, m_strSecond) and a data-src (m_strThird)
};

// One link as the model holds it, before it has an address form in text. Tag, form, fragment,
// quote and case count for KindObject alone; RenderLink gives the other kinds fixed markup.
struct COut {
    EKind m_kind = KindObject;
    std::string m_strTarget;  // KindObject: decoded target; KindQueryOnly: the query
    ETag m_tag = TagAnchor;
    EForm m_form = FormRelative;
    std::string m_strFragment;
    std::string m_strSecond, m_strThird;  // KindImageSet
    int m_nQuote = 0;                     // 0 double, 1 single, 2 none
    bool m_bUpper = false;
};

// PageNormal gets the full template in Write; the other kinds are broken on purpose, carry no
// random links and are left alone by ApplyEdit.
enum EPageKind { PageNormal, PageJunk, PageUnclosed, PageHuge };

struct CPage {
    std::string m_strFile;    // "docs/page-3.html"
    std::string m_strTarget;  // "/docs/page-3.html", or "/docs/" for an index page
    std::string m_strFolder;  // "/docs/"
    std::string m_strTitle;
    EPageKind m_kind = PageNormal;
    bool m_bPrivate = false;
    bool m_bCrLf = false;
    int m_nBase = -1;  // form of the page's base tag; -1: none
    // What the page's relative addresses are written against: its folder, or its base tag's.
    std::string m_strBaseFolder;
    std::vector<COut> m_links;
};

// Write spells the same folder out in robots.txt, so the two must change together, or Walk would
// expect closed what the server leaves open.
constexpr const char* kClosedFolder = "/private/";
// Stands for the other host's origin in a redirection (the port is the site's).
constexpr const char* kOtherHost = "http://127.0.0.2";

bool StartsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// Keeps the last slash: "/docs/page-3.html" gives "/docs/". A path without a slash gives an empty
// string, as npos + 1 wraps to 0.
std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

// Splits "/docs/guide/" into "docs" and "guide"; "/" gives no parts. The folder must begin and end
// with a slash: the loop moves on by finding the next one.
std::vector<std::string> Segments(const std::string& folder) {
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start < folder.size()) {
        std::size_t slash = folder.find('/', start);
        parts.push_back(folder.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// The shortest relative reference from a page in folder to path (both decoded, "/"-rooted).
std::string RelativeRef(const std::string& folder, const std::string& path) {
    // The shared leading folders are dropped, each one left in from becomes "../", and the rest of
    // to is appended. From "/docs/guide/" to "/docs/page-1.html" one folder is shared, which gives
    // "../page-1.html".
    std::vector<std::string> from = Segments(folder);
    std::vector<std::string> to = Segments(FolderOf(path));
    std::string last = path.substr(path.rfind('/') + 1);
    std::size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    std::string ref;
    for (std::size_t i = common; i < from.size(); ++i)
        ref += "../";
    for (std::size_t i = common; i < to.size(); ++i)
        ref += to[i] + "/";
    ref += last;
    // The reference comes out empty when the target is the folder itself. An empty reference would
    // mean the current document, so "./" is written instead.
    return ref.empty() ? "./" : ref;
}

std::string EncodeSpaces(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

// Escaping "&" is enough here, as the targets and titles made by Build hold no quotes or angle
// brackets.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

// Changes ASCII letters only and so does not depend on the locale.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

// The site before it has an origin. Build and RandomBytes draw from the one m_rng, so a draw
// added, dropped or moved changes everything drawn after it for the same seed.
struct CSiteGenerator::CModel {
    explicit CModel(const CSiteShape& shape) : m_shape(shape), m_rng(shape.m_nSeed) {}

    // Deterministic on every platform: the engine's sequence is fixed by the standard, the
    // reduction is our own.
    std::size_t Next(std::size_t n) { return n ? m_rng() % n : 0; }
    bool Chance(int percent) { return Next(100) < static_cast<std::size_t>(percent); }
    // The list must not be empty: Next(0) returns 0, and items[0] would then be read past the end.
    template <class T>
    const T& Pick(const std::vector<T>& items) {
        return items[Next(items.size())];
    }

    // The returned reference holds only until the next AddPage, which may move the whole vector.
    // Use it at once, and use indexes or targets for anything kept longer.
    CPage& AddPage(const std::string& file, const std::string& target, const std::string& title) {
        CPage page;
        page.m_strFile = file;
        page.m_strTarget = target;
        page.m_strFolder = FolderOf("/" + file);
        page.m_strBaseFolder = page.m_strFolder;
        page.m_strTitle = title;
        page.m_bPrivate = StartsWith(page.m_strFolder, kClosedFolder);
        page.m_bCrLf = Chance(20);
        m_pages.push_back(page);
        return m_pages.back();
    }

    // Draws how a link is written, not where it leads. The forms come out about 60% relative, 25%
    // rooted and 15% absolute, so a draw of 72 gives FormRoot; the quote styles use the same
    // shares.
    COut Link(const std::string& target, ETag tag) {
        COut out;
        out.m_strTarget = target;
        out.m_tag = tag;
        std::size_t form = Next(100);
        out.m_form = form < 60 ? FormRelative : form < 85 ? FormRoot : FormAbsolute;
        std::size_t quote = Next(100);
        out.m_nQuote = quote < 60 ? 0 : quote < 85 ? 1 : 2;
        out.m_bUpper = Chance(15);
        // Fragments go only on addresses ending in ".html" and run from sec-1 to sec-3, the ids
        // that Write puts on every normal page. Walk ignores them, since a fragment makes no
        // object of its own.
        if (tag == TagAnchor && EndsWithHtml(target) && Chance(20))
            out.m_strFragment = "sec-" + std::to_string(Next(3) + 1);
        return out;
    }
    // A target with a query, such as "/list.html?a=1&b=2", does not pass, so it never gets a
    // fragment.
    static bool EndsWithHtml(const std::string& target) {
        return target.size() > 5 && target.compare(target.size() - 5, 5, ".html") == 0;
    }

    // A page (not junk, not closed) that can carry one more link.
    CPage& AnyOpenPage(std::size_t below) {
        // Unfit pages are drawn again. The loop ends because page 0, the root, is normal and open
        // and lies within each range.
        for (;;) {
            CPage& page = m_pages[Next(below)];
            if (page.m_kind == PageNormal && !page.m_bPrivate)
                return page;
        }
    }

    std::string RandomBytes(std::size_t count) {
        std::string bytes(count, '\0');
        for (char& c : bytes)
            c = static_cast<char>(m_rng() & 0xFF);
        // Never taken for a page by a content sniffer, and proof that high bytes, NUL and line
        // ends travel unchanged.
        if (count > 0)
            bytes[0] = static_cast<char>(0x89);
        // With the first byte these make a fixed head of nine bytes, the same nine that ApplyEdit
        // keeps. A shorter object gets what fits: four bytes hold 0x89 and the first three marks.
        const char marks[] = {'\0', '\x80', '\xFF', '\r', '\n', '\r', '<', '\r'};
        for (std::size_t i = 0; i < sizeof marks && i + 1 < count; ++i)
            bytes[i + 1] = marks[i];
        return bytes;
    }

    void Build();

    const CSiteShape m_shape;
    std::mt19937 m_rng;
    std::vector<CPage> m_pages;
    std::vector<std::string> m_images;                 // targets of image objects
    std::vector<std::string> m_downloads;              // targets of other binary objects
    std::map<std::string, std::size_t> m_binarySizes;  // file -> size
    std::map<std::string, std::string> m_texts;        // file -> bytes (style sheets, scripts)
    std::map<std::string, std::string> m_redirects;    // source target -> destination target
    std::map<std::string, std::vector<std::string>> m_styleRefs;  // sheet file -> targets
    std::vector<std::string> m_pageTargets;  // link targets of normal open pages
};

// Fills the model once, in an order that matters: a link can only be put on a page that exists
// already, and Pick draws from lists that earlier steps have filled. Pages come first, then sheets
// and binaries, then the closed folder, redirections and broken pages, and last the random extra
// links and the fixed cases.
void CSiteGenerator::CModel::Build() {
    // Further down the fourth ordinary page is taken by index, and the first three binaries carry
    // the three sizes around 4096.
    if (m_shape.m_nPages < 4 || m_shape.m_nBinaries < 3)
        throw std::invalid_argument("a generated site needs at least 4 pages and 3 binaries");
    // A parent must stand before its children, since the loop below looks for the parent's index
    // page among those already added. The last two entries must stay the style and script folders,
    // which the next line cuts off.
    const std::vector<std::string> folders = {"/",
                                              "/docs/",
                                              "/docs/guide/",
                                              "/docs/guide/deep/",
                                              "/docs/guide/deep/er/",
                                              "/blog/",
                                              "/blog/2023/",
                                              "/blog/2023/06/",
                                              "/media/",
                                              "/media/img/",
                                              "/my folder/",
                                              "/Mixed/",
                                              "/files/",
                                              "/css/",
                                              "/js/"};
    const std::vector<std::string> pageFolders(folders.begin(), folders.begin() + 13);

    // Index pages: each folder's, linked from its parent's (the root's from nobody).
    for (const std::string& folder : folders) {
        std::string file = folder.substr(1) + "index.html";
        AddPage(file, folder, folder == "/" ? "Generated site" : "Index of " + folder);
        if (folder != "/") {
            // Without its final slash "/docs/guide/" is "/docs/guide", whose folder is "/docs/",
            // the parent.
            std::string parent = FolderOf(folder.substr(0, folder.size() - 1));
            for (CPage& page : m_pages)
                if (page.m_strTarget == parent)
                    page.m_links.push_back(Link(folder, TagAnchor));
        }
    }
    // Pages below this index are the folder indexes, each linked from its parent. Later steps draw
    // from this range when a link must surely be reached from the root.
    const std::size_t indexCount = m_pages.size();

    // Ordinary pages, each linked from an earlier one so that all are reachable.
    for (int i = 0; i < m_shape.m_nPages; ++i) {
        std::string folder = Pick(pageFolders);
        std::string file = folder.substr(1) + "page-" + std::to_string(i) + ".html";
        // Taken before the page is added, so the page that links to it is an earlier one. By
        // induction a chain of links leads back to the root.
        std::size_t below = m_pages.size();
        AddPage(file, "/" + file, "Page " + std::to_string(i) + ": " + folder);
        AnyOpenPage(below).m_links.push_back(Link("/" + file, TagAnchor));
    }
    // Names that must survive encoding, and case.
    for (const char* file : {"my folder/my notes.html", "Mixed/Case.html", "list.html", "view.html",
                             "index-direct.html"}) {
        std::size_t below = m_pages.size();
        AddPage(file, "/" + std::string(file), std::string("Special ") + file);
        // index-direct.html gets no certain link, but it does join m_pageTargets below, so an
        // extra link may still name it.
        if (std::string(file) != "index-direct.html")
            AnyOpenPage(below).m_links.push_back(Link("/" + std::string(file), TagAnchor));
    }
    // Collected at this point on purpose: the closed, redirected-to and broken pages come later
    // and must not be picked as targets of random links.
    for (const CPage& page : m_pages)
        m_pageTargets.push_back(page.m_strTarget);
    // The same files under a query, or named another way: objects of their own.
    const std::vector<std::string> variants = {"/list.html?a=1&b=2", "/view.html?path=/docs/guide",
                                               "/index.html",
                                               m_pages[indexCount + 3].m_strTarget + "?v=2"};
    // Walk keys objects by the whole target but finds the file by the path before "?". So "/" and
    // "/index.html" are two objects served from one index.html, and each query adds another.
    for (const std::string& variant : variants)
        AnyOpenPage(m_pages.size()).m_links.push_back(Link(variant, TagAnchor));
    for (CPage& page : m_pages)
        if (page.m_strFile == "list.html") {
            // The target holds the bare query. Walk appends it to the page's own path, which gives
            // "/list.html?sort=name".
            COut sort;
            sort.m_kind = KindQueryOnly;
            sort.m_strTarget = "sort=name";
            page.m_links.push_back(sort);
        }

    // Style sheets and scripts. Sheets are sent as text, so they are scanned like pages: they
    // hold no "<" and no lone CR, and come back byte for byte. Scripts are not text; one of
    // them writes a link into the page it runs in, which nobody may fetch.
    // What the sheets name (always relative, so they too come back byte for byte) is named
    // nowhere else.
    m_texts["css/site.css"] =
        "@import \"theme.css\";\n"
        "body { font-family: sans-serif; color: #222; }\r\nh1 { font-size: 2em; }\n"
        "p.note::after { content: \"caf\xC3\xA9 \\2192 url(not-an-address.png)\"; }\n"
        "/* url(nor-this.png) */ .hero { background: url(../media/img/only-in-css.png); }\n";
    m_texts["css/theme.css"] = "h2 { background: url('../media/img/also-in-css.png') }\n";
    // Walk reads these lists and does not parse the sheets, so an address added to a sheet's text
    // must be added here as well. The two url() texts inside a string and a comment are left out
    // because they are no references.
    m_styleRefs["css/site.css"] = {"/css/theme.css", "/media/img/only-in-css.png"};
    m_styleRefs["css/theme.css"] = {"/media/img/also-in-css.png"};
    // These four stay out of m_images, so that no random link can name them. Each is found only if
    // its sheet, srcset or data-src is read.
    m_binarySizes["media/img/only-in-css.png"] = 300;
    m_binarySizes["media/img/also-in-css.png"] = 301;
    m_binarySizes["media/img/only-in-srcset.png"] = 302;
    m_binarySizes["media/img/only-lazy.png"] = 303;
    m_texts["css/print.css"] = "@media print {\n  body { color: black; }\n}\n";
    m_texts["docs/guide/guide.css"] = "pre { tab-size: 4; }\r\n";
    m_texts["js/app.js"] =
        "function hi(a, b) { return a < b ? 'lt' : 'ge'; }\n"
        "document.write(\"<a href='/never-from-script.html'>x</a>\");\n";
    m_texts["js/vendor.js"] = "var v = [1, 2, 3].map(function (x) { return x > 1; });\r\n";
    m_texts["notes.txt"] = "Plain notes.\nSent as text, scanned, and saved unchanged.\n";
    // Both files lie on the server, but no link in the model leads to them, so Walk does not list
    // them. A crawl that asks for either has followed something that is not a link.
    m_texts["never-from-script.html"] = "<!DOCTYPE html><title>never</title>";
    m_texts["unlinked.html"] = "<!DOCTYPE html><title>unlinked</title>";

    // Random-byte objects; some at the borders of a read block.
    const std::vector<std::string> imageKinds = {"png", "gif", "jpg"};
    const std::vector<std::string> otherKinds = {"pdf", "zip", "bin"};
    // "/media/img/" stands twice and so gets double weight for the non-image files; images go
    // there in any case.
    const std::vector<std::string> binaryFolders = {
        "/media/img/", "/media/img/", "/media/", "/files/", "/docs/", "/blog/2023/06/", "/"};
    for (int i = 0; i < m_shape.m_nBinaries; ++i) {
        bool image = Chance(60);
        std::string folder = image ? "/media/img/" : Pick(binaryFolders);
        std::string file = folder.substr(1) + "bin-" + std::to_string(i) + "." +
                           Pick(image ? imageKinds : otherKinds);
        // Between 1 and m_nMaxBinaryBytes, so no object is empty. The two cases below replace this
        // value for some indexes.
        std::size_t size = 1 + Next(m_shape.m_nMaxBinaryBytes);
        // Indexes 7, 32, 57 and so on get four to five times the usual maximum.
        if (i % 25 == 7)
            size = 4 * m_shape.m_nMaxBinaryBytes + Next(m_shape.m_nMaxBinaryBytes);
        // Binaries 0, 1 and 2 get 4095, 4096 and 4097 bytes: one below, one at and one above the
        // border.
        if (i < 3)
            size = 4095 + static_cast<std::size_t>(i);
        m_binarySizes[file] = size;
        (image ? m_images : m_downloads).push_back("/" + file);
    }
    m_binarySizes["files/README"] = 777;
    m_downloads.push_back("/files/README");
    m_binarySizes["media/img/space pic.png"] = 1234;
    m_images.push_back("/media/img/space pic.png");
    // Not added to m_images, so the redirection from "/moved.png" is the only way to it.
    m_binarySizes["media/img/moved-here.png"] = 2048;
    for (const std::string& target : m_images)
        AnyOpenPage(m_pages.size()).m_links.push_back(Link(target, TagImage));
    for (const std::string& target : m_downloads)
        AnyOpenPage(m_pages.size()).m_links.push_back(Link(target, TagAnchor));
    // A query on a binary: a second object with the same bytes as the first image.
    AnyOpenPage(m_pages.size()).m_links.push_back(Link(m_images[0] + "?size=small", TagImage));

    // The closed folder: its pages name objects that nobody else names.
    for (const char* file : {"private/index.html", "private/p-1.html", "private/p-2.html"}) {
        CPage& page = AddPage(
            file, std::string(file) == "private/index.html" ? "/private/" : "/" + std::string(file),
            "Closed");
        // These links are served but must have no effect: Walk marks the folder closed before it
        // looks at a page's links. If "/only-from-private.html" turns up in a crawl, a closed page
        // was read.
        page.m_links.push_back(Link("/only-from-private.html", TagAnchor));
        page.m_links.push_back(Link("/private/inner/secret.bin", TagAnchor));
        page.m_links.push_back(Link("/private/p-2.html", TagAnchor));
    }
    m_binarySizes["private/inner/secret.bin"] = 999;
    AddPage("only-from-private.html", "/only-from-private.html", "Only from closed pages");
    m_pages.front().m_links.push_back(Link("/private/", TagAnchor));
    // Drawn from the index pages, so Walk is sure to meet both targets and to record them as
    // closed. "/private/p-2.html" is named by closed pages only and does not appear at all.
    for (const char* target : {"/private/p-1.html", "/private/inner/secret.bin"})
        AnyOpenPage(indexCount).m_links.push_back(Link(target, TagAnchor));

    // Redirections. Most are named by one page only; two are named by many, so that some
    // pages are scanned before the crawl learns where the address leads and some after (the
    // finishing step must make the saved pages the same whatever the threads do), one of them
    // to another host, which the filters refuse.
    m_redirects = {{"/old/start.html", "/docs/"},
                   {"/popular-old.html", "/docs/guide/"},
                   {"/away.html", std::string(kOtherHost) + "/away-there.html"},
                   {"/moved.png", "/media/img/moved-here.png"},
                   {"/chain-1.html", "/chain-2.html"},
                   {"/chain-2.html", "/blog/2023/"},
                   {"/dead-end.html", "/missing-after-redirect.html"},
                   {"/to-closed.html", "/private/p-1.html"},
                   {"/only-by-redirect.html", "/redirect-target.html"}};
    // No link names this page directly; it is in the expected objects only because Walk follows
    // the redirection to it.
    AddPage("redirect-target.html", "/redirect-target.html", "Reached through a redirection");
    for (const char* source : {"/old/start.html", "/chain-1.html", "/dead-end.html",
                               "/to-closed.html", "/only-by-redirect.html"})
        AnyOpenPage(indexCount + static_cast<std::size_t>(m_shape.m_nPages))
            .m_links.push_back(Link(source, TagAnchor));
    AnyOpenPage(indexCount).m_links.push_back(Link("/moved.png", TagImage));
    for (int i = 0; i < 12; ++i)
        for (const char* source : {"/popular-old.html", "/away.html"})
            AnyOpenPage(m_pages.size()).m_links.push_back(Link(source, TagAnchor));

    // Addresses that answer 404.
    for (const char* missing :
         {"/missing-1.html", "/docs/gone.html", "/media/img/missing.png", "/nothing/"})
        for (std::size_t n = 1 + Next(3); n > 0; --n)
            AnyOpenPage(m_pages.size())
                .m_links.push_back(Link(
                    missing,
                    std::string(missing).find(".png") != std::string::npos ? TagImage : TagAnchor));

    // Broken pages, named by the root; the pages after them are named only there.
    if (m_shape.m_bBadPages) {
        const std::pair<const char*, EPageKind> bad[] = {{"bad/junk.html", PageJunk},
                                                         {"bad/unclosed.html", PageUnclosed},
                                                         {"bad/huge.html", PageHuge}};
        for (const auto& [file, kind] : bad) {
            // The reference is used up before the next AddPage, which could move the pages.
            CPage& page = AddPage(file, "/" + std::string(file), "Bad");
            page.m_kind = kind;
            m_pages.front().m_links.push_back(Link("/" + std::string(file), TagAnchor));
        }
        // Each of these two is reached through the single link on its broken page, so finding it
        // proves that the link before the damage was read.
        AddPage("bad/after-unclosed.html", "/bad/after-unclosed.html", "After unclosed");
        AddPage("bad/after-huge.html", "/bad/after-huge.html", "After huge");
        // The file exists, but it is named only inside the tag that never closes. That address is
        // not in the model's links, so Walk does not expect it.
        m_binarySizes["bad/never-seen.png"] = 100;
    }

    // Extra links between everything, and the tags that only some pages have.
    const std::size_t open = m_pages.size();
    for (std::size_t p = 0; p < open; ++p) {
        // Closed pages must keep just the links given above, and broken pages are rendered without
        // these tags.
        if (m_pages[p].m_kind != PageNormal || m_pages[p].m_bPrivate)
            continue;
        CPage& page = m_pages[p];
        if (Chance(70))
            page.m_links.push_back(Link("/css/site.css", TagStyle));
        if (Chance(20))
            page.m_links.push_back(Link("/css/print.css", TagStyle));
        if (page.m_strFolder == "/docs/guide/")
            page.m_links.push_back(Link("/docs/guide/guide.css", TagStyle));
        if (Chance(30))
            page.m_links.push_back(Link("/js/app.js", TagScript));
        if (Chance(10))
            page.m_links.push_back(Link("/js/vendor.js", TagScript));
        if (Chance(10))
            page.m_links.push_back(Link(Pick(m_images), TagBody));
        if (Chance(10))
            page.m_links.push_back(Link(Pick(m_images), TagCell));
        if (Chance(5))
            page.m_links.push_back(Link(Pick(m_pageTargets), TagRefresh));
        if (Chance(4))
            page.m_links.push_back(Link(Pick(m_pageTargets), TagForm));
        if (Chance(5))
            page.m_links.push_back(Link(Pick(m_pageTargets), TagArea));
        if (Chance(3))
            page.m_links.push_back(Link("/notes.txt", TagAnchor));
        // Of each hundred extra links about 65 go to pages, 20 to images and 15 to downloads.
        // Duplicates on one page are allowed; Walk counts a target once.
        for (int i = 0; i < m_shape.m_nExtraLinks; ++i) {
            std::size_t what = Next(100);
            if (what < 65)
                page.m_links.push_back(Link(Pick(m_pageTargets), TagAnchor));
            else if (what < 85)
                page.m_links.push_back(Link(Pick(m_images), TagImage));
            else
                page.m_links.push_back(Link(Pick(m_downloads), TagAnchor));
        }
        if (Chance(8)) {
            COut foreign;
            foreign.m_kind = KindForeign;
            foreign.m_strTarget = "/elsewhere-" + std::to_string(p) + ".html";
            page.m_links.push_back(foreign);
        }
        if (Chance(6)) {
            COut mail;
            mail.m_kind = Chance(50) ? KindMail : KindScriptUrl;
            page.m_links.push_back(mail);
        }
        if (Chance(10)) {
            COut top;
            top.m_kind = KindFragmentOnly;
            page.m_links.push_back(top);
        }
        // The root must stay without a base tag, as its image set is written relative to "/" and
        // would otherwise resolve elsewhere.
        if (page.m_strTarget != "/" && Chance(8)) {
            page.m_nBase = Chance(50) ? FormAbsolute : FormRoot;
            // Half of these base tags name a folder other than the page's own. Relative links are
            // then written against that folder, so a reader that ignores the tag ends up at wrong
            // addresses.
            if (Chance(50))
                page.m_strBaseFolder = Pick(pageFolders);
        }
        // Keep the link order random within the page.
        for (std::size_t i = page.m_links.size(); i > 1; --i)
            std::swap(page.m_links[i - 1], page.m_links[Next(i)]);
    }
    // Certain cases, whatever the seed.
    COut foreign;
    foreign.m_kind = KindForeign;
    foreign.m_strTarget = "/elsewhere.html";
    m_pages.front().m_links.push_back(foreign);
    m_pages.front().m_links.push_back(Link("/notes.txt", TagAnchor));
    COut imageSet;
    imageSet.m_kind = KindImageSet;
    imageSet.m_strTarget = m_images[3];
    imageSet.m_strSecond = "/media/img/only-in-srcset.png";
    imageSet.m_strThird = "/media/img/only-lazy.png";
    m_pages.front().m_links.push_back(imageSet);
    // Added after the shuffle, so these links stand last on their pages. With base "/media/img/",
    // a relative link to "/docs/guide/deep/er/" reads "../../docs/guide/deep/er/".
    for (CPage& page : m_pages)
        if (page.m_strTarget == "/docs/guide/deep/") {
            page.m_nBase = FormAbsolute;
            page.m_strBaseFolder = "/media/img/";
            page.m_links.push_back(Link("/docs/guide/deep/er/", TagAnchor));
            page.m_links.push_back(Link(m_images[1], TagImage));
        } else if (page.m_strTarget == "/blog/") {
            page.m_nBase = FormRoot;
            page.m_links.push_back(Link("/blog/2023/", TagAnchor));
            // m_pageTargets runs parallel to the first pages, so index indexCount is ordinary page
            // 0.
            page.m_links.push_back(Link(m_pageTargets[indexCount], TagRefresh));
            page.m_links.push_back(Link(m_images[2], TagBody));
        }
    // Write renders just the first link of these two pages and calls front() without a check, so
    // the list must hold one. The steps above gave them none.
    for (CPage& page : m_pages)
        if (page.m_strFile == "bad/unclosed.html")
            page.m_links = {Link("/bad/after-unclosed.html", TagAnchor)};
        else if (page.m_strFile == "bad/huge.html")
            page.m_links = {Link("/bad/after-huge.html", TagAnchor)};
}

namespace {

// Turns a target into the text of an address. The folder is the one relative addresses resolve
// against, which is the base folder if the page has a base tag.
std::string RenderRef(const COut& out, const std::string& folder, const std::string& origin) {
    std::string path = out.m_strTarget, query;
    // The query is split off first because it may hold slashes. In "/view.html?path=/docs/guide"
    // RelativeRef would otherwise take "guide" for the file name.
    std::size_t mark = path.find('?');
    if (mark != std::string::npos) {
        query = path.substr(mark);
        path.resize(mark);
    }
    std::string ref = out.m_form == FormRelative ? RelativeRef(folder, path)
                      : out.m_form == FormRoot   ? path
                                                 : origin + path;
    ref = EncodeSpaces(ref) + EncodeSpaces(query);
    // The fragment goes after the query; anywhere else it would swallow the query or become part
    // of it.
    if (!out.m_strFragment.empty())
        ref += "#" + out.m_strFragment;
    return ref;
}

std::string Attribute(const COut& out, const std::string& name, const std::string& ref) {
    std::string html = EscapeHtml(ref);
    std::string attribute = out.m_bUpper ? Upper(name) : name;
    int quote = out.m_nQuote;
    // HTML allows no such characters in an unquoted value, so the link falls back to double
    // quotes. "list.html?a=1&amp;b=2" does so because of its "=" and "&".
    if (quote == 2 && html.find_first_of(" '\"<>=&`") != std::string::npos)
        quote = 0;
    if (quote == 0)
        return attribute + "=\"" + html + "\"";
    if (quote == 1)
        return attribute + "='" + html + "'";
    return attribute + "=" + html;
}

// Renders one link as markup. The index numbers the link text and names the image map, so it must
// be unique within the page. An empty result means a body background, which has no tag of its own
// and is placed by Write.
std::string RenderLink(const COut& out, const std::string& folder, const std::string& origin,
                       const std::string& foreignOrigin, int index) {
    auto name = [&](const char* tag) { return out.m_bUpper ? Upper(tag) : std::string(tag); };
    switch (out.m_kind) {
        case KindForeign:
            return "<a href=\"" + foreignOrigin + out.m_strTarget + "\">elsewhere</a>";
        case KindMail:
            return "<a href=\"mailto:webmaster@example.invalid\">mail</a>";
        case KindScriptUrl:
            return "<a href=\"javascript:void(0)\">script</a>";
        case KindFragmentOnly:
            return "<a href=\"#top\">top</a>";
        // A srcset separates address and density by a space, so a name such as "space pic.png"
        // must be encoded first. The other two addresses are fixed names without spaces. substr(1)
        // drops the leading slash to make them relative.
        case KindImageSet: {
            // Only the root page has one, so the addresses are relative to "/".
            const std::string a = EncodeSpaces(out.m_strTarget.substr(1));
            return "<img src=\"" + a + "\" srcset=\"" + a + " 1x, " + out.m_strSecond.substr(1) +
                   " 2x\" data-src=\"" + out.m_strThird.substr(1) + "\" alt=\"\">";
        }
        case KindQueryOnly:
            return "<a href=\"?" + EscapeHtml(out.m_strTarget) + "\">sorted</a>";
        case KindObject:
            break;
    }
    const std::string ref = RenderRef(out, folder, origin);
    const std::string n = std::to_string(index);
    switch (out.m_tag) {
        case TagAnchor:
            return "<" + name("a") + " " + Attribute(out, "href", ref) + ">link " + n + "</" +
                   name("a") + ">";
        case TagImage:
            return "<" + name("img") + " " + Attribute(out, "src", ref) + " alt=\"\" width=\"16\">";
        case TagStyle:
            return "<link rel=\"stylesheet\" " + Attribute(out, "href", ref) + ">";
        case TagScript:
            return "<script " + Attribute(out, "src", ref) + "></script>";
        case TagCell:
            return "<table><tr><" + name("td") + " " + Attribute(out, "background", ref) +
                   ">cell " + n + "</td></tr></table>";
        case TagRefresh:
            // The address stands inside the content value, so it is escaped here and does not go
            // through Attribute.
            return "<meta http-equiv=\"refresh\" content=\"600; url=" + EscapeHtml(ref) + "\">";
        case TagForm:
            return "<form " + Attribute(out, "action", ref) +
                   " method=\"get\"><input type=\"submit\" value=\"Go\"></form>";
        // An area works only in a map that some image uses, so one is added. Its "data:," source
        // needs no request and adds no object to the site.
        case TagArea:
            return "<map name=\"m" + n + "\"><area shape=\"rect\" coords=\"0,0,8,8\" " +
                   Attribute(out, "href", ref) + " alt=\"\"></map><img src=\"data:,\" usemap=\"#m" +
                   n + "\" alt=\"\">";
        case TagBody:
            break;
    }
    return {};
}

// The words are ready-made UTF-8 HTML, entities included, and must not go through EscapeHtml,
// which would escape their "&" again.
const char* const kWords[] = {"garden",
                              "copy",
                              "offline",
                              "caf\xC3\xA9",
                              "na\xC3\xAFve",
                              "\xE2\x80\x93",
                              "&amp;",
                              "&lt;tag&gt;",
                              "river",
                              "stone",
                              "lantern",
                              "m\xC3\xBCsli",
                              "\xE6\x97\xA5\xE6\x9C\xAC"};

}  // namespace

CSiteGenerator::CSiteGenerator(const CSiteShape& shape)
    : m_pModel(std::make_unique<CModel>(shape)) {
    m_pModel->Build();
}

// Defined here, where CModel is a complete type, as unique_ptr needs that to delete it.
CSiteGenerator::~CSiteGenerator() = default;

// One exact-match location per redirection. Two sources answer 302 and the others 301, so both
// codes occur. The port of the other host is left to nginx as $server_port, so this text needs no
// origin and can be made before Write.
std::string CSiteGenerator::NginxDirectives() const {
    std::string text;
    for (const auto& [source, destination] : m_pModel->m_redirects)
        text +=
            "    location = " + source + " { return " +
            (source == "/moved.png" || source == "/to-closed.html" ? "302 " : "301 ") +
            (StartsWith(destination, kOtherHost) ? std::string(kOtherHost) + ":$server_port" +
                                                       destination.substr(std::strlen(kOtherHost))
                                                 : destination) +
            "; }\n";
    return text;
}

// Renders the model for one origin, which must have no slash at the end since targets begin with
// one. All files are first made in m_files, because Walk and ApplyEdit work on that table, and
// only then written below folder. Binary bytes continue the model's random sequence, so a second
// Write on the same object gives them other content.
void CSiteGenerator::Write(const std::string& folder, const std::string& origin) {
    m_strOrigin = origin;
    // "http://127.0.0.1:port": a port other than 80 is part of the folder's name.
    m_strHostFolder = origin.substr(origin.find("://") + 3);
    const std::size_t colon = m_strHostFolder.rfind(':');
    if (colon != std::string::npos)
        m_strHostFolder =
            m_strHostFolder.substr(0, colon) + (m_strHostFolder.substr(colon + 1) == "80"
                                                    ? std::string()
                                                    : "+" + m_strHostFolder.substr(colon + 1));
    CModel& model = *m_pModel;
    // Another host on the same port: the crawl must not go there.
    std::string foreignOrigin = origin;
    std::size_t host = foreignOrigin.find("127.0.0.1");
    if (host != std::string::npos)
        foreignOrigin.replace(host, 9, "127.0.0.2");
    m_strForeignOrigin = foreignOrigin;

    m_files.clear();
    m_foreign.clear();
    // The closing rule that Walk applies to "/private/" comes from the last group. The group for
    // another robot shuts out everything, so a crawler that obeys the wrong group fetches nothing.
    m_files["robots.txt"] =
        "# Only the closed folder is closed to us.\n"
        "User-agent: otherbot\nDisallow: /\n\n"
        "User-agent: *\nDisallow: /private/\n";
    for (const auto& [file, bytes] : model.m_texts)
        m_files[file] = bytes;
    // The map's order is fixed, so each file gets the same bytes for the same seed.
    for (const auto& [file, size] : model.m_binarySizes)
        m_files[file] = model.RandomBytes(size);

    // The text has a generator of its own, so the words chosen here do not disturb the model's
    // sequence.
    std::mt19937 words(model.m_shape.m_nSeed ^ 0x5eedu);
    auto paragraph = [&](std::size_t count) {
        std::string text = "<p>";
        for (std::size_t i = 0; i < count; ++i) {
            if (i)
                text += ' ';
            text += kWords[words() % (sizeof kWords / sizeof kWords[0])];
        }
        return text + "</p>\n";
    };

    // Long documents, chosen and filled by a sequence of their own so that the rest of the site
    // is the same with them or without.
    std::mt19937 grow(model.m_shape.m_nSeed ^ 0x1a29e5u);
    // Pointers into m_pages; they hold because nothing adds pages during Write.
    std::set<const CPage*> large;
    {
        std::vector<const CPage*> pool;
        for (const CPage& page : model.m_pages)
            if (page.m_kind == PageNormal && !page.m_bPrivate)
                pool.push_back(&page);
        // A negative wish counts as zero, and no more pages are taken than are fit for it.
        const std::size_t want = std::min<std::size_t>(
            pool.size(), static_cast<std::size_t>(std::max(0, model.m_shape.m_nLargePages)));
        // A partial shuffle: each step swaps a random page from the rest into position i, so the
        // first want entries are all different.
        for (std::size_t i = 0; i < want; ++i) {
            std::swap(pool[i], pool[i + grow() % (pool.size() - i)]);
            large.insert(pool[i]);
        }
    }
    // Repeats only links the page already has, so a long page names nothing new and Walk's result
    // holds. Numbering starts at 1000, apart from the page's own links. The text stops after the
    // first round that reaches the wanted size, so it may run over a little.
    auto padding = [&](const CPage& page, std::size_t bytes) {
        std::vector<const COut*> again;
        for (const COut& out : page.m_links)
            if (out.m_kind == KindObject && (out.m_tag == TagAnchor || out.m_tag == TagImage))
                again.push_back(&out);
        std::string text;
        for (int index = 1000; text.size() < bytes; ++index) {
            text += "<p>";
            for (std::size_t i = 0, n = 40 + grow() % 80; i < n; ++i)
                text +=
                    std::string(i ? " " : "") + kWords[grow() % (sizeof kWords / sizeof kWords[0])];
            text += "</p>\n";
            if (!again.empty())
                text += RenderLink(*again[grow() % again.size()], page.m_strBaseFolder, origin,
                                   foreignOrigin, index) +
                        "\n";
        }
        return text;
    };

    for (const CPage& page : model.m_pages) {
        std::string html;
        if (page.m_kind == PageJunk) {
            html = model.RandomBytes(64 * 1024);
        } else if (page.m_kind == PageUnclosed || page.m_kind == PageHuge) {
            // The one link stands complete before the damage begins, so a reader can find it
            // whatever it makes of the rest.
            html = "<!DOCTYPE html>\n<html><head><title>" + page.m_strTitle +
                   "</title></head><body>\n<p>" +
                   RenderLink(page.m_links.front(), page.m_strFolder, origin, foreignOrigin, 0) +
                   "</p>\n";
            if (page.m_kind == PageUnclosed) {
                // The alt value is never closed, so the tag runs to the end of the file, past 300
                // stray "<".
                html += "<p>never closed <img src=\"never-seen.png\" alt=\"";
                for (int i = 0; i < 300; ++i)
                    html += "words without end < ";
            } else {
                html += "<div title=\"";
                std::string filler = "no closing bracket here < at all\n";
                // Filled past the limit and then cut, so the file is exactly m_nHugeBytes long and
                // the open title value reaches its end.
                while (html.size() < model.m_shape.m_nHugeBytes)
                    html += filler;
                html.resize(model.m_shape.m_nHugeBytes);
            }
        } else {
            std::string head, body, bodyTag = "<body>";
            // The base tag goes first in the head, since it must come before the addresses that
            // depend on it.
            if (page.m_nBase >= 0) {
                std::string base = page.m_nBase == FormAbsolute ? origin + page.m_strBaseFolder
                                                                : page.m_strBaseFolder;
                head += "<base href=\"" + EscapeHtml(EncodeSpaces(base)) + "\">\n";
            }
            int index = 0;
            for (const COut& out : page.m_links) {
                ++index;
                // Noted so that a test can check that none of these addresses was asked for.
                if (out.m_kind == KindForeign)
                    m_foreign.push_back(foreignOrigin + out.m_strTarget);
                // The first background found goes into the body tag, and the changed bodyTag shows
                // that the place is taken. The continue below is needed because RenderLink has no
                // markup for it.
                if (out.m_kind == KindObject && out.m_tag == TagBody && bodyTag == "<body>") {
                    bodyTag =
                        "<" + std::string(out.m_bUpper ? "BODY " : "body ") +
                        Attribute(out, "background", RenderRef(out, page.m_strBaseFolder, origin)) +
                        ">";
                    continue;
                }
                COut placed = out;
                // A page has one body tag: further backgrounds go on table cells.
                if (placed.m_kind == KindObject && placed.m_tag == TagBody)
                    placed.m_tag = TagCell;
                std::string tag =
                    RenderLink(placed, page.m_strBaseFolder, origin, foreignOrigin, index);
                // Style and refresh tags belong in the head; the rest goes into the body, on
                // average every third one after a paragraph of 3 to 10 words.
                if (out.m_kind == KindObject && (out.m_tag == TagStyle || out.m_tag == TagRefresh))
                    head += tag + "\n";
                else
                    body += (words() % 3 == 0 ? paragraph(3 + words() % 8) : std::string()) + tag +
                            "\n";
            }
            // Adds at least 1 MiB and a random part below 2 MiB. The lookup goes by address, so
            // the loop must hold its page by reference.
            if (large.count(&page))
                body += padding(page, (1 << 20) + grow() % (2 << 20));
            html =
                "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                "<title>" +
                EscapeHtml(page.m_strTitle) + "</title>\n" + head + "</head>\n" + bodyTag +
                "\n<h1 id=\"top\">" + EscapeHtml(page.m_strTitle) + "</h1>\n" + paragraph(5) +
                "<!-- a comment, with no address in it -->\n" + body +
                "<h2 id=\"sec-1\">One</h2>\n" + paragraph(4) + "<h2 id=\"sec-2\">Two</h2>\n" +
                "<script>if (1 < 2) { document.title += ''; }</script>\n" +
                "<h2 id=\"sec-3\">Three</h2>\n" + paragraph(6) + "</body>\n</html>\n";
            // Converted at the very end, so such a page has CRLF throughout, the padding included.
            if (page.m_bCrLf) {
                std::string crlf;
                for (char c : html)
                    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                html = crlf;
            }
        }
        m_files[page.m_strFile] = html;
    }

    // Walk needs the complete m_files to tell missing from present, and ApplyEdit needs Walk's
    // objects to know which files are saved. The edit must also come before the files are written.
    Walk();
    ApplyEdit();
    for (const auto& [file, bytes] : m_files)
        WriteFileBytes(folder + "/" + file, bytes);
}

// Changes a seeded share of the saved objects' files: a page gets a paragraph more (its links
// stay), a binary new bytes (every other one a new length too), a text a comment more.
void CSiteGenerator::ApplyEdit() {
    const CModel& model = *m_pModel;
    m_changed.clear();
    for (CSiteObject& object : m_objects)
        object.m_bChanged = false;
    if (model.m_shape.m_nChangedPercent <= 0)
        return;
    // Several objects may share a file, as "/" and "/index.html" do; the map keeps such a file
    // from being edited twice.
    std::map<std::string, bool> files;  // file -> is a page; each file once, in a fixed order
    for (const CSiteObject& object : m_objects)
        if (object.m_fate == ESiteFate::Saved && !object.m_bBad)
            files[object.m_strFile] = object.m_bPage;
    std::vector<std::string> pool;
    for (const auto& [file, page] : files)
        pool.push_back(file);
    const std::size_t percent =
        static_cast<std::size_t>(std::min(model.m_shape.m_nChangedPercent, 100));
    // Rounds to the nearest whole file, with at least one if there are any: 3 percent of 150 gives
    // (450 + 50) / 100 = 5. An empty pool gives 0.
    const std::size_t count =
        std::min(pool.size(), std::max<std::size_t>(1, (pool.size() * percent + 50) / 100));
    // A seed of its own lets the same site be made with different edits.
    std::mt19937 rng(model.m_shape.m_nChangeSeed);
    for (std::size_t i = 0; i < count; ++i) {
        std::swap(pool[i], pool[i + rng() % (pool.size() - i)]);
        const std::string& file = pool[i];
        std::string& bytes = m_files[file];
        if (files[file]) {
            // The new paragraph goes before the last "</body>", inside the document; without that
            // tag it goes at the end.
            std::size_t end = bytes.rfind("</body>");
            bytes.insert(end == std::string::npos ? bytes.size() : end,
                         "<p>Revised in edit " + std::to_string(i) + ".</p>\n");
        } else if (model.m_binarySizes.count(file)) {
            // The leading marks stay: the object is still no page to a content sniffer.
            const std::string before = bytes;
            std::size_t keep = std::min<std::size_t>(bytes.size(), 9);
            // Odd positions grow by 1 to 512 bytes, even ones keep their length so that only the
            // content tells the change. An object of nine bytes or fewer must grow, as all its
            // bytes are kept.
            if (i % 2 || bytes.size() <= keep)
                bytes.resize(bytes.size() + 1 + rng() % 512);
            for (std::size_t b = keep; b < bytes.size(); ++b)
                bytes[b] = static_cast<char>(rng() & 0xFF);
            // A very short tail can be refilled with its old values by chance. Flipping bits in
            // the last byte makes sure the file differs.
            if (bytes == before)
                bytes.back() = static_cast<char>(bytes.back() ^ 0x55);
        } else {
            bytes += "\n/* revised */\n";
        }
        m_changed.insert(file);
    }
    // Marked through the file name, so all objects served from an edited file count as changed.
    // Objects without a file have an empty name, which is not in the set.
    for (CSiteObject& object : m_objects)
        object.m_bChanged = m_changed.count(object.m_strFile) > 0;
}

// Derives the local path: host folder plus target, with characters not allowed in file names
// turned into "_". A folder gets "default.html". After a query the extension is repeated:
// "/list.html?a=1&b=2" ends as "/list.html_a=1&b=2.html".
std::string CSiteGenerator::LocalName(const std::string& target) const {
    std::string name = m_strHostFolder + target;
    for (char& c : name)
        if (std::strchr("*?'\"<>|", c))
            c = '_';
    if (name.back() == '/')
        return name + "default.html";
    const std::size_t mark = target.find('?');
    if (mark == std::string::npos)
        return name;
    const std::string path = target.substr(0, mark);
    const std::string last = path.substr(path.rfind('/') + 1);
    const std::size_t dot = last.rfind('.');
    // A name with no dot, or with its only dot at the start or a dot at the end, has no extension
    // to repeat. "/files/README" with a query would stay as it is.
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size())
        return name;
    for (char c : last.substr(dot + 1))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return name;
    return name + last.substr(dot);
}

std::string CSiteGenerator::TargetOf(const std::string& address) const {
    // The slash belongs to the test: without it an origin on port 808 would also match an address
    // on port 8080. Addresses elsewhere give an empty string.
    if (!StartsWith(address, m_strOrigin + "/"))
        return {};
    return address.substr(m_strOrigin.size());
}

// Breadth-first over what the served pages name, with the server's answers as nginx gives
// them: a redirection for the configured sources, the folder's index.html for a folder, 404
// for a file that is not there; robots closes its folder before anything is asked.
void CSiteGenerator::Walk() {
    CModel& model = *m_pModel;
    std::map<std::string, const CPage*> pageByFile;
    for (const CPage& page : model.m_pages)
        pageByFile[page.m_strFile] = &page;

    m_objects.clear();
    m_index.clear();
    std::deque<std::string> queue = {"/"};
    std::set<std::string> seen = {"/"};
    // A target is queued only the first time it is met, so pages that link to each other do not
    // keep the walk going.
    auto meet = [&](const std::string& target) {
        if (seen.insert(target).second)
            queue.push_back(target);
    };
    while (!queue.empty()) {
        std::string target = queue.front();
        queue.pop_front();
        CSiteObject object;
        object.m_strTarget = target;
        object.m_strLocalName = LocalName(target);
        std::string path = target.substr(0, target.find('?'));
        // "/docs/" is served from "docs/index.html"; other paths only lose their leading slash.
        std::string file = path.substr(1) + (path.back() == '/' ? "index.html" : "");
        auto redirect = model.m_redirects.find(path);
        // The order of these tests matters. The closed folder comes first because robots.txt stops
        // the request itself, and a redirection comes before the file check because its source has
        // no file and would otherwise count as missing.
        if (StartsWith(path, kClosedFolder)) {
            object.m_fate = ESiteFate::Closed;
        } else if (redirect != model.m_redirects.end()) {
            object.m_fate = ESiteFate::Redirected;
            object.m_strRedirect = redirect->second;
            // A redirection to the other host is recorded with its full address but not followed,
            // so it has no object of its own.
            if (StartsWith(redirect->second, kOtherHost))
                object.m_strRedirect =
                    m_strForeignOrigin + redirect->second.substr(std::strlen(kOtherHost));
            else
                meet(redirect->second);
        } else if (m_files.count(file) == 0) {
            object.m_fate = ESiteFate::Missing;
        } else {
            object.m_strFile = file;
            auto sheet = model.m_styleRefs.find(file);
            if (sheet != model.m_styleRefs.end())
                for (const std::string& named : sheet->second)
                    meet(named);
            auto page = pageByFile.find(file);
            object.m_bPage = page != pageByFile.end();
            if (object.m_bPage) {
                object.m_bBad = page->second->m_kind != PageNormal;
                // The address in a base tag counts as a link too, so its folder becomes an object
                // even if nothing else names it.
                if (page->second->m_nBase >= 0)
                    meet(page->second->m_strBaseFolder);
                // Foreign, mail, script and fragment links fall through all three tests, as they
                // lead to no object on this site.
                for (const COut& out : page->second->m_links) {
                    if (out.m_kind == KindObject)
                        meet(out.m_strTarget);
                    if (out.m_kind == KindImageSet)
                        for (const std::string* t :
                             {&out.m_strTarget, &out.m_strSecond, &out.m_strThird})
                            meet(*t);
                    if (out.m_kind == KindQueryOnly)
                        meet(path + "?" + out.m_strTarget);
                }
            }
        }
        // The index is the position the object is about to take, so this line must come before
        // push_back.
        m_index[target] = m_objects.size();
        m_objects.push_back(object);
    }
}

// Takes the exact target, query included, and returns null for one that Walk did not reach. The
// pointer holds until the next Write rebuilds the list.
const CSiteObject* CSiteGenerator::Find(const std::string& target) const {
    auto it = m_index.find(target);
    return it == m_index.end() ? nullptr : &m_objects[it->second];
}

// Follows the recorded redirections: "/chain-1.html" leads over "/chain-2.html" to "/blog/2023/".
// It stops at a target that is unknown or not redirected, so "/away.html" ends at the other host's
// full address. The limit of ten hops ends a circle.
std::string CSiteGenerator::FinalTarget(const std::string& target) const {
    std::string current = target;
    for (int hops = 0; hops < 10; ++hops) {
        const CSiteObject* object = Find(current);
        if (!object || object->m_fate != ESiteFate::Redirected)
            break;
        current = object->m_strRedirect;
    }
    return current;
}

// Gives the bytes as they were written to disk, after any edit. The name is the file's, without a
// leading slash. The reference holds until the next Write clears the table.
const std::string& CSiteGenerator::FileBytes(const std::string& file) const {
    auto it = m_files.find(file);
    if (it == m_files.end())
        throw std::out_of_range("no such file in the site: " + file);
    return it->second;
}
