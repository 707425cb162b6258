// Fetching one object: the request, its answer, redirections and retries.
#include <cassert>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "common/Format.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "engine/ICrawlSink.h"
#include "engine/LinkIndex.h"
#include "engine/SavedCopy.h"
#include "engine/filters/CFilter.h"
#include "engine/filters/KnownTypes.h"
#include "url/UrlUtil.h"
#include "net/Internet.h"
#include "storage/LocalFile.h"
#include "storage/LocalPath.h"

namespace {

const char* NamedStatusText(unsigned code) {
    switch (code) {
        case 203:
            return "HTTP_STATUS_PARTIAL";
        case 204:
            return "HTTP_STATUS_NO_CONTENT";
        case 300:
            return "HTTP_STATUS_AMBIGUOUS";
        case 400:
            return "HTTP_STATUS_BAD_REQUEST";
        case 401:
            return "HTTP_STATUS_DENIED";
        case 402:
            return "HTTP_STATUS_PAYMENT_REQ";
        case 403:
            return "HTTP_STATUS_FORBIDDEN";
        case 404:
            return "HTTP_STATUS_NOT_FOUND";
        case 405:
            return "HTTP_STATUS_BAD_METHOD";
        case 406:
            return "HTTP_STATUS_NONE_ACCEPTABLE";
        case 407:
            return "HTTP_STATUS_PROXY_AUTH_REQ";
        case 408:
            return "HTTP_STATUS_REQUEST_TIMEOUT";
        case 409:
            return "HTTP_STATUS_CONFLICT";
        case 410:
            return "HTTP_STATUS_GONE";
        case 500:
            return "HTTP_STATUS_SERVER_ERROR";
        case 501:
            return "HTTP_STATUS_NOT_SUPPORTED";
        case 502:
            return "HTTP_STATUS_BAD_GATEWAY";
        case 503:
            return "HTTP_STATUS_SERVICE_UNAVAIL";
        case 504:
            return "HTTP_STATUS_GATEWAY_TIMEOUT";
        default:
            return nullptr;
    }
}

bool IsRedirection(unsigned code) {
    // 307 and 308 are redirections like 301 to 303; servers use them more and more.
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// Response headers that may name the object's real address, first non-empty one wins.
// Link, Forwarded and Content-Description carry no address (Link holds "<uri>; rel=..."
// on most sites), so taking their values as one would move pages to nonsense addresses.
const char* const kLocationHeaders[] = {"Content-Location", "Referer", "Orig-Uri", "URI",
                                        "Content-Base",     "Location"};

// An address taken from a header must be one piece of text.
bool LooksLikeAddress(const std::string& value) {
    for (unsigned char c : value)
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"')
            return false;
    return !value.empty();
}

// Retry-After as delay-seconds or an HTTP date (RFC 9110, 10.2.3), in milliseconds from now;
// false when it is neither. A date in the past asks for no wait.
bool ParseRetryAfter(const std::string& text, std::uint64_t& milliseconds) {
    std::string value = TrimWhite(text);
    if (value.empty())
        return false;
    if (value.find_first_not_of("0123456789") == std::string::npos) {
        // Beyond any pause kept: the engine bounds it.
        std::uint64_t seconds = value.size() > 9 ? 999999999u : std::stoull(value);
        milliseconds = seconds * 1000u;
        return true;
    }
    FileTime date = 0;
    if (!ParseHttpDate(value, date))
        return false;
    FileTime now = FileTimeNow();
    // File times count 100 ns.
    milliseconds = date > now ? (date - now) / 10000u : 0;
    return true;
}

// A server that says it is busy or that this program asks too often: the link waits its turn
// again, and the server's requests wait as long as it asked.
void HonourRetryAfter(CCrawlEngine& engine, const CHttpFile& request, const std::string& url,
                      unsigned code) {
    std::string after;
    std::uint64_t milliseconds = 0;
    if (request.QueryInfo("Retry-After", after) && ParseRetryAfter(after, milliseconds)) {
        engine.PauseServer(CCrawlEngine::OriginOf(url), milliseconds);
    } else if (code == 429) {
        // Asking again at once would only be refused again.
        engine.PauseServer(CCrawlEngine::OriginOf(url), 5000);
    }
}

bool IsHttpAddress(const std::string& address) {
    std::string copy = address, host, object;
    return CrackUrl(copy, host, object);
}

// What the save folder holds for a link before it is asked for.
struct CSavedCopy {
    bool m_bFound = false;
    // A page (or style sheet, or other text) as the scan wrote it: its links rewritten, it is
    // no byte prefix of the server's object, so it is never asked for by range.
    bool m_bPage = false;
    std::uint64_t m_nLength = 0;
};

bool OneOf(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (word == w)
            return true;
    return false;
}

// Told apart by the name's end where the usual names say it, else by the first bytes: a NUL
// byte is in no text. A binary taken for a page is only fetched whole, as before; a page taken
// for a binary is recognised by its answer's type.
CSavedCopy FindSavedCopy(const std::string& path, const std::string& root) {
    CSavedCopy copy;
    std::string head;
    if (!ReadSavedCopyHead(path, root, 1024, head, copy.m_nLength))
        return copy;
    copy.m_bFound = true;
    // The filters' extension, without its dot.
    std::string extension = GetFileExtension(path);
    if (!extension.empty())
        extension.erase(0, 1);
    if (OneOf(extension, {"htm", "html", "shtml", "xhtml", "php", "asp", "aspx", "jsp", "cgi",
                          "css", "js", "txt", "xml", "svg", "json"}))
        copy.m_bPage = true;
    else if (OneOf(extension, {"png",   "jpg", "jpeg", "gif",  "webp", "ico", "bmp",  "tif", "tiff",
                               "zip",   "gz",  "tgz",  "bz2",  "xz",   "7z",  "rar",  "pdf", "mp3",
                               "mp4",   "wav", "ogg",  "webm", "avi",  "mpg", "mpeg", "mov", "woff",
                               "woff2", "ttf", "otf",  "exe",  "bin",  "iso", "jar",  "dat"}))
        copy.m_bPage = false;
    else
        copy.m_bPage = head.find('\0') == std::string::npos;
    return copy;
}

// The transfer buffer a download thread lends to each link it downloads: one of that size made
// and freed per object sends the allocator through its slow path each time.
thread_local std::unique_ptr<char[]> t_upSpareBuffer;

// A local path left to target's saved copy: it leads there.
void MakeAliasOf(CLink& target, const std::string& alias) {
    CreateLocalAlias(alias, target.GetLocalPath(), target.GetKind() == LinkKind::KindHtml,
                     JoinLocalPath(target.Engine().Settings().m_strSaveDirectory, ""));
}

// Aliases that links redirected onto this one's address left to it: made now that its copy is
// saved, dropped when it failed.
void MakeSharedAliases(CLink& link) {
    std::vector<std::string> aliases = link.Engine().TakeSharedAliases(&link);
    if (link.GetStatus() != LinkStatus::Complete)
        return;
    for (const std::string& alias : aliases)
        MakeAliasOf(link, alias);
}

}  // namespace

#ifndef NDEBUG
// Debug builds: the thread that runs a link's download owns the link until it ends.
class CDownloadClaim {
public:
    explicit CDownloadClaim(const CLink& link) : m_link(link) {
        std::thread::id none;
        const bool claimed =
            m_link.m_downloader.compare_exchange_strong(none, std::this_thread::get_id());
        assert(claimed && "a link is downloaded by one worker at a time");
        (void)claimed;
    }
    ~CDownloadClaim() { m_link.m_downloader.store(std::thread::id()); }
    CDownloadClaim(const CDownloadClaim&) = delete;
    CDownloadClaim& operator=(const CDownloadClaim&) = delete;

private:
    const CLink& m_link;
};
#endif

bool CLink::Download(CHttpConnection& connection) {
#ifndef NDEBUG
    CDownloadClaim claim(*this);
#endif
    bool result = false;
    ApplyOwnFilter();
    if (!IsWanted()) {
        m_engine.Stats().CountSkipped();
        if (!HasFlag(LF_INCLUDED))
            SetInfo("URL removed from download by user.");
        // Left out, it waits for nothing.
        LeavePendingCounts();
    } else {
        TakeLocalFileDate();
        BeginDownloadMemory(*this);
        bool requested = false;
        try {
            Transfer().m_pBuffer = t_upSpareBuffer
                                       ? std::move(t_upSpareBuffer)
                                       : std::unique_ptr<char[]>(new char[kTransferBufferSize]);
            SetThreadStatus(StrFormat("Downloading %s", std::string(OwnPlainPath()).c_str()));
            if (SendRequest(connection)) {
                requested = true;
                if (ReceiveBody()) {
                    m_nStatus = LinkStatus::Complete;
                    result = true;
                    m_engine.Stats().CountCompleted(m_nKind.load() == LinkKind::KindBinary);
                    // A page the server says did not change names what its last scan found.
                    if (CDownloadMemory* memory = DownloadMemory(*this);
                        memory && memory->m_bFromIndex)
                        RestoreChildren(memory->m_references);
                    QueueChildren();
                }
            } else if (m_nStatus.load() == LinkStatus::Complete) {
                // Redirected to an object another link fetches: that transfer serves both.
                requested = true;
                result = true;
            }
        } catch (const CInternetException& e) {
            if (e.m_dwError == ERROR_INTERNET_TIMEOUT) {
                Retry("Timed out");
            } else {
                std::string text = Truncate(e.m_strText, 1024);
                LogMessage(StrFormat("Error downloading %s - %s", m_strUrl.c_str(), text.c_str()));
                SetInfo(PrintableAscii(text));
                // A server that cannot be reached ends the whole crawl.
                if (e.m_dwError == ERROR_INTERNET_CANNOT_CONNECT)
                    m_engine.Settings().SetFlag(FLAG_STOPPING, true);
            }
        } catch (...) {
            LogMessage("A serious unknown error occurred (exception).");
        }
        // Once the server answered, even with a failure, this link no longer waits below its
        // ancestors; one that got no answer or was put back still does. A later attempt (a
        // resume) is answered again but leaves the counts only once.
        if (requested || (m_nLastStatusCode != 0 && m_nStatus.load() != LinkStatus::Requeued))
            LeavePendingCounts();
        t_upSpareBuffer = std::move(Transfer().m_pBuffer);
        SettleWrittenReferences();
        if (!result) {
            if (m_nStatus.load() == LinkStatus::Requeued) {
                m_nStatus = LinkStatus::Pending;
                result = true;
            } else {
                m_nStatus = LinkStatus::Failed;
            }
        }
    }
    // The validator of this answer, for the next run's condition.
    std::string etag;
    try {
        if (m_pTransfer && m_pTransfer->m_pRequest &&
            m_pTransfer->m_pRequest->QueryInfo("ETag", etag))
            etag = TrimWhite(etag);
        else
            etag.clear();
    } catch (...) {
        etag.clear();
    }
    CloseOutput();
    CloseRequest();
    ReleaseTransfer();
    if (m_nStatus.load() == LinkStatus::Complete || m_nStatus.load() == LinkStatus::Failed)
        MakeSharedAliases(*this);
    EndDownloadMemory(*this, etag);
    m_engine.Notify(CrawlEvent::LinkChanged, this);
    if (!result && m_nStatus.load() == LinkStatus::Failed)
        m_engine.Stats().CountFailed();
    return result;
}

void CLink::LeavePendingCounts() {
    if (m_bAnswered)
        return;
    m_bAnswered = true;
    if (CLink* parent = GetParentLink())
        parent->AdjustPending(false);
}

bool CLink::SendRequest(CHttpConnection& connection) {
    m_nLastStatusCode = 0;
    std::string headers = m_engine.GetRequestHeaders();
    CLink* parent = GetParentLink();
    std::string referer = parent ? RefererOf(parent->GetValidUrl()) : std::string();
    std::uint32_t flags = INTERNET_FLAGS_DOWNLOAD;
    if (!m_engine.Settings().TestFlag(FLAG_CACHE_WRITE))
        flags |= INTERNET_FLAG_NO_CACHE_WRITE;

    bool modifiedSinceKnown;
    double modifiedSince;
    {
        std::lock_guard lock(FieldLock());
        modifiedSinceKnown = m_bModifiedSinceKnown;
        modifiedSince = m_dtModifiedSince;
    }
    std::string condition;
    if (!HasFlag(LF_LOCAL) && modifiedSinceKnown)
        AppendIfModifiedSince(modifiedSince, condition);
    ClearFlags(LF_UNCHANGED);

    // A binary's copy asks for what it lacks, from its last byte (whether it lacks anything is
    // known only from the answer): the rest of the same version, or the whole of another.
    const CrawlSettings& settings = m_engine.Settings();
    const FileTime copyTime = m_ftLocalFile.load();
    CSavedCopy copy;
    if (settings.TestFlag(FLAG_SAVE_LOCAL) && copyTime != 0)
        copy = FindSavedCopy(OwnLocalPath(), JoinLocalPath(settings.m_strSaveDirectory, ""));
    // What an earlier run saved of the object, when the copy found is still that version: the
    // object is asked for only if it changed, a page as well (its links come from the index).
    const CIndexLink* remembered = UsableMemory(*this, copy.m_bFound, copy.m_nLength);
    const bool knownPage =
        remembered && remembered->m_nKind == static_cast<int>(LinkKind::KindHtml);
    // Otherwise a page is read whole whatever its date, for its links: its copy's own date
    // would only buy a 304 and a second request. A later date (a filter's) still goes out.
    if (!knownPage && copy.m_bPage && modifiedSinceKnown &&
        modifiedSince <= DateFromFileTime(copyTime))
        condition.clear();
    if (remembered) {
        if (condition.empty() && remembered->m_ftLastModified != 0)
            condition =
                ConditionLine("If-Modified-Since", FormatHttpDate(remembered->m_ftLastModified));
        condition += ConditionLine("If-None-Match", remembered->m_strETag);
    }
    std::string range;
    if (settings.TestFlag(FLAG_RESUME) && copy.m_bFound && !copy.m_bPage && copy.m_nLength > 0) {
        const std::string copyDate = FormatHttpDate(copyTime);
        if (!copyDate.empty())
            range = "Range: bytes=" + std::to_string(copy.m_nLength - 1) +
                    "-\r\nIf-Range: " + copyDate + "\r\n";
    }

    auto openRequest = [&] {
        CloseRequest();
        // The link's own path, which its worker alone writes: read without the lock.
        Transfer().m_pRequest =
            connection.OpenRequest("GET", WithoutFragment(PathLocked()), referer, flags);
        Transfer().m_pRequest->AddRequestHeaders(headers + condition + range);
        std::string credential = m_engine.CredentialFor(m_strUrl);
        if (!credential.empty())
            Transfer().m_pRequest->AddRequestHeaders("Authorization: Basic " + credential + "\r\n");
        // The user's own headers, for the root's server alone, as the credential.
        std::string rootHeaders = m_engine.RootHeadersFor(m_strUrl);
        if (!rootHeaders.empty())
            Transfer().m_pRequest->AddRequestHeaders(rootHeaders);
        std::string proxyCredential = m_engine.ProxyCredential();
        if (!proxyCredential.empty())
            Transfer().m_pRequest->SetProxyHeader("Proxy-Authorization: Basic " + proxyCredential);
    };
    auto send = [&] {
        SetThreadStatus(StrFormat("Requesting %s...", m_strUrl.c_str()));
        if (Transfer().m_pRequest->SendRequest())
            return true;
        LogMessage(StrFormat("Error sending request for %s", GetPath().c_str()));
        return false;
    };
    auto markUnchanged = [&](std::uint8_t more, const std::string& info) {
        SetInfo(info);
        SetThreadStatus(info);
        m_engine.Stats().CountUnchanged();
        SetFlags(more | LF_UNCHANGED);
    };
    // The rare answer the copy cannot use: asked for again, plainly, once.
    bool plain = false;
    auto askPlainly = [&] {
        plain = true;
        condition.clear();
        range.clear();
        openRequest();
        return send();
    };

    openRequest();
    if (!send())
        return false;

    for (;;) {
        unsigned code = Transfer().m_pRequest->QueryStatusCode();
        m_nLastStatusCode = code;

        if (IsRedirection(code)) {
            std::string location;
            // Header names are matched whatever their case: HTTP/2 sends them in lower case.
            if (!Transfer().m_pRequest->QueryInfo("Location", location) ||
                TrimWhite(location).empty()) {
                m_nStatus = LinkStatus::Failed;
                SetInfo("Redirection with no destination.");
                return false;
            }
            location = TrimWhite(location);
            // A relative destination is relative to the address that was asked for.
            std::string destination;
            if (!CombineUrl(m_strUrl, location, destination))
                destination = location;
            destination = WithoutFragment(destination);
            std::string oldUrl = m_strUrl;
            std::string info =
                StrFormat("%s redirected to %s", oldUrl.c_str(), destination.c_str());
            if (!IsHttpAddress(destination)) {
                // Nowhere this program can follow: retrying would only ask the same again.
                SetInfo(info);
                LogMessage(info, true);
                m_nStatus = LinkStatus::Failed;
                CloseRequest();
                return false;
            }
            MoveTo(destination);
            CLink* known = m_engine.RecordRedirect(oldUrl, m_strUrl);
            SetInfo(info);
            LogMessage(info, true);
            CloseRequest();
            if (known && known != this &&
                (known->GetStatus() == LinkStatus::Complete || known->IsWanted())) {
                // Another link stands for the destination: its one transfer serves both, and
                // this link's earlier names lead to its copy. (One that failed or is refused
                // fetches nothing for this one.)
                ShareCopyOf(*known);
                m_nStatus = LinkStatus::Complete;
                return false;
            }
            Retry(nullptr);
            return false;
        }

        if (code == 304 && remembered && !plain) {
            CDownloadMemory* memory = DownloadMemory(*this);
            // A page's links come from the index; read again if they cannot be.
            bool usable = !knownPage || (memory && m_engine.Index() &&
                                         m_engine.Index()->FindReferences(remembered->m_nId,
                                                                          memory->m_references));
            if (usable) {
                RestoreFacts(*remembered);
                if (knownPage)
                    memory->m_bFromIndex = true;
                markUnchanged(0, "Received response - file unchanged");
                return true;
            }
        }

        // A page's links count whether it changed or not: a page answered 304 is read again.
        if (code == 304 && ((copy.m_bFound && copy.m_bPage) || knownPage) && !plain) {
            if (!askPlainly())
                return false;
            continue;
        }

        if (code == 304) {
            markUnchanged(0, "Received response - file unchanged");
            return true;
        }

        if (code == 401 || code == 407) {
            if (!m_engine.Settings().TestFlag(FLAG_PROMPT_PASSWORD))
                return false;
            ICrawlSink* sink = m_engine.GetSink();
            std::string user, password;
            if (!sink || !sink->PromptPassword(m_strUrl, code == 407, user, password))
                return false;
            std::string credential = Base64Encode(user + ":" + password);
            if (code == 407)
                m_engine.RememberPromptedProxyCredential(credential);
            else
                m_engine.RememberPromptedCredential(m_strUrl, credential);
            openRequest();
            if (!send())
                return false;
            continue;
        }

        if (code == 503 || code == 429) {
            HonourRetryAfter(m_engine, *Transfer().m_pRequest, m_strUrl, code);
            m_nStatus = LinkStatus::Pending;
            // A 429 that used up the attempts says what it was; a 503 stays as it always was.
            if (!Retry(code == 503 ? "Service temporarily unavailable" : "Too many requests") &&
                code == 429)
                ReportStatus(code);
            CloseRequest();
            return false;
        }

        if (!range.empty() && (code == 416 || code == 206)) {
            std::uint64_t first = 0, last = 0, total = 0;
            FileTime date = 0;
            ClassifyContent();
            // The part must continue this very copy: its version (the date If-Range named),
            // its offset, and a binary's type.
            bool continues = code == 206 &&
                             Transfer().m_pRequest->QueryContentRange(first, last, total) &&
                             first == copy.m_nLength - 1 && total != UINT64_MAX &&
                             last + 1 == total && Transfer().m_pRequest->QueryLastModified(date) &&
                             date == copyTime && m_nKind.load() == LinkKind::KindBinary;
            if (!continues) {
                if (!askPlainly())
                    return false;
                continue;
            }
            m_nContentLength = total;
            m_ftLastModified = date;
            if (total == copy.m_nLength) {
                // Found complete as when the copy's date and length told it.
                markUnchanged(LF_LOCAL, StrFormat("Read local file %s", GetLocalPath().c_str()));
                return true;
            }
            // The rest follows; the body phase appends it to the copy.
            ApplyOwnFilter();
            return IsWanted();
        }

        SetThreadStatus("Received response");
        if (code < 200 || code >= 307) {
            ReportStatus(code);
            CloseRequest();
            return false;
        }
        if (code == 203 || code == 206)
            LogMessage("Partial content returned. Retry...?");
        else if (code != 200)
            ReportStatus(code);

        ProcessContentLocation();
        ClassifyContent();
        // An unknown length stays 0: what happens to be buffered now is no length.
        std::uint64_t length = 0;
        m_nContentLength = Transfer().m_pRequest->QueryContentLength(length) ? length : 0;
        // A date of an earlier answer must not be stamped on this version.
        FileTime lastModified = 0;
        m_ftLastModified =
            Transfer().m_pRequest->QueryLastModified(lastModified) ? lastModified : 0;
        ApplyOwnFilter();
        return IsWanted();
    }
}

void CLink::ShareCopyOf(CLink& other) {
    if (!m_engine.Settings().TestFlag(FLAG_SAVE_LOCAL))
        return;
    for (const std::string& former : m_formerLocalPaths) {
        // Until the other's copy is saved, the alias waits with it; after, it is made here.
        if (!m_engine.AddSharedAlias(&other, former) && other.GetStatus() == LinkStatus::Complete)
            MakeAliasOf(other, former);
    }
}

void CLink::ReportStatus(unsigned code) {
    std::string text;
    if (const char* named = NamedStatusText(code)) {
        text = named;
    } else {
        const char* word = code >= 200 && code <= 299   ? " Success"
                           : code >= 300 && code <= 399 ? " Information"
                           : code >= 400 && code <= 499 ? " Request error"
                           : code >= 500 && code <= 599 ? " Server error"
                                                        : " Unknown";
        text = std::string(word) + StrFormat(", %ld", static_cast<long>(code));
    }
    text += " - " + m_strUrl;
    std::string info = StrFormat("Status: %s", text.c_str());
    LogMessage(info);
    SetInfo(info);
}

bool CLink::Retry(const char* reason) {
    if (reason)
        LogMessage(StrFormat("Retrying %s - %s (%d attempts remaining)", GetPath().c_str(), reason,
                             m_nAttempts));
    if (m_nAttempts <= 0)
        return false;
    --m_nAttempts;
    m_nStatus = LinkStatus::Requeued;
    return true;
}

void CLink::ProcessContentLocation() {
    std::string value;
    for (const char* name : kLocationHeaders) {
        if (Transfer().m_pRequest->QueryInfo(name, value)) {
            value = TrimWhite(value);
            if (!value.empty())
                break;
        }
        value.clear();
    }
    if (value.empty() || value == m_strUrl || !LooksLikeAddress(value))
        return;
    std::string resolved;
    if (!CombineUrl(m_strUrl, value, resolved))
        return;
    resolved = WithoutFragment(resolved);
    if (resolved == m_strUrl)
        return;
    if (!IsHttpAddress(resolved))
        return;
    // A server speaks only for its own objects: one that named another server's address would
    // have its bytes saved, and found by later links, as that server's object.
    std::string origin = CCrawlEngine::OriginOf(m_strUrl);
    if (origin.empty() || CCrawlEngine::OriginOf(resolved) != origin)
        return;
    std::string oldUrl = m_strUrl;
    MoveTo(resolved);
    m_engine.RecordRedirect(oldUrl, m_strUrl);
}

void CLink::ClassifyContent() {
    std::string type;
    if (Transfer().m_pRequest->QueryInfo("Content-Type", type) && !TrimWhite(type).empty()) {
        type = TrimWhite(type);
        AddKnownType(type);
    } else {
        type = "unknown";
    }
    SetMimeType(type);
    m_nKind = (type.find("html") != std::string::npos || type.find("text") != std::string::npos)
                  ? LinkKind::KindHtml
                  : LinkKind::KindBinary;
}

void CLink::CloseRequest() {
    // Nothing to close has no block to make.
    if (!m_pTransfer || !m_pTransfer->m_pRequest)
        return;
    m_pTransfer->m_pRequest->Close();
    m_pTransfer->m_pRequest.reset();
}

// A new address has its own local file: the date noted for the old one's copy must not decide
// whether the new one's copy is resumed or complete, nor be sent as If-Modified-Since for it
// (a 304 would then leave the new address without any copy).
void CLink::MoveTo(const std::string& address) {
    m_formerLocalPaths.push_back(GetLocalPath());
    m_ftLocalFile = 0;
    {
        std::lock_guard lock(FieldLock());
        m_bModifiedSinceKnown = false;
        m_dtModifiedSince = 0;
    }
    SetUrl(address);
    // The request goes on at once: the new address's copy decides it.
    TakeLocalFileDate();
}
