#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The report of one crawl: a plain summary in, one self-contained HTML page out (inline
// style, pictures as inline SVG, no script). Every text that came from the web is escaped,
// and passwords in addresses are masked.

enum class ReportOutcome : std::uint8_t {
    Complete,   // fetched and saved
    Unchanged,  // a 304 answer, or the local copy was found whole
    Failed,     // the reason says why
    Refused,    // the filters refused it; the reason says why
    Robots,     // the server's robots.txt closes it
    Pending,    // never fetched (the crawl stopped first)
};

// A text of the report, set whole and then read: one pointer, the text in one block that
// copies share, or a text borrowed from its owner. A crawl's report holds a row per link,
// most with one of a few types.
class CReportText {
public:
    CReportText() = default;
    explicit CReportText(std::string_view text) { Assign(text); }
    CReportText(const CReportText& other) noexcept;
    CReportText(CReportText&& other) noexcept : m_bits(other.m_bits) { other.m_bits = 0; }
    CReportText& operator=(CReportText other) noexcept {
        std::swap(m_bits, other.m_bits);
        return *this;
    }
    CReportText& operator=(std::string_view text) {
        CReportText made(text);
        std::swap(m_bits, made.m_bits);
        return *this;
    }
    ~CReportText();
    // The text of owner, not copied: owner stays as it is while this text or a copy of it
    // lives (the addresses of a crawl's links, which outlive its report).
    static CReportText Borrow(const std::string& owner);

    std::string_view View() const;
    operator std::string_view() const { return View(); }
    std::string Str() const { return std::string(View()); }
    bool empty() const { return View().empty(); }
    friend bool operator<(const CReportText& a, const CReportText& b) {
        return a.View() < b.View();
    }

private:
    struct Block;
    // A Block, or a borrowed std::string with the low bit set.
    static constexpr std::uintptr_t kBorrowed = 1;
    Block* Owned() const {
        return (m_bits & kBorrowed) ? nullptr : reinterpret_cast<Block*>(m_bits);
    }
    void Assign(std::string_view text);
    std::uintptr_t m_bits = 0;
};

// One per link of a crawl that may hold millions: small.
struct CReportObject {
    CReportText m_strUrl;
    CReportText m_strMime;
    CReportText m_strTitle;
    CReportText m_strReason;
    std::uint64_t m_nBytes = 0;   // bytes received
    std::uint32_t m_dwMs = 0;     // time the fetch took
    std::uint16_t m_nStatus = 0;  // last HTTP status (three digits); 0 for none
    ReportOutcome m_outcome = ReportOutcome::Pending;
};
static_assert(sizeof(CReportObject) <= 48, "a row per link");

enum class ReportChangeKind { New, Changed, Unchanged, Gone, Failed };

struct CReportChange {
    std::string m_strUrl;
    std::string m_strLocalPath;
    ReportChangeKind m_kind = ReportChangeKind::New;
};

struct CReportRedirect {
    std::string m_strFrom, m_strTo;
};

// Bytes received by a moment of the crawl (seconds from its start); the rate is drawn from
// the differences.
struct CReportSample {
    double m_dSeconds = 0;
    double m_dBytes = 0;
};

struct CCrawlReport {
    std::string m_strRootUrl;
    std::string m_strTitle;     // the root page's title, when it has one
    std::string m_strFinished;  // local date and time the crawl ended
    std::string m_strProgram;   // program name and version
    bool m_bAborted = false;
    double m_dWallSeconds = 0;
    double m_dTransferMs = 0;
    double m_dBytes = 0;
    int m_nCompleted = 0, m_nCompletedBinary = 0, m_nFailed = 0, m_nUnchanged = 0, m_nSkipped = 0;
    std::vector<CReportObject> m_objects;
    std::vector<CReportRedirect> m_redirects;
    std::vector<CReportSample> m_samples;
    // What changed since the last run; m_bChangesKnown false: no earlier run is known.
    bool m_bChangesKnown = false;
    std::vector<CReportChange> m_changes;
};

// The page.
std::string RenderCrawlReport(const CCrawlReport& report);
// Writes the page to path (through a temporary file, so a reader never sees half of it).
bool WriteCrawlReport(const CCrawlReport& report, const std::string& path, std::string& error);

// Text safe inside HTML text and attribute values.
std::string HtmlEscape(const std::string& text);
