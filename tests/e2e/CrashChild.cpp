// A crawl run as its own process, for tests that kill it: crawls ADDRESS into SAVE-FOLDER as
// the program does. With a marker path and a number N, the crawl index's Nth transaction
// creates the marker once its rows are written and then waits, uncommitted, to be killed.
//   index_crash_child ADDRESS SAVE-FOLDER [MARKER N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "engine/filters/CFilter.h"
#include "index/CCrawlIndex.h"
#include "support/RecordingSink.h"

namespace {

struct CHold {
    std::string m_strMarker;
    int m_nAt = 0;
    int m_nSeen = 0;
};

void HoldInside(void* context) {
    auto* hold = static_cast<CHold*>(context);
    if (++hold->m_nSeen != hold->m_nAt)
        return;
    const int fd = ::open(hold->m_strMarker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s ADDRESS SAVE-FOLDER [MARKER N]\n", argv[0]);
        return 2;
    }
    CHold hold;
    if (argc == 5) {
        hold.m_strMarker = argv[3];
        hold.m_nAt = std::atoi(argv[4]);
        CCrawlIndex::SetCommitHookForTest(HoldInside, &hold);
    }
    CRecordingSink sink;
    CSitegarnerDoc doc;
    CCrawlEngine& engine = doc.Engine();
    engine.Settings().m_strSaveDirectory = argv[2];
    engine.Settings().SetFlag(FLAG_CHECK_VERSION, false);
    engine.Settings().m_nThreads = 2;
    InstallDefaultFilterTree(engine.FilterRoot());
    engine.SetSink(&sink);
    if (!doc.StartCrawl(argv[1]))
        return 3;
    const bool ended = sink.WaitFor(CrawlEvent::CrawlEnded, 1, std::chrono::seconds(120));
    engine.Queue().JoinThreads();
    doc.OnCrawlEnded();
    engine.SetSink(nullptr);
    return ended ? 0 : 4;
}
