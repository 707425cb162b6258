/*
 * Stores HTTP exchanges as WARC 1.1 records, each a gzip member of its own, and writes a sorted
 * CDXJ index next to the archive. An exchange collects the request head and compresses the
 * response block while it arrives; Finish then builds both record headers and hands the two
 * members to Append. Append copies them to the file under m_lock and notes the response's offset
 * and length for the index, which Close sorts and writes. An exchange holds a plain pointer to its
 * writer, so the writer must outlive it. Open comes before BeginExchange, which returns null
 * without an open file.
 */
#include "warc/WarcWriter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <tuple>

#include <zlib.h>

#include "common/Log.h"
#include "common/StrUtil.h"
#include "platform/RegularFile.h"
#include "warc/Sha1.h"

namespace {

// Compressed bytes of one record kept in memory; past this the spool moves to a temporary file.
constexpr std::size_t kSpillAbove = 1024 * 1024;
// Speed before size: the compressing runs on the download threads.
constexpr int kLevel = 1;
constexpr const char* kRevisitProfile =
    "http://netpreserve.org/warc/1.1/revisit/server-not-modified";

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 0x7F are where char is signed.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Line ends are trimmed at the back only, since callers pass header lines that may still carry
    // their CR LF.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

std::string NewRecordId() {
    // One generator for each thread, so ids need no lock; the random device is read only when a
    // thread makes its first id.
    thread_local std::mt19937_64 random{[] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }()};
    std::uint64_t a = random(), b = random();
    // Bits 12 to 15 of a are the first digit of the third group, which so always reads 4xxx. The
    // top two bits of b become 10, so the fourth group starts with 8, 9, a or b.
    a = (a & ~0xF000ull) | 0x4000ull;                         // version 4
    b = (b & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // variant 1
    char text[64];
    std::snprintf(text, sizeof text, "<urn:uuid:%08x-%04x-%04x-%04x-%012llx>",
                  static_cast<unsigned>(a >> 32), static_cast<unsigned>((a >> 16) & 0xFFFF),
                  static_cast<unsigned>(a & 0xFFFF), static_cast<unsigned>(b >> 48),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

std::tm UtcNow() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    // gmtime_r fills the caller's struct; plain gmtime shares one static buffer between threads,
    // and exchanges may begin on several.
    gmtime_r(&now, &tm);
    return tm;
}

std::string WarcDate(const std::tm& tm) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string Timestamp14(const std::tm& tm) {
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
    return text;
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += ch;
        }
    }
    out += '"';
}

// A header field's value in a head of CR LF (or LF) lines; the first of that name.
bool HeadField(std::string_view head, std::string_view name, std::string& value) {
    // Starting at the first line feed skips the status line. The name must be given in lower case,
    // as it is compared with the lowered field name; value is left alone when nothing matches.
    std::size_t at = head.find('\n');
    while (at != std::string_view::npos && at + 1 < head.size()) {
        std::size_t end = head.find('\n', at + 1);
        std::string_view line = head.substr(
            at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1);
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && Lower(Trim(line.substr(0, colon))) == name) {
            value = Trim(line.substr(colon + 1));
            return true;
        }
        at = end;
    }
    return false;
}

// True once the head ends with an empty line. RequestHead and ResponseHead use this to tell a new
// head from further lines of the current one.
bool HeadIsWhole(const std::string& head) {
    return (head.size() >= 2 && head.compare(head.size() - 2, 2, "\n\n") == 0) ||
           (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0);
}

// Credentials are never kept in the clear: the scheme stays, its value goes.
std::string MaskCredentials(std::string_view head) {
    std::string out;
    while (!head.empty()) {
        std::size_t end = head.find('\n');
        std::string_view line =
            head.substr(0, end == std::string_view::npos ? head.size() : end + 1);
        head.remove_prefix(line.size());
        std::size_t colon = line.find(':');
        std::string name = colon == std::string_view::npos ? "" : Lower(line.substr(0, colon));
        // "Authorization: Basic abc" becomes "Authorization: Basic [masked]". The masked line gets
        // its own CR LF because Trim removed the original one; other lines are copied byte for
        // byte.
        if (name == "authorization" || name == "proxy-authorization") {
            std::string value = Trim(line.substr(colon + 1));
            std::string scheme = value.substr(0, value.find(' '));
            out.append(line.substr(0, colon)).append(": ").append(scheme).append(" [masked]\r\n");
        } else {
            out.append(line);
        }
    }
    return out;
}

// Follows a chunked body so that the payload digest covers the data alone (the framing is
// kept in the record as it came).
class CDechunker {
public:
    // The state lives in the object, so a piece may end anywhere, even inside a size line. Only
    // bytes met in State::Data reach the payload digest.
    void Feed(const char* data, std::size_t size, CSha1& payload) {
        for (std::size_t i = 0; i < size;) {
            char c = data[i];
            switch (m_state) {
                case State::Size: {
                    int digit = HexDigitValue(c);
                    if (digit >= 0) {
                        // Hex digits add up from the left: "1a" gives 1, then 1 * 16 + 10 = 26.
                        // m_nLeft is 0 whenever this state begins, as Data is left only when its
                        // count has run out.
                        m_nLeft = m_nLeft * 16 + static_cast<std::uint64_t>(digit);
                    } else {
                        // The first character that is no hex digit, such as the CR or the ";" of
                        // an extension, ends the number; later hex digits on that line are then
                        // skipped by Extension.
                        m_state = c == '\n' ? AfterSize() : State::Extension;
                    }
                    ++i;
                    break;
                }
                case State::Extension:
                    if (c == '\n')
                        m_state = AfterSize();
                    ++i;
                    break;
                case State::Data: {
                    // Takes what is left of the chunk or of this piece, whichever is shorter.
                    // m_nLeft is never 0 on entry, because AfterSize sends a zero size to Trailer,
                    // so the loop always moves on.
                    std::size_t take =
                        static_cast<std::size_t>(std::min<std::uint64_t>(m_nLeft, size - i));
                    payload.Update(data + i, take);
                    m_nLeft -= take;
                    i += take;
                    if (m_nLeft == 0)
                        m_state = State::DataEnd;
                    break;
                }
                case State::DataEnd:
                    // Skips the CR LF behind the chunk's data, so that the next size line starts
                    // clean.
                    if (c == '\n')
                        m_state = State::Size;
                    ++i;
                    break;
                case State::Trailer:
                    // An empty line ends the trailers: a line feed right after the line start.
                    if (c == '\n') {
                        if (m_bLineEmpty) {
                            m_state = State::Done;
                        }
                        m_bLineEmpty = true;
                    } else if (c != '\r') {
                        m_bLineEmpty = false;
                    }
                    ++i;
                    break;
                // Whatever follows the closing empty line is ignored by the digest, though the
                // record still holds it.
                case State::Done:
                    i = size;
                    break;
            }
        }
    }

private:
    enum class State { Size, Extension, Data, DataEnd, Trailer, Done };
    State AfterSize() {
        if (m_nLeft == 0) {
            // The line after the zero size starts out empty, so a body ending in "0\r\n\r\n"
            // without trailers is done at its next line feed.
            m_bLineEmpty = true;
            return State::Trailer;
        }
        return State::Data;
    }
    State m_state = State::Size;
    std::uint64_t m_nLeft = 0;
    bool m_bLineEmpty = true;
};

}  // namespace

// One gzip member in the making. Its text is compressed as two raw deflate streams that
// decode as one: the record's header (flushed to a byte boundary without a final block), made
// once the lengths and digests are known, and the block with the record's end, compressed as
// it arrives. The trailer's CRC joins the two parts' CRCs.
struct CWarcWriter::CMember {
    // One raw deflate stream with its output, kept in m_strMemory until it outgrows kSpillAbove
    // and in m_pSpill from then on. m_nCrc and m_nIn describe the uncompressed text, m_nOut the
    // compressed bytes. m_bFailed stays set once raised, and Feed and CopyTo then refuse to work.
    struct CDeflate {
        z_stream m_z{};
        bool m_bReady = false;
        uLong m_nCrc = crc32(0, nullptr, 0);
        std::uint64_t m_nIn = 0;
        std::string m_strMemory;
        std::FILE* m_pSpill = nullptr;
        std::uint64_t m_nOut = 0;
        bool m_bFailed = false;

        CDeflate() {
            // The negative window size asks zlib for raw deflate without header or checksum, since
            // CMember writes the gzip head and tail itself.
            m_bReady = deflateInit2(&m_z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
            m_bFailed = !m_bReady;
        }
        ~CDeflate() {
            if (m_bReady)
                deflateEnd(&m_z);
            if (m_pSpill)
                std::fclose(m_pSpill);
        }
        CDeflate(const CDeflate&) = delete;
        CDeflate& operator=(const CDeflate&) = delete;

        void Output(const char* data, std::size_t size) {
            m_nOut += size;
            if (!m_pSpill && m_strMemory.size() + size <= kSpillAbove) {
                m_strMemory.append(data, size);
                return;
            }
            // The first output that would pass the limit moves all earlier bytes to the temporary
            // file, so the file holds the whole stream in order and the memory is given back.
            if (!m_pSpill) {
                m_pSpill = std::tmpfile();
                if (!m_pSpill || std::fwrite(m_strMemory.data(), 1, m_strMemory.size(), m_pSpill) !=
                                     m_strMemory.size()) {
                    m_bFailed = true;
                    return;
                }
                m_strMemory.clear();
                m_strMemory.shrink_to_fit();
            }
            if (std::fwrite(data, 1, size, m_pSpill) != size)
                m_bFailed = true;
        }
        void Feed(const char* data, std::size_t size, int flush) {
            if (m_bFailed)
                return;
            // size must fit zlib's 32-bit counter; Write sees to that by cutting its input into
            // slices of at most 1 GiB.
            m_nCrc = crc32(m_nCrc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
            m_nIn += size;
            m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
            m_z.avail_in = static_cast<uInt>(size);
            char out[16384];
            do {
                m_z.next_out = reinterpret_cast<Bytef*>(out);
                m_z.avail_out = sizeof out;
                int rc = deflate(&m_z, flush);
                // Z_BUF_ERROR is no failure here: it only says that no progress was possible, for
                // instance when the call before exactly filled the buffer and had nothing left to
                // give.
                if (rc == Z_STREAM_ERROR) {
                    m_bFailed = true;
                    return;
                }
                Output(out, sizeof out - m_z.avail_out);
            } while (m_z.avail_out == 0 || m_z.avail_in > 0);
        }
        void Write(std::string_view bytes) {
            // zlib counts in 32 bits: large pieces go in slices.
            while (!bytes.empty()) {
                std::size_t take = std::min<std::size_t>(bytes.size(), 1u << 30);
                Feed(bytes.data(), take, Z_NO_FLUSH);
                bytes.remove_prefix(take);
            }
        }
        bool CopyTo(std::FILE* file) {
            if (m_bFailed)
                return false;
            if (!m_pSpill)
                return std::fwrite(m_strMemory.data(), 1, m_strMemory.size(), file) ==
                       m_strMemory.size();
            // Going from writing to reading on one stream needs a flush or a seek in between; the
            // seek also returns to the first compressed byte.
            if (std::fflush(m_pSpill) != 0 || std::fseek(m_pSpill, 0, SEEK_SET) != 0)
                return false;
            char block[65536];
            std::uint64_t left = m_nOut;
            while (left > 0) {
                std::size_t n =
                    std::fread(block, 1, std::min<std::uint64_t>(left, sizeof block), m_pSpill);
                // Reading nothing before m_nOut bytes were copied means the temporary file is
                // short, and the copy fails instead of yielding a damaged member.
                if (n == 0 || std::fwrite(block, 1, n, file) != n)
                    return false;
                left -= n;
            }
            return true;
        }
    };

    CDeflate m_header;
    CDeflate m_block;
    bool m_bSealed = false;

    void WriteBlock(std::string_view bytes) { m_block.Write(bytes); }
    // Ends the block with the record's end and compresses the header before it.
    void Seal(const std::string& header) {
        // Only the block ends with Z_FINISH, which sets deflate's final-block mark. The header is
        // closed with Z_SYNC_FLUSH, so a decoder reads on into the block. The two streams can be
        // joined because each refers back only to its own text.
        m_block.Feed("\r\n\r\n", 4, Z_FINISH);
        m_header.Feed(header.data(), header.size(), Z_SYNC_FLUSH);
        m_bSealed = true;
    }
    bool Failed() const { return m_header.m_bFailed || m_block.m_bFailed; }
    // The 10 bytes are the gzip head and the 8 its tail. Append moves the file offset on by this
    // sum, so it must match what CopyTo writes.
    std::uint64_t Size() const { return 10 + m_header.m_nOut + m_block.m_nOut + 8; }
    bool CopyTo(std::FILE* file) {
        static const unsigned char kGzipHead[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};
        if (std::fwrite(kGzipHead, 1, sizeof kGzipHead, file) != sizeof kGzipHead)
            return false;
        if (!m_header.CopyTo(file) || !m_block.CopyTo(file))
            return false;
        // The header's CRC comes first, as its text does; the block's uncompressed length is
        // needed to shift that CRC past the block.
        uLong crc =
            crc32_combine(m_header.m_nCrc, m_block.m_nCrc, static_cast<z_off_t>(m_block.m_nIn));
        // gzip stores the uncompressed length modulo 2^32, so cutting it to 32 bits is right for
        // larger records too. Both tail values go out lowest byte first.
        auto size = static_cast<std::uint32_t>(m_header.m_nIn + m_block.m_nIn);
        unsigned char tail[8];
        for (int i = 0; i < 4; ++i) {
            tail[i] = static_cast<unsigned char>(crc >> (8 * i));
            tail[4 + i] = static_cast<unsigned char>(size >> (8 * i));
        }
        return std::fwrite(tail, 1, sizeof tail, file) == sizeof tail;
    }
};

namespace {

// The length is that of the uncompressed block alone; the two line ends that close a record, added
// in Seal, do not count.
std::string RecordHeader(const std::vector<std::pair<std::string, std::string>>& fields,
                         std::uint64_t length) {
    std::string out = "WARC/1.1\r\n";
    for (const auto& [name, value] : fields)
        out.append(name).append(": ").append(value).append("\r\n");
    out.append("Content-Length: ").append(std::to_string(length)).append("\r\n\r\n");
    return out;
}

}  // namespace

// What one exchange gathers until Finish. m_blockDigest and m_nBlock cover the head and the body
// as received, while m_payloadDigest covers the body alone, without chunk framing. The response is
// compressed as it comes in, but its head waits in m_strHead until StartBody, since a later head
// may still replace it.
struct CWarcExchange::Impl {
    CWarcWriter* m_pWriter = nullptr;
    std::string m_strUrl;
    std::tm m_tm{};
    std::string m_strRequest;
    std::string m_strHead;
    bool m_bInBody = false;
    bool m_bFinished = false;
    bool m_bChunked = false;
    CDechunker m_dechunker;
    CSha1 m_blockDigest;
    CSha1 m_payloadDigest;
    std::uint64_t m_nBlock = 0;
    CWarcWriter::CMember m_response;

    // Runs once, at the first body bytes or in Finish when there was no body. The head has to
    // enter the block before any body byte, and from then on it can no longer change.
    void StartBody() {
        if (m_bInBody)
            return;
        m_bInBody = true;
        std::string te;
        m_bChunked = HeadField(m_strHead, "transfer-encoding", te) &&
                     Lower(te).find("chunked") != std::string::npos;
        AddBlock(m_strHead);
    }
    void AddBlock(std::string_view bytes) {
        m_blockDigest.Update(bytes);
        m_nBlock += bytes.size();
        m_response.WriteBlock(bytes);
    }
};

std::string SurtKey(std::string_view url) {
    std::string text = Lower(url);
    std::size_t scheme = text.find("://");
    std::string schemeName = scheme == std::string::npos ? "" : text.substr(0, scheme);
    std::string rest = scheme == std::string::npos ? text : text.substr(scheme + 3);
    std::size_t hash = rest.find('#');
    if (hash != std::string::npos)
        rest.resize(hash);
    std::size_t slash = rest.find_first_of("/?");
    std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (path.front() == '?')
        path.insert(0, "/");
    std::size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    std::string host = authority, port;
    std::size_t colon = authority.rfind(':');
    // A "]" after the last colon means the colon belongs to an IPv6 address: "[::1]" has no port,
    // "[::1]:8080" has port 8080.
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if ((schemeName == "http" && port == "80") || (schemeName == "https" && port == "443"))
        port.clear();
    while (host.compare(0, 4, "www.") == 0)
        host.erase(0, 4);
    // Labels reversed for names and IPv4 addresses alike (what archive indexes do); an IPv6
    // address stays whole.
    std::string key;
    if (!host.empty() && host.front() == '[') {
        key = host;
    } else {
        std::size_t end = host.size();
        while (end > 0) {
            // Walks from the last label to the first. For "a.b" the dot at 1 gives "b", then end
            // is 1, no further dot is found and "a" follows, making "b,a".
            std::size_t dot = host.rfind('.', end - 1);
            std::size_t begin = dot == std::string::npos ? 0 : dot + 1;
            if (!key.empty())
                key += ',';
            key.append(host, begin, end - begin);
            if (dot == std::string::npos)
                break;
            end = dot;
        }
    }
    if (!port.empty())
        key += ":" + port;
    std::size_t question = path.find('?');
    if (question != std::string::npos) {
        std::vector<std::string> args;
        std::string query = path.substr(question + 1);
        std::size_t from = 0;
        // from may equal the size after a trailing "&"; substr then gives an empty argument, which
        // is dropped like other empty ones. A query without arguments loses its "?" as well.
        while (from <= query.size()) {
            std::size_t amp = query.find('&', from);
            std::string arg =
                query.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
            if (!arg.empty())
                args.push_back(arg);
            if (amp == std::string::npos)
                break;
            from = amp + 1;
        }
        std::sort(args.begin(), args.end());
        path.resize(question);
        for (std::size_t i = 0; i < args.size(); ++i)
            path += (i ? "&" : "?") + args[i];
    }
    return key + ")" + path;
}

// ---- CWarcExchange ----

CWarcExchange::CWarcExchange(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// An exchange dropped before its end is still recorded, marked as truncated; after an earlier
// Finish this does nothing.
CWarcExchange::~CWarcExchange() {
    Finish(false);
}

void CWarcExchange::RequestHead(std::string_view bytes) {
    Impl& s = *m_impl;
    if (s.m_bFinished)
        return;
    // A second head after a whole one: the first went to a proxy (CONNECT).
    if (HeadIsWhole(s.m_strRequest))
        s.m_strRequest.clear();
    s.m_strRequest.append(bytes);
}

void CWarcExchange::ResponseHead(std::string_view bytes) {
    Impl& s = *m_impl;
    if (s.m_bFinished || s.m_bInBody)
        return;  // trailers of a chunked body came within its bytes already
    // A new status line after a whole head means the earlier one was interim, such as a 100 reply
    // or a proxy's answer to CONNECT, so only the last head is recorded.
    if (bytes.compare(0, 5, "HTTP/") == 0 && HeadIsWhole(s.m_strHead))
        s.m_strHead.clear();
    s.m_strHead.append(bytes);
}

void CWarcExchange::ResponseBody(std::string_view bytes) {
    Impl& s = *m_impl;
    if (s.m_bFinished || s.m_strHead.empty())
        return;
    s.StartBody();
    s.AddBlock(bytes);
    // The block received the bytes with their framing just above; here the payload digest gets the
    // data without it.
    if (s.m_bChunked)
        s.m_dechunker.Feed(bytes.data(), bytes.size(), s.m_payloadDigest);
    else
        s.m_payloadDigest.Update(bytes);
}

void CWarcExchange::Finish(bool complete) {
    Impl& s = *m_impl;
    if (s.m_bFinished)
        return;
    // Set before anything can return, so that an exchange writes its records at most once, even
    // when the destructor calls Finish again.
    s.m_bFinished = true;
    if (s.m_strHead.empty() || s.m_strHead.compare(0, 5, "HTTP/") != 0)
        return;
    // A response without a body, such as a 304, has not put its head into the block yet; this must
    // happen before the digests are taken.
    s.StartBody();
    CWarcWriter& writer = *s.m_pWriter;
    std::string date = WarcDate(s.m_tm);
    // Both ids are made up front because each of the two records names the other in
    // WARC-Concurrent-To.
    std::string requestId = NewRecordId(), responseId = NewRecordId();
    unsigned status = HttpStatusOf(s.m_strHead);
    bool revisit = status == 304;

    std::vector<std::pair<std::string, std::string>> fields = {
        {"WARC-Type", revisit ? "revisit" : "response"},
        {"WARC-Record-ID", responseId},
        {"WARC-Date", date},
        {"WARC-Target-URI", s.m_strUrl},
        {"WARC-Warcinfo-ID", writer.m_strInfoId},
        {"WARC-Concurrent-To", requestId},
        {"Content-Type", "application/http; msgtype=response"},
        {"WARC-Block-Digest", s.m_blockDigest.FinalLabel()},
    };
    std::string payloadDigest = s.m_payloadDigest.FinalLabel();
    // A 304 carries no content of its own, so it is stored as a revisit that refers to the
    // address, without a payload digest.
    if (revisit) {
        fields.emplace_back("WARC-Profile", kRevisitProfile);
        fields.emplace_back("WARC-Refers-To-Target-URI", s.m_strUrl);
    } else {
        fields.emplace_back("WARC-Payload-Digest", payloadDigest);
    }
    if (!complete)
        fields.emplace_back("WARC-Truncated", "disconnect");
    s.m_response.Seal(RecordHeader(fields, s.m_nBlock));

    // Masking comes before hashing and measuring, so the digest and Content-Length describe the
    // bytes that are really stored.
    std::string requestBlock = MaskCredentials(s.m_strRequest);
    CSha1 requestDigest;
    requestDigest.Update(requestBlock);
    CWarcWriter::CMember request;
    request.WriteBlock(requestBlock);
    request.Seal(RecordHeader({{"WARC-Type", "request"},
                               {"WARC-Record-ID", requestId},
                               {"WARC-Date", date},
                               {"WARC-Target-URI", s.m_strUrl},
                               {"WARC-Warcinfo-ID", writer.m_strInfoId},
                               {"WARC-Concurrent-To", responseId},
                               {"Content-Type", "application/http; msgtype=request"},
                               {"WARC-Block-Digest", requestDigest.FinalLabel()}},
                              requestBlock.size()));

    CWarcWriter::CIndexEntry entry;
    entry.m_strKey = SurtKey(s.m_strUrl);
    entry.m_strTimestamp = Timestamp14(s.m_tm);
    entry.m_strUrl = s.m_strUrl;
    std::string type;
    if (revisit)
        entry.m_strMime = "warc/revisit";
    else if (HeadField(s.m_strHead, "content-type", type))
        entry.m_strMime = Lower(Trim(type.substr(0, type.find(';'))));
    else
        entry.m_strMime = "unk";
    entry.m_strStatus = std::to_string(status);
    if (!revisit)
        entry.m_strDigest = payloadDigest.substr(5);
    // The request goes first and has no index entry; the entry belongs to the response. The result
    // is not looked at here, because a failure stays in m_bFailed and Close reports it.
    writer.Append({&request, &s.m_response}, {nullptr, &entry});
}

// ---- CWarcWriter ----

CWarcWriter::CWarcWriter() = default;

CWarcWriter::~CWarcWriter() {
    std::string error;
    Close(error);
}

bool CWarcWriter::Open(const std::string& base, const std::string& software, std::string& error) {
    std::string error2;
    // An archive still open is finished, with its index, before its paths and state are replaced.
    Close(error2);
    std::string name = base;
    // At most one suffix is removed, the longer one tried first: "site.warc.gz" and "site.warc"
    // both give "site", hence "site.warc.gz" and "site.cdxj". A name made of nothing but a suffix
    // is kept as it is.
    for (const char* suffix : {".warc.gz", ".warc"}) {
        std::size_t n = std::strlen(suffix);
        if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) {
            name.resize(name.size() - n);
            break;
        }
    }
    if (name.empty()) {
        error = "no archive name";
        return false;
    }
    m_strWarcPath = name + ".warc.gz";
    m_strCdxjPath = name + ".cdxj";
    std::size_t slash = m_strWarcPath.rfind('/');
    m_strFileName = slash == std::string::npos ? m_strWarcPath : m_strWarcPath.substr(slash + 1);
    m_pFile = OpenRegularFileStream(m_strWarcPath, "wb");
    if (!m_pFile) {
        error = std::string(std::strerror(errno));
        return false;
    }
    m_nOffset = 0;
    m_bFailed = false;
    m_strError.clear();
    m_index.clear();
    // Must exist before any exchange finishes, since request and response records name it in
    // WARC-Warcinfo-ID.
    m_strInfoId = NewRecordId();

    std::tm tm = UtcNow();
    std::string info = "software: " + software + "\r\nformat: WARC File Format 1.1\r\n";
    CSha1 digest;
    digest.Update(info);
    CMember member;
    member.WriteBlock(info);
    member.Seal(RecordHeader({{"WARC-Type", "warcinfo"},
                              {"WARC-Record-ID", m_strInfoId},
                              {"WARC-Date", WarcDate(tm)},
                              {"WARC-Filename", m_strFileName},
                              {"Content-Type", "application/warc-fields"},
                              {"WARC-Block-Digest", digest.FinalLabel()}},
                             info.size()));
    // The warcinfo record has to be the first in the file, at offset 0; it gets no index entry.
    if (!Append({&member}, {nullptr})) {
        error = m_strError;
        return false;
    }
    return true;
}

std::unique_ptr<CWarcExchange> CWarcWriter::BeginExchange(const std::string& url) {
    if (!m_pFile)
        return nullptr;
    auto impl = std::make_unique<CWarcExchange::Impl>();
    impl->m_pWriter = this;
    // The archive is a file others may read: an address keeps its user name, never its
    // password (the credentials of the request are masked the same way).
    impl->m_strUrl = DropUrlPassword(url);
    // Taken once at the start, so both records and the index entry carry the same time.
    impl->m_tm = UtcNow();
    return std::unique_ptr<CWarcExchange>(new CWarcExchange(std::move(impl)));
}

// Writes the members one after another under a single lock, so a request and its response stay
// adjacent when several threads finish at once. entries runs parallel to members, with null for
// records that are not indexed; an entry that is used is moved away and left spent.
bool CWarcWriter::Append(const std::vector<CMember*>& members,
                         const std::vector<CIndexEntry*>& entries) {
    // Checked for all members before anything is written, so a record that failed to compress
    // leaves no partial group in the file. The failure still ends the archive: later calls return
    // false.
    for (CMember* member : members)
        if (member->Failed()) {
            std::lock_guard lock(m_lock);
            if (!m_bFailed)
                m_strError = "a record could not be compressed or spooled";
            m_bFailed = true;
            return false;
        }
    std::lock_guard lock(m_lock);
    if (!m_pFile || m_bFailed)
        return false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        std::uint64_t offset = m_nOffset;
        if (!members[i]->CopyTo(m_pFile)) {
            // Part of a member may be in the file by now, so m_nOffset can no longer be relied on
            // and further records are refused.
            m_bFailed = true;
            m_strError = std::strerror(errno);
            return false;
        }
        m_nOffset += members[i]->Size();
        if (i < entries.size() && entries[i]) {
            entries[i]->m_nOffset = offset;
            entries[i]->m_nLength = members[i]->Size();
            m_index.push_back(std::move(*entries[i]));
        }
    }
    return true;
}

// Without an open file this returns true and leaves error alone, so the destructor may call it
// after an explicit Close. After a failed write the index is still produced, for the records that
// were stored whole.
bool CWarcWriter::Close(std::string& error) {
    std::lock_guard lock(m_lock);
    if (!m_pFile)
        return true;
    bool ok = !m_bFailed;
    // fclose writes out buffered data, so a full disk may show only here. An earlier error is
    // kept, as it is nearer to the cause.
    if (std::fclose(m_pFile) != 0 && ok) {
        ok = false;
        m_strError = std::strerror(errno);
    }
    m_pFile = nullptr;
    // Readers search the index by key and then time; the offset settles the order of equal
    // captures.
    std::sort(m_index.begin(), m_index.end(), [](const CIndexEntry& a, const CIndexEntry& b) {
        return std::tie(a.m_strKey, a.m_strTimestamp, a.m_nOffset) <
               std::tie(b.m_strKey, b.m_strTimestamp, b.m_nOffset);
    });
    std::FILE* cdxj = OpenRegularFileStream(m_strCdxjPath, "wb");
    if (!cdxj) {
        if (ok)
            m_strError = std::strerror(errno);
        ok = false;
    } else {
        for (const CIndexEntry& e : m_index) {
            std::string line = e.m_strKey + " " + e.m_strTimestamp + " {\"url\": ";
            AppendJsonString(line, e.m_strUrl);
            line += ", \"mime\": ";
            AppendJsonString(line, e.m_strMime);
            line += ", \"status\": ";
            AppendJsonString(line, e.m_strStatus);
            if (!e.m_strDigest.empty()) {
                line += ", \"digest\": ";
                AppendJsonString(line, e.m_strDigest);
            }
            // Length and offset are written as JSON strings and give the byte range of the
            // response's gzip member, which can be read and unpacked on its own.
            line += ", \"length\": \"" + std::to_string(e.m_nLength) + "\", \"offset\": \"" +
                    std::to_string(e.m_nOffset) + "\", \"filename\": ";
            AppendJsonString(line, m_strFileName);
            line += "}\n";
            if (std::fwrite(line.data(), 1, line.size(), cdxj) != line.size())
                ok = false;
        }
        if (std::fclose(cdxj) != 0)
            ok = false;
        // Used only when no earlier step has left a more exact message.
        if (!ok && m_strError.empty())
            m_strError = "the index could not be written";
    }
    m_index.clear();
    if (!ok)
        error = m_strError;
    return ok;
}
