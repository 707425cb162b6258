// The visited table against a page of addresses made to collide: scans a page of n links
// (default 20000, 40000) whose paths mix "Aa" and "B@" (equal under a multiply-and-add hash),
// and one of as many ordinary links, and prints the seconds each scan took.
//
//   sitegarner_bench_visited [links...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "net/Internet.h"

namespace {

class CPageSource : public IDataSource {
public:
    explicit CPageSource(std::string body) : m_body(std::move(body)) {}
    std::size_t Read(char* buffer, std::size_t count) override {
        std::size_t n = m_body.copy(buffer, count, m_pos);
        m_pos += n;
        return n;
    }
    void Seek(std::uint64_t offset) override { m_pos = static_cast<std::size_t>(offset); }

private:
    std::string m_body;
    std::size_t m_pos = 0;
};

double ScanSeconds(const std::string& page) {
    CCrawlEngine engine;
    engine.Settings().m_flags.Set(0);  // nothing saved, nothing rewritten: the table is all
    CLink root(engine);
    root.Reset("http://bench.example/", 0);
    root.SetKind(LinkKind::KindHtml);
    engine.SetVisited(root.GetUrl(), &root);
    CPageSource source(page);
    auto start = std::chrono::steady_clock::now();
    root.ScanHtml(source, nullptr, false);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    engine.ClearVisited();
    root.DeleteAllChildren();
    GetLogQueue().Clear();
    return seconds;
}

std::string Page(int links, bool colliding) {
    std::string page = "<html>";
    for (int i = 0; i < links; ++i) {
        std::string path;
        for (int bit = 0; bit < 17; ++bit)
            path += colliding ? ((i >> bit) & 1 ? "B@" : "Aa") : ((i >> bit) & 1 ? "Bx" : "Ay");
        page += "<a href=\"/" + path + "\">x</a>\n";
    }
    return page + "</html>";
}

}  // namespace

int main(int argc, char** argv) {
    SetShowInformation(false);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {20000, 40000};
    for (int n : counts) {
        if (n <= 0 || n > (1 << 17)) {
            std::fprintf(stderr, "usage: %s [links (1 to 131072)...]\n", argv[0]);
            return 2;
        }
        std::printf("%6d links: colliding %.2f s, ordinary %.2f s\n", n, ScanSeconds(Page(n, true)),
                    ScanSeconds(Page(n, false)));
    }
    return 0;
}
