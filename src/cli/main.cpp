// sitegarner-cli: copies a site from the terminal, without a display.
#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "app/CSitegarnerDoc.h"
#include "cli/CConsoleSink.h"
#include "cli/CConsoleView.h"
#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "url/UrlUtil.h"

namespace {

std::atomic<int> g_nInterrupts{0};

void OnInterrupt(int) {
    g_nInterrupts.fetch_add(1);
}

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: sitegarner-cli [--status] URL\n"
                 "Copies the site at URL below the save folder of the settings, printing the log\n"
                 "as it goes. On a terminal each download thread's status is shown below the\n"
                 "log; --status prints the status changes also when the output is no terminal.\n"
                 "Ctrl-C stops the crawl (a second Ctrl-C also ends the files in progress);\n"
                 "running the same URL again resumes it.\n"
                 "Exit status: 0 the crawl completed, 1 it was stopped, 2 nothing was started.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    bool printStatus = false;
    std::string address;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--status") == 0)
            printStatus = true;
        else if (address.empty() && argv[i][0] != '-')
            address = argv[i];
        else {
            Usage(stderr);
            return 2;
        }
    }
    if (address.empty()) {
        Usage(stderr);
        return 2;
    }

    std::string checked = address, server, object;
    if (!CrackUrl(checked, server, object)) {
        std::fprintf(stderr, "%s is not an http or https address.\n",
                     CConsoleView::Clean(MaskUrlPassword(address)).c_str());
        return 2;
    }

    CConsoleSink sink;
    CSitegarnerDoc doc;
    CCrawlEngine& engine = doc.Engine();
    engine.SetSink(&sink);
    engine.LoadSettings();
    if (!engine.Settings().m_strLogFile.empty())
        OpenLogFile(engine.Settings().m_strLogFile);
    CConsoleView view(stdout, isatty(STDOUT_FILENO) != 0, printStatus);

    int exitCode = 2;
    if (doc.StartCrawl(address)) {
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        int stopsRequested = 0;
        while (doc.IsDownloading()) {
            for (auto& [event, link] : sink.Wait(300))
                doc.OnUpdate(event, link);
            view.Refresh();
            // The first stop may let files in progress finish; a second one ends them.
            if (stopsRequested < 2 && g_nInterrupts.load() > stopsRequested) {
                LogMessage(++stopsRequested == 1 ? "Stopping..."
                                                 : "Stopping the files in progress too...");
                doc.StopCrawl();
            }
        }
        exitCode = doc.WasLastAborted() ? 1 : 0;
    }
    view.Finish();
    CloseLogFile();
    engine.SetSink(nullptr);
    return exitCode;
}
