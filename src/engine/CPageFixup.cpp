/*
 * Makes the saved pages and style sheets of a crawl agree with what was finally saved.
 * CorrectSavedCopies runs CPageFixup::Run, which walks the visited links and asks NeedsCorrection,
 * from recorded references alone, whether a file must be read again. If so, Correct streams it
 * through the HTML tokenizer or the CSS scanner; both report references to one CFixupVisitor,
 * which finds the link with Resolve, picks the local or online form with PointsLocally and counts
 * changes. The result goes to a temporary file that replaces the page only when something changed.
 * Run must fill m_links and m_local before anything else, since the lookups search them.
 */
#include "engine/CPageFixup.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include "common/FdWrite.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "common/Tick.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "platform/KeyedHash.h"
#include "platform/RegularFile.h"
#include "engine/LinkReferences.h"
#include "html/CssScanner.h"
#include "html/HtmlTokenizer.h"
#include "html/TagReferences.h"
#include "storage/FolderWalk.h"
#include "storage/LocalPath.h"
#include "url/UrlUtil.h"

namespace {

// Read blocks of the finishing step; it is no transfer, so it need not keep to the network's.
constexpr std::size_t kFixupBlockBytes = 64 * 1024;

// "mailto:", "http:", ...: a scheme before the first "/", "?" or "#".
bool HasScheme(const std::string& value) {
    if (value.empty() ||
        !((value[0] >= 'a' && value[0] <= 'z') || (value[0] >= 'A' && value[0] <= 'Z')))
        return false;
    for (char c : value) {
        if (c == ':')
            return true;
        // A character no scheme may hold ends the search, so in "img/a:b.gif" the slash is met
        // before the colon and the value counts as a path.
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '-' || c == '.'))
            return false;
    }
    return false;
}

// A folder of that name, a missing file and a failed stat all count as no file.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Each reference of one file, put right. The page's base tag (already rewritten to the local
// copy of its target by the scan) places the references after it, as in the scan.
class CFixupVisitor : public ITagReferenceVisitor, public ICssReferenceHandler {
public:
    CFixupVisitor(CPageFixup& fixup, CLink& file)
        : m_fixup(fixup),
          m_file(file),
          m_strPagePath(file.GetLocalPath()),
          m_strFrom(m_strPagePath) {}

    bool OnReference(std::string& value, bool, const std::string& tagText) override {
        if (IsBaseTag(tagText)) {
            // Only a local base moves the starting point. In "site/a/b.html" a base of "../c/"
            // gives "site/c/", and a later "x.gif" then resolves to "site/c/x.gif". The fragment
            // is cut first because ResolveLocalReference expects none.
            if (!value.empty() && !HasScheme(value) && value.compare(0, 2, "//") != 0)
                m_strFrom = ResolveLocalReference(m_strPagePath, value.substr(0, value.find('#')));
            // The base tag itself is left as it stands and is not counted as a change.
            return false;
        }
        return Fix(value);
    }
    bool OnCssReference(std::string& reference) override { return Fix(reference); }

    int Changed() const { return m_nChanged; }

private:
    bool Fix(std::string& value) {
        if (value.empty() || value[0] == '#')
            return false;
        std::string fragment;
        // A reference that names no known link keeps its text, as there is nothing to derive a
        // better one from.
        CLink* link = m_fixup.Resolve(value, m_strFrom, m_file, fragment);
        if (!link)
            return false;
        std::string wanted;
        // The test is for "#" in the old value and not for a non-empty fragment, so "a.html#"
        // keeps its bare "#".
        if (m_fixup.PointsLocally(*link))
            wanted = MakeLocalReference(
                m_strFrom,
                link->GetLocalPath() +
                    (value.find('#') != std::string::npos ? "#" + fragment : std::string()));
        else
            wanted = OnlineReference(*link, fragment);
        // An equal value must not count: Correct throws its copy away when the count stays at
        // zero.
        if (wanted == value)
            return false;
        value = wanted;
        ++m_nChanged;
        return true;
    }

    CPageFixup& m_fixup;
    CLink& m_file;
    const std::string m_strPagePath;
    std::string m_strFrom;
    int m_nChanged = 0;
};

// Passes the tokenizer's tags to the visitor. The filter for style elements is built on the same
// visitor, so references in tags and in embedded styles share one base and one count.
class CFixupTags : public IHtmlTagHandler {
public:
    CFixupTags(CFixupVisitor& visitor, bool followStyles)
        : m_visitor(visitor), m_styles(visitor), m_bFollowStyles(followStyles) {}
    void OnTag(std::string& tagText) override {
        // A tag without "=" has no attribute value and so no reference to visit.
        if (tagText.find('=') != std::string::npos)
            VisitTagReferences(tagText, m_bFollowStyles, m_visitor);
    }
    void OnTitle(const std::string&) override {}
    IHtmlTextFilter* TextFilterAfter(const std::string& tagText) override {
        return m_bFollowStyles ? m_styles.After(tagText) : nullptr;
    }

private:
    CFixupVisitor& m_visitor;
    CStyleElementFilter m_styles;
    const bool m_bFollowStyles;
};

}  // namespace

std::string ResolveLocalReference(const std::string& fromPath, const std::string& reference) {
    // Only "%" was escaped when the reference was written.
    std::string decoded;
    // One pass, so nothing is decoded twice: "%2525" becomes "%25" and stays so, and "%20" is kept
    // as it is.
    for (std::size_t i = 0; i < reference.size(); ++i) {
        if (reference.compare(i, 3, "%25") == 0) {
            decoded += '%';
            i += 2;
        } else {
            decoded += reference[i];
        }
    }
    // The folder segments of fromPath; its file name is dropped. "/save/a/b.html" gives "", "save"
    // and "a", the empty one standing for the leading slash.
    std::vector<std::string> parts;
    const std::size_t folderEnd = fromPath.find_last_of("/\\");
    std::size_t start = 0;
    if (folderEnd != std::string::npos) {
        for (std::size_t i = 0; i <= folderEnd; ++i) {
            if (fromPath[i] == '/' || fromPath[i] == '\\') {
                parts.push_back(fromPath.substr(start, i - start));
                start = i + 1;
            }
        }
    }
    // The first segment cannot be removed by "..", so an absolute path stays absolute: from
    // "/save/a/b.html", "../../../x.gif" gives "/x.gif".
    const std::size_t fixedParts = parts.empty() ? 0 : 1;
    start = 0;
    // Runs one step past the last character so that the final segment is handled too. After a
    // trailing slash that segment is empty, which keeps the slash in the joined path, as a base
    // folder needs.
    for (std::size_t i = 0; i <= decoded.size(); ++i) {
        if (i < decoded.size() && decoded[i] != '/' && decoded[i] != '\\')
            continue;
        std::string part = decoded.substr(start, i - start);
        start = i + 1;
        if (part == "..") {
            if (parts.size() > fixedParts)
                parts.pop_back();
        } else if (part != "." || i == decoded.size()) {
            parts.push_back(part);
        }
    }
    std::string path;
    for (std::size_t i = 0; i < parts.size(); ++i)
        path += (i ? "/" : "") + parts[i];
    return path;
}

CPageFixup::CPageFixup(CCrawlEngine& engine)
    : m_engine(engine), m_bFollowStyles(engine.Settings().m_bFollowStyles) {}

bool CPageFixup::PointsLocally(CLink& link) {
    // The binary search compares pointers, so m_links must be sorted by the links' memory
    // addresses. A link found here shares its index with its entry in m_local.
    auto place = std::lower_bound(m_links.begin(), m_links.end(), &link);
    if (place != m_links.end() && *place == &link) {
        std::uint8_t& known = m_local[static_cast<std::size_t>(place - m_links.begin())];
        // The disk is asked once per link. Remembering the answer also keeps NeedsCorrection, the
        // rewriting and the records Run stores afterwards in agreement, even if a file appears or
        // vanishes meanwhile. MayPointLocally comes first, so a refused link costs no stat call.
        if (known == 0)
            known = MayPointLocally(link) && IsRegularFile(link.GetLocalPath()) ? 2 : 1;
        return known == 2;
    }
    auto it = m_otherLocal.find(&link);
    if (it != m_otherLocal.end())
        return it->second;
    const bool local = MayPointLocally(link) && IsRegularFile(link.GetLocalPath());
    m_otherLocal.emplace(&link, local);
    return local;
}

void CPageFixup::MakeNames() {
    m_bNamesMade = true;
    m_names.reserve(m_links.size());
    for (CLink* link : m_links) {
        // Former names are entered beside the current one because a page written earlier may still
        // refer to the link by an old name. Names shared by several links stay as separate
        // entries.
        m_names.push_back({KeyedHash(link->GetLocalPath()), link});
        for (const std::string& former : link->GetFormerLocalPaths())
            m_names.push_back({KeyedHash(former), link});
    }
    // Which of several links sharing a name stands for it must not depend on memory layout.
    std::sort(m_names.begin(), m_names.end(), [](const CNamed& a, const CNamed& b) {
        if (a.m_nHash != b.m_nHash)
            return a.m_nHash < b.m_nHash;
        // One link can have two entries of equal hash; the pointer test treats them as equal
        // without comparing addresses.
        return a.m_pLink != b.m_pLink && a.m_pLink->GetUrl() < b.m_pLink->GetUrl();
    });
}

CLink* CPageFixup::Resolve(const std::string& value, const std::string& fromPath, CLink& file,
                           std::string& fragment) {
    // Without a "#", hash is npos and the body below is the whole value.
    const std::size_t hash = value.find('#');
    fragment = hash == std::string::npos ? std::string() : value.substr(hash + 1);
    const std::string body = value.substr(0, hash);
    if (HasScheme(body) || body.compare(0, 2, "//") == 0) {
        // Other schemes, such as "mailto:", name no object of the crawl.
        if (!StartsWithNoCase(body, "http:") && !StartsWithNoCase(body, "https:") &&
            body.compare(0, 2, "//") != 0)
            return nullptr;
        // As the scan made the address: resolved and decoded, redirections applied.
        std::string address;
        if (!CombineUrl(file.GetUrl(), body, address))
            address = body;
        address = address.substr(0, address.find('#'));
        std::string destination;
        // Following the redirection here is what makes a reference to a moved object lead to the
        // object's own name.
        if (m_engine.FindRedirect(address, destination))
            address = destination;
        return m_engine.FindVisited(address);
    }
    // Only a fragment was given, or nothing: no other file is named.
    if (body.empty())
        return nullptr;
    if (!m_bNamesMade)
        MakeNames();
    const std::string path = ResolveLocalReference(fromPath, body);
    const std::uint64_t pathHash = KeyedHash(path);
    auto it = std::lower_bound(
        m_names.begin(), m_names.end(), pathHash,
        [](const CNamed& named, std::uint64_t wanted) { return named.m_nHash < wanted; });
    // Several addresses may share a name; one that is saved there is what the file holds.
    CLink* first = nullptr;
    // Equal hashes are neighbours in m_names, so the walk from the lower bound sees every
    // candidate. The path itself is compared too, as different names may have the same hash.
    for (; it != m_names.end() && it->m_nHash == pathHash; ++it) {
        CLink* link = it->m_pLink;
        const CRareVector<std::string>& former = link->GetFormerLocalPaths();
        if (link->GetLocalPath() != path &&
            std::find(former.begin(), former.end(), path) == former.end())
            continue;  // another name of the same hash
        if (PointsLocally(*link))
            return link;
        if (!first)
            first = link;
    }
    // No candidate has a local copy: the first by address still lets the caller write an online
    // address. Null when the name is unknown.
    return first;
}

// Compares what the file was written with to what holds now, without opening it. A reference is
// out of date when its object changed between local and online, or when it is local but the
// object's local path has another hash, as after a renaming. For online references the hash plays
// no part.
bool CPageFixup::NeedsCorrection(CLink& file) {
    for (const CWrittenReference& reference : file.WrittenReferences()) {
        CLink& link = *reference.m_pLink;
        const bool local = PointsLocally(link);
        if (local != reference.m_bLocal ||
            (local && reference.m_nLocalPathHash !=
                          CWrittenReference::PathHashOf(KeyedHash(link.GetLocalPath()))))
            return true;
    }
    return false;
}

bool CPageFixup::Correct(CLink& file, int& references) {
    const std::string path = file.GetLocalPath();
    // As the page was saved: no folder below the save folder is taken through a link.
    CFolderHandle folder;
    std::string name, error;
    if (!OpenParentFolder(JoinLocalPath(m_engine.Settings().m_strSaveDirectory, ""), path, false,
                          folder, name, error))
        return false;
    // Whatever took the page's place meanwhile (a FIFO would hold this step in open()) is
    // left alone unless it is a file.
    RegularFileOpen how;
    const int in = OpenRegularFile(folder.Get(), name, O_RDONLY, 0, &how);
    if (in < 0) {
        if (how == RegularFileOpen::NotAFile)
            LogMessage(StrFormat("%s is no longer a regular file; its links were not corrected.",
                                 path.c_str()));
        return false;
    }
    // Taken from the open descriptor, so the mode and times given to the copy later belong to the
    // very file that is read.
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    // Written beside and renamed over the page: a reader never meets half a page.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int out = -1;
    // O_EXCL refuses a name already in use, so each attempt takes a new counter value. Any other
    // error would only repeat itself and ends the loop.
    for (int attempt = 0; out < 0 && attempt < 8; ++attempt) {
        temp = name + StrFormat(".sg-fix-%ld-%u", static_cast<long>(::getpid()), counter++);
        out = ::openat(folder.Get(), temp.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        ::close(in);
        return false;
    }

    CFixupVisitor visitor(*this, file);
    const bool styleSheet = IsStyleSheetScan(file);
    CFixupTags tags(visitor, m_bFollowStyles);
    CHtmlTokenizer tokenizer(tags, false, std::string());
    tokenizer.SetFaithful();
    CCssScanner css(visitor);
    std::string text;

    bool ok = true;
    auto buffer = std::make_unique<char[]>(kFixupBlockBytes);
    for (;;) {
        ssize_t n = ::read(in, buffer.get(), kFixupBlockBytes);
        // A signal interrupted the read before any data came; it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        const auto count = static_cast<std::size_t>(n);
        if (styleSheet) {
            css.Scan(std::string_view(buffer.get(), count), text);
        } else {
            tokenizer.ScanBlock(buffer.get(), count);
            // Takes the finished text out and hands the tokenizer the emptied buffer in exchange,
            // so text must be clear before the next turn.
            text.swap(tokenizer.PageText());
        }
        ok = WriteAllToFd(out, text);
        text.clear();
        if (!ok)
            break;
    }
    // Finish may still give out text and report references, so it must come before the last write
    // and before the changes are counted.
    if (ok) {
        if (styleSheet) {
            css.Finish(text);
        } else {
            tokenizer.Finish();
            text.swap(tokenizer.PageText());
        }
        ok = WriteAllToFd(out, text);
    }
    ::close(in);

    references = visitor.Changed();
    // Nothing changed or something failed: the copy is dropped and the page stays untouched. With
    // no change the result is still true, so Run brings the records up to date.
    if (!ok || references == 0) {
        ::close(out);
        ::unlinkat(folder.Get(), temp.c_str(), 0);
        return ok;
    }
    // The copy keeps its mode and the server's date it carries.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    // The times are set after the last write, which would otherwise move the modification time.
    // The mask keeps the permission bits and drops the file type.
    ok = ::fchmod(out, info.st_mode & 07777) == 0 && ::futimens(out, times) == 0;
    // The close stands first so that it runs even after a failure; its own error also prevents the
    // renaming.
    ok = ::close(out) == 0 && ok;
    // Both names are relative to the same folder handle, so the rename stays within one folder and
    // replaces the page in a single step.
    ok = ok && ::renameat(folder.Get(), temp.c_str(), folder.Get(), name.c_str()) == 0;
    if (!ok)
        ::unlinkat(folder.Get(), temp.c_str(), 0);
    return ok;
}

namespace {
std::function<void()>& PageHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void CPageFixup::SetPageHookForTest(std::function<void()> hook) {
    PageHook() = std::move(hook);
}

CFixupResult CPageFixup::Run() {
    CFixupResult result;
    const CrawlSettings& settings = m_engine.Settings();
    // With either flag off the result stays all zero, and CorrectSavedCopies then logs nothing.
    if (!settings.TestFlag(FLAG_ADJUST_LINKS) || !settings.TestFlag(FLAG_SAVE_LOCAL))
        return result;
    const std::uint32_t start = GetTickMs();

    // In address order, as GetVisitedLinks gives them.
    m_links = m_engine.GetVisitedLinks();
    // Zero means not asked yet; the size must match m_links, as both share their indexes.
    m_local.assign(m_links.size(), 0);

    const bool textOnly = settings.TestFlag(FLAG_REMOVE_TAGS);
    for (CLink* file : m_links) {
        if (file->WrittenReferences().empty() || file->GetKind() != LinkKind::KindHtml)
            continue;
        // A closing window waits for this step: it ends between two pages.
        if (m_engine.IsFinishingStopped()) {
            result.m_bStopped = true;
            break;
        }
        if (PageHook())
            PageHook()();
        // Pages saved as their text only hold no tags to correct.
        if (textOnly && !IsStyleSheetScan(*file))
            continue;
        // The counters narrow down: a file is counted here, in m_nRead when out of date, and in
        // m_nRewritten when a reference really changed.
        ++result.m_nFiles;
        if (!NeedsCorrection(*file))
            continue;
        ++result.m_nRead;
        int references = 0;
        // After a failure the records keep their old values, so a later run finds the file out of
        // date again and retries.
        if (!Correct(*file, references))
            continue;
        if (references > 0) {
            ++result.m_nRewritten;
            result.m_nReferences += references;
        }
        // What the file now says, so that a later run (after a resume) compares with it.
        for (CWrittenReference& reference : file->WrittenReferences()) {
            reference.m_bLocal = PointsLocally(*reference.m_pLink);
            reference.m_nLocalPathHash =
                reference.m_bLocal
                    ? CWrittenReference::PathHashOf(KeyedHash(reference.m_pLink->GetLocalPath()))
                    : 0;
        }
    }
    // Unsigned subtraction gives the right span even if the tick counter wraps once in between.
    result.m_dwMs = GetTickMs() - start;
    return result;
}

void CorrectSavedCopies(CCrawlEngine& engine) {
    SetThreadStatus("Correcting the links of the saved pages...");
    // The CPageFixup is a temporary that ends with this statement, so its tables are already freed
    // when the heap is trimmed below.
    CFixupResult result = CPageFixup(engine).Run();
    // The threads' heaps keep what they set free for the thread: their work is over, and
    // what this step used is freed too, so it goes back to the system before the crawl's end
    // (its report) takes more.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    if (result.m_bStopped)
        LogMessage(
            StrFormat("The correction of the saved pages' links stopped after %d pages: "
                      "the program is closing.",
                      result.m_nFiles));
    // Nothing to sum up when no file was looked at. After a stop with some files done, both
    // messages appear.
    if (result.m_nFiles == 0)
        return;
    LogMessage(
        StrFormat("Corrected %d links in %d of %d saved pages (%0.2fs)", result.m_nReferences,
                  result.m_nRewritten, result.m_nFiles, result.m_dwMs * 0.001),
        true);
}
