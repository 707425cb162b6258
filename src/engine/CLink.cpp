#include "engine/CLink.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "common/FileTime.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "html/HtmlEntities.h"
#include "url/UrlUtil.h"
#include "net/Internet.h"
#include "robots/CRobotsCache.h"
#include "storage/LocalFile.h"
#include "storage/LocalPath.h"

using Guard = std::lock_guard<CLinkLock>;

CLinkLock& CLink::FieldLock() const {
    return m_engine.LinkLock();
}

namespace {
thread_local const CLink* t_pUnpublished = nullptr;
}  // namespace

CLink::CUnpublished::CUnpublished(const CLink& link) : m_pPrevious(t_pUnpublished) {
    t_pUnpublished = &link;
}

CLink::CUnpublished::~CUnpublished() {
    t_pUnpublished = m_pPrevious;
}

CLink::CFieldGuard::CFieldGuard(const CLink& link)
    : m_pLock(&link == t_pUnpublished ? nullptr : &link.FieldLock()) {
    if (m_pLock)
        m_pLock->lock();
}

void CLink::AssertWorkerOwns() const {
#ifndef NDEBUG
    const std::thread::id downloader = m_downloader.load();
    assert((downloader == std::thread::id() || downloader == std::this_thread::get_id()) &&
           "a link is changed by the worker that runs its download");
#endif
}

CLink::CLink(CCrawlEngine& engine) : m_engine(engine) {
    // No other thread can reach a link being constructed: no lock.
    TakeTextLocked();
}

CLink::CTransfer::CTransfer() = default;
CLink::CTransfer::~CTransfer() = default;

void CLink::MakeTransfer() {
    m_pTransfer = std::make_unique<CTransfer>();
}

void CLink::ReleaseTransfer() {
    if (m_pTransfer && m_pTransfer->m_strBase.empty() && m_pTransfer->m_strResolveBase.empty() &&
        !m_pTransfer->m_pOutFile && !m_pTransfer->m_pRequest && !m_pTransfer->m_pBuffer)
        m_pTransfer.reset();
}

CLink::~CLink() {
    // The tree (base class) is detached and deleted under the field lock, so a view or
    // another worker walking parents never sees a half-removed node.
    Guard lock(FieldLock());
    m_engine.ForgetUnsettledLocked(this);
    m_pTransfer.reset();
    DetachFromParent();
    DeleteAllChildren();
}

bool CLink::IsVisible() const {
    return m_engine.Settings().TestFlag(FLAG_SHOW_ALL) || !HasFlag(LF_REFUSED);
}

std::string CLink::GetText() const {
    Guard lock(FieldLock());
    m_engine.SettlePendingLocked();
    std::string text;
    MakeTextLocked(text);
    return text;
}

void CLink::TextPiecesLocked(CTextPieces& pieces) const {
    pieces.count = 0;
    if (!m_strTextTitle.empty()) {
        pieces.piece[pieces.count++] = m_strTextTitle.Get();
    } else if (!HostLocked().empty() || !PathLocked().empty()) {
        pieces.piece[pieces.count++] = HostLocked();
        // Two servers of one host differ only by their port: the text shows any but the
        // scheme's own, as the local folders do.
        if (m_nPort != 0 && m_nPort != (IsSecureUrl(ValidUrlLocked()) ? 443 : 80)) {
            int n = std::snprintf(pieces.port, sizeof pieces.port, ":%u", unsigned{m_nPort});
            pieces.piece[pieces.count++] =
                std::string_view(pieces.port, static_cast<std::size_t>(n));
        }
        pieces.piece[pieces.count++] = PathLocked();
    } else {
        pieces.piece[pieces.count++] = "No URL selected";
    }
    if (m_nTextPending > 0) {
        int n = std::snprintf(pieces.pending, sizeof pieces.pending, " (%ld)",
                              static_cast<long>(m_nTextPending));
        pieces.piece[pieces.count++] =
            std::string_view(pieces.pending, static_cast<std::size_t>(n));
    }
}

void CLink::MakeTextLocked(std::string& text) const {
    CTextPieces pieces;
    TextPiecesLocked(pieces);
    text.clear();
    for (std::size_t i = 0; i < pieces.count; ++i)
        text += pieces.piece[i];
}

int CLink::CompareTextLocked(std::string_view text) const {
    // The sorted insert of every new link compares about a dozen siblings: most show their
    // host and path alone, which then lie side by side in the address.
    if (m_strTextTitle.empty() && m_nTextPending <= 0 && PartsLocked().empty() &&
        std::size_t{m_nHostAt} + m_nHostLength == m_nPathAt && m_nHostLength != 0 &&
        (m_nPort == 0 || m_nPort == (IsSecureUrl(ValidUrlLocked()) ? 443 : 80))) {
        const std::string_view shown = std::string_view(ValidUrlLocked()).substr(m_nHostAt);
        const std::size_t n = std::min(shown.size(), text.size());
        if (int c = n ? std::memcmp(shown.data(), text.data(), n) : 0; c != 0)
            return c;
        return shown.size() < text.size() ? -1 : shown.size() > text.size() ? 1 : 0;
    }
    CTextPieces pieces;
    TextPiecesLocked(pieces);
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces.count; ++i) {
        const std::string_view piece = pieces.piece[i];
        const std::size_t n = std::min(piece.size(), text.size() - at);
        if (int c = n ? std::memcmp(piece.data(), text.data() + at, n) : 0; c != 0)
            return c;
        if (n < piece.size())
            return 1;
        at += n;
    }
    return at < text.size() ? -1 : 0;
}

void CLink::GetImages(int& image, int& selectedImage) const {
    // File-type icons come with the link views.
    image = 0;
    selectedImage = 0;
}

int CLink::GetOverlay() const {
    if (!HasFlag(LF_INCLUDED) || HasFlag(LF_REFUSED))
        return 5;
    switch (m_nStatus.load()) {
        case LinkStatus::Complete:
            return 2;
        case LinkStatus::Failed:
            return 3;
        default:
            return 0;
    }
}

std::string CLink::GetStatusText() const {
    if (!HasFlag(LF_INCLUDED) || HasFlag(LF_REFUSED))
        return "Skipped";
    if (HasFlag(LF_UNCHANGED))
        return "Unchanged";
    switch (m_nStatus.load()) {
        case LinkStatus::Pending:
            return "Pending";
        case LinkStatus::Reading:
            return "Reading";
        case LinkStatus::Complete:
            return "Complete";
        case LinkStatus::Failed:
            return "Failed";
        default:
            return "Pending";  // Requeued shows as waiting again
    }
}

bool CLink::Reset(const std::string& address, int depth) {
    m_nPort = 80;
    m_nStatus = LinkStatus::Pending;
    m_nDepth = depth;
    m_nAttempts = m_engine.GetAttemptsPerLink();
    m_nKind = LinkKind::KindUnknown;
    m_nContentLength = 0;
    m_nBytesRead = 0;
    m_dwElapsed = 0;
    m_dwStartTick = 0;
    m_nFlags = LF_INCLUDED;
    // What was learnt about the copy of the address the link had (the root keeps its link
    // from crawl to crawl) says nothing about the new one's: its date would be sent as a
    // condition or taken for the new copy's, its earlier names would be made to lead to the
    // new page, its base would place the new page's references.
    m_ftLocalFile = 0;
    m_bAnswered = false;
    m_formerLocalPaths.clear();
    // They point at links of the tree that a new address clears.
    m_writtenReferences.clear();
    if (m_pTransfer)
        m_pTransfer->m_strBase.clear();
    {
        CFieldGuard lock(*this);
        m_strTitle.clear();
        m_nPending = 0;
        m_nPendingDelta = 0;
        m_bModifiedSinceKnown = false;
        m_dtModifiedSince = 0;
    }
    return SetUrl(address);
}

bool CLink::SetUrl(const std::string& address) {
    std::string url = address;
    // The parts are copied into the link (or not kept): the thread's buffers serve.
    thread_local std::string host, path;
    std::uint16_t port = 80;
    bool parsed = CrackUrl(url, host, path, &port);
    const bool secure = parsed && IsSecureUrl(url);
    {
        CFieldGuard lock(*this);
        // The visited table reads the address as its key: it changes under the table's lock
        // (which an unpublished link, in no table yet, needs no more than the field lock).
        auto change = [&] {
            // The local path stays as it is until MakeLocalPath below makes the new one.
            if (parsed && m_bLocalNameIsPath) {
                m_localName.Set(PathLocked().substr(1));
                m_bLocalNameIsPath = false;
            }
            if (!parsed) {
                // The last address that parsed stays the valid one.
                if (!m_bOwnValidUrl) {
                    AddressTexts().m_strValidUrl = std::move(m_strUrl);
                    m_bOwnValidUrl = true;
                }
                m_strUrl = std::move(url);
                return;
            }
            m_strUrl = std::move(url);
            const std::string& valid = m_strUrl;
            m_bOwnValidUrl = false;
            if (m_pAddressTexts)
                m_pAddressTexts->m_strValidUrl.clear();
            m_nPort = port;
            const std::size_t pathAt = valid.size() - std::min(valid.size(), path.size());
            const std::size_t hostAt = valid.find(host);
            if (valid.compare(pathAt, std::string::npos, path) == 0 &&
                hostAt != std::string::npos && hostAt + host.size() <= pathAt &&
                valid.size() <= UINT32_MAX) {
                if (m_pAddressTexts)
                    m_pAddressTexts->m_strParts.clear();
                m_nHostAt = static_cast<std::uint32_t>(hostAt);
                m_nPathAt = static_cast<std::uint32_t>(pathAt);
            } else {
                AddressTexts().m_strParts = host + path;
                m_nHostAt = m_nPathAt = 0;
            }
            m_nHostLength = static_cast<std::uint32_t>(host.size());
            if (m_pAddressTexts && m_pAddressTexts->m_strParts.empty())
                m_pAddressTexts.reset();
        };
        if (this == t_pUnpublished)
            change();
        else
            m_engine.ChangeLinkAddress(*this, change);
    }
    if (parsed) {
        // A typed root may carry a fragment; it names no other file.
        // Made in the thread's buffer: every new link a page names comes here.
        thread_local std::string hostAndPath;
        hostAndPath.assign(host);
        if (port != 0 && port != (secure ? 443 : 80))
            hostAndPath.append(LocalHostName(host, port, secure), host.size());
        hostAndPath.append(CutAtFirstOf(path, "#"));
        MakeLocalPath(hostAndPath);
        UpdateText();
    }
    return parsed;
}

std::string_view CLink::HostLocked() const {
    if (const std::string_view parts = PartsLocked(); !parts.empty())
        return parts.substr(0, m_nHostLength);
    return std::string_view(ValidUrlLocked()).substr(m_nHostAt, m_nHostLength);
}

std::string_view CLink::PathLocked() const {
    if (const std::string_view parts = PartsLocked(); !parts.empty())
        return parts.substr(m_nHostLength);
    return std::string_view(ValidUrlLocked()).substr(m_nPathAt);
}

std::string CLink::LocalPathLocked() const {
    std::string path;
    LocalPathIntoLocked(path);
    return path;
}

void CLink::LocalPathIntoLocked(std::string& path) const {
    path.assign(m_localFolder.Get());
    path.append(m_bLocalNameIsPath ? PathLocked().substr(1) : m_localName.Get());
}

void CLink::GetLocalPathInto(std::string& path) const {
    Guard lock(FieldLock());
    LocalPathIntoLocked(path);
}

void CLink::GetRobotsKeyInto(std::string& origin, std::string& plainPath) const {
    Guard lock(FieldLock());
    RobotsKeyIntoLocked(origin, plainPath);
}

void CLink::RobotsKeyIntoLocked(std::string& origin, std::string& plainPath) const {
    RobotsOriginInto(origin, HostLocked(), m_nPort, IsSecureUrl(m_strUrl));
    plainPath.assign(CutAtFirstOf(PathLocked(), "?#@"));
}

std::string_view CLink::VisitedKey() const {
    return CutAtFirstOf(m_strUrl, "#");
}

void CLink::TakeTextLocked() {
    if (m_engine.Settings().TestFlag(FLAG_SHOW_TITLES)) {
        // The title keeps the page's character references ("&#8212;"); the views show what
        // they stand for.
        const std::string_view title = m_strTitle.Get();
        if (title.find('&') == std::string_view::npos)
            m_strTextTitle.ShareOf(m_strTitle);
        else
            m_strTextTitle = DecodeHtmlEntities(title);
    } else
        m_strTextTitle.clear();
    m_nTextPending = m_nPending;
}

void CLink::UpdateText() {
    CFieldGuard lock(*this);
    TakeTextLocked();
}

void CLink::AdjustPending(bool up) {
    Guard lock(FieldLock());
    m_nPendingDelta += up ? 1 : -1;
    m_engine.AddUnsettledLocked(this);
}

int CLink::GetServerDepth() {
    int cached = m_nServerDepth.load();
    if (cached >= 0)
        return cached;
    Guard lock(FieldLock());
    CLink* parent = GetParentLink();
    int depth = 0;
    if (parent)
        depth = parent->GetServerDepth() + (HostLocked() != parent->HostLocked() ? 1 : 0);
    m_nServerDepth = depth;
    return depth;
}

std::string_view CLink::OwnPlainPath() const {
    AssertWorkerOwns();
    return CutAtFirstOf(PathLocked(), "?#@");
}

std::string CLink::OwnLocalPath() const {
    AssertWorkerOwns();
    return LocalPathLocked();
}

const std::string& CLink::OwnMimeType() const {
    AssertWorkerOwns();
    return m_mimeType.Get();
}

std::string CLink::GetPlainPath() const {
    Guard lock(FieldLock());
    return std::string(CutAtFirstOf(PathLocked(), "?#@"));
}

CLink* CLink::GetRootLink() {
    Guard lock(FieldLock());
    CLink* link = this;
    while (link->GetParentLink())
        link = link->GetParentLink();
    return link;
}

CLink* CLink::AddChildLink(const std::string& text, std::string& localRef) {
    std::string fragment;
    bool hasFragment = false;
    CLink* link = FindOrAddChild(text, fragment, hasFragment);
    if (!link)
        return nullptr;
    localRef = link->GetLocalPath();
    if (hasFragment)
        localRef.append(1, '#').append(fragment);
    return link;
}

CLink* CLink::FindOrAddChild(const std::string& text, std::string& fragment, bool& hasFragment) {
    if (text.empty())
        return nullptr;
    std::string address;
    if (!CombineUrl(ResolveBase().empty() ? m_strUrl : ResolveBase(), text, address))
        address = text;

    hasFragment = SplitFragment(address, fragment);

    // Most addresses a page names are known already: making a link for each only to drop it
    // again would cost a local file look-up per reference. A race with another worker is still
    // settled by AttachChild. The redirect map and the table are asked in one hold of their
    // lock.
    CLink* link = m_engine.FindVisitedAfterRedirect(address);
    if (!link) {
        link = new CLink(m_engine);
        bool made;
        {
            // No other thread meets the link before AttachChild: its fields are set without
            // the lock.
            CUnpublished unpublished(*link);
            made = link->Reset(address, m_nDepth + 1);
        }
        if (!made) {
            delete link;
            return nullptr;
        }
        AttachChild(link);
    }
    return link;
}

bool CLink::AttachChild(CLink*& link) {
    // Written to the URL log once the lock is released: a slow disk must not hold the views
    // and every other worker.
    std::string firstSighting;
    // The child's text is made once for the whole search, before the lock: no other thread
    // reaches the new link before it is registered.
    thread_local std::string text;
    link->MakeTextLocked(text);
    {
        // Registered and attached in one step under the field lock, so no other thread meets
        // the link in the visited table before it has its parent.
        Guard lock(FieldLock());
        if (!m_engine.AddVisited(link, &firstSighting))
            return false;
        AddChildSortedBy(link, [](const CTreeNode& node) {
            return static_cast<const CLink&>(node).CompareTextLocked(text) < 0;
        });
        AdjustPending(true);
    }
    assert(!FieldLock().IsHeldHere() && "no file is written under the link lock");
    if (!firstSighting.empty())
        LogNewUrl(firstSighting);
    m_engine.Notify(CrawlEvent::LinkAdded, link);
    return true;
}

void CLink::ApplyFilter() {
    if (HasFlag(LF_REFUSED))
        return;
    bool hasParent;
    {
        Guard lock(FieldLock());
        hasParent = m_pParent != nullptr;
    }
    ApplyFilterWith(hasParent);
}

void CLink::ApplyOwnFilter() {
    AssertWorkerOwns();
    // Without the lock: a link's parent is set when it is attached, before any worker can pop
    // it, and stays while a crawl runs (links are detached only while none runs).
    ApplyFilterWith(m_pParent != nullptr);
}

void CLink::ApplyFilterWith(bool hasParent) {
    if (HasFlag(LF_REFUSED))
        return;
    // Evaluated without the field lock: the filters take their own locks first and the field
    // lock only inside a test. A pass clears nothing, so a refusal made meanwhile by another
    // thread stands.
    std::string reason;
    if (!hasParent || Engine().FilterRoot().Evaluate(this, reason))
        return;
    bool first;
    {
        // The reason and the flag go together, as RefilterTree clears them together.
        Guard lock(FieldLock());
        SetInfoLocked(reason);
        first = !(m_nFlags.fetch_or(LF_REFUSED) & LF_REFUSED);
    }
    if (first && GetShowInformation())
        LogMessage(StrFormat("Skipping %s - %s", GetUrl().c_str(), reason.c_str()), true);
}

bool CLink::IsWanted() const {
    LinkStatus status = m_nStatus.load();
    return HasFlag(LF_INCLUDED) && !HasFlag(LF_REFUSED) &&
           (status == LinkStatus::Pending || status == LinkStatus::Reading);
}

std::vector<CLink*> CLink::CollectSubtree() {
    // Without recursion, so that no depth of tree can exhaust the stack; parents before
    // children, in the tree's order.
    Guard lock(FieldLock());
    std::vector<CLink*> links;
    std::vector<CLink*> stack{this};
    while (!stack.empty()) {
        CLink* link = stack.back();
        stack.pop_back();
        links.push_back(link);
        for (auto it = link->m_children.rbegin(); it != link->m_children.rend(); ++it)
            stack.push_back(static_cast<CLink*>(*it));
    }
    return links;
}

// The user's commands walk the tree while workers attach children: the subtree is collected
// under the field lock and worked through outside it, so a worker waits for the collection at
// most, not for the filters of 100,000 links. Links are deleted only while no crawl runs, so
// the list stays valid; a child attached meanwhile is filtered when it is queued.
void CLink::RefilterTree() {
    for (CLink* link : CollectSubtree()) {
        if (link->m_nStatus.load() != LinkStatus::Pending)
            continue;
        {
            Guard lock(FieldLock());
            link->ClearFlags(LF_REFUSED);
            link->SetInfoLocked({});
        }
        link->ApplyFilter();
    }
}

void CLink::SetIncluded(bool included) {
    // The flags are atomics: only the collection needs the lock.
    for (CLink* link : CollectSubtree()) {
        if (included)
            link->SetFlags(LF_INCLUDED);
        else
            link->ClearFlags(LF_INCLUDED);
    }
}

void CLink::QueueChildren() {
    if (m_children.empty())
        return;
    std::string text = StrFormat("Downloading links from '%s'", m_strUrl.c_str());
    LogMessage(text, true);
    SetThreadStatus(text);
    for (CTreeNode* child : m_children)
        m_engine.Enqueue(static_cast<CLink*>(child));
}

void CLink::SettleWrittenReferences() {
    CRareArray<CWrittenReference>& references = m_writtenReferences;
    const std::size_t count = references.size();
    std::size_t kept = 0;
    // A page names most objects a few times over: a short list is searched, a long one hashed.
    constexpr std::size_t kSearched = 32;
    if (count <= kSearched) {
        for (std::size_t i = 0; i < count; ++i) {
            const CWrittenReference reference = references[i];
            if (std::find(references.begin(), references.begin() + kept, reference) ==
                references.begin() + kept)
                references[kept++] = reference;
        }
    } else {
        struct Hash {
            std::size_t operator()(const CWrittenReference& r) const noexcept {
                return std::hash<const void*>()(r.m_pLink) ^
                       static_cast<std::size_t>(r.m_nLocalPathHash * 0x9E3779B97F4A7C15ULL) ^
                       (r.m_bLocal ? 1 : 0);
            }
        };
        std::unordered_set<CWrittenReference, Hash> seen;
        seen.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const CWrittenReference reference = references[i];
            if (seen.insert(reference).second)
                references[kept++] = reference;
        }
    }
    references.resize_down(kept);
    references.Compact();
}

void CLink::UpdateKnownDate(double date) {
    Guard lock(FieldLock());
    if (!m_bModifiedSinceKnown || date > m_dtModifiedSince) {
        m_dtModifiedSince = date;
        m_bModifiedSinceKnown = true;
    }
}

bool CLink::GetLastModified(double& date) const {
    FileTime ft = m_ftLastModified.load();
    if (ft == 0)
        return false;
    date = DateFromFileTime(ft);
    return true;
}

void CLink::SetInfo(const std::string& info) {
    // Shown in the link views and reports: an address in it never carries its password.
    std::string safe = MaskUrlPassword(info);
    Guard lock(FieldLock());
    SetInfoLocked(safe);
}
std::string CLink::GetInfo() const {
    Guard lock(FieldLock());
    return InfoLocked();
}

namespace {
// The texts an information text may begin with when the local path ends it (by m_nInfoKind).
constexpr std::string_view kInfoNaming[] = {{}, "Saved as ", "Resumed as ", "Read local file "};
}  // namespace

void CLink::SetInfoLocked(std::string_view info) {
    m_nInfoKind = 0;
    for (std::uint8_t kind = 1; kind < std::size(kInfoNaming); ++kind) {
        if (info.substr(0, kInfoNaming[kind].size()) != kInfoNaming[kind])
            continue;
        const std::string_view tail = info.substr(kInfoNaming[kind].size());
        const std::string local = LocalPathLocked();
        if (local.size() >= tail.size() && local.size() <= UINT32_MAX &&
            std::string_view(local).substr(local.size() - tail.size()) == tail) {
            m_nInfoKind = kind;
            m_nInfoTailAt = static_cast<std::uint32_t>(local.size() - tail.size());
            m_strInfo.clear();
            return;
        }
        break;
    }
    m_strInfo.Set(info);
}

std::string CLink::InfoLocked() const {
    if (m_nInfoKind == 0)
        return std::string(m_strInfo.Get());
    std::string info(kInfoNaming[m_nInfoKind]);
    return info.append(LocalPathLocked(), m_nInfoTailAt);
}

void CLink::KeepInfoTextLocked() {
    if (m_nInfoKind == 0)
        return;
    const std::string info = InfoLocked();
    m_nInfoKind = 0;
    m_strInfo.Set(info);
}
void CLink::SetMimeType(const std::string& type) {
    // Looked up in the table of shared texts before the lock, the old one let go after it.
    CSharedText text;
    text.Set(type);
    Guard lock(FieldLock());
    m_mimeType.Swap(text);
}
std::string CLink::GetMimeType() const {
    Guard lock(FieldLock());
    return m_mimeType.Get();
}
void CLink::SetTitle(const std::string& title) {
    Guard lock(FieldLock());
    m_strTitle = title;
}
std::string CLink::GetTitle() const {
    Guard lock(FieldLock());
    return std::string(m_strTitle.Get());
}
std::string CLink::GetLocalPath() const {
    Guard lock(FieldLock());
    return LocalPathLocked();
}
std::string CLink::GetUrl() const {
    Guard lock(FieldLock());
    return m_strUrl;
}
std::string CLink::GetValidUrl() const {
    Guard lock(FieldLock());
    return ValidUrlLocked();
}
std::string CLink::GetHost() const {
    Guard lock(FieldLock());
    return std::string(HostLocked());
}
bool CLink::IsOnHostOf(const CLink& other) const {
    Guard lock(FieldLock());
    return EqualsNoCase(HostLocked(), other.HostLocked());
}
bool CLink::IsOnHostOfRoot() const {
    // The filters ask it only of a link whose parent their caller read (under the lock, or as
    // its worker): the ancestors' parents were set before those were queued, and no parent
    // changes while a crawl runs, so they are walked without the lock. The hosts need it.
    const CLink* root = this;
    while (const CLink* parent = root->GetParentLink())
        root = parent;
    Guard lock(FieldLock());
    return EqualsNoCase(HostLocked(), root->HostLocked());
}

std::string CLink::GetRobotsOrigin() const {
    Guard lock(FieldLock());
    return RobotsOrigin(HostLocked(), m_nPort, IsSecureUrl(m_strUrl));
}

std::string CLink::GetPath() const {
    Guard lock(FieldLock());
    return std::string(PathLocked());
}
int CLink::GetPending() const {
    Guard lock(FieldLock());
    m_engine.SettlePendingLocked();
    return m_nPending;
}
bool CLink::GetKnownDate(double& date) const {
    Guard lock(FieldLock());
    date = m_dtModifiedSince;
    return m_bModifiedSinceKnown;
}
