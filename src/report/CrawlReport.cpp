/*
 * Turns the record of a finished crawl into one self-contained HTML page and saves it. Figures and
 * rows pass through small helpers that return pieces of HTML or inline SVG; the render step
 * appends these to one string, section by section, and the write step puts that string into a
 * temporary file and renames it into place. Text from the crawl is escaped where it enters the
 * markup, and helpers that take ready-made figures rely on their caller for that. The compact text
 * type at the top keeps a single word that is empty, a counted shared block, or a tagged pointer
 * to a string owned elsewhere.
 */
#include "report/CrawlReport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>

#include "common/Format.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "platform/RegularFile.h"

// Header of a shared text; the characters follow it in the same allocation, with no terminating
// zero, so size is the only mark of their end.
struct CReportText::Block {
    std::atomic<std::uint32_t> refs;
    std::uint32_t size;
    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

// Copying shares the block and copies no characters. Relaxed order is enough for the increment,
// because the source already holds a reference and the block cannot vanish meanwhile. A borrowed
// or empty text has no block, so only its word is copied.
CReportText::CReportText(const CReportText& other) noexcept : m_bits(other.m_bits) {
    if (Block* block = Owned())
        block->refs.fetch_add(1, std::memory_order_relaxed);
}

CReportText::~CReportText() {
    Block* block = Owned();
    // fetch_sub gives the count before the subtraction, so 1 means this was the last holder. The
    // acquire-release order makes the other holders' use of the block finish before it is freed
    // here.
    if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // The block was built by placement new in raw memory larger than sizeof(Block), so it is
        // destroyed and freed in two steps that mirror Assign.
        block->~Block();
        ::operator delete(block);
    }
}

// Keeps the address of the string object itself, not of its characters: owner must outlive this
// text and its copies and must not move. An owner that is empty now gives a plain empty text,
// which does not follow later changes to owner.
CReportText CReportText::Borrow(const std::string& owner) {
    static_assert(alignof(std::string) > 1, "the low bit marks a borrowed text");
    CReportText text;
    if (!owner.empty())
        text.m_bits = reinterpret_cast<std::uintptr_t>(&owner) | kBorrowed;
    return text;
}

// For a text that holds nothing yet: m_bits is simply overwritten at the end. Empty input
// allocates nothing and leaves the word as it is.
void CReportText::Assign(std::string_view text) {
    if (text.empty())
        return;
    // The block stores its length in 32 bits; a longer text is refused with an exception, since a
    // cut length would silently lose its end.
    if (text.size() > UINT32_MAX)
        throw std::length_error("report text");
    void* memory = ::operator new(sizeof(Block) + text.size());
    // The count starts at 1 for this object, so the first destructor without a copy in between
    // frees the block.
    Block* block = new (memory) Block{{1}, static_cast<std::uint32_t>(text.size())};
    text.copy(block->Text(), text.size());
    m_bits = reinterpret_cast<std::uintptr_t>(block);
}

// The view points into the block or the borrowed string, so it is good only while that storage
// lives. The tag bit is tested first and cleared before the word is used as an address.
std::string_view CReportText::View() const {
    if (m_bits & kBorrowed)
        return *reinterpret_cast<const std::string*>(m_bits & ~kBorrowed);
    Block* block = Owned();
    return block ? std::string_view(block->Text(), block->size) : std::string_view();
}

namespace {

// Upper limit of rows in the largest and the slowest table alike.
constexpr std::size_t kTopCount = 15;

// Class names here are a contract with the code below: "n" is a right-aligned figure, "u" a long
// address that may break anywhere, "good" and "bad" are the kinds given to Card, and "k-" is
// completed by KindName. Renaming one side alone loses the styling without an error.
const char* kStyle = R"(
body{font:15px/1.45 "DejaVu Sans",sans-serif;color:#1d2430;background:#f4f6f9;margin:0}
main{max-width:1080px;margin:0 auto;padding:24px 28px 48px}
h1{font-size:24px;margin:0 0 4px}h2{font-size:18px;margin:32px 0 10px;border-bottom:2px solid #d5dce6;padding-bottom:4px}
.sub{color:#5a6678;margin:0 0 18px;word-break:break-all}
.cards{display:flex;flex-wrap:wrap;gap:12px}
.card{background:#fff;border:1px solid #d5dce6;border-radius:8px;padding:10px 16px;min-width:118px}
.card b{display:block;font-size:22px}.card span{color:#5a6678;font-size:13px}
.card.bad b{color:#b3261e}.card.good b{color:#1e7b34}
table{border-collapse:collapse;width:100%;background:#fff;border:1px solid #d5dce6;font-size:14px}
th,td{text-align:left;padding:5px 9px;border-bottom:1px solid #e6eaf0;vertical-align:top}
th{background:#eaeef4;font-weight:600}td.n,th.n{text-align:right;white-space:nowrap}
td.u{word-break:break-all}
.pics{display:flex;flex-wrap:wrap;gap:16px}.pic{background:#fff;border:1px solid #d5dce6;border-radius:8px;padding:10px}
.pic h3{font-size:14px;margin:0 0 6px;color:#38445a}
.none{color:#5a6678;font-style:italic}
nav{margin:18px 0 0;font-size:13px;line-height:1.9}nav a{color:#2f6fb3;text-decoration:none}
summary{cursor:pointer;color:#2f6fb3;margin:4px 0 8px}
.tag{display:inline-block;padding:0 7px;border-radius:9px;font-size:12px;color:#fff}
.k-new{background:#1e7b34}.k-changed{background:#b35c00}.k-unchanged{background:#6b7789}.k-gone{background:#555}.k-failed{background:#b3261e}
footer{margin-top:36px;color:#7a8597;font-size:12px}
)";

std::string Esc(const std::string& text) {
    return HtmlEscape(text);
}

// For addresses, in place of Esc. The password is masked before escaping, so that the masking sees
// the address as it was given and not one with "&amp;" in it.
std::string Url(const std::string& url) {
    return HtmlEscape(MaskUrlPassword(url));
}

// Rounds to a whole number and puts a comma between groups of three digits, working from the
// right: 1234567 becomes "1,234,567".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    std::string digits = text, out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // The test for the minus sign keeps a comma from following it: -123 stays "-123", not
        // "-,123".
        if (count && count % 3 == 0 && *it != '-')
            out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++count;
    }
    return out;
}

std::string Fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// value and label go into the markup as they are, so a caller escapes what needs it. kind is an
// extra class name; empty gives the neutral look.
std::string Card(const std::string& value, const std::string& label, const char* kind = "") {
    return std::string("<div class=\"card ") + kind + "\"><b>" + value + "</b><span>" + label +
           "</span></div>";
}

// Statuses below 200 fall through to grey; everything from 500 up counts as a server error, with
// no upper end.
std::string StatusColour(unsigned status) {
    if (status >= 200 && status < 300)
        return "#2f8f46";
    if (status >= 300 && status < 400)
        return "#2f6fb3";
    if (status >= 400 && status < 500)
        return "#d9822b";
    if (status >= 500)
        return "#b3261e";
    return "#8a94a6";
}

// Horizontal bars: one row per entry, the label at the left, the value at the end.
struct CBar {
    std::string m_strLabel;
    double m_dValue;
    std::string m_strValueText;
    std::string m_strColour;
};

// Bars are scaled to the largest value, which fills the room left between the label and value
// columns. With width 500 that room is 500 - 170 - 90 = 240, so a bar with half the largest value
// is 120 long. Colours go into the markup unescaped and so have to be plain constants.
std::string BarChart(const std::vector<CBar>& bars, int width) {
    const int rowHeight = 22, labelWidth = 170, valueWidth = 90;
    int height = static_cast<int>(bars.size()) * rowHeight + 6;
    double top = 0;
    for (const CBar& bar : bars)
        top = std::max(top, bar.m_dValue);
    int room = width - labelWidth - valueWidth;
    std::string svg = StrFormat(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" "
        "height=\"%d\" role=\"img\" font-size=\"12\" "
        "font-family=\"DejaVu Sans,sans-serif\">",
        width, height);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const CBar& bar = bars[i];
        int y = static_cast<int>(i) * rowHeight + 3;
        // With no value above zero there is nothing to scale by, and the lengths stay 0 instead of
        // dividing by zero.
        double length = top > 0 ? bar.m_dValue / top * room : 0;
        // A tiny but real value keeps a visible sliver, which tells it from a true zero.
        if (bar.m_dValue > 0)
            length = std::max(length, 2.0);
        // The label is shortened before it is escaped, as a cut afterwards could split an entity
        // such as "&amp;". The tooltip below still carries the full label.
        std::string label = bar.m_strLabel;
        if (label.size() > 26)
            label = label.substr(0, 25) + "\xE2\x80\xA6";
        svg += StrFormat("<text x=\"%d\" y=\"%d\" text-anchor=\"end\" fill=\"#38445a\">%s</text>",
                         labelWidth - 8, y + 15, Esc(label).c_str());
        svg += StrFormat(
            "<rect x=\"%d\" y=\"%d\" width=\"%s\" height=\"16\" rx=\"3\" "
            "fill=\"%s\"><title>%s: %s</title></rect>",
            labelWidth, y + 2, Fixed(length, 1).c_str(), bar.m_strColour.c_str(),
            Esc(bar.m_strLabel).c_str(), Esc(bar.m_strValueText).c_str());
        svg += StrFormat("<text x=\"%s\" y=\"%d\" fill=\"#1d2430\">%s</text>",
                         Fixed(labelWidth + length + 6, 1).c_str(), y + 15,
                         Esc(bar.m_strValueText).c_str());
    }
    return svg + "</svg>";
}

// A round step for an axis that reaches top in about four steps: 1, 2, 2.5 or 5 times a
// power of ten of the unit the labels use (1024 for rates, whose labels count in Kb and Mb).
double NiceStep(double top, double base) {
    if (top <= 0)
        return 1;
    double unit = 1;
    // The test on base is what ends the loop for plain units: multiplying by 1 would never bring
    // top below the limit.
    while (base > 1 && top / unit >= base)
        unit *= base;
    double raw = top / unit / 4;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (raw <= m * power)
            return m * power * unit;
    return 10 * power * unit;
}

// A moment on the time axis: "0", "1.5 s", "45 s", "2 min", "1 h 30 min".
std::string AxisTime(double seconds, double step) {
    if (seconds < 120 || step < 60)
        return step < 1 ? Fixed(seconds, 1) + " s" : Fixed(seconds, 0) + " s";
    long minutes = std::lround(seconds / 60);
    if (minutes < 120)
        return std::to_string(minutes) + " min";
    return std::to_string(minutes / 60) + " h" +
           (minutes % 60 ? " " + std::to_string(minutes % 60) + " min" : std::string());
}

std::string RateChart(const std::vector<CReportSample>& samples) {
    // Rates between consecutive samples, drawn as steps at the later moment.
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        // Two samples at the same moment, or out of order, give no usable rate and would divide by
        // zero or less.
        double dt = samples[i].m_dSeconds - samples[i - 1].m_dSeconds;
        if (dt <= 0)
            continue;
        // A byte count that falls between samples is drawn as rate 0, so the curve never dips
        // below the axis. For example, 4096 more bytes over 2 seconds give 2048 per second.
        points.emplace_back(samples[i].m_dSeconds,
                            std::max(0.0, samples[i].m_dBytes - samples[i - 1].m_dBytes) / dt);
    }
    if (points.empty())
        return "<p class=\"none\">Too short a crawl to draw a rate.</p>";
    const int width = 1000, height = 252, left = 86, right = 16, top = 12, bottom = 46;
    // At least one second wide, so that X does not blow a very short crawl up beyond measure.
    double tMax = std::max(points.back().first, 1.0);
    double rMax = 0;
    for (const auto& p : points)
        rMax = std::max(rMax, p.second);
    double rStep = NiceStep(rMax, 1024);
    // The axis ends on a whole step at or above the peak: a peak of 2.86 units with step 1 gives a
    // top of 3. When nothing was received the step is 1 and so is the top, which keeps Y from
    // dividing by zero.
    double rTop = std::max(rStep, std::ceil(rMax / rStep) * rStep);
    double tStep = NiceStep(tMax, 1);
    // From two minutes on the labels change to minutes, so the step is rounded to whole ones: 600
    // seconds give a step of 200, rounded to 180, with labels at 0, 3, 6 and 9 minutes.
    if (tMax >= 120)
        tStep = std::max(60.0, std::round(tStep / 60) * 60);
    int plotW = width - left - right, plotH = height - top - bottom;
    auto X = [&](double t) { return left + t / tMax * plotW; };
    // SVG counts y downwards, so the rate is subtracted from the bottom of the plot.
    auto Y = [&](double r) { return top + plotH - r / rTop * plotH; };
    std::string svg = StrFormat(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %d %d\" "
        "width=\"100%%\" role=\"img\" font-size=\"12\" "
        "font-family=\"DejaVu Sans,sans-serif\">",
        width, height);
    // The half step of slack keeps the top line even when repeated addition lands slightly above
    // rTop. The time loop below allows a hundredth of a step, as its end need not lie on a step
    // and a label past the plot is unwanted.
    for (double r = 0; r <= rTop + rStep / 2; r += rStep) {
        svg += StrFormat("<line x1=\"%d\" x2=\"%d\" y1=\"%s\" y2=\"%s\" stroke=\"#e1e6ee\"/>", left,
                         width - right, Fixed(Y(r), 1).c_str(), Fixed(Y(r), 1).c_str());
        svg += StrFormat("<text x=\"%d\" y=\"%s\" text-anchor=\"end\" fill=\"#5a6678\">%s/s</text>",
                         left - 6, Fixed(Y(r) + 4, 1).c_str(), Esc(FormatByteSize(r)).c_str());
    }
    for (double t = 0; t <= tMax + tStep / 100; t += tStep) {
        svg +=
            StrFormat("<text x=\"%s\" y=\"%d\" text-anchor=\"middle\" fill=\"#5a6678\">%s</text>",
                      Fixed(X(t), 1).c_str(), height - 26, Esc(AxisTime(t, tStep)).c_str());
    }
    // The outline starts on the base line at the first sample. There is at least one point here,
    // so samples is not empty.
    std::string path = StrFormat("M%s,%s", Fixed(X(samples.front().m_dSeconds), 1).c_str(),
                                 Fixed(Y(0), 1).c_str());
    double previous = samples.front().m_dSeconds;
    for (const auto& [t, r] : points) {
        // One step: up or down to the new rate at the previous moment, then level to the moment of
        // this sample. The rate thus covers the interval it was measured over.
        path += StrFormat(" L%s,%s L%s,%s", Fixed(X(previous), 1).c_str(), Fixed(Y(r), 1).c_str(),
                          Fixed(X(t), 1).c_str(), Fixed(Y(r), 1).c_str());
        previous = t;
    }
    path += StrFormat(" L%s,%s Z", Fixed(X(previous), 1).c_str(), Fixed(Y(0), 1).c_str());
    svg += "<path d=\"" + path + "\" fill=\"#9cc3ea\" stroke=\"#2f6fb3\" stroke-width=\"1.5\"/>";
    svg += StrFormat("<line x1=\"%d\" x2=\"%d\" y1=\"%s\" y2=\"%s\" stroke=\"#8a94a6\"/>", left,
                     width - right, Fixed(Y(0), 1).c_str(), Fixed(Y(0), 1).c_str());
    svg += StrFormat(
        "<text x=\"%d\" y=\"%d\" text-anchor=\"end\" fill=\"#5a6678\">time since "
        "the crawl began (wall clock)</text>",
        width - right, height - 6);
    return svg + "</svg>";
}

// Groups media types whatever their parameters and letter case: "Text/HTML ; charset=utf-8" counts
// as "text/html". Without a ";" the whole text is taken.
std::string TypeOf(const CReportObject& object) {
    const std::string_view mime = object.m_strMime;
    std::string type = ToLowerAscii(mime.substr(0, mime.find(';')));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    return type.empty() ? std::string("(unknown)") : type;
}

// figure is placed as it is, so callers escape it; address, title and type are handled here.
std::string ObjectRow(const CReportObject& object, const std::string& figure) {
    std::string title = object.m_strTitle.empty()
                            ? std::string()
                            : " <br><small>" + Esc(object.m_strTitle.Str()) + "</small>";
    return "<tr><td class=\"u\">" + Url(object.m_strUrl.Str()) + title + "</td><td>" +
           Esc(TypeOf(object)) + "</td><td class=\"n\">" + figure + "</td></tr>";
}

// Every row; past a screenful they fold away behind their count (no script needed).
std::string ReasonTable(const std::vector<const CReportObject*>& rows, const char* empty) {
    if (rows.empty())
        return std::string("<p class=\"none\">") + empty + "</p>";
    std::string out = "<table><tr><th>Address</th><th class=\"n\">Status</th><th>Reason</th></tr>";
    // Status 0 stands for no status and is shown as a dash.
    for (const CReportObject* o : rows)
        out += "<tr><td class=\"u\">" + Url(o->m_strUrl.Str()) + "</td><td class=\"n\">" +
               (o->m_nStatus ? std::to_string(o->m_nStatus) : std::string("\xE2\x80\x94")) +
               "</td><td>" + Esc(o->m_strReason.Str()) + "</td></tr>";
    out += "</table>";
    if (rows.size() <= 20)
        return out;
    // The reasons, most frequent first, before the folded list.
    std::map<std::string, int> reasons;
    for (const CReportObject* o : rows)
        ++reasons[o->m_strReason.Str()];
    std::vector<std::pair<std::string, int>> tally(reasons.begin(), reasons.end());
    // Equal counts are ordered by text, so the same crawl gives the same page.
    std::sort(tally.begin(), tally.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::string head = "<table><tr><th>Reason</th><th class=\"n\">Links</th></tr>";
    for (std::size_t i = 0; i < tally.size() && i < 10; ++i)
        head += "<tr><td>" + Esc(tally[i].first) + "</td><td class=\"n\">" +
                Number(tally[i].second) + "</td></tr>";
    head += "</table>";
    return head + "<details><summary>" + Number(static_cast<double>(rows.size())) +
           " links: show them all</summary>" + out + "</details>";
}

// The name serves twice, as the visible word and as the end of a "k-" style class, so it must stay
// free of spaces and markup and match kStyle.
const char* KindName(ReportChangeKind kind) {
    switch (kind) {
        case ReportChangeKind::New:
            return "new";
        case ReportChangeKind::Changed:
            return "changed";
        case ReportChangeKind::Unchanged:
            return "unchanged";
        case ReportChangeKind::Gone:
            return "gone";
        case ReportChangeKind::Failed:
            return "failed";
    }
    return "";
}

}  // namespace

// Both kinds of quotes are replaced too, so the result fits inside attribute values as well as
// between tags. Text already escaped would be escaped again: "&amp;" becomes "&amp;amp;", so this
// is to be applied once.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // The control test needs the unsigned value: where char is signed, UTF-8 bytes from 0x80
        // up are negative and would be blanked as controls.
        auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Controls have no place in a page's text.
                if (c < 0x20 && ch != '\t' && ch != '\n')
                    out += ' ';
                else
                    out += ch;
        }
    }
    return out;
}

// Builds the page in memory without changing the report. The tables are made from pointers into
// r.m_objects and r.m_changes, which stay valid as long as the report is left alone during the
// call.
std::string RenderCrawlReport(const CCrawlReport& r) {
    // The policy lets the page load nothing from outside and run no script; only inline styles and
    // data: images are allowed. That is why charts are inline SVG and long lists fold with
    // details. An addition that needs more has to widen the policy too.
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'; img-src data:\">"
        "<title>Crawl report: " +
        Url(r.m_strRootUrl) + "</title><style>" + kStyle + "</style></head><body><main>\n";
    html += "<h1>Crawl report</h1><p class=\"sub\"><b>" + Url(r.m_strRootUrl) + "</b>";
    if (!r.m_strTitle.empty())
        html += " &mdash; " + Esc(r.m_strTitle);
    html += "<br>" + std::string(r.m_bAborted ? "Stopped before the end" : "Complete") +
            (r.m_strFinished.empty() ? "" : ", ended " + Esc(r.m_strFinished)) + ", took " +
            Esc(FormatDuration(r.m_dWallSeconds)) + ".</p>\n";

    // Totals.
    double seconds = r.m_dTransferMs / 1000;
    int refused = 0, robots = 0;
    for (const CReportObject& o : r.m_objects) {
        // A comparison adds 1 or 0, so these are plain counts of two outcomes.
        refused += o.m_outcome == ReportOutcome::Refused;
        robots += o.m_outcome == ReportOutcome::Robots;
    }
    html += "<div class=\"cards\">";
    html += Card(Number(r.m_nCompleted), "objects fetched", "good");
    // Pages are what remains of the completed objects once the binary ones are taken off: 120
    // completed with 45 binary shows 75.
    html += Card(Number(r.m_nCompleted - r.m_nCompletedBinary), "pages (html)");
    html += Card(Number(r.m_nCompletedBinary), "other files");
    html += Card(Number(r.m_nUnchanged), "unchanged");
    html += Card(Number(r.m_nFailed), "failed", r.m_nFailed ? "bad" : "");
    html += Card(Number(refused), "refused by filters");
    html += Card(Number(robots), "closed by robots.txt");
    html += Card(Esc(FormatByteSize(r.m_dBytes)), "received");
    // The divisor is the transfer time, converted from milliseconds, not the wall time given in
    // the heading; a transfer time of 0 shows a rate of 0.
    html += Card(Esc(FormatByteSize(seconds > 0 ? r.m_dBytes / seconds : 0)) + "/s",
                 "rate while receiving");
    html += "</div>\n";
    // The targets must match the ids of the h2 headings further down.
    html +=
        "<nav><a href=\"#types\">What was fetched</a> &middot; <a href=\"#statuses\">Answers by "
        "status</a> &middot; <a href=\"#rate\">Bytes received per second</a> &middot; <a "
        "href=\"#largest\">Largest objects</a> &middot; <a href=\"#slowest\">Slowest objects</a> "
        "&middot; <a href=\"#failed\">Failed links</a> &middot; <a href=\"#refused\">Links refused "
        "by the filters</a> &middot; <a href=\"#robots\">Links closed by robots.txt</a> &middot; "
        "<a href=\"#redirects\">Redirects</a> &middot; <a href=\"#changes\">Changes since the last "
        "run</a></nav>\n";

    // Types and statuses.
    struct CTypeTotal {
        int m_nCount = 0;
        double m_dBytes = 0;
    };
    std::map<std::string, CTypeTotal> types;
    std::map<unsigned, int> statuses;
    for (const CReportObject& o : r.m_objects) {
        // Types count only complete and unchanged objects, while the statuses below count any
        // object that has one, failed ones included. The sums of the two charts may therefore
        // differ.
        if (o.m_outcome == ReportOutcome::Complete || o.m_outcome == ReportOutcome::Unchanged) {
            CTypeTotal& t = types[TypeOf(o)];
            ++t.m_nCount;
            t.m_dBytes += static_cast<double>(o.m_nBytes);
        }
        if (o.m_nStatus)
            ++statuses[o.m_nStatus];
    }
    std::vector<std::pair<std::string, CTypeTotal>> typeRows(types.begin(), types.end());
    std::sort(typeRows.begin(), typeRows.end(), [](const auto& a, const auto& b) {
        return a.second.m_nCount != b.second.m_nCount ? a.second.m_nCount > b.second.m_nCount
                                                      : a.first < b.first;
    });
    // The most numerous types are kept and the rest are dropped from both charts, without a row
    // for the remainder. The limit equals the number of palette colours, so no colour repeats.
    if (typeRows.size() > 12)
        typeRows.resize(12);
    static const char* kPalette[] = {"#2f6fb3", "#2f8f46", "#d9822b", "#7b4fb3",
                                     "#1c9aa6", "#b3261e", "#8a6d1c", "#c2428a",
                                     "#4a5a75", "#5c9e2f", "#a35a2a", "#3c7dbd"};
    std::vector<CBar> countBars, byteBars, statusBars;
    // Both charts are filled from the same row, so a type has the same place and colour in each.
    // The byte chart thus follows the order by count, not by bytes.
    for (std::size_t i = 0; i < typeRows.size(); ++i) {
        const auto& [type, total] = typeRows[i];
        countBars.push_back(
            {type, static_cast<double>(total.m_nCount), Number(total.m_nCount), kPalette[i % 12]});
        byteBars.push_back(
            {type, total.m_dBytes, FormatByteSize(total.m_dBytes), kPalette[i % 12]});
    }
    // The map is walked in key order, so statuses come out ascending.
    for (const auto& [status, count] : statuses)
        statusBars.push_back({std::to_string(status), static_cast<double>(count), Number(count),
                              StatusColour(status)});
    html += "<h2 id=\"types\">What was fetched</h2>";
    if (countBars.empty()) {
        html += "<p class=\"none\">Nothing was fetched.</p>";
    } else {
        html += "<div class=\"pics\"><div class=\"pic\"><h3>Objects by type</h3>" +
                BarChart(countBars, 500) + "</div><div class=\"pic\"><h3>Bytes by type</h3>" +
                BarChart(byteBars, 500) + "</div></div>";
    }
    html += "<h2 id=\"statuses\">Answers by status</h2>";
    html += statusBars.empty() ? "<p class=\"none\">No server answered.</p>"
                               : "<div class=\"pic\">" + BarChart(statusBars, 500) + "</div>";
    html += "<h2 id=\"rate\">Bytes received per second</h2><div class=\"pic\">" +
            RateChart(r.m_samples) + "</div>\n";

    // Largest and slowest.
    std::vector<const CReportObject*> fetched;
    // Unchanged objects are left out here, though they count in the type charts.
    for (const CReportObject& o : r.m_objects)
        if (o.m_outcome == ReportOutcome::Complete)
            fetched.push_back(&o);
    // Only the first few of a crawl's objects are shown: no copy of them all is sorted.
    auto top = [&](auto better) {
        // The list gets its final size first, because partial_sort_copy fills just the room it is
        // given: 15 places, or fewer when fewer objects were fetched.
        std::vector<const CReportObject*> list(std::min(fetched.size(), kTopCount));
        std::partial_sort_copy(fetched.begin(), fetched.end(), list.begin(), list.end(), better);
        return list;
    };
    // Ties in size, and in time below, are settled by address, which keeps the choice of the last
    // rows stable from one rendering to the next.
    auto largest = top([](const CReportObject* a, const CReportObject* b) {
        return a->m_nBytes != b->m_nBytes ? a->m_nBytes > b->m_nBytes : a->m_strUrl < b->m_strUrl;
    });
    auto slowest = top([](const CReportObject* a, const CReportObject* b) {
        return a->m_dwMs != b->m_dwMs ? a->m_dwMs > b->m_dwMs : a->m_strUrl < b->m_strUrl;
    });
    html += "<h2 id=\"largest\">Largest objects</h2>";
    if (largest.empty()) {
        html += "<p class=\"none\">None.</p>";
    } else {
        html += "<table><tr><th>Address</th><th>Type</th><th class=\"n\">Size</th></tr>";
        for (const CReportObject* o : largest)
            html += ObjectRow(*o, Esc(FormatByteSize(static_cast<double>(o->m_nBytes))));
        html += "</table>";
    }
    html += "<h2 id=\"slowest\">Slowest objects</h2>";
    if (slowest.empty()) {
        html += "<p class=\"none\">None.</p>";
    } else {
        html += "<table><tr><th>Address</th><th>Type</th><th class=\"n\">Time</th></tr>";
        for (const CReportObject* o : slowest)
            html += ObjectRow(*o, Esc(Fixed(o->m_dwMs / 1000.0, 2)) + " s");
        html += "</table>";
    }

    // Failures, refusals, redirects.
    std::vector<const CReportObject*> failed, refusedRows, robotRows;
    for (const CReportObject& o : r.m_objects) {
        if (o.m_outcome == ReportOutcome::Failed)
            failed.push_back(&o);
        else if (o.m_outcome == ReportOutcome::Refused)
            refusedRows.push_back(&o);
        else if (o.m_outcome == ReportOutcome::Robots)
            robotRows.push_back(&o);
    }
    // Compares the addresses behind the pointers; sorting the pointers themselves would only give
    // their order in memory.
    auto byUrl = [](const CReportObject* a, const CReportObject* b) {
        return a->m_strUrl < b->m_strUrl;
    };
    std::sort(failed.begin(), failed.end(), byUrl);
    std::sort(refusedRows.begin(), refusedRows.end(), byUrl);
    std::sort(robotRows.begin(), robotRows.end(), byUrl);
    html += "<h2 id=\"failed\">Failed links</h2>" + ReasonTable(failed, "No link failed.");
    html += "<h2 id=\"refused\">Links refused by the filters</h2>" +
            ReasonTable(refusedRows, "The filters refused no link.");
    html += "<h2 id=\"robots\">Links closed by robots.txt</h2>" +
            ReasonTable(robotRows, "No robots.txt file closed a link.");
    html += "<h2 id=\"redirects\">Redirects</h2>";
    if (r.m_redirects.empty()) {
        html += "<p class=\"none\">No address was redirected.</p>";
    } else {
        html += "<table><tr><th>From</th><th>To</th></tr>";
        for (const CReportRedirect& d : r.m_redirects)
            html += "<tr><td class=\"u\">" + Url(d.m_strFrom) + "</td><td class=\"u\">" +
                    Url(d.m_strTo) + "</td></tr>";
        html += "</table>";
    }

    // Changes since the last run.
    html += "<h2 id=\"changes\">Changes since the last run</h2>";
    // Tells a first run from a later run in which nothing changed; an empty list alone could mean
    // either.
    if (!r.m_bChangesKnown) {
        html += "<p class=\"none\">No earlier run known.</p>";
    } else {
        std::map<ReportChangeKind, int> counts;
        for (const CReportChange& c : r.m_changes)
            ++counts[c.m_kind];
        html += "<p>";
        // A fixed order of kinds, so a kind without entries still gets its tag: counts[kind]
        // creates a missing entry as 0.
        for (ReportChangeKind kind :
             {ReportChangeKind::New, ReportChangeKind::Changed, ReportChangeKind::Unchanged,
              ReportChangeKind::Gone, ReportChangeKind::Failed})
            html += StrFormat("<span class=\"tag k-%s\">%s %s</span> ", KindName(kind),
                              Number(counts[kind]).c_str(), KindName(kind));
        html += "</p>";
        // Unchanged addresses appear in the tags above but are not listed, so a run with only
        // unchanged ones says "Nothing changed."
        std::vector<const CReportChange*> shown;
        for (const CReportChange& c : r.m_changes)
            if (c.m_kind != ReportChangeKind::Unchanged)
                shown.push_back(&c);
        if (shown.empty()) {
            html += "<p class=\"none\">Nothing changed.</p>";
        } else {
            html += "<table><tr><th>Change</th><th>Address</th><th>Local file</th></tr>";
            for (const CReportChange* c : shown)
                html += StrFormat("<tr><td><span class=\"tag k-%s\">%s</span></td>",
                                  KindName(c->m_kind), KindName(c->m_kind)) +
                        "<td class=\"u\">" + Url(c->m_strUrl) + "</td><td class=\"u\">" +
                        Esc(c->m_strLocalPath) + "</td></tr>";
            html += "</table>";
        }
    }
    html += "<footer>Written by " + Esc(r.m_strProgram) + ".</footer></main></body></html>\n";
    return html;
}

// Returns false with the system's reason in error; error is left untouched on success. An existing
// report at path stays as it was until the new one has been written and closed.
bool WriteCrawlReport(const CCrawlReport& report, const std::string& path, std::string& error) {
    std::string html = RenderCrawlReport(report);
    // Next to the target, so that both are on the same file system, which rename needs. Mode "wb"
    // empties a leftover from an earlier attempt.
    std::string temporary = path + ".part";
    std::FILE* file = OpenRegularFileStream(temporary, "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(html.data(), 1, html.size(), file) == html.size();
    // Buffered data may reach the disk only at the close, so a full disk can first show up here
    // even though fwrite took every byte.
    if (std::fclose(file) != 0)
        ok = false;
    // After a failed write the rename is not tried, so a cut page never replaces the target.
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // The reason is taken before the clean-up, since remove may set errno itself.
        error = std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
