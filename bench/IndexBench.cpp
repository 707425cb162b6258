// The crawl index under the writes of a large crawl: the rows of N links (default 100,000),
// every other one a page with its references, queued from 8 threads as download threads queue
// them. Prints what queuing costs the threads per row, how long until the writer has
// committed everything, the process's CPU time per row, and the file's size per link; then a
// refresh's reads (one look-up per link, the references of every page), and the same read
// ahead a page's links at a time as a refresh reads them.
//
//   sitegarner_bench_index [--quick] [--batch N] [links]
//       --batch N: one thread, committing every N rows, as the writer commits a crawl's rows
//       (a crawl's links arrive slower than the writer takes them: a batch of about 120 rows)
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "index/CCrawlIndex.h"
#include "support/TempDir.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const std::string kRoot = "http://127.0.0.1:8080/";

std::string Address(int i) {
    return kRoot + "section-" + std::to_string(i % 97) + "/page-" + std::to_string(i) +
           (i % 2 ? ".png" : ".html");
}

}  // namespace

int main(int argc, char** argv) {
    int links = 100000;
    int batch = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            links = 5000;
        else if (std::strcmp(argv[i], "--batch") == 0 && i + 1 < argc)
            batch = std::max(1, std::atoi(argv[++i]));
        else
            links = std::max(100, std::atoi(argv[i]));
    }
    const int kThreads = batch ? 1 : 8;
    constexpr int kReferences = 12;
    std::printf("crawl index: %d links from %d threads, pages with %d references each\n", links,
                kThreads, kReferences);

    CTempDir dir;
    CCrawlIndex index;
    std::string message;
    if (index.Open(dir.Path(), kRoot, message) != IndexOpen::Created) {
        std::fprintf(stderr, "the index could not be made: %s\n", message.c_str());
        return 1;
    }
    index.BeginRun("");
    const double cpu0 = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::vector<double> queueSeconds(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            double spent = 0;
            for (int n = t; n < links; n += kThreads) {
                // A crawl meets its addresses in no order of theirs.
                const int i = batch ? static_cast<int>(n * 48271LL % links) : n;
                CIndexLink row;
                row.m_strUrl = Address(i);
                row.m_strLocal = "/home/user/Garned Sites/127.0.0.1+8080" +
                                 row.m_strUrl.substr(kRoot.size() - 1);
                row.m_nStatus = 2;
                row.m_nKind = i % 2 ? 2 : 1;
                row.m_nCode = 200;
                row.m_strMime = i % 2 ? "image/png" : "text/html";
                row.m_nLength = 20000 + static_cast<unsigned>(i);
                row.m_nSavedLength = row.m_nLength;
                row.m_ftLastModified = 133000000000000000ull + static_cast<unsigned>(i);
                row.m_strETag = "\"65a1f0c2-" + std::to_string(i) + "\"";
                row.m_strInfo = "Saved as 127.0.0.1+8080/page-" + std::to_string(i);
                row.m_strParent = Address(i / 7);
                row.m_nRun = 1;
                row.m_nFirstRun = 1;
                std::optional<std::vector<CIndexReference>> references;
                references.emplace();
                if (i % 2 == 0)
                    for (int r = 0; r < kReferences; ++r)
                        references->push_back({Address((i * 31 + r * 7919) % links),
                                               r < 3 ? kRefEmbedded | kRefLocal : kRefLocal});
                const auto before = std::chrono::steady_clock::now();
                index.PutLink(std::move(row), std::move(references));
                spent += Since(before);
                if (batch && (n + 1) % batch == 0)
                    index.Flush();
            }
            queueSeconds[static_cast<std::size_t>(t)] = spent;
        });
    for (std::thread& thread : threads)
        thread.join();
    const double queued = Since(start);
    index.Flush();
    const double committed = Since(start);
    const double cpu = CpuSeconds() - cpu0;
    double queueTotal = 0;
    for (double s : queueSeconds)
        queueTotal += s;
    index.Close();
    struct stat info {};
    const std::string path = dir / CCrawlIndex::kFileName;
    stat(path.c_str(), &info);
    std::printf("queued in %.2f s (%.2f us per row on a thread), all committed after %.2f s\n",
                queued, queueTotal / links * 1e6, committed);
    std::printf("CPU %.2f s in all: %.1f us per link\n", cpu, cpu / links * 1e6);
    std::printf("file: %.1f MB, %.0f bytes per link (pages with %d references)\n",
                static_cast<double>(info.st_size) / 1e6, static_cast<double>(info.st_size) / links,
                kReferences);

    // A refresh: each link looked up once, each page's references read.
    index.Open(dir.Path(), kRoot, message);
    index.BeginRun("");
    const double cpu1 = CpuSeconds();
    const auto read = std::chrono::steady_clock::now();
    std::size_t found = 0, references = 0;
    std::vector<CIndexReference> list;
    for (int i = 0; i < links; ++i) {
        CIndexLink row;
        if (!index.FindLink(Address(i), row))
            continue;
        ++found;
        if (row.m_nKind == 1 && index.FindReferences(row.m_nId, list))
            references += list.size();
    }
    std::printf(
        "refresh reads: %zu links, %zu references in %.2f s (%.1f us per link, CPU %.2f s)\n",
        found, references, Since(read), Since(read) / links * 1e6, CpuSeconds() - cpu1);

    // The same reads as a refresh makes them: the rows of the links a page brings in (here 12
    // at a time) read ahead in one go, with the pages' references, then taken one by one.
    const double cpu2 = CpuSeconds();
    const auto ahead = std::chrono::steady_clock::now();
    std::size_t taken = 0, aheadReferences = 0;
    std::vector<std::string> group;
    for (int i = 0; i < links; i += kReferences) {
        group.clear();
        for (int j = i; j < std::min(links, i + kReferences); ++j)
            group.push_back(Address(j));
        index.Prefetch(group, 1);
        for (const std::string& url : group) {
            CIndexLink row;
            if (!index.TakeLink(url, row))
                continue;
            ++taken;
            if (row.m_nKind == 1 && index.FindReferences(row.m_nId, list))
                aheadReferences += list.size();
        }
    }
    std::printf(
        "refresh reads ahead: %zu links, %zu references in %.2f s (%.1f us per link, CPU %.2f "
        "s)\n",
        taken, aheadReferences, Since(ahead), Since(ahead) / links * 1e6, CpuSeconds() - cpu2);
    return found == static_cast<std::size_t>(links) && taken == found ? 0 : 1;
}
