#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/FileTime.h"
#include "engine/CLinkLock.h"
#include "engine/CTreeNode.h"
#include "engine/RareFields.h"

class CCrawlEngine;
class CHttpConnection;
class CHttpFile;
class CInternetException;
class IDataSource;
class CLocalFile;
class CLink;
struct CRobotsKey;
struct CIndexLink;
struct CIndexReference;

// Link flags (GetFlags()).
inline constexpr std::uint8_t LF_INCLUDED = 0x01;  // the user has not excluded the link
inline constexpr std::uint8_t LF_LOCAL =
    0x04;  // content (partly) taken from the existing local file
inline constexpr std::uint8_t LF_RESUMED = 0x08;   // a partial local file is being completed
inline constexpr std::uint8_t LF_PRIORITY = 0x10;  // embedded object: goes to the head of the queue
inline constexpr std::uint8_t LF_UNCHANGED =
    0x20;                                         // the object did not change since the local copy
inline constexpr std::uint8_t LF_REFUSED = 0x40;  // the filter tree refused it; the info says why

// What the answer's Content-Type says the object is.
enum class LinkKind : std::uint8_t { KindUnknown, KindHtml, KindBinary };

// Where a link is in its life. Requeued only inside one download: the link goes back to the
// queue for another attempt.
enum class LinkStatus : std::uint8_t { Pending, Reading, Complete, Failed, Requeued };

// A reference the scan wrote into a saved page or style sheet: the link it names, and whether
// it was written to lead to the local copy (at which local path) or to the address online.
struct CWrittenReference {
    CLink* m_pLink = nullptr;
    bool m_bLocal : 1 = false;
    // KeyedHash of the local path a local reference was written for (0 otherwise), its low 63
    // bits (see PathHashOf): a page may write hundreds of thousands of references, kept until
    // the finishing step, which only asks whether the object's path is still the same.
    std::uint64_t m_nLocalPathHash : 63 = 0;

    // What m_nLocalPathHash keeps of a KeyedHash.
    static constexpr std::uint64_t PathHashOf(std::uint64_t hash) { return hash & (~0ULL >> 1); }
    bool operator==(const CWrittenReference& other) const {
        return m_pLink == other.m_pLink && m_bLocal == other.m_bLocal &&
               m_nLocalPathHash == other.m_nLocalPathHash;
    }
};
static_assert(sizeof(CWrittenReference) == 16, "the mark shares the hash's word");

inline constexpr std::size_t kTransferBufferSize = 4096;
inline constexpr std::size_t kReadBlockSize = 4095;

// One address of a crawl: a node of the link tree below the profile's root link. Every link
// belongs to one engine, given at construction and handed from a page to the links it finds.
//
// Threads: a link is downloaded by one worker at a time (the one that popped it; debug builds
// check it). Other workers and the interface thread also touch it: filters evaluate links
// found again on other pages, pending counts change on shared ancestors, views read what they
// show. So:
//  - the flags, the status, the kind and the counters are atomics;
//  - the texts (address, parts, information, type, local path, title, display text), the
//    pending count and the known date are written only with FieldLock() held and read
//    through the getters below, which take it; the worker that owns the link's download is
//    their only writer and reads them inside member functions without the lock; the address
//    is written under the engine's visited lock as well, since the visited table reads it;
//  - the tree structure (children, parents) changes on the worker that scans the parent page
//    (inside AttachChild, under FieldLock()) and otherwise only while no crawl runs; any other
//    thread that walks children during a crawl holds FieldLock() while it does; a link's
//    parent is set once, when it is attached, so a thread that has read it (under the lock,
//    or as the link's worker) may walk the ancestors without the lock;
//  - what a download keeps while it runs (request, output file, buffer, base, attempts) is
//    the owning worker's alone.
class CLink : public CTreeNode {
public:
    explicit CLink(CCrawlEngine& engine);
    ~CLink() override;

    // The lock for the guarded fields: the engine's link lock, one per engine. Recursive,
    // because filter tests run with it held and read fields through the same getters. Nothing
    // writes a file or waits for another thread while it holds it.
    CLinkLock& FieldLock() const;
    // While it lives, the link this thread is making, which no other thread can reach before
    // AttachChild (or another registration) makes it known: its setters then take no lock.
    class CUnpublished {
    public:
        explicit CUnpublished(const CLink& link);
        ~CUnpublished();
        CUnpublished(const CUnpublished&) = delete;
        CUnpublished& operator=(const CUnpublished&) = delete;

    private:
        const CLink* m_pPrevious;
    };
    // FieldLock() held for a scope, unless the link is this thread's unpublished one.
    class CFieldGuard {
    public:
        explicit CFieldGuard(const CLink& link);
        ~CFieldGuard() {
            if (m_pLock)
                m_pLock->unlock();
        }
        CFieldGuard(const CFieldGuard&) = delete;
        CFieldGuard& operator=(const CFieldGuard&) = delete;

    private:
        CLinkLock* m_pLock;
    };

    // The engine this link's crawl runs in.
    CCrawlEngine& Engine() const { return m_engine; }

    // CTreeNode slots.
    bool IsVisible() const override;
    std::string GetText() const override;
    void GetImages(int& image, int& selectedImage) const override;
    int GetOverlay() const override;

    // Slot 9: fetches the object over the open connection. True when it is complete, or when it
    // was put back for another attempt (then the status is Pending and the caller re-queues).
    virtual bool Download(CHttpConnection& connection);

    bool Reset(const std::string& address, int depth);
    bool SetUrl(const std::string& address);
    void UpdateText();
    // One more (up) or one less link waiting below this link and each of its ancestors. Costs
    // the same however deep the link is: the ancestors take the change when a count or a
    // text is next read (GetPending, GetText), all changes of the tree at once.
    void AdjustPending(bool up);
    int GetServerDepth();
    std::string GetPlainPath() const;
    // Creates or finds the link for an address found on this page; localRef receives what the
    // page should point to locally. Null for addresses that give no link.
    CLink* AddChildLink(const std::string& text, std::string& localRef);
    // The same without the local reference: the fragment the address carried (hasFragment:
    // it had a "#", maybe followed by nothing).
    CLink* FindOrAddChild(const std::string& text, std::string& fragment, bool& hasFragment);
    // Registers a new child (true) or replaces it by the link already known (false).
    bool AttachChild(CLink*& link);
    void ApplyFilter();
    bool IsWanted() const;
    // The user's commands over this link's subtree (interface thread, also during a crawl).
    void RefilterTree();
    void SetIncluded(bool included);
    // This link and every link below it, parents before children, as they are now.
    std::vector<CLink*> CollectSubtree();
    void QueueChildren();
    void UpdateKnownDate(double date);
    // Looks at the local copy when MakeLocalPath made that due: once per address, when the
    // link is fetched (most links found are never fetched, or not soon).
    void TakeLocalFileDate();
    bool GetLastModified(double& date) const;
    // The date a conditional request would carry, when one is known.
    bool GetKnownDate(double& date) const;
    // Recomputes the local path from the save folder and the host followed by the path.
    void MakeLocalPath(const std::string& hostAndPath);
    // "Skipped", "Unchanged", "Pending", "Reading", "Complete", "Failed".
    std::string GetStatusText() const;
    CLink* GetParentLink() const { return static_cast<CLink*>(GetParent()); }
    CLink* GetRootLink();

    // The crawl index's side: the state an earlier run left the link in (a complete object),
    // its facts alone (an answer 304), and the children an earlier scan of this page made,
    // made again as the scan made them. Returns the links the references name.
    void RestoreState(const CIndexLink& row);
    void RestoreFacts(const CIndexLink& row);
    std::vector<CLink*> RestoreChildren(const std::vector<CIndexReference>& references);

    // Request, response and redirection.
    bool SendRequest(CHttpConnection& connection);
    void ReportStatus(unsigned code);
    // Redirected to the address another link fetches: this one's earlier local names become
    // aliases of that link's copy.
    void ShareCopyOf(CLink& other);
    bool Retry(const char* reason);
    void ProcessContentLocation();
    void ClassifyContent();
    void CloseRequest();
    // The local path of what the scanned page's base tag names (empty: none). Read by the
    // thread that scanned the page.
    const std::string& GetBaseLocalPath() const {
        return m_pTransfer ? m_pTransfer->m_strBase.Get() : CRareString::None();
    }
    // The status code of the last answer to SendRequest (0 before one came).
    unsigned GetLastStatusCode() const { return m_nLastStatusCode; }

    // Body transfer, saving and resume.
    bool ReceiveBody();
    bool OpenOutput();
    void CloseOutput();
    bool ReadBinary(IDataSource& request, CLocalFile* file, bool resume);
    std::string ProgressText() const;
    // The download thread's status line made ProgressText(), unless it holds that text already.
    void ShowProgress() const;
    bool IsSameFileTime() const;
    void CreateRootShortcut(const std::string& folder);

    // HTML scanning and link rewriting.
    bool ScanHtml(IDataSource& request, CLocalFile* file, bool resume);
    // A style sheet's body, its url()s and @imports made links (with the styles setting).
    bool ScanCss(IDataSource& request, CLocalFile* file);
    void ProcessTag(std::string& tagText);
    bool ProcessFoundLink(std::string& value, const std::string& tagText, bool embedded);
    // Rewrites one address found on this page for local browsing (the scanner applies the new
    // value in place); found is its link, localPath the path of its local copy, fragment what
    // followed the address's "#" (null: no "#"), robotsKey its robots key if read already.
    bool RewriteFoundLink(CLink& found, const std::string& localPath, const std::string* fragment,
                          std::string& value, bool baseTag, const CRobotsKey* robotsKey = nullptr);

    // Guarded fields, read and written under the field lock.
    void SetInfo(const std::string& info);
    std::string GetInfo() const;
    void SetMimeType(const std::string& type);
    std::string GetMimeType() const;
    void SetTitle(const std::string& title);
    std::string GetTitle() const;
    std::string GetLocalPath() const;
    std::string GetUrl() const;
    // The address itself, neither copied nor locked: for the interface thread while no crawl
    // runs (the report at a crawl's end), when nothing else changes the link.
    const std::string& GetUrlWhileIdle() const { return m_strUrl; }
    // The last address that parsed (the address itself may be a typed text that did not).
    std::string GetValidUrl() const;
    std::string GetHost() const;
    std::string GetPath() const;
    // Whether both links' hosts are the same, ignoring case.
    bool IsOnHostOf(const CLink& other) const;
    // IsOnHostOf the link's root link, in one hold of the lock (the filters ask it of every
    // reference).
    bool IsOnHostOfRoot() const;
    // The robots rules' key for the link's server (see RobotsOrigin).
    std::string GetRobotsOrigin() const;
    // The scanner's reads of a link a page names, into buffers the caller reuses (nothing
    // allocated once they have grown): the local path; the robots key with the path the rules
    // judge (GetPlainPath).
    void GetLocalPathInto(std::string& path) const;
    void GetRobotsKeyInto(std::string& origin, std::string& plainPath) const;
    // The number of links below this one still waiting for their first answer.
    int GetPending() const;
    // Debug builds: asserts that no other thread runs this link's download now.
    void AssertWorkerOwns() const;

    // Plain facts of the link, safe to read from any thread.
    LinkStatus GetStatus() const { return m_nStatus.load(); }
    void SetStatus(LinkStatus status) { m_nStatus = status; }
    LinkKind GetKind() const { return m_nKind.load(); }
    void SetKind(LinkKind kind) { m_nKind = kind; }
    std::uint8_t GetFlags() const { return m_nFlags.load(); }
    bool HasFlag(std::uint8_t flag) const { return (m_nFlags.load() & flag) != 0; }
    void SetFlags(std::uint8_t flags) { m_nFlags.fetch_or(flags); }
    void ClearFlags(std::uint8_t flags) { m_nFlags.fetch_and(static_cast<std::uint8_t>(~flags)); }
    int GetDepth() const { return m_nDepth; }
    std::uint16_t GetPort() const { return m_nPort; }
    std::uint64_t GetBytesRead() const { return m_nBytesRead.load(); }
    std::uint64_t GetContentLength() const { return m_nContentLength.load(); }
    void SetContentLength(std::uint64_t length) { m_nContentLength = length; }
    // The server's Last-Modified date of the object (0: none known).
    FileTime GetLastModifiedTime() const { return m_ftLastModified.load(); }
    void SetLastModifiedTime(FileTime ft) { m_ftLastModified = ft; }
    // The date of the local copy found for the object (0: none).
    FileTime GetLocalCopyTime() const {
        const FileTime ft = m_ftLocalFile.load();
        return ft >= kLocalDateDueUndated ? 0 : ft;
    }
    std::uint32_t GetElapsedMs() const { return m_dwElapsed.load(); }
    // When the transfer began (a tick of GetTickMs).
    void SetStartTick(std::uint32_t tick) { m_dwStartTick = tick; }
    // Attempts left before the link fails.
    int GetAttemptsLeft() const { return m_nAttempts; }
    // The time spent on the transfer so far (the body code keeps it as blocks arrive).
    void SetElapsedMs(std::uint32_t ms) { m_dwElapsed = ms; }

    // Local paths the link had before a redirection moved it.
    const CRareVector<std::string>& GetFormerLocalPaths() const { return m_formerLocalPaths; }
    // The references the last scan of this page wrote (the finishing step of a crawl corrects
    // them; see CPageFixup). Worker only, while no crawl runs for the finishing step.
    CRareArray<CWrittenReference>& WrittenReferences() { return m_writtenReferences; }
    // After a download: the same reference written again says nothing new to the finishing
    // step, so each is kept once, in the order first written, without spare room.
    void SettleWrittenReferences();

private:
    friend class CVisitedTable;
    friend class CCrawlEngine;

    // The link no longer waits for an answer (it got one, or the filters left it out): its
    // ancestors count it no more. Once per link; by the worker that holds it, or by the one
    // whose page found it before it is queued.
    void LeavePendingCounts();
    // ApplyFilter once the caller has read, under the lock, whether the link has a parent.
    void ApplyFilterWith(bool hasParent);
    // ApplyFilter by the worker that runs the link's download.
    void ApplyOwnFilter();
    void RobotsKeyIntoLocked(std::string& origin, std::string& plainPath) const;
    // The worker that runs the link's download reads its address, local path, type and title
    // without the lock: they change only inside Download (or before the link is queued, or
    // while no crawl runs), so it is their only writer then. Debug builds check the caller.
    std::string_view OwnPlainPath() const;
    std::string OwnLocalPath() const;
    const std::string& OwnMimeType() const;
    // Unlocked, for the link's own worker and for holders of the field lock.
    void TakeTextLocked();
    // The text shown for the link, into text (its buffer reused).
    void MakeTextLocked(std::string& text) const;
    // Where the text sorts against text (as CTreeNode::IsGreater orders texts): below 0 before it,
    // 0 when equal, above 0 after it. Made without copying the text.
    int CompareTextLocked(std::string_view text) const;
    // The texts the link's text is made of, in order.
    struct CTextPieces {
        CTextPieces() = default;
        CTextPieces(const CTextPieces&) = delete;  // a piece may lie in pending
        std::string_view piece[4];
        std::size_t count = 0;
        char port[8];
        char pending[24];
    };
    void TextPiecesLocked(CTextPieces& pieces) const;
    const std::string& ValidUrlLocked() const {
        return m_bOwnValidUrl ? m_pAddressTexts->m_strValidUrl : m_strUrl;
    }
    std::string_view HostLocked() const;
    std::string LocalPathLocked() const;
    // The same into path (its buffer reused).
    void LocalPathIntoLocked(std::string& path) const;
    std::string_view PathLocked() const;
    // The address without its fragment: the link's own key in the visited table. Read under
    // the engine's visited lock, under which every change of the address is made.
    std::string_view VisitedKey() const;
    // The link moves to a new address (a redirection, a Content-Location).
    void MoveTo(const std::string& address);
    // The information text, kept as the saving wrote it. Nearly every link's says where its
    // copy went ("Saved as" and the end of its local path): that text is not kept twice.
    void SetInfoLocked(std::string_view info);
    std::string InfoLocked() const;
    // Before the local path changes (MakeLocalPath alone changes it): an information text made
    // of it keeps what it said.
    void KeepInfoTextLocked();

    // Small members first: they fill the tree node's tail.
    std::atomic<std::uint8_t> m_nFlags{0};
    std::atomic<LinkKind> m_nKind{LinkKind::KindUnknown};
    std::atomic<LinkStatus> m_nStatus{LinkStatus::Pending};
    // The link has left its ancestors' pending counts (its request was answered once).
    bool m_bAnswered = false;
    // The link waits in the engine's list of unsettled pending counts (guarded).
    bool m_bPendingQueued = false;
    bool m_bModifiedSinceKnown = false;  // guarded, with m_dtModifiedSince
    // The last address that parsed is not m_strUrl but the one in m_pAddressTexts (guarded).
    bool m_bOwnValidUrl = false;
    // The local path's rest is the path of the address without its first "/" (guarded).
    bool m_bLocalNameIsPath = false;
    // The information text is one of kInfoNaming's texts followed by the local path from
    // m_nInfoTailAt on (0: it is m_strInfo). Guarded.
    std::uint8_t m_nInfoKind = 0;
    std::uint16_t m_nPort = 0;
    // The display text is made when asked from what it showed at its last update: the title
    // it then showed (empty: the host and path) and the pending count.
    int m_nTextPending = 0;
    CCrawlEngine& m_engine;
    // Guarded: m_strUrl, m_pAddressTexts, the parts' places, m_strInfo, m_mimeType,
    // the local folder and name, m_strTitle, m_strTextTitle, m_nTextPending.
    std::string m_strUrl;
    // Host and path as CrackUrl gave them are nearly always a part and the tail of the valid
    // address: then only their places are kept, else m_pAddressTexts holds them ("host path",
    // the host length first).
    std::uint32_t m_nHostAt = 0;
    std::uint32_t m_nHostLength = 0;
    std::uint32_t m_nPathAt = 0;
    int m_nDepth = 0;
    std::atomic<int> m_nServerDepth{-1};
    int m_nAttempts = 4;
    int m_nPending = 0;              // guarded; settled
    int m_nPendingDelta = 0;         // guarded; the change not yet settled up the ancestors
    unsigned m_nLastStatusCode = 0;  // of the last answer to SendRequest
    std::atomic<std::uint32_t> m_dwStartTick{0};
    std::atomic<std::uint32_t> m_dwElapsed{0};
    std::uint32_t m_nInfoTailAt = 0;  // guarded
    // The address's rare texts (most links have neither), behind one pointer.
    struct CAddressTexts {
        std::string m_strValidUrl;  // while m_bOwnValidUrl
        std::string m_strParts;     // "host path", when they are no part of the valid address
    };
    std::unique_ptr<CAddressTexts> m_pAddressTexts;
    CAddressTexts& AddressTexts() {
        if (!m_pAddressTexts)
            m_pAddressTexts = std::make_unique<CAddressTexts>();
        return *m_pAddressTexts;
    }
    std::string_view PartsLocked() const {
        return m_pAddressTexts ? std::string_view(m_pAddressTexts->m_strParts) : std::string_view();
    }
    CPairedText m_strTextTitle;  // nearly always m_strTitle's own text
    CCompactText m_strInfo;
    CSharedText m_mimeType;  // a crawl meets a handful of types
    CPairedText m_strTitle;
    // The local path: the save folder with the host's folder, which the links of one host
    // share, and the rest (unless it is the address's path).
    CSharedText m_localFolder;
    CCompactText m_localName;
    // What a download needs while it runs, and what the scan of a page keeps of its base tag:
    // one pointer, the block made when first needed and given back after the download once
    // nothing in it is left (most links never hold a base). The worker's alone.
    struct CTransfer {
        CTransfer();
        ~CTransfer();
        CRareString m_strBase;
        // Address later references of the page being scanned resolve against, once a base tag
        // named one (a browser resolves them so); empty: the page's own address.
        CRareString m_strResolveBase;
        std::unique_ptr<CLocalFile> m_pOutFile;
        std::unique_ptr<CHttpFile> m_pRequest;
        std::unique_ptr<char[]> m_pBuffer;
    };
    std::unique_ptr<CTransfer> m_pTransfer;
    CTransfer& Transfer() {
        if (!m_pTransfer)
            MakeTransfer();
        return *m_pTransfer;
    }
    void MakeTransfer();
    const std::string& ResolveBase() const {
        return m_pTransfer ? m_pTransfer->m_strResolveBase.Get() : CRareString::None();
    }
    void ForgetResolveBase() {
        if (m_pTransfer)
            m_pTransfer->m_strResolveBase.clear();
    }
    // After a download: the block goes when nothing in it is left.
    void ReleaseTransfer();
    // Local paths the link had before a redirection moved it: pages scanned earlier point
    // there, so the saved object is also reachable under them. Worker only.
    CRareVector<std::string> m_formerLocalPaths;
    CRareArray<CWrittenReference> m_writtenReferences;
    // 64-bit so objects over 4 GiB are received, resumed and shown correctly.
    std::atomic<std::uint64_t> m_nBytesRead{0};
    std::atomic<std::uint64_t> m_nContentLength{0};
    std::atomic<FileTime> m_ftLastModified{0};
    // Before the copy is looked at, one of these says that it is due and whether its date may
    // serve for a condition.
    static constexpr FileTime kLocalDateDueUndated = ~FileTime{0} - 1;
    static constexpr FileTime kLocalDateDue = ~FileTime{0};
    std::atomic<FileTime> m_ftLocalFile{0};
    double m_dtModifiedSince = 0;  // guarded, with its known mark
#ifndef NDEBUG
    // The thread that runs the link's download (none outside one).
    mutable std::atomic<std::thread::id> m_downloader{};
    friend class CDownloadClaim;
#endif
};

// "Reading <name> (<progress>)": the whole percent and, after 5 seconds, the time remaining
// when the length is known, else the bytes read.
std::string FormatProgressText(const std::string& name, std::uint64_t read, std::uint64_t length,
                               std::uint32_t elapsedMs);
// The object could not be written to its file: logged and made the link's information text,
// with the system's text; the link then fails.
void ReportSaveError(CLink& link, const std::string& systemText);
// The body broke off (or stalled, or was stopped): the library's text, logged as any error of
// a download and made the link's information text.
void ReportTransferError(CLink& link, const CInternetException& error);
