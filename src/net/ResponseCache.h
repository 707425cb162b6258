#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The response cache: answers to GET requests kept on disk while online (when a request asks
// for it), and handed back in their place while the session works offline.
//
// One file per address in one folder, named by a 64-bit hash of the address. A file holds a
// fixed-size prefix (lengths and a checksum), the address, the answer's head and its body.
// An entry is written under a temporary name and renamed into place when the body is whole,
// so readers see the old entry or the new one; a file whose lengths, address or checksum do
// not match is treated as missing (a hash collision included). Bodies above the object limit
// are not kept; past the total limit the oldest entries go.
//
// Threads: every member may be called from any thread at once, except SetFolder and
// SetLimits, which are for the time before any request uses the cache. Writers and answers
// belong to the thread that made them.

struct CResponseCacheLimits {
    std::uint64_t m_nMaxObject = 32ull << 20;  // a larger body is not kept
    std::uint64_t m_nMaxTotal = 1ull << 30;    // beyond this the oldest entries are removed
};

class CCacheEntryWriter;
class CCachedAnswer;

class CResponseCache {
public:
    CResponseCache() = default;
    explicit CResponseCache(std::string folder) : m_strFolder(std::move(folder)) {}
    CResponseCache(const CResponseCache&) = delete;
    CResponseCache& operator=(const CResponseCache&) = delete;

    // An empty folder means no cache: nothing is kept and nothing found. The folder is made
    // (mode 0700) when the first entry is written.
    void SetFolder(std::string folder) { m_strFolder = std::move(folder); }
    const std::string& GetFolder() const { return m_strFolder; }
    void SetLimits(const CResponseCacheLimits& limits) { m_limits = limits; }
    const CResponseCacheLimits& GetLimits() const { return m_limits; }

    // Starts keeping the answer to a GET of url. head is the answer's status line followed by
    // its header lines (no line ends). Null when the answer is not kept: a status a cache does
    // not keep, "Cache-Control: no-store", an announced length above the object limit, or no
    // folder to write to.
    std::unique_ptr<CCacheEntryWriter> BeginEntry(const std::string& url,
                                                  const std::vector<std::string>& head);
    // The kept answer to a GET of url with these request header lines ("Name: value"); null
    // when there is no usable entry. A request with If-Modified-Since gets a 304 when the kept
    // 200 answer's Last-Modified is not later, as the server would have answered.
    std::unique_ptr<CCachedAnswer> Answer(const std::string& url,
                                          const std::vector<std::string>& requestHeaders);
    // Removes the oldest entries until the total is under nine tenths of the limit, and
    // temporary files left by a program that ended while writing.
    void Trim();

    // The entry file of url.
    std::string EntryPath(const std::string& url) const;
    // Whether an answer with this status and head may be kept.
    static bool IsStorable(const std::vector<std::string>& head);

private:
    friend class CCacheEntryWriter;
    void Committed(std::uint64_t bytes);

    std::string m_strFolder;
    CResponseCacheLimits m_limits;
    std::atomic<std::uint64_t> m_nWrittenSinceTrim{0};
    std::atomic<bool> m_bTrimmedOnce{false};
    std::atomic<bool> m_bTrimming{false};
};

// One entry being written. Destroying it before Commit leaves the cache as it was.
class CCacheEntryWriter {
public:
    ~CCacheEntryWriter();
    CCacheEntryWriter(const CCacheEntryWriter&) = delete;
    CCacheEntryWriter& operator=(const CCacheEntryWriter&) = delete;

    // The next body bytes. False once the entry has been given up (the body grew past the
    // object limit, the disk refused a write); later calls then do nothing.
    bool Append(const char* data, std::size_t size);
    // The body is whole: the entry replaces any earlier one. False when it could not be kept.
    bool Commit();

private:
    friend class CResponseCache;
    CCacheEntryWriter() = default;
    bool Flush();
    void GiveUp();

    CResponseCache* m_pCache = nullptr;
    int m_fd = -1;
    std::string m_strTemporary;
    std::string m_strPath;
    std::string m_strUrl;
    std::string m_strHead;
    std::string m_strPending;  // body bytes not yet written
    std::uint64_t m_nBody = 0;
    std::uint64_t m_nHash = 0;
};

// A kept answer being read: its head, then its body from any position.
class CCachedAnswer {
public:
    ~CCachedAnswer();
    CCachedAnswer(const CCachedAnswer&) = delete;
    CCachedAnswer& operator=(const CCachedAnswer&) = delete;

    // The status line first, then the header lines; Content-Length gives the body's length.
    const std::vector<std::string>& Head() const { return m_head; }
    unsigned Status() const { return m_nStatus; }
    std::uint64_t BodyLength() const { return m_nBodyLength; }
    // Up to count bytes from the current position: 0 at the end, -1 when the file cannot be
    // read.
    long long Read(char* buffer, std::size_t count);
    // Continues from offset of the body; false past its end.
    bool SeekBody(std::uint64_t offset);

private:
    friend class CResponseCache;
    CCachedAnswer() = default;

    int m_fd = -1;
    std::vector<std::string> m_head;
    unsigned m_nStatus = 0;
    std::uint64_t m_nBodyStart = 0;  // file offset of the body's first byte
    std::uint64_t m_nBodyLength = 0;
    std::uint64_t m_nPosition = 0;  // within the body
};
