// The page scanner as a download thread runs it: pages of a few hundred KB with a link every
// couple of hundred bytes, read in blocks of 4095 bytes, links registered and rewritten for
// local browsing, the page written to a file that only counts its bytes. Prints MB/s on one
// core, the median of the repeats, for pages whose links are all new and for pages whose links
// are already known (the common case once a site's navigation has been met), the latter also
// with the server's robots rules read (as on most sites: each reference is checked against them).
//
//   sitegarner_bench_scan [--quick] [--only KEY]   (KEY: one of the report's keys, for profiling)
//
// The last lines ("= name value") are for bench/run.sh's report.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/CSitegarnerDoc.h"
#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "engine/filters/CFilter.h"
#include "html/HtmlTokenizer.h"
#include "net/Internet.h"
#include "robots/CRobotsCache.h"
#include "storage/LocalFile.h"
#include "support/TempDir.h"

namespace {

constexpr const char* kPageUrl = "http://bench.example/docs/guide/chapter.html";

// A body handed out in the blocks the reader asks for.
class CStringSource : public IDataSource {
public:
    explicit CStringSource(const std::string& body) : m_body(body) {}
    std::size_t Read(char* buffer, std::size_t count) override {
        std::size_t n = std::min(count, m_body.size() - m_nPos);
        std::memcpy(buffer, m_body.data() + m_nPos, n);
        m_nPos += n;
        return n;
    }
    void Seek(std::uint64_t offset) override {
        m_nPos = std::min<std::size_t>(m_body.size(), offset);
    }

private:
    const std::string& m_body;
    std::size_t m_nPos = 0;
};

// The saved page, counted and dropped: the benchmark measures the scanner, not the disk.
class CCountingFile : public CLocalFile {
public:
    void Write(const char*, std::size_t count) override { m_nBytes += count; }
    std::size_t Read(char*, std::size_t) override { return 0; }
    std::size_t m_nBytes = 0;
};

// A page as documentation sites have them: navigation, paragraphs, images, style sheets and
// scripts; addresses relative, root-relative and absolute, with queries and fragments, some
// named more than once.
std::string MakePage(unsigned seed, std::size_t bytes) {
    std::mt19937 rng(seed);
    const char* const words[] = {"garden",  "copy",  "offline", "caf\xC3\xA9", "river", "stone",
                                 "lantern", "index", "the",     "of",          "&amp;", "page"};
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Chapter " +
        std::to_string(seed) +
        "</title>\n<link rel=\"stylesheet\" href=\"../../css/site.css\">\n"
        "<script src=\"/js/app.js\"></script>\n</head>\n<body>\n";
    int link = 0;
    while (html.size() < bytes) {
        html += "<p>";
        for (std::size_t i = 0, n = 8 + rng() % 30; i < n; ++i)
            html += std::string(i ? " " : "") + words[rng() % (sizeof words / sizeof words[0])];
        html += "</p>\n";
        // About one address in three names one met before on this page.
        int target = rng() % 3 == 0 && link > 0 ? static_cast<int>(rng() % link) : link++;
        std::string n = std::to_string(seed) + "-" + std::to_string(target);
        switch (rng() % 8) {
            case 0:
                html += "<a href=\"section-" + n + ".html\">Section " + n + "</a>\n";
                break;
            case 1:
                html += "<a href=\"../reference/api-" + n + ".html#member-" +
                        std::to_string(rng() % 9) + "\">api</a>\n";
                break;
            case 2:
                html += "<a href=\"/blog/2023/post-" + n + ".html\">post</a>\n";
                break;
            case 3:
                html +=
                    "<img src=\"/media/img/figure-" + n + ".png\" alt=\"figure\" width=\"320\">\n";
                break;
            case 4:
                html += "<a href=\"http://bench.example/files/archive-" + n + ".zip\">zip</a>\n";
                break;
            case 5:
                html += "<a href=\"search.html?q=" + n + "&amp;page=2\">search</a>\n";
                break;
            case 6:
                html += "<a href=\"http://elsewhere.example/ref/" + n + ".html\">elsewhere</a>\n";
                break;
            default:
                html += "<td background=\"../../media/bg-" + n + ".gif\">cell</td>\n";
                break;
        }
    }
    return html + "</body>\n</html>\n";
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct CResult {
    double m_dMBps = 0;
    std::size_t m_nLinks = 0;
    double m_dOutRatio = 0;
};

// Scans every page `repeats` times; fresh: the page and every link it names are new each time.
CResult Measure(CSitegarnerDoc& doc, const std::vector<std::string>& pages, int repeats,
                bool fresh) {
    CCrawlEngine& engine = doc.Engine();
    std::vector<double> rates;
    CResult result;
    for (int r = 0; r < repeats; ++r) {
        double seconds = 0;
        std::size_t bytes = 0, written = 0;
        for (const std::string& body : pages) {
            if (fresh || doc.Root().GetChildCount() == 0) {
                doc.NewCrawl(kPageUrl, false);
                engine.SetVisited(doc.Root().GetUrl(), &doc.Root());
            }
            if (!fresh) {
                // Known links: the page's links are in the table from a scan before this one.
                CStringSource warm(body);
                CCountingFile ignored;
                doc.Root().ScanHtml(warm, &ignored, false);
            }
            CStringSource source(body);
            CCountingFile file;
            auto start = std::chrono::steady_clock::now();
            doc.Root().ScanHtml(source, &file, false);
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            bytes += body.size();
            written += file.m_nBytes;
            result.m_nLinks = static_cast<std::size_t>(doc.Root().GetChildCount());
            GetLogQueue().Clear();
        }
        rates.push_back(static_cast<double>(bytes) / 1e6 / seconds);
        result.m_dOutRatio = static_cast<double>(written) / static_cast<double>(bytes);
    }
    result.m_dMBps = Median(rates);
    return result;
}

// The tokenizer alone, with a handler that looks at nothing: the floor under the scanner.
double MeasureTokenizer(const std::vector<std::string>& pages, int repeats) {
    class CNoHandler : public IHtmlTagHandler {
    public:
        void OnTag(std::string&) override {}
        void OnTitle(const std::string&) override {}
    } handler;
    std::vector<double> rates;
    for (int r = 0; r < repeats; ++r) {
        std::size_t bytes = 0, kept = 0;
        auto start = std::chrono::steady_clock::now();
        for (const std::string& body : pages) {
            CHtmlTokenizer scan(handler, false, std::string());
            for (std::size_t at = 0; at < body.size(); at += kReadBlockSize) {
                scan.ScanBlock(body.data() + at, std::min(kReadBlockSize, body.size() - at));
                kept += scan.PageText().size();
                scan.PageText().clear();
            }
            bytes += body.size();
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (kept != bytes)
            std::printf("  (the tokenizer gave back %zu of %zu bytes)\n", kept, bytes);
        rates.push_back(static_cast<double>(bytes) / 1e6 / seconds);
    }
    return Median(rates);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
    }
    const int repeats = quick ? 3 : 15;
    const std::size_t pageBytes = 300 * 1000;

    CTempDir save;
    CSitegarnerDoc doc;
    CCrawlEngine& engine = doc.Engine();
    engine.Settings().m_strSaveDirectory = save.Path();
    engine.Settings().SetFlag(FLAG_CHECK_VERSION, false);
    InstallDefaultFilterTree(engine.FilterRoot());

    std::vector<std::string> pages;
    std::size_t total = 0;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        pages.push_back(MakePage(seed, pageBytes));
        total += pages.back().size();
    }
    std::printf(
        "Page scanner, %zu pages of about %zu KB, blocks of %zu bytes, %d repeats "
        "(median)\n",
        pages.size(), pageBytes / 1000, kReadBlockSize, repeats);

    struct Row {
        const char* name;
        const char* key;
        bool rewrite;
        bool fresh;
        bool robots;
    };
    const Row rows[] = {
        {"rewriting, every link new", "scan_rewrite_mbps", true, true, false},
        {"rewriting, links already known", "scan_rewrite_known_mbps", true, false, false},
        {"the same, with robots rules", "scan_rewrite_known_robots_mbps", true, false, true},
        {"no rewriting, every link new", "scan_plain_mbps", false, true, false}};
    std::vector<std::pair<std::string, double>> results;
    for (const Row& row : rows) {
        if (only && std::strcmp(only, row.key) != 0)
            continue;
        engine.Settings().SetFlag(FLAG_ADJUST_LINKS, row.rewrite);
        if (row.robots) {
            // Rules that close a folder no page names: every reference is checked, none refused.
            auto rules = std::make_unique<CRobotsRules>();
            rules->AddDisallow("/private/");
            engine.Robots().Store(RobotsOrigin("bench.example", 80, false), std::move(rules));
        }
        CResult r = Measure(doc, pages, repeats, row.fresh);
        engine.Robots().RemoveAll();
        std::printf("  %-32s %8.1f MB/s  (%zu links on the last page; written/read %.3f)\n",
                    row.name, r.m_dMBps, r.m_nLinks, r.m_dOutRatio);
        results.emplace_back(row.key, r.m_dMBps);
    }
    if (!only || std::strcmp(only, "scan_tokenizer_mbps") == 0) {
        double tokenizer = MeasureTokenizer(pages, repeats);
        std::printf("  %-32s %8.1f MB/s\n", "tokenizer alone, no links", tokenizer);
        results.emplace_back("scan_tokenizer_mbps", tokenizer);
    }
    doc.NewCrawl("http://bench.example/", false);
    std::printf("  (%.1f MB scanned per repeat)\n", static_cast<double>(total) / 1e6);
    for (const auto& [key, value] : results)
        std::printf("= %s %.1f\n", key.c_str(), value);
    return 0;
}
