// Crawl throughput: a generated site of a few thousand objects, served by a private nginx on
// 127.0.0.1, crawled from its root as the program crawls it, once per thread count given.
// Prints objects and bytes saved per second of wall time.
//
//   sitegarner_bench_crawl [pages] [binaries] [threads...]     (defaults: 1500 1500 8 30)
//   sitegarner_bench_crawl --index [pages] [binaries] [threads] [repeats]
//       the same crawl with the crawl index and without, taking turns: medians and the
//       slowdown the index costs
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e/SiteCrawl.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "support/SiteGenerator.h"

namespace {

// Takes its own copy, so sorting leaves the caller's run order alone. With an even count it
// returns the upper of the two middle values: for 1, 2, 3, 4 the index is 4 / 2 = 2, which gives
// 3. An empty list gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// First copies with the index and without, in turns.
int CompareIndex(int argc, char** argv) {
    // argv[1] holds "--index" here, so the page count sits at argv[2], one place later than in the
    // plain mode.
    CSiteShape shape;
    shape.m_nSeed = 7;
    shape.m_nPages = argc > 2 ? std::atoi(argv[2]) : 1500;
    shape.m_nBinaries = argc > 3 ? std::atoi(argv[3]) : 1500;
    shape.m_bBadPages = false;
    const int threads = argc > 4 ? std::atoi(argv[4]) : 8;
    const int repeats = argc > 5 ? std::atoi(argv[5]) : 3;
    CSiteCrawl crawl;
    CSiteGenerator site(shape);
    if (!CNginxServer::Available() || !crawl.Serve(site.NginxDirectives())) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    site.Write(crawl.Www(), crawl.Url(""));
    // Keyed by whether the index was on. Each repeat adds one value under each key, so position
    // rep in both vectors belongs to the same pair; the per-pair lines below rely on that.
    std::map<bool, std::vector<double>> wall, cpu, sys;
    int links = 0;
    for (int rep = 0; rep < repeats; ++rep) {
        // Even repeats run with the index first, odd ones without it first, so neither side always
        // gets the advantage or the cost of going second.
        for (bool index : {rep % 2 == 0, rep % 2 != 0}) {
            crawl.SetIndexEnabled(index);
            const std::string save =
                crawl.NewSaveFolder("index-" + std::to_string(rep) + (index ? "-on" : "-off"));
            // RUSAGE_SELF covers all threads of this process but not nginx, which runs as a
            // process of its own. The counters are totals since the process started, hence a
            // reading on each side of the crawl.
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            auto start = std::chrono::steady_clock::now();
            // One failed crawl gives up the whole comparison before any figures are printed, so
            // the vectors are never read with a half-filled pair.
            if (!crawl.Crawl(crawl.Url("/"), save, threads, std::chrono::seconds(1800)))
                return 1;
            wall[index].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            getrusage(RUSAGE_SELF, &after);
            // Joins whole seconds and microseconds: 2 s and 500000 us become 2.5.
            auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
            cpu[index].push_back(seconds(after.ru_utime) - seconds(before.ru_utime) +
                                 seconds(after.ru_stime) - seconds(before.ru_stime));
            sys[index].push_back(seconds(after.ru_stime) - seconds(before.ru_stime));
            // Overwritten by every run, so the summary shows the count from the last crawl.
            links = static_cast<int>(crawl.Doc().Engine().GetVisitedCount());
        }
    }
    std::printf("first copies of %d links met, %d threads, %d repeats (medians):\n", links, threads,
                repeats);
    // Each pair too: on a shared machine one pair can stand far from the others.
    for (int rep = 0; rep < repeats; ++rep)
        std::printf("  pair %d: %.2f s CPU without, %.2f s with (%+.1f %%)\n", rep + 1,
                    cpu[false][static_cast<std::size_t>(rep)],
                    cpu[true][static_cast<std::size_t>(rep)],
                    100 * (cpu[true][static_cast<std::size_t>(rep)] /
                               cpu[false][static_cast<std::size_t>(rep)] -
                           1));
    for (bool index : {false, true})
        std::printf("  %s the crawl index: %.2f s wall, %.2f s CPU (%.2f s of it system)\n",
                    index ? "with" : "without", Median(wall[index]), Median(cpu[index]),
                    Median(sys[index]));
    // Compares the two medians, not the pairs: 11 s with the index against 10 s without prints
    // +10.0 %.
    std::printf("  slowdown with the index: %+.1f %% wall, %+.1f %% CPU\n",
                100 * (Median(wall[true]) / Median(wall[false]) - 1),
                100 * (Median(cpu[true]) / Median(cpu[false]) - 1));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the plain arguments are read: atoi would turn "--index" into 0 pages and
    // the run would end at the usage message.
    if (argc > 1 && std::string(argv[1]) == "--index")
        return CompareIndex(argc, argv);
    CSiteShape shape;
    shape.m_nSeed = 7;
    shape.m_nPages = argc > 1 ? std::atoi(argv[1]) : 1500;
    shape.m_nBinaries = argc > 2 ? std::atoi(argv[2]) : 1500;
    shape.m_bBadPages = false;  // one 20 MB page would be most of the bytes
    std::vector<int> threadCounts;
    for (int i = 3; i < argc; ++i)
        threadCounts.push_back(std::atoi(argv[i]));
    if (threadCounts.empty())
        threadCounts = {8, 30};
    // Also catches arguments that are not numbers, since atoi turns those into 0. Bad arguments
    // exit with 2, a missing or failed nginx with 1.
    if (shape.m_nPages < 4 || shape.m_nBinaries < 3) {
        std::fprintf(stderr, "usage: %s [pages >= 4] [binaries >= 3] [threads...]\n", argv[0]);
        return 2;
    }
    if (!CNginxServer::Available()) {
        std::fprintf(stderr, "no nginx on this machine\n");
        return 1;
    }

    CSiteCrawl crawl;
    CSiteGenerator site(shape);
    if (!crawl.Serve(site.NginxDirectives())) {
        std::fprintf(stderr, "nginx did not start:\n%s\n", crawl.Server().ErrorText().c_str());
        return 1;
    }
    site.Write(crawl.Www(), crawl.Url(""));
    // Printed for the reader to hold against the completed count of each run; nothing below
    // enforces it.
    std::size_t expected = 0;
    for (const CSiteObject& object : site.Objects())
        if (object.m_fate == ESiteFate::Saved)
            ++expected;
    std::printf("site: %d pages, %d binaries requested; %zu objects to save\n", shape.m_nPages,
                shape.m_nBinaries, expected);

    for (int threads : threadCounts) {
        const std::string save = crawl.NewSaveFolder("bench-" + std::to_string(threads));
        auto start = std::chrono::steady_clock::now();
        // Unlike in CompareIndex, a false result does not stop the benchmark: the line says DID
        // NOT END, the figures are still printed and the next thread count follows.
        bool ended = crawl.Crawl(crawl.Url("/"), save, threads, std::chrono::seconds(1800));
        // The clock stops before ReadTree loads the saved files, so reading them back does not
        // lower the rates.
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        CCrawlStats::Snapshot stats = crawl.Doc().Engine().Stats().Get();
        std::map<std::string, std::string> saved = ReadTree(save);
        std::size_t bytes = 0;
        for (const auto& [name, content] : saved)
            bytes += content.size();
        std::printf(
            "%2d threads: %s in %.2f s; %d objects (%zu files, %.1f MB saved, %.1f MB read): "
            "%.1f objects/s, %.2f MB/s saved\n",
            threads, ended ? "ended" : "DID NOT END", seconds, stats.m_nCompleted, saved.size(),
            static_cast<double>(bytes) / 1e6, stats.m_dBytes / 1e6,
            static_cast<double>(stats.m_nCompleted) / seconds,
            static_cast<double>(bytes) / 1e6 / seconds);
        // The finishing step's own line: what it corrected and how long it took.
        const std::string& log = crawl.Log();
        // If no newline follows the match, the length passed to substr runs past the end and is
        // cut to what the log holds.
        const std::size_t fixup = log.find("Corrected ");
        if (fixup != std::string::npos)
            std::printf("            finishing step: %s\n",
                        log.substr(fixup, log.find('\n', fixup) - fixup).c_str());
        // Shows each result as soon as its crawl is over, even when stdout is a pipe or a file and
        // would be buffered.
        std::fflush(stdout);
    }
    return 0;
}
