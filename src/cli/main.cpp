// sitegarner-cli: copies a site from the terminal, without a display.
#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/CSitegarnerDoc.h"
#include "cli/CConsoleSink.h"
#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "html/UrlUtil.h"
#include "settings/Settings.h"

namespace {

std::atomic<int> g_nInterrupts{0};

void OnInterrupt(int) { g_nInterrupts.fetch_add(1); }

void PrintLog() {
    std::string line;
    while (GetLogQueue().PopFront(line)) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Usage() {
    std::fprintf(stderr,
                 "usage: sitegarner-cli URL\n"
                 "Copies the site at URL below the save folder of the settings.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        Usage();
        return argc == 2 ? 0 : 2;
    }

    CConsoleSink sink;
    g_engine.SetSink(&sink);
    LoadSettings(g_engine.m_settings, g_engine.m_filterRoot);

    int exitCode = 0;
    {
        CSitegarnerDoc doc;
        std::string address = argv[1], checked = address, server, object;
        if (!CrackUrl(checked, server, object)) {
            std::fprintf(stderr, "%s is not an http or https address.\n", address.c_str());
            g_engine.SetSink(nullptr);
            return 2;
        }
        if (!doc.StartCrawl(address)) {
            PrintLog();
            g_engine.SetSink(nullptr);
            return 2;
        }
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);

        bool stopRequested = false;
        while (doc.IsDownloading()) {
            for (auto& [event, link] : sink.Wait(250)) doc.OnUpdate(event, link);
            PrintLog();
            if (g_nInterrupts.load() > 0 && !stopRequested) {
                stopRequested = true;
                std::fprintf(stderr, "Stopping...\n");
                doc.StopCrawl();
            }
        }
        exitCode = doc.m_bLastAborted ? 1 : 0;
        PrintLog();
    }
    g_engine.SetSink(nullptr);
    return exitCode;
}
