// How the desktop program's window keeps up with a crawl of a wide synthetic tree: the update
// events it absorbs per second and the longest stall of the interface thread (a 5 ms timer that
// fires late shows it). Not run by CTest.
//   sitegarner_bench_ui [pages] [links per page] [threads] [seconds before Stop]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "platform/SettingsStore.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "ui/CHistoryCombo.h"
#include "ui/CLinkTreeModel.h"
#include "ui/CMainFrame.h"
#include "ui/CSitegarnerApp.h"
#include "ui/CSitegarnerDetailsView.h"
#include "ui/CSitegarnerTreeView.h"
#include "ui/CUiCrawlSink.h"
#include "ui/UiSite.h"

int main(int argc, char** argv) {
    int pages = argc > 1 ? std::atoi(argv[1]) : 100;
    int perPage = argc > 2 ? std::atoi(argv[2]) : 1000;
    int threads = argc > 3 ? std::atoi(argv[3]) : 30;
    int stopAfter = argc > 4 ? std::atoi(argv[4]) : 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CTempDir dir;
    chmod(dir.Path().c_str(), 0700);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.Path()));
    store::SetFolder(dir / "config");
    store::SetInt("General", "Shown Disclaimer", CSitegarnerApp::VersionCode());
    store::SetString("General", "Save Directory", dir / "saved");
    store::SetInt("General", "Threads", threads);
    // Only the views are measured: no copies written.
    store::SetInt("General", "Flags", 0x7AC4DD & ~0x8);

    std::string www = dir / "www";
    mkdir(www.c_str(), 0755);
    WriteWideSite(www, pages, perPage);
    CNginxServer server(www);
    if (!server.IsRunning()) {
        std::fprintf(stderr, "nginx did not start:\n%s\n", server.ErrorText().c_str());
        return 1;
    }

    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    CSitegarnerApp app(appArgc, appArgv);
    if (!app.StartUp(std::vector<std::string>{}))
        return 1;
    CMainFrame& frame = *app.Frame();
    frame.resize(1200, 800);

    qint64 longestGap = 0, gaps = 0, over100 = 0, longestAt = 0;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        qint64 gap = sinceTick.restart();
        if (gap > longestGap) {
            longestGap = gap;
            longestAt = clock.elapsed();
        }
        ++gaps;
        if (gap > 100)
            ++over100;
    });

    // The time the window spends on the events themselves gives its capacity, apart from the
    // pace of the crawl.
    qint64 busyNs = 0;
    app.Sink()->SetHandler([&](const std::vector<CUiCrawlSink::Event>& events) {
        QElapsedTimer busy;
        busy.start();
        frame.OnUpdateEvents(events);
        busyNs += busy.nsecsElapsed();
    });
    frame.AddressBox()->InsertFirst(server.Url("/"));
    clock.start();
    frame.Go();
    sinceTick.start();
    probe.start(5);
    bool expanded = false;
    while (app.Doc()->IsDownloading() && clock.elapsed() < 600000) {
        QTest::qWait(20);
        if (stopAfter > 0 && clock.elapsed() > stopAfter * 1000 &&
            !app.Doc()->Engine().IsStopping())
            app.Doc()->StopCrawl();
        // What a user looks at: the root open, one page's links in the details list.
        if (!expanded && app.Doc()->Root().GetChildCount() > 0) {
            CSitegarnerTreeView* tree = frame.TreeView();
            QModelIndex root = tree->Model()->index(0, 0);
            tree->expand(root);
            QModelIndex first = tree->Model()->index(0, 0, root);
            if (first.isValid()) {
                tree->setCurrentIndex(first);
                expanded = true;
            }
        }
    }
    double seconds = clock.elapsed() / 1000.0;
    // The finishing step (tree rebuilt, details relisted) belongs to the measurement too.
    QTest::qWait(500);
    probe.stop();
    std::uint64_t events = app.Sink()->GetDeliveredCount();
    std::size_t links = 0;
    std::function<void(const CTreeNode&)> count = [&](const CTreeNode& node) {
        ++links;
        for (int i = 0; i < node.GetChildCount(); ++i)
            count(*node.GetChild(i));
    };
    count(app.Doc()->Root());
    std::printf("links %zu, threads %d\n", links, threads);
    std::printf("crawl %.2f s, events %llu, %.0f events/s absorbed\n", seconds,
                static_cast<unsigned long long>(events), events / seconds);
    std::printf("handling the events took %.2f s of the interface thread: capacity %.0f events/s\n",
                busyNs / 1e9, busyNs > 0 ? events / (busyNs / 1e9) : 0.0);
    std::printf(
        "interface thread: longest stall %lld ms (at %.1f s), %lld ticks over 100 ms, "
        "%lld ticks\n",
        static_cast<long long>(longestGap), longestAt / 1000.0, static_cast<long long>(over100),
        static_cast<long long>(gaps));
    std::printf("details rows %d, tree rows under root %d\n",
                frame.DetailsView()->Model()->rowCount(),
                frame.TreeView()->Model()->rowCount(frame.TreeView()->Model()->index(0, 0)));
    frame.close();
    app.ShutDown();
    return 0;
}
