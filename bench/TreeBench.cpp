// The link tree and the visited table at crawl sizes, and how long the user's commands on a big
// tree hold the link lock that every download thread needs.
//
//  - link tree: links added as the scanner adds them (AddChildLink: resolve, look up, make,
//    register, attach sorted, count pending), each page getting 40 children, breadth first;
//    time per insert over the first and the last tenth, and the allocator's bytes per link;
//  - visited table alone: AddVisited and FindVisited of links made beforehand;
//  - RefilterTree and SetIncluded of the whole tree with the default filters, timed, while a
//    probe thread records the longest it waited for the link lock.
//
//   sitegarner_bench_tree [--quick]
//
// The last lines ("= name value") are for bench/run.sh's report.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/CSitegarnerDoc.h"
#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "engine/filters/CFilter.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Bytes the allocator has handed out and not had back.
double HeapInUse() {
    struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// An address below the site for link i, with the path depth a real site has.
std::string ChildText(std::size_t i) {
    static const char* const kinds[] = {".html", ".png", ".html?page=2", ".pdf", "/"};
    return "section-" + std::to_string(i % 97) + "/item-" + std::to_string(i) + kinds[i % 5];
}

// Grows the document's tree to count links below the root, 40 per page, breadth first.
// Returns the seconds of each tenth of the inserts.
std::vector<double> GrowTree(CSitegarnerDoc& doc, std::size_t count) {
    doc.NewCrawl("http://bench.example/", false);
    doc.Engine().SetVisited(doc.Root().GetUrl(), &doc.Root());
    std::vector<CLink*> pages = {&doc.Root()};
    std::size_t parent = 0;
    std::vector<double> tenths;
    std::string localRef;
    const std::size_t tenth = std::max<std::size_t>(1, count / 10);
    Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        CLink* page = pages[parent];
        CLink* link = page->AddChildLink(ChildText(i), localRef);
        if (link && i % 5 != 1 && i % 5 != 3)
            pages.push_back(link);
        if (page->GetChildCount() >= 40)
            ++parent;
        if ((i + 1) % tenth == 0) {
            tenths.push_back(Seconds(start));
            start = Clock::now();
            GetLogQueue().Clear();
        }
    }
    return tenths;
}

// Times one user command on the whole tree while a probe thread, standing in for a download
// thread, takes the link lock over and over and records its longest wait.
template <class Command>
std::pair<double, double> HoldOfLinkLock(CLinkLock& linkLock, Command command) {
    std::atomic<bool> done{false}, started{false};
    double longest = 0;
    std::thread probe([&] {
        while (!done.load()) {
            Clock::time_point ask = Clock::now();
            {
                std::lock_guard lock(linkLock);
                longest = std::max(longest, Seconds(ask));
            }
            started = true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    while (!started.load())
        std::this_thread::yield();
    Clock::time_point start = Clock::now();
    command();
    double took = Seconds(start);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    done = true;
    probe.join();
    return {took * 1000, longest * 1000};
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::vector<std::size_t> sizes =
        quick ? std::vector<std::size_t>{2000, 20000} : std::vector<std::size_t>{100000, 1000000};
    const std::size_t lockSize = quick ? 20000 : 100000;

    CTempDir save;
    CSitegarnerDoc doc;
    CCrawlEngine& engine = doc.Engine();
    engine.Settings().m_strSaveDirectory = save.Path();
    engine.Settings().SetFlag(FLAG_CHECK_VERSION, false);
    InstallDefaultFilterTree(engine.FilterRoot());
    std::vector<std::pair<std::string, double>> results;

    std::printf("Link tree (AddChildLink, 40 children per page, breadth first)\n");
    for (std::size_t count : sizes) {
        doc.NewCrawl("http://bench.example/", false);
        double before = HeapInUse();
        std::vector<double> tenths = GrowTree(doc, count);
        double bytes = (HeapInUse() - before) / static_cast<double>(count);
        double total = 0;
        for (double t : tenths)
            total += t;
        const double tenth = static_cast<double>(count) / static_cast<double>(tenths.size());
        std::printf(
            "  %8zu links: %6.2f us per insert (first tenth %.2f, last tenth %.2f), %6.0f bytes "
            "per link\n",
            count, total * 1e6 / static_cast<double>(count), tenths.front() * 1e6 / tenth,
            tenths.back() * 1e6 / tenth, bytes);
        results.emplace_back("tree_us_per_insert_" + std::to_string(count),
                             total * 1e6 / static_cast<double>(count));
        results.emplace_back("tree_bytes_per_link_" + std::to_string(count), bytes);

        if (count == lockSize) {
            std::printf(
                "Link lock held by the user's commands on that tree (%zu links, default "
                "filters), 5 runs: longest\n",
                count);
            std::vector<double> refilter, refilterWait, excluded, excludedWait;
            for (int run = 0; run < 5; ++run) {
                auto [took, wait] =
                    HoldOfLinkLock(doc.Engine().LinkLock(), [&] { doc.Root().RefilterTree(); });
                refilter.push_back(took);
                refilterWait.push_back(wait);
                auto [took2, wait2] = HoldOfLinkLock(doc.Engine().LinkLock(),
                                                     [&] { doc.Root().SetIncluded(run % 2 == 1); });
                excluded.push_back(took2);
                excludedWait.push_back(wait2);
            }
            double refilterHold = *std::max_element(refilter.begin(), refilter.end());
            double excludedHold = *std::max_element(excluded.begin(), excluded.end());
            std::printf("  RefilterTree: %8.2f ms (median %.2f); probe's longest wait %.2f ms\n",
                        refilterHold, Median(refilter),
                        *std::max_element(refilterWait.begin(), refilterWait.end()));
            std::printf("  SetIncluded:  %8.2f ms (median %.2f); probe's longest wait %.2f ms\n",
                        excludedHold, Median(excluded),
                        *std::max_element(excludedWait.begin(), excludedWait.end()));
            results.emplace_back("refilter_hold_ms_" + std::to_string(count), refilterHold);
            results.emplace_back("setincluded_hold_ms_" + std::to_string(count), excludedHold);
        }
        double clearStart = HeapInUse();
        Clock::time_point start = Clock::now();
        doc.NewCrawl("http://bench.example/", false);
        std::printf("  clearing the tree: %.1f ms; %.0f bytes per link given back\n",
                    Seconds(start) * 1000, (clearStart - HeapInUse()) / static_cast<double>(count));
        malloc_trim(0);
    }

    // A chain of pages, each linking to the next: every new link is the deepest, so a count
    // kept by walking the ancestors would cost the whole chain per link.
    const std::size_t chainDepth = quick ? 20000 : 100000;
    std::printf("A chain of %zu pages (each links to the next)\n", chainDepth);
    {
        doc.NewCrawl("http://bench.example/", false);
        doc.Engine().SetVisited(doc.Root().GetUrl(), &doc.Root());
        std::string localRef;
        CLink* page = &doc.Root();
        Clock::time_point start = Clock::now();
        for (std::size_t i = 1; i <= chainDepth && page; ++i)
            page = page->AddChildLink("/" + std::to_string(i), localRef);
        double build = Seconds(start);
        GetLogQueue().Clear();
        start = Clock::now();
        int pending = doc.Root().GetPending();
        double settle = Seconds(start);
        start = Clock::now();
        doc.NewCrawl("http://bench.example/", false);
        double clear = Seconds(start);
        std::printf(
            "  built in %.3f s (%.2f us per link); root's count %d settled in %.1f ms; "
            "deleted in %.1f ms\n",
            build, build * 1e6 / static_cast<double>(chainDepth), pending, settle * 1000,
            clear * 1000);
        results.emplace_back("chain_build_s_" + std::to_string(chainDepth), build);
        results.emplace_back("chain_settle_ms_" + std::to_string(chainDepth), settle * 1000);
        results.emplace_back("chain_delete_ms_" + std::to_string(chainDepth), clear * 1000);
        malloc_trim(0);
    }

    std::printf("Visited table alone (AddVisited, then FindVisited of every address)\n");
    for (std::size_t count : sizes) {
        CCrawlEngine table;
        std::vector<std::unique_ptr<CLink>> links;
        links.reserve(count);
        double beforeLinks = HeapInUse();
        for (std::size_t i = 0; i < count; ++i) {
            links.push_back(std::make_unique<CLink>(table));
            links.back()->Reset("http://bench.example/" + ChildText(i), 1);
        }
        double linkBytes = (HeapInUse() - beforeLinks) / static_cast<double>(count);
        double before = HeapInUse();
        Clock::time_point start = Clock::now();
        for (auto& owned : links) {
            CLink* link = owned.get();
            table.AddVisited(link);
        }
        double insert = Seconds(start) * 1e9 / static_cast<double>(count);
        double tableBytes = (HeapInUse() - before) / static_cast<double>(count);
        GetLogQueue().Clear();
        start = Clock::now();
        std::size_t found = 0;
        for (std::size_t i = 0; i < count; ++i)
            found += table.FindVisited("http://bench.example/" + ChildText(i)) != nullptr;
        double lookup = Seconds(start) * 1e9 / static_cast<double>(count);
        std::printf(
            "  %8zu addresses: %5.0f ns per insert, %5.0f ns per look-up (%zu found); %4.0f bytes "
            "per entry; a link record made by Reset alone: %4.0f bytes\n",
            count, insert, lookup, found, tableBytes, linkBytes);
        results.emplace_back("visited_ns_per_insert_" + std::to_string(count), insert);
        results.emplace_back("visited_bytes_per_entry_" + std::to_string(count), tableBytes);
        results.emplace_back("link_record_bytes_" + std::to_string(count), linkBytes);
        table.ClearVisited();
    }
    for (const auto& [key, value] : results)
        std::printf("= %s %.2f\n", key.c_str(), value);
    return 0;
}
