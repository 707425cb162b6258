/*
 * Puts the process-wide engine, its robots cache, statistics, log and settings store back to a
 * known state, and drains the log for tests that check it. The reset has to be called while no
 * crawl is starting.
 */
#include "support/EngineReset.h"

#include "common/Log.h"
#include "common/Tick.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/filters/KnownTypes.h"
#include "platform/SettingsStore.h"
#include "robots/CRobotsCache.h"
#include "support/TempDir.h"

void ResetEngineForTest(const std::string& saveFolder) {
    // Crawls write to the settings (the known types grow): never to the user's own.
    static CTempDir settingsFolder;
    store::SetFolder(settingsFolder.Path());
    KnownTypes().Forget();
    // Worker threads are joined before the sink, settings and tables change, so that none still
    // runs on the old state.
    g_engine.m_queue.JoinThreads();
    g_engine.SetSink(nullptr);
    SetTickSource(nullptr);
    g_engine.m_settings = CrawlSettings();
    g_engine.m_settings.m_strSaveDirectory = saveFolder;
    g_engine.m_filterRoot.DeleteAllChildren();
    g_engine.ClearVisited();
    g_engine.ClearResume();
    g_engine.m_queue.Clear();
    {
        // The redirects are guarded by the lock of the visited table.
        std::lock_guard lock(g_engine.m_visitedLock);
        g_engine.m_redirects.clear();
    }
    g_engine.ResetBatch(true);
    g_engine.m_bWorkOffline = false;
    g_engine.m_timeouts = CInternetTimeouts();
    g_engine.BuildRequestHeaders();
    g_robots.RemoveAll();
    g_stats.Reset();
    SetShowInformation(true);
    GetLogQueue().Clear();
}

std::string TakeLog() {
    std::string all, line;
    while (GetLogQueue().PopFront(line))
        all += line + "\n";
    return all;
}
