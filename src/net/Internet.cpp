#include "net/Internet.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>

#include <curl/curl.h>

#include "common/StrUtil.h"
#include "net/CookieStore.h"
#include "net/ResponseCache.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// Unread body bytes above which the transfer is paused. A write callback delivers at most
// CURL_MAX_WRITE_SIZE more, so the buffer stays under about 80 KiB whatever the body's size.
constexpr std::size_t kPauseAbove = 64 * 1024;
constexpr std::size_t kMaxLine = 1024 * 1024;
// Rest of a body that Close reads and drops so the connection survives for the next request.
constexpr std::uint64_t kDrainOnClose = 64 * 1024;
constexpr Ms kDrainBudget{1000};
// Longest single sleep inside the transfer loop.
constexpr Ms kPollSlice{250};
constexpr unsigned kDefaultConnectMs = 30000;
constexpr unsigned kDefaultReceiveMs = 60000;
constexpr const char* kEndedBeforePosition = "The body ended before the position asked for";
constexpr const char* kCancelledText = "The operation was cancelled";

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

unsigned long MapCurlCode(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return ERROR_INTERNET_CONNECTION_RESET;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return ERROR_INTERNET_INVALID_CA;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CLIENTCERT:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:  // also what an HTTP/0.9 answer gives
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_RANGE_ERROR:
        case CURLE_TOO_MANY_REDIRECTS:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9')
        return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return IsTokenChar(static_cast<unsigned char>(c));
    });
}

std::string_view TrimOws(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Splits "Name: value" into its parts; false when the line is no valid header field.
bool SplitHeaderLine(std::string_view line, std::string_view& name, std::string_view& value) {
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return false;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    name = line.substr(0, colon);
    value = TrimOws(line.substr(colon + 1));
    bool controls = std::any_of(value.begin(), value.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
    return IsToken(name) && !controls;
}

std::string_view HeaderName(std::string_view line) {
    return line.substr(0, std::min(line.find(':'), line.size()));
}

// The form curl sends as is: a "Name:" line with nothing after it would remove the header.
std::string WireHeader(std::string_view name, std::string_view value) {
    std::string out(name);
    if (value.empty())
        return out + ";";
    return out.append(": ").append(value);
}

// Percent-encodes what may not appear in a request line (controls, space, bytes from 0x7F) and
// "#", which would start a fragment; every other byte goes out as given.
std::string EncodeObject(std::string_view object) {
    std::string out;
    if (object.empty() || object.front() != '/')
        out = "/";
    for (char ch : object) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '#') {
            AppendPercentEscape(out, c);
        } else {
            out += ch;
        }
    }
    return out;
}

// Host and port part of a URL: nothing that would make curl address another host or take part
// of it as a user name.
bool IsSafeAuthority(std::string_view authority) {
    if (authority.empty())
        return false;
    for (char ch : authority) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || std::strchr("@/\\?#", c))
            return false;
    }
    return true;
}

bool ParseUint64(std::string_view text, std::uint64_t& value) {
    if (text.empty() || text.size() > 20)
        return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

// First header of that name in a head (status line first), with folded continuation lines
// joined by a space.
bool FindHeader(const std::vector<std::string>& head, std::string_view name, std::string& value) {
    for (std::size_t i = 1; i < head.size(); ++i) {
        std::string_view line = head[i];
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        if (!EqualsNoCase(TrimOws(line.substr(0, colon)), name))
            continue;
        value = std::string(TrimOws(line.substr(colon + 1)));
        for (std::size_t j = i + 1; j < head.size(); ++j) {
            std::string_view next = head[j];
            if (next.empty() || (next.front() != ' ' && next.front() != '\t'))
                break;
            std::string_view more = TrimOws(next);
            if (!more.empty())
                value.append(value.empty() ? "" : " ").append(more);
        }
        return true;
    }
    return false;
}

// Whether the body is coded (gzip, br, ...): the library hands it on decoded, so a
// Content-Length counts other bytes than the body's.
bool HasContentCoding(const std::vector<std::string>& head) {
    std::string value;
    return FindHeader(head, "Content-Encoding", value) && !value.empty() &&
           !EqualsNoCase(value, "identity");
}

// The head as the response cache keeps it: the body it gets is decoded, and cookies are no
// part of a page.
std::vector<std::string> HeadToKeep(const std::vector<std::string>& head) {
    std::vector<std::string> kept;
    bool coded = HasContentCoding(head);
    bool dropping = false;
    for (std::size_t i = 0; i < head.size(); ++i) {
        std::string_view line = head[i];
        if (i > 0 && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            if (!dropping)
                kept.push_back(head[i]);
            continue;
        }
        std::string_view name = TrimOws(HeaderName(line));
        dropping = i > 0 && (EqualsNoCase(name, "Set-Cookie") ||
                             (coded && (EqualsNoCase(name, "Content-Encoding") ||
                                        EqualsNoCase(name, "Content-Length"))));
        if (!dropping)
            kept.push_back(head[i]);
    }
    return kept;
}

bool ContentLengthOf(const std::vector<std::string>& head, std::uint64_t& length) {
    std::string value;
    if (HasContentCoding(head))
        return false;
    // A chunked body's length is whatever the chunks add up to (RFC 9112, 6.3).
    if (FindHeader(head, "Transfer-Encoding", value))
        return false;
    if (!FindHeader(head, "Content-Length", value))
        return false;
    return ParseUint64(value, length);
}

// Whether the head names the body's length in more than one way: Content-Length fields (or
// the values of one field) that differ, or one that is no number. The library takes one of
// them; a body cut short at the other would then pass for the whole object (RFC 9112, 6.3).
bool LengthsDisagree(const std::vector<std::string>& head) {
    std::uint64_t first = 0;
    bool seen = false;
    for (std::size_t i = 1; i < head.size(); ++i) {
        std::string_view line = head[i];
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos ||
            !EqualsNoCase(TrimOws(line.substr(0, colon)), "Content-Length"))
            continue;
        std::string_view values = line.substr(colon + 1);
        while (!values.empty()) {
            std::size_t comma = values.find(',');
            std::uint64_t value = 0;
            if (!ParseUint64(TrimOws(values.substr(0, comma)), value))
                return true;
            if (seen && value != first)
                return true;
            first = value;
            seen = true;
            values =
                comma == std::string_view::npos ? std::string_view() : values.substr(comma + 1);
        }
    }
    return false;
}

// "bytes first-last/total" of a 206 answer; total is UINT64_MAX for "*".
bool ParseContentRange(std::string_view text, std::uint64_t& first, std::uint64_t& last,
                       std::uint64_t& total) {
    text = TrimOws(text);
    if (!StartsWithNoCase(text, "bytes "))
        return false;
    text = TrimOws(text.substr(6));
    std::size_t dash = text.find('-');
    std::size_t slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return false;
    if (!ParseUint64(text.substr(0, dash), first))
        return false;
    if (!ParseUint64(text.substr(dash + 1, slash - dash - 1), last))
        return false;
    std::string_view t = text.substr(slash + 1);
    if (t == "*")
        total = UINT64_MAX;
    else if (!ParseUint64(t, total))
        return false;
    return first <= last && (total == UINT64_MAX || last < total);
}

Ms Milliseconds(unsigned value, unsigned fallback) {
    return Ms(value ? value : fallback);
}

}  // namespace

struct CCurlState {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    CInternetInterrupt* interrupt = nullptr;

    explicit CCurlState(CInternetInterrupt* watched) : interrupt(watched) {
        GlobalInit();
        multi = curl_multi_init();
        easy = curl_easy_init();
        // One download thread talks to one server at a time: more cached sockets would only
        // sit idle.
        if (multi)
            curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L);
        if (multi && interrupt)
            interrupt->Watch(multi);
    }
    ~CCurlState() {
        // Before the handle goes: a Trigger on another thread may be waking it right now.
        if (multi && interrupt)
            interrupt->Unwatch(multi);
        if (multi)
            curl_multi_cleanup(multi);
        if (easy)
            curl_easy_cleanup(easy);
    }
    CCurlState(const CCurlState&) = delete;
    CCurlState& operator=(const CCurlState&) = delete;
};

struct CHttpFile::Impl {
    CHttpFile* m_pOwner = nullptr;
    CInternetSession* m_pSession = nullptr;  // null once the session is gone
    bool m_bValid = true;                    // address and verb can be sent
    std::string m_strOrigin;                 // "http://host:port"
    std::string m_strUrl;                    // origin and encoded object
    std::string m_strVerb;
    std::vector<std::string> m_headers;  // "Name: value", in the order given
    std::vector<std::string> m_proxyHeaders;

    // The final head of the answer to SendRequest: what the queries report, even after a Seek.
    bool m_bSent = false;
    std::vector<std::string> m_head;
    unsigned m_nStatus = 0;

    // The transfer in progress: the answer to SendRequest or to the range request of a Seek.
    bool m_bAttached = false;  // the easy handle is in the multi handle for us
    bool m_bDone = true;       // the transfer has ended, well or not
    CURLcode m_doneCode = CURLE_OK;
    bool m_bRequestSent = false;  // a connection is open and the request went out
    bool m_bInHead = false;
    bool m_bHeadDone = false;
    std::vector<std::string> m_xferHead;
    unsigned m_nXferStatus = 0;
    std::string m_strBody;
    std::size_t m_nBodyPos = 0;
    bool m_bPaused = false;
    bool m_bDecoded = false;        // the library decodes a content coding of this body
    bool m_bDiscard = false;        // drop every body byte (draining before Close)
    std::uint64_t m_nSkip = 0;      // body bytes still to drop before buffering
    std::uint64_t m_nBase = 0;      // object offset of this transfer's first body byte
    std::uint64_t m_nReceived = 0;  // body bytes of this transfer, dropped ones included
    std::uint64_t m_nConsumed = 0;  // object offset of the next byte Read gives
    Clock::time_point m_tLastByte{};
    Clock::time_point m_tRequestSent{};
    unsigned long m_nError = 0;  // what the transfer ended with; 0 for success
    std::string m_strError;
    char m_errbuf[CURL_ERROR_SIZE] = {};
    curl_slist* m_pHeaderList = nullptr;
    curl_slist* m_pProxyList = nullptr;
    // The response cache: whether this request may be kept, whether this transfer is kept (the
    // answer to SendRequest, not a range of a Seek), the entry being written, and the kept
    // answer that stands in for the network while offline.
    bool m_bCacheWrite = false;
    bool m_bCacheThis = false;
    std::unique_ptr<CCacheEntryWriter> m_upCacheEntry;
    std::unique_ptr<CCachedAnswer> m_upCached;
    // The exchange tap of the transfer in progress (the session's observer gave it).
    std::unique_ptr<IExchangeTap> m_upTap;

    ~Impl() { FreeLists(); }

    void FreeLists() {
        curl_slist_free_all(m_pHeaderList);
        curl_slist_free_all(m_pProxyList);
        m_pHeaderList = m_pProxyList = nullptr;
    }

    std::size_t Unread() const { return m_strBody.size() - m_nBodyPos; }

    CURL* Easy() { return m_pSession->Curl().easy; }

    void SetError(unsigned long error, std::string text) {
        if (m_nError)
            return;
        m_nError = error;
        m_strError = std::move(text);
    }

    // Ends the transfer where it stands; an unfinished one closes its connection.
    void Abort() {
        if (m_bAttached && m_pSession)
            curl_multi_remove_handle(m_pSession->Curl().multi, Easy());
        m_bAttached = false;
        m_bDone = true;
        m_bPaused = false;
        m_upCacheEntry.reset();
        m_upCached.reset();
        EndTap(false);
    }

    // ---- The exchange tap: curl's debug callback shows the bytes as they went over the wire.
    void StartTap(CURL* e) {
        EndTap(false);
        IExchangeObserver* observer = m_pSession->m_pObserver;
        if (observer)
            m_upTap = observer->BeginExchange(m_strUrl);
        if (!m_upTap)
            return;
        // The callback takes verbose output over: nothing of it reaches stderr.
        curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &Impl::OnDebug);
        curl_easy_setopt(e, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    }
    void EndTap(bool complete) {
        if (m_upTap) {
            std::unique_ptr<IExchangeTap> tap = std::move(m_upTap);
            tap->OnEnd(complete);
        }
    }
    static int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
        auto& s = *static_cast<Impl*>(user);
        if (!s.m_upTap)
            return 0;
        std::string_view bytes(data, size);
        // Body bytes come before the library takes the chunk framing off.
        if (type == CURLINFO_HEADER_OUT)
            s.m_upTap->OnRequestHead(bytes);
        else if (type == CURLINFO_HEADER_IN)
            s.m_upTap->OnResponseHead(bytes);
        else if (type == CURLINFO_DATA_IN)
            s.m_upTap->OnResponseBody(bytes);
        return 0;
    }

    // Another request took the easy handle, or the session went.
    void Detach(bool sessionGone) {
        if (!m_bDone) {
            Abort();
            SetError(ERROR_INTERNET_INTERNAL_ERROR,
                     sessionGone ? "The Internet session was closed"
                                 : "The transfer was ended by another request of the session");
        }
        if (sessionGone)
            m_pSession = nullptr;
    }

    void ResetTransfer() {
        m_bDone = false;
        m_doneCode = CURLE_OK;
        m_bRequestSent = false;
        m_bInHead = false;
        m_bHeadDone = false;
        m_xferHead.clear();
        m_nXferStatus = 0;
        m_strBody.clear();
        m_nBodyPos = 0;
        m_bPaused = false;
        m_bDecoded = false;
        m_bDiscard = false;
        m_nSkip = 0;
        m_nBase = 0;
        m_nReceived = 0;
        m_nError = 0;
        m_strError.clear();
        m_errbuf[0] = '\0';
        m_bCacheThis = false;
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto& s = *static_cast<Impl*>(user);
        std::size_t length = size * count;
        s.m_tLastByte = Clock::now();
        if (s.m_bHeadDone)
            return length;  // trailers of a chunked body
        std::string_view line(data, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (!s.m_bInHead) {
            if (line.substr(0, 5) == "HTTP/") {
                s.m_xferHead.assign(1, std::string(line));
                s.m_bInHead = true;
            }
            return length;
        }
        if (!line.empty()) {
            s.m_xferHead.emplace_back(line);
            return length;
        }
        s.m_bInHead = false;
        unsigned code = HttpStatusOf(s.m_xferHead.front());
        if (code >= 100 && code < 200 && code != 101) {
            s.m_xferHead.clear();  // an interim answer: the final one follows
            return length;
        }
        s.m_nXferStatus = code;
        s.m_bHeadDone = true;
        s.m_bDecoded = HasContentCoding(s.m_xferHead);
        if (s.m_bCacheThis && s.m_pSession && s.m_pSession->GetCache())
            s.m_upCacheEntry =
                s.m_pSession->GetCache()->BeginEntry(s.m_strUrl, HeadToKeep(s.m_xferHead));
        return length;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto& s = *static_cast<Impl*>(user);
        std::size_t length = size * count;
        if (!s.m_bDiscard && s.m_nSkip < length && s.Unread() >= kPauseAbove) {
            // Nothing of the chunk may be taken when pausing: curl delivers it again.
            s.m_bPaused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        s.m_tLastByte = Clock::now();
        s.m_nReceived += length;
        if (s.m_bDecoded && !s.m_upCached && s.m_nReceived > kDecodeRatioFloor && s.m_pSession) {
            curl_off_t coded = 0;
            curl_easy_getinfo(s.Easy(), CURLINFO_SIZE_DOWNLOAD_T, &coded);
            if (coded > 0 && s.m_nReceived / static_cast<std::uint64_t>(coded) > kMaxDecodeRatio) {
                s.SetError(ERROR_HTTP_INVALID_SERVER_RESPONSE,
                           StrFormat("The compressed answer unpacks to over %llu times its "
                                     "size (%llu bytes from %lld): refused as a "
                                     "decompression bomb",
                                     static_cast<unsigned long long>(kMaxDecodeRatio),
                                     static_cast<unsigned long long>(s.m_nReceived),
                                     static_cast<long long>(coded)));
                s.m_upCacheEntry.reset();
                return 0;  // ends the transfer
            }
        }
        if (s.m_upCacheEntry && !s.m_upCacheEntry->Append(data, length))
            s.m_upCacheEntry.reset();
        if (s.m_bDiscard)
            return length;
        std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(s.m_nSkip, length));
        s.m_nSkip -= skip;
        s.m_strBody.append(data + skip, length - skip);
        return length;
    }

    static int OnPrereq(void* user, char*, char*, int, int) {
        auto& s = *static_cast<Impl*>(user);
        s.m_bRequestSent = true;
        s.m_tLastByte = s.m_tRequestSent = Clock::now();
        return CURL_PREREQFUNC_OK;
    }

    void ResumeIfRoom() {
        if (!m_bPaused || !m_bAttached || (!m_bDiscard && Unread() >= kPauseAbove))
            return;
        m_bPaused = false;
        m_tLastByte = Clock::now();
        // May call OnBody at once, which may pause again.
        CURLcode rc = curl_easy_pause(Easy(), CURLPAUSE_CONT);
        if (rc != CURLE_OK) {
            Abort();
            SetError(MapCurlCode(rc), curl_easy_strerror(rc));
        }
    }

    void Consume(std::size_t n) {
        m_nBodyPos += n;
        m_nConsumed += n;
        if (m_nBodyPos == m_strBody.size()) {
            m_strBody.clear();
            m_nBodyPos = 0;
        } else if (m_nBodyPos >= kPauseAbove) {
            m_strBody.erase(0, m_nBodyPos);
            m_nBodyPos = 0;
        }
        ResumeIfRoom();
    }

    // Drops the next n body bytes: those buffered now, then as they arrive.
    void Drop(std::uint64_t n) {
        std::size_t buffered = static_cast<std::size_t>(std::min<std::uint64_t>(n, Unread()));
        m_nBodyPos += buffered;
        m_nSkip += n - buffered;
        if (m_nBodyPos == m_strBody.size()) {
            m_strBody.clear();
            m_nBodyPos = 0;
        }
        if (m_bDone && m_nSkip > 0)
            SetError(ERROR_HTTP_INVALID_SERVER_RESPONSE, kEndedBeforePosition);
        ResumeIfRoom();
    }

    void CollectDone() {
        CCurlState& curl = m_pSession->Curl();
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(curl.multi, &queued)) {
            if (msg->msg != CURLMSG_DONE || msg->easy_handle != curl.easy)
                continue;
            m_doneCode = msg->data.result;
            curl_multi_remove_handle(curl.multi, curl.easy);
            m_bAttached = false;
            m_bDone = true;
            m_bPaused = false;
            if (m_doneCode != CURLE_OK) {
                std::string text =
                    m_errbuf[0] ? std::string(m_errbuf) : curl_easy_strerror(m_doneCode);
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                    text.pop_back();
                SetError(MapCurlCode(m_doneCode), text);
            } else if (m_nSkip > 0) {
                SetError(ERROR_HTTP_INVALID_SERVER_RESPONSE, kEndedBeforePosition);
            }
            // Kept only when the whole body came.
            if (m_upCacheEntry && !m_nError)
                m_upCacheEntry->Commit();
            m_upCacheEntry.reset();
            EndTap(m_doneCode == CURLE_OK);
        }
    }

    // Drives the transfer until ready() holds or the transfer ends. A wait with no byte for
    // the receive time-out ends the transfer with ERROR_INTERNET_TIMEOUT; reaching hardStop
    // just returns.
    void Pump(const std::function<bool()>& ready,
              Clock::time_point hardStop = Clock::time_point::max()) {
        // A kept answer needs no session: it reads its own file.
        if (m_upCached) {
            PumpCached(ready);
            return;
        }
        if (!m_pSession)
            return;
        const CInternetTimeouts& timeouts = m_pSession->GetTimeouts();
        Ms receive = Milliseconds(timeouts.m_nReceiveMs, kDefaultReceiveMs);
        Ms connect = Milliseconds(timeouts.m_nConnectMs, kDefaultConnectMs);
        CCurlState& curl = m_pSession->Curl();
        Clock::time_point waitStart = Clock::now();
        while (!m_bDone && !ready()) {
            if (m_pSession->IsInterrupted()) {
                Abort();
                SetError(ERROR_INTERNET_OPERATION_CANCELLED, kCancelledText);
                return;
            }
            if (m_bPaused) {
                ResumeIfRoom();
                if (m_bPaused)
                    return;  // only reading can make room
            }
            int running = 0;
            CURLMcode mc = curl_multi_perform(curl.multi, &running);
            CollectDone();
            if (m_bDone || ready())
                return;
            if (mc != CURLM_OK) {
                Abort();
                SetError(ERROR_INTERNET_INTERNAL_ERROR, curl_multi_strerror(mc));
                return;
            }
            Clock::time_point now = Clock::now();
            // Before the request is out, curl's connect time-out governs; this is a backstop.
            // The head is due whole within the time-out: counted from its last byte, a server
            // dripping it could hold the request (and a crawl that wants to stop) for ever.
            Clock::time_point deadline = !m_bRequestSent ? waitStart + connect + receive
                                         : !m_bHeadDone
                                             ? m_tRequestSent + receive
                                             : std::max(m_tLastByte, waitStart) + receive;
            if (now >= deadline) {
                bool dripped = m_bRequestSent && !m_bHeadDone && m_tLastByte > m_tRequestSent;
                Abort();
                SetError(ERROR_INTERNET_TIMEOUT,
                         StrFormat(dripped ? "Operation timed out: no whole answer head in %u ms"
                                           : "Operation timed out: nothing received for %u ms",
                                   static_cast<unsigned>(receive.count())));
                return;
            }
            if (now >= hardStop)
                return;
            auto slice = std::min({deadline - now, hardStop - now,
                                   std::chrono::duration_cast<Clock::duration>(kPollSlice)});
            int ms = static_cast<int>(std::chrono::duration_cast<Ms>(slice).count()) + 1;
            curl_multi_poll(curl.multi, nullptr, 0, ms, nullptr);
        }
    }

    // Starts a transfer of this request with the header lines given.
    void Start(const std::vector<std::string>& lines) {
        m_pSession->Claim(m_pOwner);
        Abort();
        ResetTransfer();
        // With a cache of one, curl would close either the old connection or the new one;
        // the next request is far likelier to want the new one.
        if (m_pSession->m_strOrigin != m_strOrigin) {
            m_pSession->m_curl.reset();
            m_pSession->m_strOrigin = m_strOrigin;
        }
        CCurlState& curl = m_pSession->Curl();
        if (!curl.easy || !curl.multi)
            throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR,
                                     "The transfer library could not be started");
        CURL* e = curl.easy;
        curl_easy_reset(e);  // options stick to the handle; the cached connection stays
        FreeLists();
        for (const std::string& line : lines) {
            std::string_view name, value;
            if (SplitHeaderLine(line, name, value))
                m_pHeaderList = curl_slist_append(m_pHeaderList, WireHeader(name, value).c_str());
        }
        for (const std::string& line : m_proxyHeaders) {
            std::string_view name, value;
            if (SplitHeaderLine(line, name, value))
                m_pProxyList = curl_slist_append(m_pProxyList, WireHeader(name, value).c_str());
        }
        const CInternetTimeouts& timeouts = m_pSession->GetTimeouts();
        curl_easy_setopt(e, CURLOPT_URL, m_strUrl.c_str());
        curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_errbuf);
        curl_easy_setopt(
            e, CURLOPT_CONNECTTIMEOUT_MS,
            static_cast<long>(timeouts.m_nConnectMs ? timeouts.m_nConnectMs : kDefaultConnectMs));
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Impl::OnPrereq);
        curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!m_pSession->m_strAgent.empty())
            curl_easy_setopt(e, CURLOPT_USERAGENT, m_pSession->m_strAgent.c_str());
        // Without one of its own, curl takes the environment's proxy variables.
        if (!m_pSession->m_strProxy.empty())
            curl_easy_setopt(e, CURLOPT_PROXY, m_pSession->m_strProxy.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYHEADER, m_pProxyList);
        curl_easy_setopt(e, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
        // Every coding the library decodes is asked for, and one sent unasked is decoded too,
        // so a saved copy always opens. A range is asked of the plain object: "identity"
        // given here keeps the library from asking for a coding (it still decodes one that
        // comes, and a coded part then fails rather than land at the wrong offset).
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        bool ranged = std::any_of(lines.begin(), lines.end(), [](const std::string& h) {
            return EqualsNoCase(HeaderName(h), "Range");
        });
        bool ownCoding = std::any_of(lines.begin(), lines.end(), [](const std::string& h) {
            return EqualsNoCase(HeaderName(h), "Accept-Encoding");
        });
        if (ranged && !ownCoding)
            m_pHeaderList = curl_slist_append(m_pHeaderList, "Accept-Encoding: identity");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_pHeaderList);
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        if (!m_pSession->m_strCaFile.empty())
            curl_easy_setopt(e, CURLOPT_CAINFO, m_pSession->m_strCaFile.c_str());
        if (CCookieStore* cookies = m_pSession->GetCookieStore(); cookies && cookies->Handle()) {
            curl_easy_setopt(e, CURLOPT_SHARE, cookies->Handle());
            // Turns the cookie engine on over the shared cookies (no file is read). The list
            // of files is emptied again at once: the handle's reset would leak it. Emptying it
            // detaches the cookies, which the share gives back.
            curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
            curl_easy_setopt(e, CURLOPT_COOKIELIST, "RELOAD");
            curl_easy_setopt(e, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
            curl_easy_setopt(e, CURLOPT_SHARE, cookies->Handle());
        }
        StartTap(e);
        if (m_strVerb == "GET")
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        else if (m_strVerb == "HEAD")
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        else
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m_strVerb.c_str());
        CURLMcode mc = curl_multi_add_handle(curl.multi, e);
        if (mc != CURLM_OK) {
            m_bDone = true;
            throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR, curl_multi_strerror(mc));
        }
        m_bAttached = true;
        m_tLastByte = Clock::now();
    }

    // The kept answer of an offline request in place of the network: the body comes from the
    // cache file through the same buffer, so reading, skipping and lines work as online.
    void PumpCached(const std::function<bool()>& ready) {
        char block[CURL_MAX_WRITE_SIZE];
        while (!m_bDone && !ready()) {
            if (!m_bDiscard && Unread() >= kPauseAbove)
                return;  // only reading can make room
            long long n = m_upCached->Read(block, sizeof block);
            if (n <= 0) {
                m_bDone = true;
                if (n < 0)
                    SetError(ERROR_INTERNET_INTERNAL_ERROR, "The cached copy could not be read");
                else if (m_nSkip > 0)
                    SetError(ERROR_HTTP_INVALID_SERVER_RESPONSE, kEndedBeforePosition);
                return;
            }
            OnBody(block, 1, static_cast<std::size_t>(n), this);
        }
    }

    // Offline: the cache answers, or nothing does.
    void AnswerFromCache() {
        CResponseCache* cache = m_pSession->GetCache();
        std::unique_ptr<CCachedAnswer> answer;
        if (cache && m_strVerb == "GET")
            answer = cache->Answer(m_strUrl, m_headers);
        if (!answer)
            throw CInternetException(ERROR_INTERNET_DISCONNECTED,
                                     "Working offline: the cache holds no copy of this address");
        Abort();
        ResetTransfer();
        m_xferHead = answer->Head();
        m_nXferStatus = answer->Status();
        m_bHeadDone = true;
        m_upCached = std::move(answer);
    }

    void SeekCached(std::uint64_t offset) {
        if (!m_upCached->SeekBody(offset))
            throw CInternetException(ERROR_HTTP_INVALID_SERVER_RESPONSE, kEndedBeforePosition);
        m_strBody.clear();
        m_nBodyPos = 0;
        m_nSkip = 0;
        m_nBase = offset;
        m_nReceived = 0;
        m_nConsumed = offset;
        m_bDone = false;
        m_nError = 0;
        m_strError.clear();
    }

    [[noreturn]] void ThrowError() {
        throw CInternetException(m_nError ? m_nError : ERROR_HTTP_INVALID_SERVER_RESPONSE,
                                 m_nError ? m_strError : "The server sent no answer");
    }

    // Waits until a byte is buffered, the body has ended or the transfer failed.
    void WaitForByte() {
        if (Unread() == 0 && !m_bDone)
            Pump([this] { return Unread() > 0; });
    }
};

CInternetException::CInternetException(unsigned long error, std::string text)
    : m_dwError(error), m_strText(Truncate(text, 1024)) {}

// ---- CInternetSession ----

CInternetSession::CInternetSession(std::string agent, bool offline)
    : m_strAgent(std::move(agent)), m_bOffline(offline) {
    GlobalInit();
}

CInternetSession::~CInternetSession() {
    Close();
    for (CHttpFile* file : m_files)
        file->m_impl->m_pSession = nullptr;
}

void CInternetSession::SetTimeouts(const CInternetTimeouts& timeouts) {
    m_timeouts = timeouts;
}

std::unique_ptr<CHttpConnection> CInternetSession::GetHttpConnection(const std::string& host,
                                                                     std::uint16_t port,
                                                                     bool secure) {
    return std::make_unique<CHttpConnection>(*this, host, port, secure);
}

void CInternetSession::Close() {
    if (m_pActive) {
        m_pActive->m_impl->Detach(false);
        Release(m_pActive);
    }
    m_curl.reset();
    m_strOrigin.clear();
}

CCurlState& CInternetSession::Curl() {
    if (!m_curl)
        m_curl = std::make_unique<CCurlState>(m_pInterrupt);
    return *m_curl;
}

void CInternetSession::SetInterrupt(CInternetInterrupt* interrupt) {
    if (m_pInterrupt == interrupt)
        return;
    // The transfer handles register with the interrupt they were made for: new ones are made.
    Close();
    m_pInterrupt = interrupt;
}

// ---- CInternetInterrupt ----

void CInternetInterrupt::Trigger() {
    m_bTriggered = true;
    std::lock_guard lock(m_lock);
    for (void* multi : m_multis)
        curl_multi_wakeup(static_cast<CURLM*>(multi));
}

void CInternetInterrupt::Reset() {
    m_bTriggered = false;
}

void CInternetInterrupt::Watch(void* multi) {
    std::lock_guard lock(m_lock);
    m_multis.push_back(multi);
}

void CInternetInterrupt::Unwatch(void* multi) {
    std::lock_guard lock(m_lock);
    m_multis.erase(std::remove(m_multis.begin(), m_multis.end(), multi), m_multis.end());
}

void CInternetSession::Claim(CHttpFile* file) {
    if (m_pActive && m_pActive != file) {
        m_pActive->m_impl->Detach(false);
        Release(m_pActive);
    }
    m_pActive = file;
}

void CInternetSession::Release(CHttpFile* file) {
    if (m_pActive != file)
        return;
    m_pActive = nullptr;
    // Nothing of the gone request (its callbacks' data, its error buffer) may stay set.
    if (m_curl && m_curl->easy)
        curl_easy_reset(m_curl->easy);
}

void CInternetSession::Register(CHttpFile* file) {
    m_files.push_back(file);
}

void CInternetSession::Unregister(CHttpFile* file) {
    Release(file);
    m_files.erase(std::remove(m_files.begin(), m_files.end(), file), m_files.end());
}

// ---- CHttpConnection ----

CHttpConnection::CHttpConnection(CInternetSession& session, std::string host, std::uint16_t port,
                                 bool secure)
    : m_session(session), m_strHost(std::move(host)), m_nPort(port), m_bSecure(secure) {}

CHttpConnection::~CHttpConnection() = default;

std::unique_ptr<CHttpFile> CHttpConnection::OpenRequest(const std::string& verb,
                                                        const std::string& object,
                                                        const std::string& referer,
                                                        std::uint32_t flags) {
    std::string host = m_strHost;
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    std::uint16_t port = m_nPort ? m_nPort : (m_bSecure ? 443 : 80);
    std::string url = m_bSecure ? "https://" : "http://";
    // A host that is no host leaves the address without one, which is never sent.
    if (IsSafeAuthority(host))
        url += host + ":" + std::to_string(port);
    return std::make_unique<CHttpFile>(m_session, url + EncodeObject(object), verb, referer, flags);
}

// The session keeps the one connection; there is nothing of our own to close.
void CHttpConnection::Close() {}

// ---- CHttpFile ----

CHttpFile::CHttpFile(CInternetSession& session, std::string url, std::string verb,
                     std::string referer, std::uint32_t flags)
    : m_impl(std::make_unique<Impl>()) {
    Impl& s = *m_impl;
    s.m_pOwner = this;
    s.m_pSession = &session;
    session.Register(this);
    std::size_t scheme = url.find("://");
    std::size_t slash = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    std::string_view authority;
    if (scheme != std::string::npos)
        authority = std::string_view(url).substr(
            scheme + 3, (slash == std::string::npos ? url.size() : slash) - scheme - 3);
    std::string schemeName = scheme == std::string::npos ? "" : ToLowerAscii(url.substr(0, scheme));
    s.m_bValid = (schemeName == "http" || schemeName == "https") && IsSafeAuthority(authority) &&
                 IsToken(verb);
    s.m_strOrigin = schemeName + "://" + std::string(authority);
    s.m_strUrl = s.m_strOrigin + EncodeObject(slash == std::string::npos
                                                  ? std::string_view()
                                                  : std::string_view(url).substr(slash));
    s.m_strVerb = std::move(verb);
    s.m_bCacheWrite = (flags & INTERNET_FLAG_NO_CACHE_WRITE) == 0 && s.m_strVerb == "GET";
    std::string line = "Referer: " + referer;
    std::string_view name, value;
    if (!referer.empty() && SplitHeaderLine(line, name, value))
        s.m_headers.push_back("Referer: " + std::string(value));
}

CHttpFile::~CHttpFile() {
    if (m_impl->m_pSession) {
        m_impl->Abort();
        m_impl->m_pSession->Unregister(this);
    }
}

bool CHttpFile::AddRequestHeaders(const std::string& block) {
    bool wellFormed = true;
    std::string_view rest = block;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        std::string_view name, value;
        if (!SplitHeaderLine(line, name, value)) {
            wellFormed = false;
            continue;
        }
        bool present =
            std::any_of(m_impl->m_headers.begin(), m_impl->m_headers.end(),
                        [&](const std::string& h) { return EqualsNoCase(HeaderName(h), name); });
        if (!present)
            m_impl->m_headers.push_back(std::string(name) + ": " + std::string(value));
    }
    return wellFormed;
}

void CHttpFile::SetProxyHeader(const std::string& line) {
    std::string_view text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    std::string_view name, value;
    if (!SplitHeaderLine(text, name, value))
        return;
    auto& list = m_impl->m_proxyHeaders;
    list.erase(
        std::remove_if(list.begin(), list.end(),
                       [&](const std::string& h) { return EqualsNoCase(HeaderName(h), name); }),
        list.end());
    list.push_back(std::string(name) + ": " + std::string(value));
}

bool CHttpFile::SendRequest() {
    Impl& s = *m_impl;
    if (!s.m_bValid || !s.m_pSession)
        return false;
    s.m_bSent = false;
    s.m_head.clear();
    s.m_nStatus = 0;
    s.m_nConsumed = 0;
    if (s.m_pSession->IsOffline()) {
        s.AnswerFromCache();
    } else {
        s.Start(s.m_headers);
        s.m_bCacheThis = s.m_bCacheWrite;
        s.Pump([&s] { return s.m_bHeadDone; });
    }
    if (!s.m_bHeadDone) {
        if (s.m_doneCode == CURLE_URL_MALFORMAT)
            return false;
        s.Abort();
        s.ThrowError();
    }
    if (LengthsDisagree(s.m_xferHead)) {
        s.Abort();
        throw CInternetException(ERROR_HTTP_INVALID_SERVER_RESPONSE,
                                 "The server named two different lengths for the object");
    }
    s.m_head = s.m_xferHead;
    s.m_nStatus = s.m_nXferStatus;
    s.m_bSent = true;
    std::uint64_t first = 0, last = 0, total = 0;
    if (s.m_nStatus == 206 && QueryContentRange(first, last, total)) {
        s.m_nBase = first;
        s.m_nConsumed = first;
    }
    return true;
}

unsigned CHttpFile::QueryStatusCode() const {
    return m_impl->m_nStatus;
}

std::string CHttpFile::QueryRawHeaders() const {
    if (m_impl->m_head.empty())
        return {};
    std::string out;
    for (const std::string& line : m_impl->m_head)
        out.append(line).append("\r\n");
    return out + "\r\n";
}

bool CHttpFile::QueryInfo(const std::string& name, std::string& value) const {
    return FindHeader(m_impl->m_head, name, value);
}

bool CHttpFile::IsDecoded() const {
    return HasContentCoding(m_impl->m_head);
}

int CHttpFile::QueryHttpVersion() const {
    if (m_impl->m_head.empty())
        return 0;
    std::string_view line = m_impl->m_head.front();
    return line.substr(0, 7) == "HTTP/2 " || line.substr(0, 7) == "HTTP/2." ? 2 : 1;
}

bool CHttpFile::QueryContentLength(std::uint64_t& length) const {
    return ContentLengthOf(m_impl->m_head, length);
}

bool CHttpFile::QueryContentRange(std::uint64_t& first, std::uint64_t& last,
                                  std::uint64_t& total) const {
    std::string range;
    return m_impl->m_nStatus == 206 && FindHeader(m_impl->m_head, "Content-Range", range) &&
           ParseContentRange(range, first, last, total);
}

bool CHttpFile::QueryLastModified(FileTime& ft) const {
    std::string value;
    return FindHeader(m_impl->m_head, "Last-Modified", value) && ParseHttpDate(value, ft);
}

std::uint64_t CHttpFile::QueryDataAvailable() {
    Impl& s = *m_impl;
    if (!s.m_bSent)
        return 0;
    s.WaitForByte();
    if (s.Unread() == 0 && s.m_nError)
        s.ThrowError();
    return s.Unread();
}

std::uint64_t CHttpFile::GetLength() const {
    return m_impl->m_nBase + m_impl->m_nReceived;
}

std::size_t CHttpFile::Read(char* buffer, std::size_t count) {
    Impl& s = *m_impl;
    if (!s.m_bSent)
        throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR, "The request has not been sent");
    if (count == 0)
        return 0;
    s.WaitForByte();
    std::size_t n = std::min(count, s.Unread());
    if (n > 0) {
        std::memcpy(buffer, s.m_strBody.data() + s.m_nBodyPos, n);
        s.Consume(n);
        return n;
    }
    if (s.m_nError)
        s.ThrowError();
    return 0;
}

bool CHttpFile::ReadString(std::string& line) {
    Impl& s = *m_impl;
    line.clear();
    if (!s.m_bSent)
        return false;
    bool any = false;
    for (;;) {
        s.WaitForByte();
        if (s.Unread() == 0) {
            if (s.m_nError && !any)
                s.ThrowError();
            return any;
        }
        any = true;
        const char* p = s.m_strBody.data() + s.m_nBodyPos;
        std::size_t avail = s.Unread();
        std::size_t room = kMaxLine - line.size();
        std::size_t i = 0;
        while (i < avail && i < room && p[i] != '\n' && p[i] != '\r')
            ++i;
        line.append(p, i);
        if (i == avail || i == room) {
            s.Consume(i);
            if (line.size() >= kMaxLine)
                return true;
            continue;
        }
        char end = p[i];
        s.Consume(i + 1);  // may refill the buffer: p is stale from here
        if (end == '\r') {
            s.WaitForByte();
            if (s.Unread() > 0 && s.m_strBody[s.m_nBodyPos] == '\n')
                s.Consume(1);
        }
        return true;
    }
}

void CHttpFile::Seek(std::uint64_t offset) {
    Impl& s = *m_impl;
    if (!s.m_bSent)
        throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR, "The request has not been sent");
    if (offset == s.m_nConsumed)
        return;
    if (s.m_upCached) {
        s.SeekCached(offset);
        return;
    }
    bool askedRange = std::any_of(s.m_headers.begin(), s.m_headers.end(), [](const std::string& h) {
        return EqualsNoCase(HeaderName(h), "Range");
    });
    if (askedRange && offset > s.m_nConsumed) {
        s.Drop(offset - s.m_nConsumed);
        s.m_nConsumed = offset;
        return;
    }
    std::string etag, lastModified, validator;
    bool strong =
        FindHeader(s.m_head, "ETag", etag) && !etag.empty() && !StartsWithNoCase(etag, "W/");
    if (strong)
        validator = etag;
    else if (FindHeader(s.m_head, "Last-Modified", lastModified) && !lastModified.empty())
        validator = lastModified;

    if (validator.empty()) {
        // Nothing would tell another version apart: stay within the body being received.
        if (offset < s.m_nConsumed)
            throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR,
                                     "Cannot go back in a body that carries no version mark");
        s.Drop(offset - s.m_nConsumed);
        s.m_nConsumed = offset;
        return;
    }
    if (!s.m_pSession)
        throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR, "The Internet session was closed");

    std::vector<std::string> lines;
    for (const std::string& h : s.m_headers) {
        std::string_view name = HeaderName(h);
        // A condition of the first request could turn the answer into a 304 or 412.
        if (EqualsNoCase(name, "Range") || EqualsNoCase(name, "If-Range") ||
            EqualsNoCase(name, "If-Modified-Since") || EqualsNoCase(name, "If-None-Match") ||
            EqualsNoCase(name, "If-Match") || EqualsNoCase(name, "If-Unmodified-Since"))
            continue;
        lines.push_back(h);
    }
    lines.push_back("Range: bytes=" + std::to_string(offset) + "-");
    lines.push_back("If-Range: " + validator);
    s.Start(lines);
    s.Pump([&s] { return s.m_bHeadDone; });
    if (!s.m_bHeadDone) {
        s.Abort();
        s.ThrowError();
    }
    unsigned code = s.m_nXferStatus;
    if (code == 206) {
        std::string range;
        std::uint64_t first = 0, last = 0, total = 0, length = 0;
        if (!FindHeader(s.m_xferHead, "Content-Range", range) ||
            !ParseContentRange(range, first, last, total) || first != offset) {
            s.Abort();
            throw CInternetException(
                ERROR_HTTP_INVALID_SERVER_RESPONSE,
                StrFormat("The server sent another part than the rest from "
                          "byte %llu (Content-Range: %s)",
                          static_cast<unsigned long long>(offset), range.c_str()));
        }
        bool knownLength = ContentLengthOf(s.m_head, length);
        if ((total != UINT64_MAX && last + 1 != total) ||
            (knownLength && total != UINT64_MAX && total != length)) {
            s.Abort();
            throw CInternetException(ERROR_HTTP_INVALID_SERVER_RESPONSE,
                                     StrFormat("The server sent a part that does not end the "
                                               "object (Content-Range: %s)",
                                               range.c_str()));
        }
        s.m_nBase = offset;
    } else if (code == 200) {
        std::string now;
        bool same = strong ? FindHeader(s.m_xferHead, "ETag", now) && now == etag
                           : FindHeader(s.m_xferHead, "Last-Modified", now) && now == lastModified;
        if (!same) {
            s.Abort();
            throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR,
                                     "The object changed on the server: it cannot be continued");
        }
        s.Drop(offset);
    } else {
        s.Abort();
        throw CInternetException(ERROR_HTTP_INVALID_SERVER_RESPONSE,
                                 StrFormat("The server answered %u to a request for the rest "
                                           "of the object",
                                           code));
    }
    s.m_nConsumed = offset;
}

void CHttpFile::Close() {
    Impl& s = *m_impl;
    if (!s.m_pSession)
        return;
    if (s.m_bAttached && !s.m_bDone && s.m_bHeadDone) {
        std::uint64_t length = 0;
        bool known = ContentLengthOf(s.m_xferHead, length);
        if (!known || (length >= s.m_nReceived && length - s.m_nReceived <= kDrainOnClose)) {
            s.m_bDiscard = true;
            s.m_strBody.clear();
            s.m_nBodyPos = 0;
            std::uint64_t start = s.m_nReceived;
            s.ResumeIfRoom();
            s.Pump([&s, start] { return s.m_nReceived - start > kDrainOnClose; },
                   Clock::now() + kDrainBudget);
        }
    }
    s.Abort();
    s.m_strBody.clear();
    s.m_nBodyPos = 0;
    s.m_pSession->Release(this);
}
