// The crawl index's side of a link: what an earlier run knew of it serves the conditions of its
// request, its page's references when the server says it did not change, and the tree of a
// crawl taken up again; what this run learns goes back into the index.
#include "engine/LinkIndex.h"

#include <sys/stat.h>

#include <deque>
#include <string_view>
#include <unordered_set>

#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "engine/SavedCopy.h"
#include "platform/KeyedHash.h"
#include "storage/LocalPath.h"

namespace {

thread_local CDownloadMemory t_memory;

// The references found so far, by their place in t_memory.m_found: each url and how once,
// without a key of its own to build. Cleared whenever m_found is.
struct CFoundHash {
    std::size_t operator()(std::size_t i) const {
        const CIndexReference& reference = t_memory.m_found[i];
        return std::hash<std::string_view>()(reference.m_strUrl) ^ reference.m_nHow;
    }
};
struct CFoundEqual {
    bool operator()(std::size_t a, std::size_t b) const {
        const CIndexReference& x = t_memory.m_found[a];
        const CIndexReference& y = t_memory.m_found[b];
        return x.m_nHow == y.m_nHow && x.m_strUrl == y.m_strUrl;
    }
};
thread_local std::unordered_set<std::size_t, CFoundHash, CFoundEqual> t_seen;

// The link's local path as the index keeps it: below the save folder, so that a copy moved or
// copied elsewhere with its index still matches its rows.
std::string IndexedName(CLink& link, std::string path) {
    const std::string folder = JoinLocalPath(link.Engine().Settings().m_strSaveDirectory, "");
    if (!folder.empty() && path.compare(0, folder.size(), folder) == 0)
        path.erase(0, folder.size());
    return path;
}
std::string IndexedName(CLink& link) {
    return IndexedName(link, link.GetLocalPath());
}

LinkKind KindOf(int n) {
    return n == 1 ? LinkKind::KindHtml : n == 2 ? LinkKind::KindBinary : LinkKind::KindUnknown;
}

// The copy the row describes is the file at the link's local path now: its name is the same,
// it is a plain file, and a non-page has the length that was saved.
bool CopyMatches(CLink& link, const CIndexLink& row, bool& found, std::uint64_t& length) {
    const std::string path = link.GetLocalPath();
    struct stat info {};
    found = !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    length = found ? static_cast<std::uint64_t>(info.st_size) : 0;
    if (!found || row.m_strLocal != IndexedName(link, path))
        return false;
    return KindOf(row.m_nKind) == LinkKind::KindHtml || length == row.m_nSavedLength;
}

bool ExistedBefore(const CDownloadMemory& memory, int run) {
    return memory.m_bKnown && memory.m_prev.m_nFirstRun != 0 && memory.m_prev.m_nFirstRun < run;
}

}  // namespace

CDownloadMemory* DownloadMemory(const CLink& link) {
    return t_memory.m_pLink == &link ? &t_memory : nullptr;
}

void BeginDownloadMemory(CLink& link) {
    t_memory = CDownloadMemory();
    t_seen.clear();
    CCrawlIndex* index = link.Engine().Index();
    if (!index)
        return;
    t_memory.m_pLink = &link;
    CIndexLink row;
    // A row this run wrote (an earlier attempt that failed) describes no earlier copy.
    if (index->HasEarlierRows() && index->TakeLink(link.GetUrl(), row) &&
        row.m_nRun < index->Run()) {
        t_memory.m_bKnown = true;
        t_memory.m_prev = std::move(row);
    }
}

std::string ConditionLine(const char* name, const std::string& value) {
    if (value.empty() || value.size() > 1024)
        return std::string();
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F)
            return std::string();
    return std::string(name) + ": " + value + "\r\n";
}

const CIndexLink* UsableMemory(CLink& link, bool copyFound, std::uint64_t copyLength) {
    CDownloadMemory* memory = DownloadMemory(link);
    if (!memory || !memory->m_bKnown || !copyFound)
        return nullptr;
    const CIndexLink& row = memory->m_prev;
    // Saved whole once, and the file on disk is still that version (a failed later transfer
    // leaves the earlier copy as it was).
    if (row.m_nFirstRun == 0 || (row.m_strETag.empty() && row.m_ftLastModified == 0))
        return nullptr;
    const LinkKind kind = KindOf(row.m_nKind);
    if (kind == LinkKind::KindUnknown || row.m_strLocal != IndexedName(link))
        return nullptr;
    if (kind != LinkKind::KindHtml && copyLength != row.m_nSavedLength)
        return nullptr;
    return &row;
}

void NoteScanStart(CLink& page) {
    if (CDownloadMemory* memory = DownloadMemory(page)) {
        memory->m_bScanned = true;
        memory->m_found.clear();
        t_seen.clear();
    }
}

void NoteFoundReference(CLink& page, CLink& found, bool embedded, const CWrittenReference* written,
                        const std::string* foundUrl) {
    CDownloadMemory* memory = DownloadMemory(page);
    if (!memory)
        return;
    unsigned how = embedded ? kRefEmbedded : 0;
    if (written)
        how |= written->m_bLocal ? kRefLocal : kRefOnline;
    // A page names most objects many times; once per way of writing it is what counts.
    memory->m_found.push_back({foundUrl ? *foundUrl : found.GetUrl(), how});
    if (!t_seen.insert(memory->m_found.size() - 1).second)
        memory->m_found.pop_back();
}

void EndDownloadMemory(CLink& link, const std::string& etag) {
    CDownloadMemory* memory = DownloadMemory(link);
    CCrawlIndex* index = link.Engine().Index();
    t_seen.clear();
    if (!memory || !index) {
        t_memory = CDownloadMemory();
        return;
    }
    const LinkStatus status = link.GetStatus();
    const unsigned code = link.GetLastStatusCode();
    // Redirected onto an address another link fetches: that one's row tells the object.
    const bool shared = status == LinkStatus::Complete && code >= 300 && code < 400 && code != 304;
    if ((status != LinkStatus::Complete && status != LinkStatus::Failed) || shared) {
        t_memory = CDownloadMemory();
        return;
    }
    const int run = index->Run();
    const bool unchanged = link.HasFlag(LF_UNCHANGED);
    CIndexLink row;
    std::optional<std::vector<CIndexReference>> references;
    const std::string localPath = link.GetLocalPath();
    if (status == LinkStatus::Failed && memory->m_bKnown) {
        // The copy on disk is still the earlier version: what was known of it stays.
        row = memory->m_prev;
    } else {
        row.m_strLocal = IndexedName(link, localPath);
        row.m_nKind = static_cast<int>(link.GetKind());
        row.m_strMime = link.GetMimeType();
        row.m_nLength = link.GetContentLength();
        row.m_ftLastModified = link.GetLastModifiedTime();
        row.m_strETag = !etag.empty()                   ? etag
                        : unchanged && memory->m_bKnown ? memory->m_prev.m_strETag
                                                        : std::string();
        row.m_strTitle = link.GetTitle();
        row.m_nSavedLength = SavedLengthAt(localPath);
        if (status == LinkStatus::Complete) {
            row.m_nFirstRun = memory->m_bKnown && memory->m_prev.m_nFirstRun != 0
                                  ? memory->m_prev.m_nFirstRun
                                  : run;
            if (link.GetKind() != LinkKind::KindHtml)
                references.emplace();
            else if (memory->m_bScanned && !memory->m_bFromIndex)
                references = std::move(memory->m_found);
        }
    }
    row.m_strUrl = link.GetUrl();
    row.m_nStatus = static_cast<int>(status);
    row.m_nCode = static_cast<int>(code);
    row.m_strInfo = link.GetInfo();
    if (CLink* parent = link.GetParentLink())
        row.m_strParent = parent->GetUrl();
    row.m_nRun = run;

    if (run > 1) {
        const bool before = ExistedBefore(*memory, run);
        ChangeKind kind;
        if (status == LinkStatus::Complete) {
            // A body fetched again that the server marks as the same version did not change.
            // (By its ETag, or by its date when the server gives no ETag.)
            const CIndexLink& prev = memory->m_prev;
            const bool sameVersion =
                before && prev.m_ftLastModified == row.m_ftLastModified &&
                (prev.m_strETag.empty() && etag.empty() ? prev.m_ftLastModified != 0
                                                        : prev.m_strETag == etag);
            kind = unchanged || sameVersion ? ChangeKind::Unchanged
                   : before                 ? ChangeKind::Changed
                                            : ChangeKind::New;
        } else {
            kind = (code == 404 || code == 410) && before ? ChangeKind::Gone : ChangeKind::Failed;
        }
        index->NoteChange({row.m_strUrl, localPath, kind});
    }
    index->PutLink(std::move(row), std::move(references),
                   memory->m_bKnown ? &memory->m_prev : nullptr);
    t_memory = CDownloadMemory();
}

void CLink::RestoreFacts(const CIndexLink& row) {
    m_nKind = KindOf(row.m_nKind);
    SetMimeType(row.m_strMime.empty() ? std::string("unknown") : row.m_strMime);
    m_nContentLength = row.m_nLength;
    m_ftLastModified = row.m_ftLastModified;
    if (!row.m_strTitle.empty()) {
        SetTitle(row.m_strTitle);
        UpdateText();
    }
}

void CLink::RestoreState(const CIndexLink& row) {
    RestoreFacts(row);
    m_nStatus = LinkStatus::Complete;
    m_nBytesRead = row.m_nLength;
    SetInfo(row.m_strInfo);
    if (!m_bAnswered) {
        m_bAnswered = true;
        if (CLink* parent = GetParentLink())
            parent->AdjustPending(false);
    }
}

std::vector<CLink*> CLink::RestoreChildren(const std::vector<CIndexReference>& references) {
    std::vector<CLink*> named;
    ForgetResolveBase();
    m_writtenReferences.clear();
    for (const CIndexReference& reference : references) {
        std::string fragment;
        bool hasFragment = false;
        CLink* link = FindOrAddChild(reference.m_strUrl, fragment, hasFragment);
        if (!link)
            continue;
        if (reference.m_nHow & kRefEmbedded)
            link->SetFlags(LF_PRIORITY);
        link->ApplyFilter();
        if (reference.m_nHow & kRefLocal)
            m_writtenReferences.push_back({link, true, KeyedHash(link->GetLocalPath())});
        else if (reference.m_nHow & kRefOnline)
            m_writtenReferences.push_back({link, false, 0});
        named.push_back(link);
    }
    // On a download thread, for a page the server did not change: the rows of the links it
    // brought into the tree, read at once before they are queued.
    CCrawlIndex* index = m_engine.Index();
    if (index && index->HasEarlierRows() && DownloadMemory(*this)) {
        std::unordered_set<const CLink*> asked;
        std::vector<std::string> urls;
        for (const CLink* link : named)
            if (link->GetParentLink() == this && link->GetStatus() == LinkStatus::Pending &&
                link->IsWanted() && asked.insert(link).second)
                urls.push_back(link->GetUrl());
        if (!urls.empty())
            index->Prefetch(urls, static_cast<int>(LinkKind::KindHtml));
    }
    return named;
}

std::size_t RestoreCrawl(CLink& root, CCrawlIndex& index, std::vector<CLink*>& pending) {
    std::size_t restored = 0;
    std::unordered_set<CLink*> met{&root};
    std::vector<CLink*> left;
    std::deque<CLink*> todo{&root};
    std::vector<CIndexReference> references;
    while (!todo.empty()) {
        CLink* link = todo.front();
        todo.pop_front();
        CIndexLink row;
        bool found = false;
        std::uint64_t length = 0;
        if (!index.FindLink(link->GetUrl(), row) ||
            row.m_nStatus != static_cast<int>(LinkStatus::Complete) ||
            !CopyMatches(*link, row, found, length)) {
            left.push_back(link);
            continue;
        }
        link->RestoreState(row);
        ++restored;
        if (KindOf(row.m_nKind) != LinkKind::KindHtml ||
            !index.FindReferences(row.m_nId, references))
            continue;
        for (CLink* named : link->RestoreChildren(references))
            if (met.insert(named).second)
                todo.push_back(named);
    }
    // The run's resume list keeps its order; the other links left follow as they were met.
    std::unordered_set<CLink*> placed;
    for (const std::string& url : index.ResumeList()) {
        CLink* link = root.Engine().FindVisited(url);
        if (link && met.count(link) && link->GetStatus() != LinkStatus::Complete &&
            placed.insert(link).second)
            pending.push_back(link);
    }
    for (CLink* link : left)
        if (placed.insert(link).second)
            pending.push_back(link);
    return restored;
}
