#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The archive of a crawl: the exchanges with the servers as they went over the wire, as WARC
// 1.1 records (one gzip member each) in NAME.warc.gz, with a CDXJ index in NAME.cdxj.
//
// Each exchange (one request and its answer) is gathered by a CWarcExchange on the thread that
// makes it: the answer's block is compressed as it arrives into a spool (memory, then a
// temporary file past a megabyte), so no body is held whole in memory and the compressing
// overlaps the transfer. Finish then appends the exchange's records, together, under the
// writer's lock: a request record and a response record (a revisit record for a 304 answer).
//
// Thread rules: Open and Close on one thread while no exchange is in progress; BeginExchange
// and each exchange's calls from any thread (one exchange is fed by one thread). m_lock guards
// the file, its offset and the index entries.

class CWarcWriter;

// Key of an address in the index: host labels reversed and comma-joined (an IPv6 address as
// it is), a default port and a leading "www." left out, then ")" and the path with the query
// arguments sorted, all in lower case: "http://www.Example.com:8080/a?b=1&a=2" gives
// "com,example:8080)/a?a=2&b=1".
std::string SurtKey(std::string_view url);

class CWarcExchange {
public:
    ~CWarcExchange();
    CWarcExchange(const CWarcExchange&) = delete;
    CWarcExchange& operator=(const CWarcExchange&) = delete;

    // The request head as sent (it may come in pieces). An Authorization or Proxy-Authorization
    // value is masked in the record.
    void RequestHead(std::string_view bytes);
    // One or more lines of the answer's head. A new status line after a whole head (an interim
    // 1xx answer, a proxy's reply) starts the head again.
    void ResponseHead(std::string_view bytes);
    // Body bytes as received: still chunked and content-coded when they came so.
    void ResponseBody(std::string_view bytes);
    // Writes the records (nothing when no answer head came). complete false marks a body cut
    // short as truncated. Later calls do nothing; the destructor calls Finish(false).
    void Finish(bool complete);

private:
    friend class CWarcWriter;
    struct Impl;
    explicit CWarcExchange(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

class CWarcWriter {
public:
    CWarcWriter();
    ~CWarcWriter();
    CWarcWriter(const CWarcWriter&) = delete;
    CWarcWriter& operator=(const CWarcWriter&) = delete;

    // base: NAME, with or without ".warc.gz"; an existing file is replaced. Writes the
    // warcinfo record naming software. False with error set when the file cannot be made.
    bool Open(const std::string& base, const std::string& software, std::string& error);
    bool IsOpen() const { return m_pFile != nullptr; }
    // Writes the index and closes the archive. False (error set) when anything of the run could
    // not be written.
    bool Close(std::string& error);
    const std::string& GetWarcPath() const { return m_strWarcPath; }
    const std::string& GetCdxjPath() const { return m_strCdxjPath; }

    // An exchange to url (the address as requested, without user name or password). Null when
    // the archive is not open.
    std::unique_ptr<CWarcExchange> BeginExchange(const std::string& url);

    // One line of the index, as kept until Close writes them sorted.
    struct CIndexEntry {
        std::string m_strKey, m_strTimestamp, m_strUrl, m_strMime, m_strStatus, m_strDigest;
        std::uint64_t m_nLength = 0, m_nOffset = 0;
    };

private:
    friend class CWarcExchange;
    friend struct CWarcExchange::Impl;
    struct CMember;
    // Appends the records of one exchange, in order; each index entry that is set gets the
    // offset and length of its record. False after a write error.
    bool Append(const std::vector<CMember*>& members, const std::vector<CIndexEntry*>& entries);

    std::mutex m_lock;
    std::FILE* m_pFile = nullptr;
    std::uint64_t m_nOffset = 0;
    bool m_bFailed = false;
    std::string m_strError;
    std::vector<CIndexEntry> m_index;
    std::string m_strWarcPath, m_strCdxjPath, m_strFileName, m_strInfoId;
};
