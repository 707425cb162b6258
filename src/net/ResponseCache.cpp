/*
 * Keeps answers as files in one folder, one file per address, and hands them back later with their
 * heads adjusted. Writing runs from BeginEntry through Append to Commit: the bytes go to a
 * temporary file, and the rename in Commit makes them an entry. Reading goes through Answer, which
 * checks the whole file against the lengths and checksum in its prefix before it returns a reader
 * positioned by Read and SeekBody. Each commit reports its size to Committed, which from time to
 * time lets one thread run Trim to delete the oldest entries. A writer keeps a plain pointer to
 * its cache, so the cache must outlive it.
 */
#include "net/ResponseCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/FdWrite.h"
#include "common/FileTime.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "platform/RegularFile.h"

namespace fs = std::filesystem;

namespace {

// "SGRC2 " and four fixed-width hex fields: address length, head length, body length,
// checksum of everything after the prefix and of the three lengths (without them a file whose
// border between head and body moved would still pass).
constexpr const char* kPrefixFormat = "SGRC2 %08X %08X %016llX %016llX\n";
// 6 for the mark, then 8 + 1 + 8 + 1 + 16 + 1 + 16 for the fields and the spaces between them, and
// 1 for the line feed: 58. It must change together with kPrefixFormat and the offsets in
// ParsePrefix.
constexpr std::size_t kPrefixSize = 58;
// Both head and address limits are applied when an entry is written and again when it is read, so
// lowering one makes larger entries already on disk unreadable.
constexpr std::size_t kMaxUrl = 64 * 1024;
constexpr std::size_t kMaxHead = 1024 * 1024;
constexpr std::size_t kWriteBlock = 64 * 1024;
// A temporary file this old belongs to no writer still running.
constexpr auto kStaleTemporary = std::chrono::hours(1);
// The dot and the hyphen are no hex digits, so IsEntryName cannot take a temporary file for an
// entry.
constexpr const char* kTemporaryPrefix = ".tmp-";

// Numbers the temporary files of this process, whichever cache object writes them.
std::atomic<std::uint64_t> g_nTemporaries{0};

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// FNV-1a. The running hash goes in and comes out, so hashing pieces in order gives the same result
// as hashing them joined. The writer relies on this: it hashes address, head and body blocks as
// they come, while Answer hashes address and head as one text and cuts the body differently.
std::uint64_t Fnv(std::uint64_t hash, std::string_view bytes) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= kFnvPrime;
    }
    return hash;
}

// The checksum ends with the lengths, so that they are checked as well as the bytes.
std::uint64_t FinishChecksum(std::uint64_t hash, std::uint64_t url, std::uint64_t head,
                             std::uint64_t body) {
    // The spaces keep the lengths apart: 1 and 23 give "1 23", 12 and 3 give "12 3", which would
    // be the same text without them.
    return Fnv(hash, StrFormat("%llX %llX %llX", static_cast<unsigned long long>(url),
                               static_cast<unsigned long long>(head),
                               static_cast<unsigned long long>(body)));
}

// The file name of an entry: 16 upper-case hex digits. Two addresses can share a key; the later
// commit then replaces the earlier entry, and Answer compares the stored address to tell them
// apart.
std::string HexKey(const std::string& url) {
    return StrFormat("%016llX", static_cast<unsigned long long>(Fnv(kFnvOffset, url)));
}

// Accepts the form HexKey produces, upper case included, so that Trim leaves foreign files in the
// folder alone.
bool IsEntryName(const std::string& name) {
    return name.size() == 16 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string_view NameOf(std::string_view line) {
    // Without a colon, find gives npos and the minimum turns that into the whole line.
    return TrimSpaces(line.substr(0, std::min(line.find(':'), line.size())));
}

// A header line that starts with a space or tab continues the header before it, so it has no name
// of its own even when it contains a colon.
bool IsContinuation(std::string_view line) {
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

// The first header of that name among the lines after the status line.
bool FindValue(const std::vector<std::string>& head, std::string_view name, std::string& value,
               std::size_t first = 1) {
    // A response head starts at 1 to pass over its status line; request headers have none, so
    // Answer passes 0 for them.
    for (std::size_t i = first; i < head.size(); ++i) {
        std::string_view line = head[i];
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || IsContinuation(line) ||
            !EqualsNoCase(TrimSpaces(line.substr(0, colon)), name))
            continue;
        value = std::string(TrimSpaces(line.substr(colon + 1)));
        return true;
    }
    return false;
}

// Looks for a token in a comma-separated list, ignoring case and any "=value" part: in "private,
// max-age=60" both "private" and "max-age" are found.
bool HasToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        std::size_t comma = list.find(',');
        std::string_view item = TrimSpaces(list.substr(0, comma));
        item = item.substr(0, std::min(item.find('='), item.size()));
        if (EqualsNoCase(TrimSpaces(item), token))
            return true;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

// Headers that belong to one connection or to the framing of one transfer: the kept body is
// plain bytes, and its length is given anew when it is handed back.
bool IsHopHeader(std::string_view name, const std::string& connectionList) {
    for (const char* hop : {"Connection", "Keep-Alive", "Proxy-Connection", "TE", "Trailer",
                            "Transfer-Encoding", "Upgrade", "Content-Length"})
        if (EqualsNoCase(name, hop))
            return true;
    // A Connection header can name further headers that concern this connection alone:
    // "Connection: close, X-Hop" makes X-Hop one to drop as well.
    return HasToken(connectionList, name);
}

// The head as it is kept: the status line and the end-to-end headers, each line ended by
// CR LF.
std::string KeptHead(const std::vector<std::string>& head) {
    // The head must not be empty, since its front is taken unchecked; BeginEntry makes sure of
    // that by calling IsStorable first.
    std::string connection;
    FindValue(head, "Connection", connection);
    std::string out = head.front() + "\r\n";
    bool dropping = false;
    for (std::size_t i = 1; i < head.size(); ++i) {
        const std::string& line = head[i];
        // A line with a CR or LF inside would come back from SplitLines as two lines, or run into
        // its own line end, so it is left out.
        if (line.find_first_of("\r\n") != std::string::npos)
            continue;
        if (IsContinuation(line)) {
            // A continuation shares the fate of its header; kept without it, it would attach
            // itself to the header kept before.
            if (!dropping)
                out += line + "\r\n";
            continue;
        }
        dropping = IsHopHeader(NameOf(line), connection);
        if (!dropping)
            out += line + "\r\n";
    }
    return out;
}

// A line end at the very end of the text adds no empty line: "a", CR LF, "b", CR LF gives two
// lines, which matches how KeptHead writes them.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find("\r\n");
        if (end == std::string_view::npos) {
            lines.emplace_back(text);
            break;
        }
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    return lines;
}

// Reads exactly size bytes or fails; a file that ends early counts as a failure. pread may deliver
// less than asked, hence the loop, and it leaves the descriptor's own position untouched.
bool ReadAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        ssize_t n = pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Takes upper-case digits alone, as the prefix is written with %X. There is no overflow check:
// callers pass at most 16 digits, which just fill 64 bits.
bool ParseHex(std::string_view text, std::uint64_t& value) {
    value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return false;
        // For "1F" the value goes from 1 to 1 * 16 + 15 = 31.
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return !text.empty();
}

struct CPrefix {
    std::uint64_t url = 0, head = 0, body = 0, hash = 0;
};

bool ParsePrefix(std::string_view text, CPrefix& prefix) {
    // The fields start at 6, 15, 24 and 41, with separators at 14, 23, 40 and 57. The blank
    // placeholder of an entry that was not committed fails here at the mark.
    if (text.size() != kPrefixSize || text.substr(0, 6) != "SGRC2 " || text[14] != ' ' ||
        text[23] != ' ' || text[40] != ' ' || text[57] != '\n')
        return false;
    return ParseHex(text.substr(6, 8), prefix.url) && ParseHex(text.substr(15, 8), prefix.head) &&
           ParseHex(text.substr(24, 16), prefix.body) && ParseHex(text.substr(41, 16), prefix.hash);
}

// The 304 answer a server gives to a condition the kept answer meets: its validators and
// caching headers, no body.
std::vector<std::string> NotModifiedHead(const std::vector<std::string>& kept) {
    std::vector<std::string> head{"HTTP/1.1 304 Not Modified"};
    for (const char* name : {"Cache-Control", "Content-Location", "Date", "ETag", "Expires",
                             "Last-Modified", "Vary"}) {
        std::string value;
        if (FindValue(kept, name, value))
            head.push_back(std::string(name) + ": " + value);
    }
    return head;
}

}  // namespace

// ---- CResponseCache ----

bool CResponseCache::IsStorable(const std::vector<std::string>& head) {
    if (head.empty())
        return false;
    switch (HttpStatusOf(head.front())) {
        // What a cache keeps by default, and the redirections an offline crawl must follow
        // again to reach the objects it kept.
        case 200:
        case 203:
        case 300:
        case 301:
        case 302:
        case 303:
        case 307:
        case 308:
        case 404:
        case 410:
            break;
        default:
            return false;
    }
    // Cache-Control may appear on several lines, so each one is looked at; FindValue would stop at
    // the first.
    for (std::size_t i = 1; i < head.size(); ++i) {
        std::string_view line = head[i];
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && !IsContinuation(line) &&
            EqualsNoCase(TrimSpaces(line.substr(0, colon)), "Cache-Control") &&
            HasToken(line.substr(colon + 1), "no-store"))
            return false;
    }
    return true;
}

std::string CResponseCache::EntryPath(const std::string& url) const {
    return m_strFolder + "/" + HexKey(url);
}

std::unique_ptr<CCacheEntryWriter> CResponseCache::BeginEntry(
    const std::string& url, const std::vector<std::string>& head) {
    // An empty folder name turns the cache off. Null means that this answer is not kept, and the
    // caller goes on without a writer.
    if (m_strFolder.empty() || url.size() > kMaxUrl || !IsStorable(head))
        return nullptr;
    std::string length, coding;
    std::uint64_t announced = 0;
    if (!FindValue(head, "Transfer-Encoding", coding) &&
        FindValue(head, "Content-Length", length)) {
        // An early refusal that saves writing a file bound to be thrown away. Text that is no
        // number reads as 0 and passes; Append still holds the real body to the limit, whatever
        // was announced.
        announced = std::strtoull(length.c_str(), nullptr, 10);
        if (announced > m_limits.m_nMaxObject)
            return nullptr;
    }
    std::string kept = KeptHead(head);
    if (kept.size() > kMaxHead)
        return nullptr;

    std::error_code failed;
    // The mode is set just for a folder made here; one that already exists keeps its own.
    if (!fs::is_directory(m_strFolder, failed)) {
        fs::create_directories(m_strFolder, failed);
        // Pages fetched with the user's credentials may be among the entries.
        ::chmod(m_strFolder.c_str(), 0700);
    }
    std::unique_ptr<CCacheEntryWriter> writer(new CCacheEntryWriter);
    writer->m_pCache = this;
    writer->m_strUrl = url;
    writer->m_strHead = std::move(kept);
    writer->m_strPath = EntryPath(url);
    // The process number and the counter keep writers of the same address apart, in other
    // processes as well as in other threads. The file lies in the cache folder itself, so the
    // rename in Commit stays within one file system.
    writer->m_strTemporary =
        StrFormat("%s/%s%s-%ld-%llu", m_strFolder.c_str(), kTemporaryPrefix, HexKey(url).c_str(),
                  static_cast<long>(getpid()), static_cast<unsigned long long>(++g_nTemporaries));
    writer->m_fd = ::open(writer->m_strTemporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (writer->m_fd < 0) {
        // The name may belong to a file that was already there, which O_EXCL refuses to open; with
        // the name cleared, the destructor does not delete it.
        writer->m_strTemporary.clear();
        return nullptr;
    }
    // The prefix is written for real once the lengths and the checksum are known.
    std::string placeholder(kPrefixSize, ' ');
    // Hashed in the order the bytes lie in the file. The prefix is not part of it, as it holds the
    // result.
    writer->m_nHash = Fnv(Fnv(kFnvOffset, url), writer->m_strHead);
    if (!WriteAllToFd(writer->m_fd, placeholder.data(), placeholder.size()) ||
        !WriteAllToFd(writer->m_fd, url.data(), url.size()) ||
        !WriteAllToFd(writer->m_fd, writer->m_strHead.data(), writer->m_strHead.size()))
        return nullptr;  // the destructor removes the file
    return writer;
}

std::unique_ptr<CCachedAnswer> CResponseCache::Answer(
    const std::string& url, const std::vector<std::string>& requestHeaders) {
    if (m_strFolder.empty())
        return nullptr;
    std::unique_ptr<CCachedAnswer> answer(new CCachedAnswer);
    // An entry replaced by a FIFO would hold an offline run in open() for ever.
    RegularFileOpen how;
    answer->m_fd = OpenRegularFile(AT_FDCWD, EntryPath(url), O_RDONLY, 0, &how);
    if (answer->m_fd < 0) {
        if (how == RegularFileOpen::NotAFile)
            LogMessage(StrFormat("The cached answer for %s is not a regular file; it was skipped.",
                                 url.c_str()));
        return nullptr;
    }
    int fd = answer->m_fd;
    struct stat info {};
    char prefixText[kPrefixSize];
    CPrefix prefix;
    // The lengths must add up to the exact file size, so a file cut short or with bytes added is
    // refused before its contents are read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !ReadAt(fd, prefixText, kPrefixSize, 0) ||
        !ParsePrefix(std::string_view(prefixText, kPrefixSize), prefix) || prefix.url > kMaxUrl ||
        prefix.head > kMaxHead || prefix.url != url.size() ||
        kPrefixSize + prefix.url + prefix.head + prefix.body !=
            static_cast<std::uint64_t>(info.st_size))
        return nullptr;
    // The limits checked above bound this allocation to 64 KiB plus 1 MiB, whatever the file
    // claims. Comparing the address rejects an entry of another address with the same key.
    std::string text(prefix.url + prefix.head, '\0');
    if (!ReadAt(fd, text.data(), text.size(), kPrefixSize) ||
        std::string_view(text).substr(0, prefix.url) != url)
        return nullptr;
    // The whole entry is checked before any of it is believed: a torn or damaged file is no
    // answer at all.
    std::uint64_t hash = Fnv(kFnvOffset, text);
    std::string block(kWriteBlock, '\0');
    std::uint64_t bodyStart = kPrefixSize + prefix.url + prefix.head;
    // Read in blocks so that memory stays small for any body: 150000 bytes come as 65536, 65536
    // and 18928.
    for (std::uint64_t done = 0; done < prefix.body;) {
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), prefix.body - done));
        if (!ReadAt(fd, block.data(), n, bodyStart + done))
            return nullptr;
        hash = Fnv(hash, std::string_view(block.data(), n));
        done += n;
    }
    if (FinishChecksum(hash, prefix.url, prefix.head, prefix.body) != prefix.hash)
        return nullptr;

    std::vector<std::string> kept = SplitLines(std::string_view(text).substr(prefix.url));
    if (kept.empty() || HttpStatusOf(kept.front()) == 0)
        return nullptr;
    answer->m_nStatus = HttpStatusOf(kept.front());
    answer->m_nBodyStart = bodyStart;
    answer->m_nBodyLength = prefix.body;

    std::string since, lastModified;
    FileTime sinceTime = 0, modifiedTime = 0;
    // A 200 entry not modified after the date the request names is answered with a 304: equal
    // dates give the 304, a kept date one second later gives the full answer. A missing or
    // unreadable date on either side also leads to the full answer.
    if (answer->m_nStatus == 200 && FindValue(requestHeaders, "If-Modified-Since", since, 0) &&
        FindValue(kept, "Last-Modified", lastModified) && ParseHttpDate(since, sinceTime) &&
        ParseHttpDate(lastModified, modifiedTime) && modifiedTime <= sinceTime) {
        answer->m_head = NotModifiedHead(kept);
        answer->m_nStatus = 304;
        // With a length of 0 the first Read reports the end, though the file does hold a body.
        answer->m_nBodyLength = 0;
        return answer;
    }
    answer->m_head = std::move(kept);
    // KeptHead dropped the server's Content-Length, so this is the sole one, and it counts the
    // bytes stored here.
    answer->m_head.push_back("Content-Length: " + std::to_string(prefix.body));
    return answer;
}

void CResponseCache::Committed(std::uint64_t bytes) {
    // With a limit of 800 MiB, a trim comes due after each further 100 MiB written.
    std::uint64_t written = m_nWrittenSinceTrim += bytes;
    // Trimmed once a run (a cache may have been left over its limit), then whenever another
    // eighth of the limit has been written.
    bool first = !m_bTrimmedOnce.exchange(true);
    if (!first && written < m_limits.m_nMaxTotal / 8)
        return;
    if (m_bTrimming.exchange(true))
        return;  // another thread trims now
    // Set back before the scan, so that entries committed while Trim runs count towards the next
    // one.
    m_nWrittenSinceTrim = 0;
    Trim();
    m_bTrimming = false;
}

// Entries go by the time they were written, not by last use: reading one does not change its write
// time.
void CResponseCache::Trim() {
    if (m_strFolder.empty())
        return;
    struct CFound {
        fs::file_time_type time;
        std::uint64_t size;
        fs::path path;
    };
    std::vector<CFound> entries;
    std::uint64_t total = 0;
    std::error_code failed;
    auto now = fs::file_time_type::clock::now();
    // The error-code forms keep a vanished folder or file from throwing. If the listing breaks
    // off, the trim works with the entries found so far.
    for (fs::directory_iterator it(m_strFolder, failed), end; !failed && it != end;
         it.increment(failed)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored))
            continue;
        std::string name = it->path().filename().string();
        fs::file_time_type time = it->last_write_time(ignored);
        // A file may be renamed or deleted by another writer between the listing and this query;
        // it is then passed over.
        if (ignored)
            continue;
        if (name.rfind(kTemporaryPrefix, 0) == 0) {
            if (now - time > kStaleTemporary)
                fs::remove(it->path(), ignored);
            continue;
        }
        if (!IsEntryName(name))
            continue;
        std::uint64_t size = it->file_size(ignored);
        if (ignored)
            continue;
        entries.push_back({time, size, it->path()});
        total += size;
    }
    if (total <= m_limits.m_nMaxTotal)
        return;
    std::sort(entries.begin(), entries.end(),
              [](const CFound& a, const CFound& b) { return a.time < b.time; });
    // Going down to nine tenths leaves room before the limit is reached again: a limit of 1000 is
    // trimmed to 900 or less. Dividing first keeps a huge limit from overflowing.
    std::uint64_t goal = m_limits.m_nMaxTotal / 10 * 9;
    for (const CFound& entry : entries) {
        if (total <= goal)
            break;
        std::error_code ignored;
        // The total falls only when the file was really removed here; otherwise the next oldest is
        // tried as well. On POSIX systems a reader that has the entry open can still finish it.
        if (fs::remove(entry.path, ignored))
            total -= entry.size;
    }
}

// ---- CCacheEntryWriter ----

CCacheEntryWriter::~CCacheEntryWriter() {
    // A writer dropped before Commit leaves no file behind. After a successful Commit the
    // descriptor and the temporary name are already cleared, so this does nothing.
    GiveUp();
}

// May be called repeatedly. The descriptor of -1 it leaves makes later calls of Append, Flush and
// Commit return false.
void CCacheEntryWriter::GiveUp() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_strTemporary.empty())
        std::remove(m_strTemporary.c_str());
    m_strTemporary.clear();
    m_strPending.clear();
}

bool CCacheEntryWriter::Flush() {
    if (m_fd < 0)
        return false;
    if (!WriteAllToFd(m_fd, m_strPending.data(), m_strPending.size())) {
        GiveUp();
        return false;
    }
    m_strPending.clear();
    return true;
}

bool CCacheEntryWriter::Append(const char* data, std::size_t size) {
    if (m_fd < 0)
        return false;
    // Checked before the bytes are taken: a body of exactly the limit is kept, one byte more
    // discards the entry.
    if (m_nBody + size > m_pCache->GetLimits().m_nMaxObject) {
        GiveUp();
        return false;
    }
    std::string_view bytes(data, size);
    m_nHash = Fnv(m_nHash, bytes);
    m_nBody += size;
    m_strPending.append(bytes);
    // Small pieces are gathered until 64 KiB are pending, so they do not each cost a write. False
    // means that the entry is gone.
    return m_strPending.size() < kWriteBlock || Flush();
}

// The order matters: the rest of the body, then the prefix over the placeholder, then close, then
// rename. Readers find the former entry or the finished one under the final name, not one half
// written.
bool CCacheEntryWriter::Commit() {
    if (!Flush())
        return false;
    std::string prefix =
        StrFormat(kPrefixFormat, static_cast<unsigned>(m_strUrl.size()),
                  static_cast<unsigned>(m_strHead.size()), static_cast<unsigned long long>(m_nBody),
                  static_cast<unsigned long long>(
                      FinishChecksum(m_nHash, m_strUrl.size(), m_strHead.size(), m_nBody)));
    // pwrite at 0 fills the space kept by the placeholder. A prefix of any other size would
    // overwrite the address or leave blanks, so it fails the commit.
    bool written = prefix.size() == kPrefixSize && pwrite(m_fd, prefix.data(), prefix.size(), 0) ==
                                                       static_cast<ssize_t>(prefix.size());
    // close stands first so that it runs even when the write failed; it can also report a write
    // error that surfaced late.
    written = ::close(m_fd) == 0 && written;
    m_fd = -1;
    if (!written || std::rename(m_strTemporary.c_str(), m_strPath.c_str()) != 0) {
        GiveUp();
        return false;
    }
    // After the rename the temporary name no longer exists, and the destructor must not try to
    // remove it.
    m_strTemporary.clear();
    // The size of the whole file, the same measure Trim adds up.
    m_pCache->Committed(kPrefixSize + m_strUrl.size() + m_strHead.size() + m_nBody);
    return true;
}

// ---- CCachedAnswer ----

CCachedAnswer::~CCachedAnswer() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// Returns 0 at the end of the body or for a count of 0, and -1 when the file cannot be read; the
// position then stays where it was.
long long CCachedAnswer::Read(char* buffer, std::size_t count) {
    std::uint64_t left = m_nBodyLength - m_nPosition;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
    if (n == 0)
        return 0;
    if (!ReadAt(m_fd, buffer, n, m_nBodyStart + m_nPosition))
        return -1;
    m_nPosition += n;
    return static_cast<long long>(n);
}

// The offset may equal the length, and the next Read then gives 0. Refusing anything beyond keeps
// the subtraction in Read from wrapping below zero.
bool CCachedAnswer::SeekBody(std::uint64_t offset) {
    if (offset > m_nBodyLength)
        return false;
    m_nPosition = offset;
    return true;
}
