#pragma once

#include <cstdint>
#include <exception>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/FileTime.h"

// The Internet library layer: sessions, connections and requests over libcurl, pull-style.
// One session belongs to one download thread and is used by that thread alone: nothing here is
// thread-safe and nothing takes a lock. Different sessions in different threads are
// independent (the library's global start-up runs once, guarded).
//
// A session keeps one easy handle in one multi handle for its whole life, so consecutive
// requests to one host and port reuse one kept-alive TCP connection; it caches at most one
// connection. Redirections are never followed. Every content coding the transfer library
// decodes is asked for (Accept-Encoding), and a body comes decoded, also when the server coded
// it unasked; a request for a range asks for none ("identity"), so its offsets are the
// object's. A decoded body that grows past kMaxDecodeRatio times its coded size (after
// kDecodeRatioFloor bytes) is ended as a decompression bomb. HTTP/2 is used over TLS where the
// server offers it. Proxies come from the environment; certificates of https servers are
// always verified.
//
// Errors of the network arrive as CInternetException with a number and a text; callers tell
// apart ERROR_INTERNET_TIMEOUT (12002) and ERROR_INTERNET_CANNOT_CONNECT (12029). Every wait is
// bounded: by the connect time-out while a connection is opened, then by the receive time-out,
// within which the whole response head must arrive once the request is out; in the body, the
// receive time-out counts from the last byte that arrived (time a transfer spends paused
// because the caller has not read yet is not counted).

inline constexpr unsigned long ERROR_INTERNET_TIMEOUT = 12002;
// The wait was ended from outside (CInternetInterrupt).
inline constexpr unsigned long ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr unsigned long ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr unsigned long ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr unsigned long ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr unsigned long ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr unsigned long ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr unsigned long ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
inline constexpr unsigned long ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
// A session opened with the offline flag was asked for something its cache does not hold.
inline constexpr unsigned long ERROR_INTERNET_DISCONNECTED = 12163;
// Any other failure of the library.
inline constexpr unsigned long ERROR_INTERNET_INTERNAL_ERROR = 12004;

// Request flags (values of the platform this program came from, kept so stored and logged
// values stay comparable).
inline constexpr std::uint32_t INTERNET_FLAG_HYPERLINK = 0x00000400;
inline constexpr std::uint32_t INTERNET_FLAG_CACHE_IF_NET_FAIL = 0x00010000;
inline constexpr std::uint32_t INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
inline constexpr std::uint32_t INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
inline constexpr std::uint32_t INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr std::uint32_t INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr std::uint32_t INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;
inline constexpr std::uint32_t INTERNET_FLAGS_DOWNLOAD = 0x20610400;

class CInternetException : public std::exception {
public:
    // text is cut to 1024 bytes (between UTF-8 characters).
    CInternetException(unsigned long error, std::string text);
    const char* what() const noexcept override { return m_strText.c_str(); }

    unsigned long m_dwError;
    std::string m_strText;  // at most 1024 bytes
};

struct CInternetTimeouts {
    unsigned m_nConnectMs = 30000;  // to open a TCP (and TLS) connection; 0 means the default
    unsigned m_nReceiveMs = 60000;  // longest wait for the next byte of an answer; 0: default
};

// A readable body: what the transfer loops pull from. CHttpFile is the real one; tests feed
// pages through their own in chosen block sizes.
class IDataSource {
public:
    virtual ~IDataSource() = default;
    // Up to count bytes; 0 at the end.
    virtual std::size_t Read(char* buffer, std::size_t count) = 0;
    // Continue from byte offset of the body.
    virtual void Seek(std::uint64_t offset) = 0;
};

// Decoded bytes per coded byte past which a body is refused, once it has kDecodeRatioFloor.
inline constexpr std::uint64_t kMaxDecodeRatio = 1000;
inline constexpr std::uint64_t kDecodeRatioFloor = 4 * 1024 * 1024;

class CCookieStore;
class CHttpConnection;
class CHttpFile;

// What went over the wire for one request: its head as sent, the answer's head lines and
// body bytes as received (chunk framing and content coding kept). Called on the session's
// thread, in order; End once, when the transfer ended (complete: the whole answer came).
class IExchangeTap {
public:
    virtual ~IExchangeTap() = default;
    virtual void OnRequestHead(std::string_view bytes) = 0;
    virtual void OnResponseHead(std::string_view bytes) = 0;
    virtual void OnResponseBody(std::string_view bytes) = 0;
    virtual void OnEnd(bool complete) = 0;
};
// Gives a tap for each transfer of a session that it watches (null: none for this one).
class IExchangeObserver {
public:
    virtual ~IExchangeObserver() = default;
    virtual std::unique_ptr<IExchangeTap> BeginExchange(const std::string& url) = 0;
};
class CResponseCache;
struct CCurlState;

// Ends, at once, every wait of the sessions that watch it: a request waiting for its answer, a
// body waiting for its next byte, the draining of a closed request. Those waits end with
// ERROR_INTERNET_OPERATION_CANCELLED, and so does every later one until Reset.
// Thread rules: Trigger, Reset and IsTriggered may be called from any thread; m_lock guards
// the list of transfer handles to wake, which sessions add and remove on their own threads.
// It must outlive every session that watches it.
class CInternetInterrupt {
public:
    void Trigger();
    void Reset();
    bool IsTriggered() const { return m_bTriggered.load(); }

private:
    friend struct CCurlState;
    void Watch(void* multi);
    void Unwatch(void* multi);

    std::atomic<bool> m_bTriggered{false};
    std::mutex m_lock;
    std::vector<void*> m_multis;
};

// Not thread-safe: one thread uses a session and everything opened from it.
class CInternetSession {
public:
    // agent: the session's user-agent text, sent when a request sets none of its own.
    // offline: no request reaches the network; a GET is answered from the session's cache,
    // and SendRequest throws ERROR_INTERNET_DISCONNECTED for anything the cache cannot answer.
    CInternetSession(std::string agent, bool offline);
    // Aborts a transfer still running; requests still open become unusable (they throw).
    ~CInternetSession();
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;

    void SetTimeouts(const CInternetTimeouts& timeouts);
    // The proxy every request goes through ("host" or "host:port", a scheme allowed in front);
    // empty: the one the environment names (http_proxy, https_proxy, no_proxy), if any.
    void SetProxy(std::string proxy) { m_strProxy = std::move(proxy); }
    const std::string& GetProxy() const { return m_strProxy; }
    const CInternetTimeouts& GetTimeouts() const { return m_timeouts; }
    // Lets interrupt end this session's waits (null: none). Set before the first request.
    void SetInterrupt(CInternetInterrupt* interrupt);
    bool IsInterrupted() const { return m_pInterrupt && m_pInterrupt->IsTriggered(); }
    bool IsOffline() const { return m_bOffline; }
    // The response cache (not owned; it must outlive the session's requests): written by GET
    // requests opened without INTERNET_FLAG_NO_CACHE_WRITE while online, read while offline.
    void SetCache(CResponseCache* cache) { m_pCache = cache; }
    CResponseCache* GetCache() const { return m_pCache; }
    // Every transfer from now on is shown to observer (not owned; null: none), which must
    // outlive the transfers. Costs nothing while none is set.
    void SetExchangeObserver(IExchangeObserver* observer) { m_pObserver = observer; }
    // The crawl's cookie store (not owned; it must outlive the session): what servers set is
    // kept there and sent back by the cookie rules. Null: no cookies are kept or sent.
    void SetCookieStore(CCookieStore* store) { m_pCookies = store; }
    CCookieStore* GetCookieStore() const { return m_pCookies; }
    // Trusts the authorities of this PEM file instead of the system's (a private server's
    // own); empty: the system's. Certificates are verified either way.
    void SetCertificateAuthorities(std::string pemFile) { m_strCaFile = std::move(pemFile); }

    // The connection object does not connect by itself: the first request does. Port 0 means
    // the scheme's default.
    std::unique_ptr<CHttpConnection> GetHttpConnection(const std::string& host, std::uint16_t port,
                                                       bool secure);
    // Drops the kept-alive connection and the transfer machinery; a later request builds them
    // anew.
    void Close();

private:
    friend class CHttpFile;
    CCurlState& Curl();
    // Makes file the one request that drives the easy handle, aborting any other.
    void Claim(CHttpFile* file);
    void Release(CHttpFile* file);
    void Register(CHttpFile* file);
    void Unregister(CHttpFile* file);

    std::string m_strAgent;
    std::string m_strProxy;
    bool m_bOffline;
    CResponseCache* m_pCache = nullptr;
    IExchangeObserver* m_pObserver = nullptr;
    CCookieStore* m_pCookies = nullptr;
    std::string m_strCaFile;
    CInternetTimeouts m_timeouts;
    CInternetInterrupt* m_pInterrupt = nullptr;
    std::unique_ptr<CCurlState> m_curl;
    std::string m_strOrigin;          // scheme, host and port of the connection kept now
    CHttpFile* m_pActive = nullptr;   // the request that owns the easy handle now
    std::vector<CHttpFile*> m_files;  // every request opened on this session and not yet gone
};

// A host and port on a session. Cheap: it holds no socket of its own; the session's kept-alive
// connection is reused whenever the next request goes to the same host and port.
class CHttpConnection {
public:
    CHttpConnection(CInternetSession& session, std::string host, std::uint16_t port, bool secure);
    ~CHttpConnection();

    // A request for object (the path with its query, sent as given; bytes that may not appear
    // in a request line are percent-encoded) on this connection. referer may be empty.
    std::unique_ptr<CHttpFile> OpenRequest(const std::string& verb, const std::string& object,
                                           const std::string& referer, std::uint32_t flags);
    const std::string& GetHost() const { return m_strHost; }
    std::uint16_t GetPort() const { return m_nPort; }
    bool IsSecure() const { return m_bSecure; }
    CInternetSession& GetSession() { return m_session; }
    void Close();

private:
    CInternetSession& m_session;
    std::string m_strHost;
    std::uint16_t m_nPort;
    bool m_bSecure;
};

// One request and its response. The body is pulled with Read in blocks of the caller's size;
// the transfer is paused while about 64 KiB wait unread, so memory stays bounded for any body.
// Only one request of a session transfers at a time: sending another request on the same
// session aborts this one's transfer (later reads of it throw).
class CHttpFile : public IDataSource {
public:
    // url: "http://host:port" or "https://host:port" followed by the object as given.
    CHttpFile(CInternetSession& session, std::string url, std::string verb, std::string referer,
              std::uint32_t flags);
    ~CHttpFile() override;
    CHttpFile(const CHttpFile&) = delete;
    CHttpFile& operator=(const CHttpFile&) = delete;

    // Adds each "Name: value" line of the CR LF separated block whose name is not present yet
    // (names compared ignoring case). True when the block was well formed; a malformed line
    // (no name, a name with a space, a stray CR or LF or NUL) is left out.
    bool AddRequestHeaders(const std::string& block);
    // Sends a header that only a proxy in use receives (never the origin server). A line whose
    // name was set before replaces it.
    void SetProxyHeader(const std::string& line);

    // Sends the request and waits for the final response head (1xx answers are skipped).
    // Returns false when the request could not be sent for a reason that is no network error
    // (a malformed address or verb, a closed session); throws CInternetException for those.
    // May be called again to send the same request anew (after a password prompt).
    bool SendRequest();

    unsigned QueryStatusCode() const;
    // The status line and every header line of the final response, each ended by CR LF,
    // followed by an empty line.
    std::string QueryRawHeaders() const;
    // Value of the first header of that name (ignoring case); false when absent.
    bool QueryInfo(const std::string& name, std::string& value) const;
    // The Content-Length header as a number; false when absent, malformed, or meaningless
    // because the body is chunked or comes decoded from a content coding.
    bool QueryContentLength(std::uint64_t& length) const;
    bool QueryLastModified(FileTime& ft) const;
    // The Content-Range of a 206 answer: its first and last byte and the object's length
    // (UINT64_MAX for "*"); false when absent or malformed. The body of such an answer starts
    // at first: Read gives that byte first, and Seek moves forward within the part.
    bool QueryContentRange(std::uint64_t& first, std::uint64_t& last, std::uint64_t& total) const;
    // The body is decoded from the content coding the server named.
    bool IsDecoded() const;
    // The HTTP version the answer came in: 1 (1.0 or 1.1) or 2; 0 before it came.
    int QueryHttpVersion() const;
    // Bytes that can be read without waiting (at least 1 when the body has bytes left and the
    // library can tell); waits for the first byte when none is buffered yet.
    std::uint64_t QueryDataAvailable();
    // Body bytes received so far, including those already read, counted from the start of the
    // object (after a Seek to L, from L on).
    std::uint64_t GetLength() const;

    // Up to count bytes of the body; 0 at its end. Blocks until at least one byte or the end.
    // Bytes that arrived before a failure are delivered first; then it throws
    // CInternetException.
    std::size_t Read(char* buffer, std::size_t count) override;
    // One line of the body without its line end; false at the end of the body. CR LF, LF and
    // a lone CR each end a line. A line longer than 1 MiB is returned in 1 MiB pieces.
    bool ReadString(std::string& line);
    // Continues the body from byte offset: asks the server for the rest (Range with If-Range:
    // the strong entity tag, else the Last-Modified date) and checks that a 206 starts there;
    // when the server sends the whole object instead, skips the first offset bytes, after
    // checking that it is the same version. Without any validator, moves forward within the
    // body being received. A request that asked for a range itself is answered as the server
    // will answer it again: Seek moves forward within that answer's body. Throws
    // CInternetException when none of this works.
    void Seek(std::uint64_t offset) override;

    // Ends the request. A small rest of the body is read and dropped first, so the connection
    // can be kept alive for the next request.
    void Close();

private:
    friend class CInternetSession;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
