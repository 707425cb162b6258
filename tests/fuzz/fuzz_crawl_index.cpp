// The crawl index as the reader meets it on disk: a file of any bytes, an index of ours with
// bytes changed or cut off, or one whose rows hold values of any type and size. Opening it and
// reading every row back never faults; what a row gives stays in range (reference kinds within
// their bits), and a validator read from a row never adds a header line of its own to a request.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/LinkIndex.h"
#include "fuzz/FuzzSupport.h"
#include "index/CCrawlIndex.h"

namespace {

// Template, the index under test and the lookups all build on this root. It ends in "/", so page
// names are appended directly.
const std::string kRoot = "http://h/";

// Made once per process and reused for every input. mkdtemp overwrites the six X in place, so the
// pattern must be a writable string. An empty TMPDIR counts as unset.
const std::string& Folder() {
    static const std::string folder = [] {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sg-fuzz-index-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return folder;
}

// A file that cannot be opened reads as an empty string, which the callers of Template allow for.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Empties the folder between inputs, so that a journal SQLite may have left beside one database is
// not applied to the next.
void Clear() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), ec))
        std::filesystem::remove(entry.path(), ec);
}

// An index of a small crawl, as the program writes it.
const std::string& Template() {
    static const std::string bytes = [] {
        Clear();
        {
            CCrawlIndex index;
            std::string message;
            index.Open(Folder(), kRoot, message);
            index.BeginRun("filters");
            for (int i = 0; i < 6; ++i) {
                CIndexLink row;
                row.m_strUrl = kRoot + "p" + std::to_string(i) + ".html";
                row.m_strLocal = "/s/h/p" + std::to_string(i) + ".html";
                row.m_nStatus = 2;
                row.m_nKind = 1;
                row.m_strETag = "\"e" + std::to_string(i) + "\"";
                row.m_nFirstRun = 1;
                row.m_nRun = 1;
                // Each page refers to the next and to one shared image. Page 5 refers to p6.html,
                // which gets no row of its own and is handed to EndRun instead.
                index.PutLink(row, std::vector<CIndexReference>{
                                       {kRoot + "p" + std::to_string(i + 1) + ".html", kRefLocal},
                                       {kRoot + "i.png", kRefEmbedded | kRefLocal}});
            }
            index.EndRun(false, {kRoot + "p6.html"});
        }
        // Read only after the inner block has destroyed the index.
        return ReadFile(Folder() + "/" + CCrawlIndex::kFileName);
    }();
    return bytes;
}

// Puts values of the fuzzer's choosing, of any type, into the rows.
void DamageValues(const std::string& path, CFuzzInput& in) {
    sqlite3* db = nullptr;
    // SQLite can hand back a handle even when opening fails, so it is closed on that path too.
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    const char* const columns[] = {"local", "status", "kind", "code",      "mime",         "length",
                                   "etag",  "title",  "run",  "first_run", "saved_length", "id"};
    // One to six rounds: a byte of 7 gives n = 1 and so two rounds. Fewer when the input runs out.
    for (int n = in.Byte() % 6; n >= 0 && !in.Empty(); --n) {
        const bool refs = in.Bit();
        const std::string column = refs ? (in.Bit() ? "how" : "url") : columns[in.Byte() % 12];
        // Table and column come from the fixed names above, since they cannot be bound; the
        // fuzzer's value is bound. With ?2 = 1 the change hits rowids 1, 4, 7 and so on, leaving
        // the other rows as they were.
        const std::string sql = "UPDATE " + std::string(refs ? "refs" : "links") + " SET " +
                                column + "=?1 WHERE rowid % 3 = ?2";
        sqlite3_stmt* statement = nullptr;
        // A statement that does not prepare is skipped without taking value bytes; finalizing its
        // null pointer does nothing.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            const std::string value = in.Until('\n');
            switch (in.Byte() % 4) {
                case 0:
                    sqlite3_bind_text(statement, 1, value.data(), static_cast<int>(value.size()),
                                      SQLITE_TRANSIENT);
                    break;
                case 1:
                    sqlite3_bind_blob(statement, 1, value.data(), static_cast<int>(value.size()),
                                      SQLITE_TRANSIENT);
                    break;
                case 2:
                    sqlite3_bind_int64(
                        statement, 1,
                        static_cast<sqlite3_int64>(std::strtoull(value.c_str(), nullptr, 10)) *
                            (value.size() % 2 ? -1 : 1));
                    break;
                default:
                    sqlite3_bind_null(statement, 1);
            }
            sqlite3_bind_int(statement, 2, in.Byte() % 3);
            // The result is ignored: a value the table's constraints refuse leaves the rows
            // unchanged, which is also a valid input.
            sqlite3_step(statement);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

// An empty line means no header is sent and passes.
void CheckLine(const std::string& line) {
    if (line.empty())
        return;
    FUZZ_CHECK(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0, line);
    // The first CR or LF must be the closing pair. "A: b\r\n" has it at 4 = 6 - 2; with "C: d\r\n"
    // added it is still at 4, but the size less 2 is 10, so the check fails.
    FUZZ_CHECK(line.find_first_of("\r\n") == line.size() - 2, "a second line: " + line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    // Must come before Clear: the first call builds the template in the same folder and leaves its
    // file there.
    const std::string& good = Template();
    Clear();
    const std::string path = Folder() + "/" + CCrawlIndex::kFileName;
    const int mode = in.Byte() % 4;
    if (mode == 0) {
        WriteFile(path, in.Rest());
    } else if (mode == 1) {
        std::string file = good;
        for (int n = 1 + in.Byte() % 8; n > 0 && !file.empty(); --n) {
            // Two bytes reach only 65535; the factor spreads offsets up to 2031585 before the
            // remainder brings them into the file.
            const std::size_t at = ((in.Byte() << 8 | in.Byte()) * 31u) % file.size();
            // The mask is odd, so it is never zero and each round changes its byte, even once the
            // input is used up.
            file[at] = static_cast<char>(file[at] ^ (in.Byte() | 1));
        }
        WriteFile(path, file);
    } else if (mode == 2) {
        // The offset is below the full size, so a template that is not empty loses at least its
        // last byte; 0 leaves an empty file.
        const std::size_t at =
            good.empty() ? 0 : ((in.Byte() << 8 | in.Byte()) * 61u) % good.size();
        WriteFile(path, good.substr(0, at));
    } else {
        WriteFile(path, good);
        DamageValues(path, in);
    }

    CCrawlIndex index;
    std::string message;
    const IndexOpen opened = index.Open(Folder(), kRoot, message);
    if (!index.IsOpen())
        return 0;
    // DamageValues has closed its connection, and the index of the previous input was destroyed on
    // return.
    FUZZ_CHECK(opened != IndexOpen::Locked, "no one else holds it");
    (void)index.PreviousState();
    (void)index.ResumeList();
    // Goes past the six template rows on purpose: p6 is only referred to there and p7 is not
    // mentioned.
    for (int i = 0; i < 8; ++i) {
        CIndexLink row;
        if (!index.FindLink(kRoot + "p" + std::to_string(i) + ".html", row))
            continue;
        CheckLine(ConditionLine("If-None-Match", row.m_strETag));
        std::vector<CIndexReference> references;
        index.FindReferences(row.m_nId, references);
        for (const CIndexReference& reference : references) {
            FUZZ_CHECK((reference.m_nHow & ~(kRefEmbedded | kRefLocal | kRefOnline)) == 0,
                       "a reference kind out of range");
            FUZZ_CHECK(!reference.m_strUrl.empty(), "an empty reference");
        }
    }
    // What was read is written on as a crawl would.
    index.BeginRun("");
    CIndexLink row;
    row.m_strUrl = kRoot;
    index.PutLink(row, std::nullopt);
    index.Flush();
    return 0;
}
